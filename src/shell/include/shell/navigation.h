#pragma once
#include <functional>
#include <string_view>

#include "platform/url.h"

namespace vespera::shell {

class Runtime;

// Allow: the web view goes on to the requested URL. Cancel: dropped; the page stays where it was.
enum class NavigationDecision : bool { Cancel = false, Allow = true };

// The program's navigation policy: asked on the main thread for every navigation of the
// top-level document and of every frame, with the parsed requested URL.
using NavigationPolicy = std::function<NavigationDecision(const ParsedUrl&)>;

// The two wrappers the shell puts in front of a web view's policy. check_navigation_url parses
// the requested text (no base); a text that does not parse is allowed without asking anyone.
// dispatch_navigation asks the program's policy first (an empty policy allows), and after Allow
// every plug-in's navigation hook in registration order under the plug-in registry lock,
// stopping at the first Cancel; a web view that is not known to the shell is allowed.
NavigationDecision check_navigation_url(Runtime& runtime, std::string_view webviewLabel,
                                        const NavigationPolicy& policy, std::string_view text);
NavigationDecision dispatch_navigation(Runtime& runtime, std::string_view webviewLabel,
                                       const NavigationPolicy& policy, const ParsedUrl& url);

}  // namespace vespera::shell

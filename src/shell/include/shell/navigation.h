#pragma once
#include <functional>

#include "platform/url.h"

namespace vespera::shell {

// Allow: the web view goes on to the requested URL. Cancel: dropped; the page stays where it was.
enum class NavigationDecision : bool { Cancel = false, Allow = true };

// The program's navigation policy: asked on the main thread for every navigation of the
// top-level document and of every frame, with the parsed requested URL.
using NavigationPolicy = std::function<NavigationDecision(const ParsedUrl&)>;

}  // namespace vespera::shell

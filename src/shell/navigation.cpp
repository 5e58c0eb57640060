/*
 * Decides whether a web view may go to a URL. Text is parsed first, and text that does not parse
 * is allowed without asking anyone. Otherwise the window's own policy is asked, then the plugins'
 * hooks in order, and the first Cancel ends the search.
 */
#include "shell/navigation.h"

#include "shell/runtime.h"

namespace vespera::shell {

NavigationDecision check_navigation_url(Runtime& runtime, std::string_view webviewLabel,
                                        const NavigationPolicy& policy, std::string_view text) {
    auto url = parse_url(text);
    if (!url) return NavigationDecision::Allow;
    return dispatch_navigation(runtime, webviewLabel, policy, *url);
}

NavigationDecision dispatch_navigation(Runtime& runtime, std::string_view webviewLabel,
                                       const NavigationPolicy& policy, const ParsedUrl& url) {
    if (policy && policy(url) == NavigationDecision::Cancel) return NavigationDecision::Cancel;
    // Plugins are asked only about labels in use; for others the policy alone decides.
    if (!runtime.label_in_use(webviewLabel)) return NavigationDecision::Allow;
    // Held while the hooks run, so the list stays put during the loop; the policy has run before
    // it is taken.
    auto lock = runtime.lock_plugins();
    for (const auto& entry : runtime.plugins_locked()) {
        const auto& hook = entry.plugin.onNavigation;
        if (hook && hook(webviewLabel, url) == NavigationDecision::Cancel) return NavigationDecision::Cancel;
    }
    return NavigationDecision::Allow;
}

}  // namespace vespera::shell

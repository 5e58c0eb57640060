#include "app/navigation_policy.h"

#include <optional>
#include <string>

#include "platform/form.h"
#include "shell/launch.h"
#include "shell/opener.h"

namespace vespera::app {
namespace {

// The decoded form name equals EXTERNAL_LINK_PARAM. A raw name without "+" or "%" decodes to
// itself, or to text holding U+FFFD where it is not UTF-8, so it matches only as "u" itself;
// only names with escapes need decoding.
bool names_link_param(std::string_view rawName) {
    if (rawName.find_first_of("+%") == std::string_view::npos) return rawName == EXTERNAL_LINK_PARAM;
    return decode_form_component(rawName) == EXTERNAL_LINK_PARAM;
}

// The first pair named "u", undecoded; later pairs are never read.
std::optional<std::string_view> first_link_param(std::string_view query) {
    for (const FormPair& pair : FormPairs(query)) {
        if (names_link_param(pair.rawName)) return pair.rawValue;
    }
    return std::nullopt;
}

bool is_external_link_route(const ParsedUrl& url, std::string_view appHost) {
    const std::optional<std::string_view> host = url_host(url);
    return host && *host == appHost && url_path(url) == EXTERNAL_LINK_PATH;
}

void hand_to_launcher(std::span<const std::string> launcher, const ParsedUrl& url) {
    // The outcome is not used: a launcher that fails to start or reports failure changes nothing.
    (void)shell::open_url_with_system(launcher, std::string(url_text(url)), std::nullopt);
}

template <class OpenInSystem>
NavigationDecision carry_out(const ParsedUrl& url, std::string_view appHost, OpenInSystem&& open) {
    NavigationPlan plan = plan_navigation(url, appHost);
    switch (plan.handOff) {
        case NavigationPlan::HandOff::None: break;
        case NavigationPlan::HandOff::RequestedUrl: open(url); break;
        case NavigationPlan::HandOff::LinkTarget: open(plan.target); break;
    }
    return plan.decision;
}

}  // namespace

bool is_in_webview_scheme(std::string_view scheme) {
    switch (scheme.size()) {
        case 4: return scheme == IN_WEBVIEW_SCHEMES[0] || scheme == IN_WEBVIEW_SCHEMES[1];
        case 5: return scheme == IN_WEBVIEW_SCHEMES[2] || scheme == IN_WEBVIEW_SCHEMES[3];
        default: return false;
    }
}

bool is_system_scheme(std::string_view scheme) {
    // One candidate per length: "tel", "http", "https", "mailto", "whatsapp".
    switch (scheme.size()) {
        case 3: return scheme == SYSTEM_SCHEMES[0];
        case 4: return scheme == SYSTEM_SCHEMES[1];
        case 5: return scheme == SYSTEM_SCHEMES[2];
        case 6: return scheme == SYSTEM_SCHEMES[3];
        case 8: return scheme == SYSTEM_SCHEMES[4];
        default: return false;
    }
}

NavigationPlan plan_navigation(const ParsedUrl& url, std::string_view appHost) {
    NavigationPlan plan;
    if (is_external_link_route(url, appHost)) {
        // On the route the answer is Cancel whatever the query holds.
        plan.decision = NavigationDecision::Cancel;
        const std::optional<std::string_view> rawValue = first_link_param(url_query(url).value_or(""));
        if (!rawValue) return plan;
        Result<ParsedUrl> target = parse_url(decode_form_component(*rawValue));
        if (!target.ok()) return plan;
        plan.handOff = NavigationPlan::HandOff::LinkTarget;
        plan.target = std::move(target).value();
        return plan;
    }
    if (is_in_webview_scheme(url_scheme(url))) {
        plan.decision = NavigationDecision::Allow;
        return plan;
    }
    plan.decision = NavigationDecision::Cancel;
    plan.handOff = NavigationPlan::HandOff::RequestedUrl;
    return plan;
}

void open_in_system_with(std::span<const std::string> launcher, const ParsedUrl& url) {
    if (!is_system_scheme(url_scheme(url))) return;
    hand_to_launcher(launcher, url);
}

void open_in_system(const shell::ShellHandle& handle, const ParsedUrl& url) {
    if (!is_system_scheme(url_scheme(url))) return;
    hand_to_launcher(shell::lookup_opener_state(handle).launcher, url);
}

NavigationDecision decide_navigation(const MainWindowPolicy& policy, const ParsedUrl& url) {
    return carry_out(url, APP_HOST, [&](const ParsedUrl& u) { open_in_system(policy.handle(), u); });
}

NavigationDecision MainWindowPolicy::operator()(const ParsedUrl& url) const { return decide_navigation(*this, url); }

NavigationDecision decide_navigation_with(const ParsedUrl& url, std::string_view appHost,
                                          std::span<const std::string> launcher) {
    return carry_out(url, appHost, [&](const ParsedUrl& u) { open_in_system_with(launcher, u); });
}

}  // namespace vespera::app

// The bridge's decision for one command call: key, own page, access check, form, refusal,
// dispatch.

#include <algorithm>

#include "config/access_control.h"

namespace vespera {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// Compares in time that depends only on the lengths, never on where the texts differ. An empty
// expected key admits nothing.
bool keys_equal(std::string_view given, std::string_view expected) {
    if (expected.empty()) return false;
    // A length difference sets a bit that the later ORs cannot clear. With "abc" expected and
    // "abcd" given, all three byte comparisons yield 0, yet the result stays 1 and the key is
    // refused.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0;
}

bool applies_to_origin(const GrantOrigin& grant, const CallOrigin& call) {
    // Own-page grants pair only with own-page calls. A URL pattern is therefore never tried
    // against an own page, even if its text would match.
    if (grant.ownPages || call.ownPage) return grant.ownPages && call.ownPage;
    return wildcard_match(grant.urlPattern, call.pageUrl);
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [label](const std::string& pattern) { return wildcard_match(pattern, label); });
}

}  // namespace

std::string not_allowed_by_acl_text(std::string_view commandText) {
    return "Command " + std::string(commandText) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view commandName) {
    return "Command " + std::string(commandName) + " not found";
}

std::string plugin_not_found_text(std::string_view pluginName) {
    return "plugin " + std::string(pluginName) + " not found";
}

// Splits "plugin:name|command": "plugin:opener|open|x" gives plugin "opener" and command "open",
// dropping what follows the second bar. "plugin:opener" gives an empty command, and text without
// the prefix is an application command as a whole. The parts are views into commandText, which
// must outlive them.
CommandForm command_form(std::string_view commandText) {
    if (!commandText.starts_with(PLUGIN_PREFIX)) return CommandForm{false, {}, commandText};
    std::string_view rest = commandText.substr(PLUGIN_PREFIX.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return CommandForm{true, rest, {}};
    std::string_view command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
    return CommandForm{true, rest.substr(0, bar), command};
}

// Three tests, any of which suffices: the protocol URL by scheme and host, the frontend source by
// scheme, host and port, and the custom schemes by scheme alone. A protocol URL that is empty or
// does not parse just leaves the decision to the other two.
bool is_own_page(const ParsedUrl& page, const ParsedUrl* frontendSource, const ShellFacts& facts) {
    if (!facts.ownPageProtocolUrl.empty()) {
        Result<ParsedUrl> own = parse_url(facts.ownPageProtocolUrl);
        if (own.ok() && own->url_scheme() == page.url_scheme() && own->url_host() == page.url_host()) return true;
    }
    if (frontendSource != nullptr && frontendSource->url_scheme() == page.url_scheme() &&
        frontendSource->url_host() == page.url_host() && frontendSource->port() == page.port()) {
        return true;
    }
    return std::find(facts.customSchemes.begin(), facts.customSchemes.end(), page.url_scheme()) !=
           facts.customSchemes.end();
}

// Looks up the full command text, "plugin:" prefix included. Denials are tried before allowances,
// and a result without grants means that nothing covers the call.
AccessCheck check_command_access(const AccessControl& acl, std::mutex& aclLock, std::string_view commandText,
                                 std::string_view windowLabel, std::string_view webviewLabel,
                                 const CallOrigin& origin) {
    // Held until return, so the manifest flag and both tables are read in one consistent state.
    std::lock_guard guard(aclLock);
    AccessCheck result;
    // Set ahead of the early return, because the caller needs the flag even when no grants come
    // back.
    result.hasAppManifest = acl.hasAppManifest;

    if (auto denied = acl.grants.deniedByCommand.find(commandText); denied != acl.grants.deniedByCommand.end()) {
        const auto& grants = denied->second;
        // A denial is matched on origin alone; the window and webview labels play no part.
        if (std::any_of(grants.begin(), grants.end(),
                        [&](const ResolvedGrant& g) { return applies_to_origin(g.origin, origin); })) {
            return result;
        }
    }
    if (auto allowed = acl.grants.allowedByCommand.find(commandText);
        allowed != acl.grants.allowedByCommand.end()) {
        std::vector<ResolvedGrant> covering;
        for (const ResolvedGrant& g : allowed->second) {
            // The origin must apply, but one matching label is enough: either the window's or the
            // webview's.
            if (applies_to_origin(g.origin, origin) &&
                (any_matches(g.windowPatterns, windowLabel) || any_matches(g.webviewPatterns, webviewLabel))) {
                // Copied, so that the result stays valid after the lock is released.
                covering.push_back(g);
            }
        }
        // Grants stay unset rather than becoming an empty list, so the caller's test treats a
        // listed command with no covering grant like an unlisted one.
        if (!covering.empty()) result.grants = std::move(covering);
    }
    return result;
}

BridgeVerdict decide_bridge_call(const AccessControl& acl, std::mutex& aclLock, const ParsedUrl* frontendSource,
                                 const BridgeCall& call, const ShellFacts& facts) {
    // 1. Without this run's key the call is dropped, unanswered.
    if (!keys_equal(call.key, facts.runKey)) return BridgeVerdict{};

    // 2. Own page. An address that does not parse is nobody's own page.
    Result<ParsedUrl> page = parse_url(call.pageUrl);
    // The ok() test must come first, since `*page` may be read only after a successful parse.
    const bool ownPage = page.ok() && is_own_page(*page, frontendSource, facts);

    // 3. Access, under the lock.
    // Remote URL patterns see the normalised address when it parses.
    const std::string_view pageText = page.ok() ? page->url_text() : call.pageUrl;
    // Runs even for calls that step 5 will exempt, because that step needs the manifest flag read
    // under the lock. `pageText` views either `page` or `call`, and both outlive the check.
    const AccessCheck access = check_command_access(acl, aclLock, call.command, call.windowLabel,
                                                    call.webviewLabel, CallOrigin{ownPage, pageText});

    // 4. Form.
    const CommandForm form = command_form(call.command);

    // 5. The application's own commands from its own pages skip the check without a manifest.
    const bool skipCheck = !form.isPlugin && ownPage && !access.hasAppManifest;

    // 6. Refusal; the channel's fetch is never refused here.
    const bool isChannelFetch = !facts.channelFetchCommand.empty() && call.command == facts.channelFetchCommand;
    // For example, "greet" from an own page without a manifest goes on to dispatch with no grants,
    // while "plugin:opener|open" from the same page is rejected unless a grant covers it or it is
    // the channel's fetch command.
    if (!skipCheck && !access.grants && !isChannelFetch) {
        return BridgeVerdict{BridgeVerdictKind::Reject, not_allowed_by_acl_text(call.command), {}, {}};
    }

    // 7. Dispatch.
    if (form.isPlugin) {
        // The names are copied into strings because `form` only views the text of `call.command`,
        // which the verdict may outlive.
        return BridgeVerdict{BridgeVerdictKind::DispatchPlugin, {}, std::string(form.plugin),
                             std::string(form.command)};
    }
    return BridgeVerdict{BridgeVerdictKind::DispatchApp, {}, {}, std::string(form.command)};
}

}  // namespace vespera

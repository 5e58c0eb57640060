// Wildcard patterns and the URL-launching plug-in's scope.

#include "config/access_control.h"

namespace vespera {
namespace {

constexpr std::string_view OPENER_PLUGIN = "opener";

// Appends in order and keeps duplicates, which cost time but do not change a match.
void append_scope(OpenerUrlScope& into, const OpenerUrlScope& from) {
    into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
    into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

// Only objects with a string "url" contribute a pattern; other entries are passed over without an
// error.
void collect_patterns(const std::vector<JsonValue>& values, std::vector<std::string>& into) {
    for (const JsonValue& value : values) {
        if (!value.is_object()) continue;
        const auto url = value.find("url");
        if (url != value.end() && url->is_string()) into.push_back(url->get_ref<const std::string&>());
    }
}

}  // namespace

// Greedy matching that returns to the last "*" on a mismatch; time at most the product of the
// two lengths, no recursion.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // starAt is the last "*" seen and resumeAt the text position where its run currently ends. For
    // "a*c" against "abcbc", the star first grows over "b" and "c" matches, but text remains; the
    // star then grows over "bcb" and the last "c" completes the match.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        // Tested before the literal case, so a "*" in the text cannot use up the pattern's star as
        // an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match nothing, so "a*" accepts "a"; any other leftover, as in "ab" against
    // "a", fails.
    return p == pattern.size();
}

OpenerUrlScope opener_url_scope_from(const ResolvedScope& scope) {
    OpenerUrlScope converted;
    collect_patterns(scope.allow, converted.allow);
    collect_patterns(scope.deny, converted.deny);
    return converted;
}

// Gathers the command scopes of the grants in their order, then the plug-in's global scope. Grants
// without a scope, or whose scope is not in the table, add nothing.
OpenerUrlScope opener_scope_for_call(const AccessControl& acl, std::span<const ResolvedGrant> grants) {
    OpenerUrlScope scope;
    for (const ResolvedGrant& grant : grants) {
        if (!grant.commandScope) continue;
        const auto resolved = acl.grants.commandScopes.find(*grant.commandScope);
        if (resolved == acl.grants.commandScopes.end()) continue;
        const auto cache = acl.commandScopeCache.find(*grant.commandScope);
        // Without a cache slot the scope is converted afresh on each call, with the same patterns
        // as a result.
        if (cache == acl.commandScopeCache.end()) {
            append_scope(scope, opener_url_scope_from(resolved->second));
            continue;
        }
        // The lambda refers to the local iterator, so it must not be called after this iteration
        // ends.
        const std::function<OpenerUrlScope()> convert = [&] { return opener_url_scope_from(resolved->second); };
        append_scope(scope, *cache->second.get_or_convert(convert));
    }
    // Added even when grants is empty, since global scope does not depend on a particular grant.
    if (const auto global = acl.grants.globalScopes.find(OPENER_PLUGIN); global != acl.grants.globalScopes.end()) {
        const std::function<OpenerUrlScope()> convert = [&] { return opener_url_scope_from(global->second); };
        append_scope(scope, *acl.globalScopeCache.get_or_convert(convert));
    }
    return scope;
}

// A deny match wins over any allow match, and an empty allow list refuses every URL. Naming an
// application is refused whatever the patterns say. The error text does not tell which of these
// applied.
Result<void> check_open_url_scope(const OpenerUrlScope& scope, std::string_view url,
                                  std::optional<std::string_view> withApplication) {
    auto matches = [url](const std::vector<std::string>& patterns) {
        for (const std::string& pattern : patterns) {
            if (wildcard_match(pattern, url)) return true;
        }
        return false;
    };
    if (!matches(scope.deny) && !withApplication && matches(scope.allow)) return success();
    std::string text = "Not allowed to open url " + std::string(url);
    if (withApplication) text += " with " + std::string(*withApplication);
    return make_error("NotAllowed", std::move(text));
}

}  // namespace vespera

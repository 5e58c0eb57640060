// Wildcard patterns and the URL-launching plug-in's scope.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "config/access_control.h"
#include "config/permission_catalog.h"

namespace vespera {
namespace {

using ::testing::ElementsAre;

TEST(ScopeWildcardMatch, Table) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // The literal parts must match in order and the text must be used up. In "a*b*c" against
    // "aXXbYYc" the stars take "XX" and "YY"; without the last "c" nothing is left for the final
    // literal. The slash after "example.com" is what keeps a longer host name from matching, and
    // the dot in "*.example.com" demands a subdomain. The row with a long run of "a" and no "b" is
    // costly for a matcher that retries every split of every star.
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "https://a/b/c?d#e", true},
        {"https://*", "https://example.com/a/b", true},  // "*" runs over "/"
        {"https://*", "https://", true},
        {"https://*", "http://example.com/", false},
        {"https://*", "HTTPS://example.com/", false},  // case-sensitive
        {"mailto:*", "mailto:someone@example.com", true},
        {"mailto:*", "xmailto:a", false},              // whole text, not a substring
        {"tel:*", "tel:+1-555", true},
        {"https://example.com/*", "https://example.com.evil/", false},
        {"https://*.example.com/*", "https://a.b.example.com/x", true},
        {"https://*.example.com/*", "https://example.com/x", false},
        {"*.pdf", "https://x/y.pdf", true},
        {"*.pdf", "https://x/y.pdf.exe", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"a**b", "ab", true},
        {"?", "x", false},                             // only "*" is a wildcard
        {"https://x/?q=*", "https://x/?q=1", true},
        {"[ab]", "a", false},
        {"[ab]", "[ab]", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
}

// The deny list defaults to empty, so a test names one only where it matters.
ResolvedScope scope_of(std::vector<JsonValue> allow, std::vector<JsonValue> deny = {}) {
    return ResolvedScope{std::move(allow), std::move(deny)};
}

// Builds a scope value in the object form that the conversion accepts, with the pattern under
// "url".
JsonValue url(std::string_view pattern) { return JsonValue{{"url", std::string(pattern)}}; }

// Of the five allow values two survive. The object without "url", the bare string and the numeric
// "url" are skipped without an error, and "tel:*" after them shows that a skipped value does not
// end the conversion.
TEST(OpenerScope, ConvertsUrlMembersOnly) {
    const OpenerUrlScope s = opener_url_scope_from(
        scope_of({url("https://*"), JsonValue{{"path", "/tmp/*"}}, JsonValue("https://x"), JsonValue{{"url", 5}},
                  url("tel:*")},
                 {url("https://bad/*")}));
    EXPECT_THAT(s.allow, ElementsAre("https://*", "tel:*"));
    EXPECT_THAT(s.deny, ElementsAre("https://bad/*"));
}

TEST(OpenerScope, DenyBeforeAllowAndTheRefusalTexts) {
    OpenerUrlScope defaults = opener_url_scope_from(scope_of(default_url_scope()));
    OpenerUrlScope withDeny = defaults;
    withDeny.deny = {"https://blocked.example/*"};
    struct Case {
        const OpenerUrlScope* scope;
        std::string_view url;
        std::optional<std::string_view> with;
        std::string_view refusal;  // empty: opened
    };
    const Case cases[] = {
        {&defaults, "https://example.com/a", std::nullopt, ""},
        {&defaults, "http://example.com/", std::nullopt, ""},
        {&defaults, "mailto:a@b.c", std::nullopt, ""},
        {&defaults, "tel:+15550100", std::nullopt, ""},
        {&defaults, "whatsapp://send?phone=1", std::nullopt, "Not allowed to open url whatsapp://send?phone=1"},
        {&defaults, "file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
        {&defaults, "HTTPS://example.com/", std::nullopt, "Not allowed to open url HTTPS://example.com/"},
        {&defaults, "https://example.com/", "firefox", "Not allowed to open url https://example.com/ with firefox"},
        {&withDeny, "https://blocked.example/x", std::nullopt, "Not allowed to open url https://blocked.example/x"},
        {&withDeny, "https://fine.example/x", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const Result<void> r = check_open_url_scope(*c.scope, c.url, c.with);
        // The error text in the success branch is streamed only if the expectation fails, so
        // error() is not called on a successful result.
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.ok()) << c.url << ": " << r.error().text;
        } else {
            ASSERT_FALSE(r.ok()) << c.url;
            EXPECT_EQ(r.error().text, c.refusal);
        }
    }
    // No scope at all refuses everything.
    EXPECT_FALSE(check_open_url_scope(OpenerUrlScope{}, "https://example.com/", std::nullopt).ok());
}

TEST(OpenerScope, CallScopeJoinsCommandAndGlobalScopesThroughTheCaches) {
    AccessControl acl = build_access_control();
    acl.grants.commandScopes[1] = scope_of({url("https://one/*")});
    acl.grants.commandScopes[2] = scope_of({url("https://two/*")}, {url("https://two/private/*")});
    acl.grants.commandScopes[3] = scope_of({url("https://three/*")});
    acl.grants.globalScopes["opener"] = scope_of({url("mailto:*")});
    acl.grants.globalScopes["other"] = scope_of({url("https://other/*")});
    // Indexing creates an empty store for the id. Whether a store exists decides if a converted
    // command scope is kept, so ids 1 and 2 get one.
    acl.commandScopeCache[1];
    acl.commandScopeCache[2];  // 3 has no store: converted without caching

    // The last member is the optional command scope id. The second grant has none and 99 has no
    // scope behind it, so neither adds anything; id 1 is set up above but no grant names it.
    const std::vector<ResolvedGrant> grants = {
        ResolvedGrant{{true, ""}, {"main"}, {}, 2},
        ResolvedGrant{{true, ""}, {"main"}, {}, std::nullopt},
        ResolvedGrant{{true, ""}, {"main"}, {}, 3},
        ResolvedGrant{{true, ""}, {"main"}, {}, 99},
    };
    const OpenerUrlScope s = opener_scope_for_call(acl, grants);
    // Command scopes come first in grant order, then the global scope stored under "opener". Scope
    // 1 and the global scope of "other" must not leak in.
    EXPECT_THAT(s.allow, ElementsAre("https://two/*", "https://three/*", "mailto:*"));
    EXPECT_THAT(s.deny, ElementsAre("https://two/private/*"));
    // Store 1 stays empty because no grant led to it, while store 2 and the global store each hold
    // one conversion after the call.
    EXPECT_EQ(acl.commandScopeCache.at(1).kind_count(), 0u);
    EXPECT_EQ(acl.commandScopeCache.at(2).kind_count(), 1u);
    EXPECT_EQ(acl.globalScopeCache.kind_count(), 1u);

    // A second call reads the cached conversions and gives the same scope.
    EXPECT_EQ(opener_scope_for_call(acl, grants), s);
    EXPECT_FALSE(check_open_url_scope(s, "https://two/private/x", std::nullopt).ok());
    EXPECT_TRUE(check_open_url_scope(s, "https://two/public", std::nullopt).ok());
    EXPECT_FALSE(check_open_url_scope(s, "https://one/x", std::nullopt).ok());
    EXPECT_FALSE(check_open_url_scope(s, "https://other/x", std::nullopt).ok());
}

// Without grants and without a global scope for "opener" the joined scope is empty, which refuses
// every URL, and the lookup leaves no entry in the global cache.
TEST(OpenerScope, BuiltInAccessControlGivesAnEmptyScope) {
    const AccessControl acl = build_access_control();
    EXPECT_EQ(opener_scope_for_call(acl, {}), OpenerUrlScope{});
    EXPECT_EQ(acl.globalScopeCache.kind_count(), 0u);
}

}  // namespace
}  // namespace vespera

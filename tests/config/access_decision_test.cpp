// The bridge's decision for command calls: the built-in (grantless) answers, the command-text
// form, own pages, the key, and the access check over non-empty tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>

#include "config/access_control.h"

namespace vespera {
namespace {

// Pins down what decide_bridge_call answers to a command call, given the access tables, the page's
// address, the run key and the window and webview labels. The AccessDecision fixture holds the
// facts of one shell and passes calls through decide(); the table tests compare the verdicts with
// ones built by reject, to_plugin and to_app. Tests on AccessDecision itself use the tables as
// build_access_control() returns them, while AccessWithGrants tests first add grants and denials
// to their own local tables. The smaller suites call command_form, the text builders and
// is_own_page directly.
constexpr std::string_view RUN_KEY = "k3Y-0f-7h15-ruN-ABCDEFGHIJKLMNOP";
// Path and query are there to show that they do not matter: the page is an own page because its
// scheme, host and port match the fixture's frontend.
constexpr std::string_view APP_PAGE = "https://app.vespera.test/inbox?x=1";
constexpr std::string_view OTHER_PAGE = "https://other.example/";
constexpr std::string_view CHANNEL_FETCH = "plugin:__vespera_channel|fetch";
constexpr std::array<std::string_view, 1> CUSTOM_SCHEMES = {"vespera-asset"};

// GoogleTest builds a new fixture object for each test, so a test may change facts, as the key
// test does, without affecting the others.
class AccessDecision : public ::testing::Test {
protected:
    ParsedUrl frontend = parse_url("https://app.vespera.test/").value();
    ShellFacts facts{RUN_KEY, CUSTOM_SCHEMES, "vespera://localhost", CHANNEL_FETCH};
    // Must be unlocked whenever decide() is called: std::mutex is not recursive, so a test that
    // held it on the same thread could not let the decision take it.
    std::mutex lock;

    BridgeVerdict decide(const AccessControl& acl, std::string_view command, std::string_view page,
                         std::string_view key = RUN_KEY, std::string_view window = "main",
                         std::string_view webview = "main") {
        // BridgeCall takes the key before the page, the reverse of decide()'s parameters. All five
        // arguments are string views, so a swap would still compile.
        return decide_bridge_call(acl, lock, &frontend, BridgeCall{command, key, page, window, webview}, facts);
    }
};

BridgeVerdict reject(std::string text) { return {BridgeVerdictKind::Reject, std::move(text), {}, {}}; }
BridgeVerdict to_plugin(std::string plugin, std::string command) {
    return {BridgeVerdictKind::DispatchPlugin, {}, std::move(plugin), std::move(command)};
}
// The command goes in the last field and the plug-in field stays empty. The text is kept whole:
// "Plugin:opener|open_url" is expected back unsplit, because only a lower-case "plugin:" prefix
// marks a plug-in command.
BridgeVerdict to_app(std::string command) { return {BridgeVerdictKind::DispatchApp, {}, {}, std::move(command)}; }

TEST_F(AccessDecision, WhatPagesReceiveWithTheBuiltInAccessControl) {
    struct Case {
        std::string_view command;
        std::string_view page;
        BridgeVerdict expected;
    };
    const Case cases[] = {
        // Commands of the shell's modules and of the URL-launching plug-in.
        {"plugin:opener|open_url", APP_PAGE, reject("Command plugin:opener|open_url not allowed by ACL")},
        {"plugin:window|set_title", APP_PAGE, reject("Command plugin:window|set_title not allowed by ACL")},
        {"plugin:app|version", OTHER_PAGE, reject("Command plugin:app|version not allowed by ACL")},
        {"plugin:opener", APP_PAGE, reject("Command plugin:opener not allowed by ACL")},
        {"plugin:opener|open_url|x|y", APP_PAGE, reject("Command plugin:opener|open_url|x|y not allowed by ACL")},
        {"plugin:", APP_PAGE, reject("Command plugin: not allowed by ACL")},
        // Application commands: own pages go to the handler, any other page is refused.
        {"greet", APP_PAGE, to_app("greet")},
        {"greet", "https://APP.Vespera.test:443/a#b", to_app("greet")},
        {"greet", "vespera://localhost/index.html", to_app("greet")},
        {"greet", "vespera-asset://anything/x", to_app("greet")},
        {"Plugin:opener|open_url", APP_PAGE, to_app("Plugin:opener|open_url")},
        {"", APP_PAGE, to_app("")},
        {"greet", OTHER_PAGE, reject("Command greet not allowed by ACL")},
        {"greet", "http://app.vespera.test/", reject("Command greet not allowed by ACL")},
        {"greet", "https://app.vespera.test:8443/", reject("Command greet not allowed by ACL")},
        {"greet", "https://sub.app.vespera.test/", reject("Command greet not allowed by ACL")},
        {"greet", "vespera://elsewhere/", reject("Command greet not allowed by ACL")},
        {"greet", "about:blank", reject("Command greet not allowed by ACL")},
        {"greet", "not a url", reject("Command greet not allowed by ACL")},
        {"Plugin:opener|open_url", OTHER_PAGE, reject("Command Plugin:opener|open_url not allowed by ACL")},
        // The channel's fetch passes the check from any page.
        {CHANNEL_FETCH, APP_PAGE, to_plugin("__vespera_channel", "fetch")},
        {CHANNEL_FETCH, OTHER_PAGE, to_plugin("__vespera_channel", "fetch")},
        {"plugin:__vespera_channel|fetch|", OTHER_PAGE,
         reject("Command plugin:__vespera_channel|fetch| not allowed by ACL")},
    };
    const AccessControl acl = build_access_control();
    for (const Case& c : cases) {
        EXPECT_EQ(decide(acl, c.command, c.page), c.expected) << c.command << " from " << c.page;
    }
    // try_lock would fail if any decision above had returned with the mutex still held.
    EXPECT_TRUE(lock.try_lock()) << "the lock must be released";
    // Destroying a locked mutex is undefined behaviour, so it is released before the fixture goes
    // away.
    lock.unlock();
}

// The key is checked ahead of the access rules: even the channel's fetch, which otherwise passes
// from any page, gets NoAnswer rather than a rejection.
TEST_F(AccessDecision, CallWithoutTheRunsKeyGetsNoAnswer) {
    const AccessControl acl = build_access_control();
    std::string lastChanged(RUN_KEY);
    lastChanged.back() = 'Q';
    std::string firstChanged(RUN_KEY);
    firstChanged.front() = 'K';
    // Near misses of the run key: one character changed at either end, one missing, one added. The
    // added NUL would go unnoticed if the keys were compared as C strings; it is built with
    // std::string(1, '\0') because a "\0" literal would convert to an empty string.
    const std::string keys[] = {
        "", lastChanged, firstChanged, std::string(RUN_KEY.substr(0, RUN_KEY.size() - 1)),
        std::string(RUN_KEY) + "x", std::string(RUN_KEY) + std::string(1, '\0'), std::string(RUN_KEY.size(), '\0'),
    };
    for (const std::string& key : keys) {
        for (std::string_view command : {std::string_view("greet"), std::string_view("plugin:opener|open_url"),
                                         CHANNEL_FETCH}) {
            EXPECT_EQ(decide(acl, command, APP_PAGE, key).kind, BridgeVerdictKind::NoAnswer)
                << command << " key of length " << key.size();
        }
    }
    // A shell without a key admits nothing, not even an empty key.
    facts.runKey = "";
    EXPECT_EQ(decide(acl, "greet", APP_PAGE, "").kind, BridgeVerdictKind::NoAnswer);
}

// Rejection texts quote the command, so this guards against the call's other parts being quoted
// too. decide() sends the right key by default, which makes the call reach the access check and
// gives the text a key it could have leaked.
TEST_F(AccessDecision, RejectionsNeverCarryAKey) {
    const AccessControl acl = build_access_control();
    const BridgeVerdict v = decide(acl, "plugin:opener|open_url", OTHER_PAGE);
    EXPECT_EQ(v.text.find(RUN_KEY), std::string::npos);
}

// After the exact prefix "plugin:", the name runs to the first bar and the command to the next
// one; the rest is dropped, so "plugin:a|b|c|d" gives a and b. Access is looked up by the whole
// text, not by this form: the channel's fetch with a trailing bar splits into the same two parts,
// yet the built-in table expects it to be refused.
TEST(AccessCommandForm, PluginAndApplicationTexts) {
    struct Case {
        std::string_view text;
        CommandForm expected;
    };
    const Case cases[] = {
        {"plugin:opener|open_url", {true, "opener", "open_url"}},
        {"plugin:opener", {true, "opener", ""}},
        {"plugin:opener|", {true, "opener", ""}},
        {"plugin:|open_url", {true, "", "open_url"}},
        {"plugin:a|b|c|d", {true, "a", "b"}},
        {"plugin:a||c", {true, "a", ""}},
        {"plugin:", {true, "", ""}},
        {"Plugin:opener|open_url", {false, "", "Plugin:opener|open_url"}},
        {"plugin", {false, "", "plugin"}},
        {" plugin:x|y", {false, "", " plugin:x|y"}},
        {"greet|x", {false, "", "greet|x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(command_form(c.text), c.expected) << c.text;
}

// The grants table below builds its expected text with not_allowed_by_acl_text, so it would not
// notice a changed wording; the literals here do.
TEST(AccessTexts, RejectionTexts) {
    EXPECT_EQ(not_allowed_by_acl_text("plugin:opener|open_url"), "Command plugin:opener|open_url not allowed by ACL");
    EXPECT_EQ(command_not_found_text("greet"), "Command greet not found");
    EXPECT_EQ(plugin_not_found_text("nobody"), "plugin nobody not found");
}

// With no custom schemes and no own protocol, the frontend alone decides: the same page is foreign
// for a null frontend and own for a matching one.
TEST(AccessOwnPage, WithoutFrontendSourceOrOwnProtocol) {
    const ShellFacts none{"k", {}, "", ""};
    const ParsedUrl page = parse_url("https://app.vespera.test/").value();
    EXPECT_FALSE(is_own_page(page, nullptr, none));
    const ParsedUrl frontend = parse_url("https://app.vespera.test/").value();
    EXPECT_TRUE(is_own_page(page, &frontend, none));
}

// Non-empty tables, as a resolved configuration would give them.
class AccessWithGrants : public AccessDecision {
protected:
    // A grant for own pages. A call is covered when either its window or its webview label
    // matches, so leaving the webviews empty makes the windows decide alone.
    static ResolvedGrant own(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
        return ResolvedGrant{GrantOrigin{true, ""}, std::move(windows), std::move(webviews), std::nullopt};
    }
    // A grant for foreign pages whose address matches the pattern; it never covers an own page,
    // even with the pattern "*".
    static ResolvedGrant remote(std::string pattern, std::vector<std::string> windows) {
        return ResolvedGrant{GrantOrigin{false, std::move(pattern)}, std::move(windows), {}, std::nullopt};
    }
};

TEST_F(AccessWithGrants, AllowDenyOriginsAndLabels) {
    AccessControl acl = build_access_control();
    acl.grants.allowedByCommand["plugin:opener|open_url"] = {own({"main"}), remote("https://partner.example/*", {"*"})};
    acl.grants.allowedByCommand["plugin:window|title"] = {own({"aux-*"}, {"main"})};
    acl.grants.allowedByCommand["plugin:window|close"] = {own({"main"})};
    // A denial needs no labels to apply: this one names no window or webview and still refuses the
    // call from main, although the grant above matches it.
    acl.grants.deniedByCommand["plugin:window|close"] = {own({})};
    acl.grants.allowedByCommand["plugin:window|hide"] = {own({"main"}), remote("https://*", {"*"})};
    acl.grants.deniedByCommand["plugin:window|hide"] = {remote("https://evil.example/*", {})};

    struct Case {
        std::string_view command;
        std::string_view page;
        std::string_view window;
        std::string_view webview;
        bool granted;
    };
    const Case cases[] = {
        {"plugin:opener|open_url", APP_PAGE, "main", "main", true},
        {"plugin:opener|open_url", APP_PAGE, "other", "other", false},
        {"plugin:opener|open_url", APP_PAGE, "Main", "main", false},  // labels compare case-sensitively
        {"plugin:opener|open_url", "https://partner.example/p", "w", "w", true},
        {"plugin:opener|open_url", "HTTPS://Partner.Example", "w", "w", true},  // normalised address
        {"plugin:opener|open_url", "https://partner.example.evil/p", "w", "w", false},
        {"plugin:opener|open_url", OTHER_PAGE, "main", "main", false},  // remote, pattern does not match
        {"plugin:window|title", APP_PAGE, "other", "main", true},       // the webview pattern alone suffices
        {"plugin:window|title", APP_PAGE, "aux-2", "x", true},
        {"plugin:window|title", APP_PAGE, "other", "x", false},
        {"plugin:window|close", APP_PAGE, "main", "main", false},       // denial for own pages wins
        {"plugin:window|hide", APP_PAGE, "main", "main", true},         // denial is for one remote origin
        {"plugin:window|hide", "https://evil.example/x", "main", "main", false},
        {"plugin:window|hide", "https://fine.example/x", "main", "main", true},
        {"plugin:window|hidden", APP_PAGE, "main", "main", false},
    };
    for (const Case& c : cases) {
        const BridgeVerdict v = decide(acl, c.command, c.page, RUN_KEY, c.window, c.webview);
        const CommandForm form = command_form(c.command);
        // The expected parts come from command_form, so this table relies on the splitting that
        // AccessCommandForm checks.
        const BridgeVerdict expected =
            c.granted ? to_plugin(std::string(form.plugin), std::string(form.command))
                      : reject(not_allowed_by_acl_text(c.command));
        EXPECT_EQ(v, expected) << c.command << " from " << c.page << " in " << c.window << "/" << c.webview;
    }
}

TEST_F(AccessWithGrants, CheckYieldsOnlyTheCoveringGrants) {
    AccessControl acl = build_access_control();
    // Called from an own page in window "main" with webview "x": the first and third grants match
    // by window, the second fails on its label, and the last fails on its origin although its
    // window matches. The survivors keep their table order.
    acl.grants.allowedByCommand["plugin:opener|open_url"] = {own({"main"}), own({"other"}), own({"*"}),
                                                             remote("*", {"main"})};
    const AccessCheck check = check_command_access(acl, lock, "plugin:opener|open_url", "main", "x",
                                                   CallOrigin{true, APP_PAGE});
    // Stops the test here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(check.grants.has_value());
    EXPECT_EQ(*check.grants, (std::vector<ResolvedGrant>{own({"main"}), own({"*"})}));
    EXPECT_FALSE(check.hasAppManifest);
}

TEST_F(AccessWithGrants, ApplicationManifestChecksOwnPagesToo) {
    AccessControl acl = build_access_control();
    // With this flag own pages lose their free pass for application commands: "farewell", which
    // has no grant, is refused, while the channel's fetch still passes without one.
    acl.hasAppManifest = true;
    acl.grants.allowedByCommand["greet"] = {own({"main"})};
    EXPECT_EQ(decide(acl, "greet", APP_PAGE), to_app("greet"));
    EXPECT_EQ(decide(acl, "greet", APP_PAGE, RUN_KEY, "other", "other"), reject("Command greet not allowed by ACL"));
    EXPECT_EQ(decide(acl, "farewell", APP_PAGE), reject("Command farewell not allowed by ACL"));
    EXPECT_EQ(decide(acl, CHANNEL_FETCH, APP_PAGE), to_plugin("__vespera_channel", "fetch"));
}

}  // namespace
}  // namespace vespera

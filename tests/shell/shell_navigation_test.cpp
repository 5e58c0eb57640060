/*
 * Checks who is asked before a webview navigates, and in which order. Test plug-ins and a test
 * policy write every question into one shared trace and return a fixed answer, so a test can
 * compare both the decision and the list of those asked. The window built by the fixture makes
 * "main" a known webview. The last test goes through the callback stored in the window plan
 * instead of calling the check directly.
 */
#include <gtest/gtest.h>

#include "shell_testing.h"

namespace vespera::shell {
namespace {

using testing::HeadlessOptions;
using testing::make_headless_shell_for_tests;

struct Trace {
    std::vector<std::string> calls;
};

Plugin hook_plugin(std::string name, Trace& trace, NavigationDecision answer) {
    Plugin plugin;
    plugin.name = name;
    plugin.onNavigation = [&trace, name, answer](std::string_view webview, const ParsedUrl& url) {
        trace.calls.push_back(name + "@" + std::string(webview) + ":" + std::string(url_text(url)));
        return answer;
    };
    return plugin;
}

class NavigationTest : public ::testing::Test {
protected:
    // Must run first in a test, since the shell is empty until then. A failed assertion here
    // leaves only this function and not the calling test.
    void make(std::vector<Plugin> plugins) {
        HeadlessOptions options;
        options.plugins = std::move(plugins);
        shell.emplace(make_headless_shell_for_tests({"/bin/true"}, std::move(options)));
        auto url = parse_url("https://example.test/");
        ASSERT_TRUE(WebviewWindowBuilder(shell->app, "main", WebviewUrl::external(*url)).build().ok());
    }
    NavigationPolicy policy(NavigationDecision answer) {
        return [this, answer](const ParsedUrl& url) {
            trace.calls.push_back("policy:" + std::string(url_text(url)));
            return answer;
        };
    }
    // Declared before the shell and so destroyed after it, because the shell's plug-ins hold
    // references to it.
    Trace trace;
    std::optional<testing::HeadlessShell> shell;
};

TEST_F(NavigationTest, PolicyFirstThenHooksInOrderUntilTheFirstCancel) {
    make({hook_plugin("a", trace, NavigationDecision::Allow), hook_plugin("b", trace, NavigationDecision::Cancel),
          hook_plugin("c", trace, NavigationDecision::Allow)});
    Runtime& rt = *shell->runtime;
    struct Case {
        std::string text;
        NavigationDecision policyAnswer;
        NavigationDecision expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"HTTPS://Example.TEST/./p", NavigationDecision::Allow, NavigationDecision::Cancel,
         {"policy:https://example.test/p", "a@main:https://example.test/p", "b@main:https://example.test/p"}},
        {"https://example.test/q", NavigationDecision::Cancel, NavigationDecision::Cancel,
         {"policy:https://example.test/q"}},
        // Text that does not parse is allowed without asking anyone.
        {"not a url", NavigationDecision::Cancel, NavigationDecision::Allow, {}},
        {"https://exa mple.test/", NavigationDecision::Cancel, NavigationDecision::Allow, {}},
        {"", NavigationDecision::Cancel, NavigationDecision::Allow, {}},
    };
    for (const auto& c : cases) {
        trace.calls.clear();
        EXPECT_EQ(check_navigation_url(rt, "main", policy(c.policyAnswer), c.text), c.expected) << c.text;
        EXPECT_EQ(trace.calls, c.calls) << c.text;
    }
}

// The hook would cancel, yet it is not asked for a label without a webview; the policy alone has
// been heard.
TEST_F(NavigationTest, AnUnknownWebviewIsAllowedAfterThePolicy) {
    make({hook_plugin("a", trace, NavigationDecision::Cancel)});
    EXPECT_EQ(check_navigation_url(*shell->runtime, "elsewhere", policy(NavigationDecision::Allow), "https://x.test/"),
              NavigationDecision::Allow);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"policy:https://x.test/"}));
}

TEST_F(NavigationTest, TheWindowsWrapperAsksThePolicyItWasBuiltWith) {
    // Without extra plug-ins that could cancel, the Cancel below has to come from the window's own
    // policy.
    make({});
    auto url = parse_url("https://example.test/");
    int asked = 0;
    ASSERT_TRUE(WebviewWindowBuilder(shell->app, "second", WebviewUrl::external(*url))
                    .on_navigation([&asked](const ParsedUrl&) {
                        ++asked;
                        return NavigationDecision::Cancel;
                    })
                    .build()
                    .ok());
    auto lock = shell->backend->lock();
    const auto& plan = shell->backend->windows.back();
    EXPECT_EQ(plan.onNavigation("https://example.test/x"), NavigationDecision::Cancel);
    EXPECT_EQ(plan.onNavigation("::"), NavigationDecision::Allow);
    // Two navigations were tried, but "::" does not parse and never reached the policy.
    EXPECT_EQ(asked, 1);
    // The first window has no policy: every parsable navigation passes.
    EXPECT_EQ(shell->backend->windows.front().onNavigation("https://example.test/x"), NavigationDecision::Allow);
}

}  // namespace
}  // namespace vespera::shell

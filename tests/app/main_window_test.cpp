// build_main_window on the headless shell: the window it asks for, its scripts, its policy,
// and how failures come back.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window_settings.h"
#include "app/navigation_policy.h"
#include "app/page_script.h"
#include "recording_launcher.h"
#include "shell_testing.h"

namespace vespera::app {
namespace {

using shell::testing::HeadlessShell;
using shell::testing::make_headless_shell_for_tests;
using testing::LauncherCall;
using testing::RecordingLauncher;

// The fake back end keeps every window's settings, and with them the policy that holds a
// ShellHandle; dropping them lets the shell go at the end of a test.
void forget_windows(HeadlessShell& shell) {
    auto guard = shell.backend->lock();
    shell.backend->windows.clear();
}

TEST(MainWindow, AsksTheShellForTheOneWindow) {
    RecordingLauncher recorder;
    HeadlessShell shell = make_headless_shell_for_tests(recorder.launcher());
    ASSERT_TRUE(build_main_window(shell.app).ok());

    shell::WindowPlan made;
    {
        auto guard = shell.backend->lock();
        ASSERT_EQ(shell.backend->windows.size(), 1u);
        made = shell.backend->windows[0];
    }
    EXPECT_EQ(made.label, "main");
    EXPECT_EQ(made.webviewLabel, "main");
    EXPECT_EQ(made.url, "https://" + std::string(APP_HOST) + "/?utm_source=desktop&utm_medium=mac");
    EXPECT_EQ(START_URL, made.url);
    EXPECT_EQ(made.title, "Vespera");
    EXPECT_EQ(made.width, 1280.0);
    EXPECT_EQ(made.height, 840.0);
    ASSERT_TRUE(made.minSize.has_value());
    EXPECT_EQ(made.minSize->first, 420.0);
    EXPECT_EQ(made.minSize->second, 640.0);
    EXPECT_TRUE(made.centered);
    // The page script comes last, after the shell's own, and only once.
    ASSERT_GE(made.scripts.size(), 2u);
    EXPECT_EQ(made.scripts.back().source, page_script());
    for (std::size_t i = 0; i + 1 < made.scripts.size(); ++i) EXPECT_NE(made.scripts[i].source, page_script());

    // The installed policy is decide_navigation, reaching the launcher through the shell.
    const std::string host(APP_HOST);
    struct Case {
        std::string requested;
        NavigationDecision decision;
        std::vector<LauncherCall> launched;
    };
    const Case table[] = {
        {"https://" + host + "/__vx_external?u=https%3A%2F%2Fexample.com%2F", NavigationDecision::Cancel,
         {{"open", "--", "https://example.com/"}}},
        {"https://" + host + "/__vx_external?u=ftp%3A%2F%2Fexample.com%2F", NavigationDecision::Cancel, {}},
        {"https://" + host + "/page", NavigationDecision::Allow, {}},
        {"https://example.com/", NavigationDecision::Allow, {}},
        {"mailto:a@b.example", NavigationDecision::Cancel, {{"open", "--", "mailto:a@b.example"}}},
        {"vespera-custom:x", NavigationDecision::Cancel, {}},
        // A text that does not parse never reaches the policy: the shell allows it.
        {"https://[broken/", NavigationDecision::Allow, {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.requested);
        recorder.clear();
        EXPECT_EQ(made.onNavigation(c.requested), c.decision);
        EXPECT_EQ(recorder.calls(), c.launched);
    }
    forget_windows(shell);
}

TEST(MainWindow, StartUrlThatDoesNotParseReturnsTheParsersError) {
    RecordingLauncher recorder;
    HeadlessShell shell = make_headless_shell_for_tests(recorder.launcher());
    const std::string bad = "https://exa mple.com/?utm_source=desktop&utm_medium=mac";
    const Result<ParsedUrl> parsed = parse_url(bad);
    ASSERT_FALSE(parsed.ok());

    const Result<void> result = build_main_window_from(shell.app, bad);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), parsed.error());
    auto guard = shell.backend->lock();
    EXPECT_TRUE(shell.backend->windows.empty());
}

TEST(MainWindow, ShellFailuresComeBackAsErrors) {
    RecordingLauncher recorder;
    HeadlessShell shell = make_headless_shell_for_tests(recorder.launcher());
    shell.backend->failCreateWindow = make_error("CreationFailed", "no display");
    const Result<void> failed = build_main_window(shell.app);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text, "no display");

    shell.backend->failCreateWindow.reset();
    ASSERT_TRUE(build_main_window(shell.app).ok());
    // A second window labelled "main" is refused by the shell, as an error value.
    const Result<void> again = build_main_window(shell.app);
    EXPECT_FALSE(again.ok());
    {
        auto guard = shell.backend->lock();
        EXPECT_EQ(shell.backend->windows.size(), 1u);
    }
    forget_windows(shell);
}

}  // namespace
}  // namespace vespera::app

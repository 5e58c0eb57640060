// The shell's build, plug-in store, ready event and window creation over the fake back end.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <thread>

#include "config/window_icon.h"
#include "platform/fatal.h"
#include "shell/plugin_scripts.h"
#include "shell_testing.h"

namespace vespera::shell {
namespace {

using testing::HeadlessOptions;
using testing::make_headless_shell_for_tests;

Plugin named(std::string name, std::string script = "") {
    Plugin plugin;
    plugin.name = std::move(name);
    plugin.pageScript = std::move(script);
    return plugin;
}

// Registering a name again removes the old entry and appends the new one, so a, b, c followed by a
// gives b, c, a. The others keep their order, and the script "2" shows that the later plug-in won.
TEST(RegisterPlugin, SameNameIsReplacedAndOrderKept) {
    std::vector<Plugin> plugins;
    register_plugin(plugins, named("a", "1"));
    register_plugin(plugins, named("b"));
    register_plugin(plugins, named("c"));
    register_plugin(plugins, named("a", "2"));
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0].name, "b");
    EXPECT_EQ(plugins[1].name, "c");
    EXPECT_EQ(plugins[2].name, "a");
    EXPECT_EQ(plugins[2].pageScript, "2");
}

TEST(RegisterPlugin, ReservedNamesAreRefused) {
    for (std::string_view name : {RESERVED_PLUGIN_CORE, SHELL_NAME}) {
        auto checked = check_plugin_name(name);
        ASSERT_FALSE(checked.ok()) << name;
        // The debug form is the error kind with the text in quotes, so quotes inside the text are
        // escaped with a backslash.
        EXPECT_EQ(checked.error().debug(),
                  "ReservedName(\"the plug-in name \\\"" + std::string(name) + "\\\" is reserved\")");
    }
    EXPECT_TRUE(check_plugin_name("opener").ok());
    EXPECT_TRUE(check_plugin_name("Core").ok());
}

// Plug-ins from the options come before the built-in ones, and set-up follows the order of
// registration. A plug-in can therefore not rely in its set-up on state that a later one stores.
TEST(ShellBuild, RegistersInOrderAndInitialisesEachPluginOnce) {
    std::vector<std::string> order;
    HeadlessOptions options;
    for (const char* name : {"first", "second"}) {
        Plugin plugin = named(name);
        // Keeps a reference to the order list, which has to stay alive for as long as set-up can
        // run. Null settings are what a plug-in without configuration receives.
        plugin.setup = [&order, name](const App& app, const JsonValue& settings) -> Result<void> {
            EXPECT_TRUE(settings.is_null());
            order.push_back(name);
            // The opener plug-in registered after these has not run its set-up yet.
            EXPECT_EQ(app.runtime().state().try_get<OpenerState>() != nullptr, false);
            return success();
        };
        options.plugins.push_back(std::move(plugin));
    }
    auto shell = make_headless_shell_for_tests({"/usr/bin/launch", "open"}, std::move(options));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shell.runtime->plugin_names(),
              (std::vector<std::string>{"first", "second", "opener", "path", "event", "window", "webview", "app",
                                        "resources", "image", "menu", "__vespera_channel__"}));
    // The opener's state exists before the loop runs.
    EXPECT_EQ(lookup_opener_state(shell.handle()).launcher, (std::vector<std::string>{"/usr/bin/launch", "open"}));
    // Initialising again runs no set-up a second time.
    ASSERT_TRUE(shell.runtime->initialise_plugins().ok());
    // Still two entries, one for each test plug-in, although initialisation was asked for twice.
    EXPECT_EQ(order.size(), 2u);
    // The event loop came first, then the menu.
    auto lock = shell.backend->lock();
    // Guards the two index reads below.
    ASSERT_GE(shell.backend->calls.size(), 2u);
    EXPECT_EQ(shell.backend->calls[0], "create_event_loop");
    EXPECT_EQ(shell.backend->calls[1], "set_main_menu");
    EXPECT_TRUE(shell.backend->mainMenu);
}

TEST(ShellBuild, AFailingPluginSetupFailsTheBuild) {
    // Goes to build_shell directly, because the headless helper returns a finished shell and has
    // no way to hand back an error.
    ShellConfig config = make_config_with_key("0123456789abcdefghij");
    Plugin broken = named("broken");
    // The build wraps this error: the outer kind becomes PluginInitialization, and the text gains
    // the plug-in's name and keeps "no disk", while the inner kind "Io" is dropped.
    broken.setup = [](const App&, const JsonValue&) -> Result<void> { return make_error("Io", "no disk"); };
    register_plugin(config.plugins, std::move(broken));
    auto built = build_shell(std::move(config), build_app_context(AssetTable{}), std::make_unique<testing::FakeBackend>());
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().debug(), "PluginInitialization(\"failed to initialize plugin `broken`: no disk\")");
}

// The key is written into the page script between double quotes without escaping. That works
// because the alphabet has neither a quote nor a backslash, so adding either would break the
// script.
TEST(ShellConfig, BridgeKeyIsTwentyZ85CharactersAndFresh) {
    const std::string_view alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    ShellConfig one = make_default_config();
    ShellConfig two = make_default_config();
    for (const auto* config : {&one, &two}) {
        ASSERT_EQ(config->bridgeKey.size(), BRIDGE_KEY_LENGTH);
        EXPECT_EQ(config->bridgeKey.find_first_not_of(alphabet), std::string::npos) << config->bridgeKey;
        EXPECT_NE(config->bridgeScript.find("var invokeKey = \"" + config->bridgeKey + "\";"), std::string::npos);
        EXPECT_NE(config->bridgeScript.find("var osName = \"linux\";"), std::string::npos);
        EXPECT_NE(config->bridgeScript.find("var fetchCommand = \"plugin:__vespera_channel__|fetch\";"),
                  std::string::npos);
        // Compares positions: the first __VESPERA_ in the script must be the one that begins
        // __VESPERA_INTERNALS__. A placeholder left unfilled ahead of it would be found earlier
        // and fail the test. The channel name does not count, since it is in lower case.
        EXPECT_EQ(config->bridgeScript.find("__VESPERA_"), config->bridgeScript.find("__VESPERA_INTERNALS__"));
    }
    // Two equal keys would mean that the key is not drawn afresh for each configuration. With 85
    // choices for each of 20 characters, a chance match is out of the question.
    EXPECT_NE(one.bridgeKey, two.bridgeKey);
}

TEST(ShellConfig, EntropyIsDrawnInRequestsOfAtMost256Bytes) {
    // More than one request is needed for 1000 bytes: three of 256 and one of 232 would do. Random
    // data leaves about three zeros among the 744 bytes after the first 256, so the limit of 50 is
    // far from chance, while an unfilled rest would count all 744.
    std::vector<std::uint8_t> bytes(1000, 0);
    ASSERT_TRUE(fill_from_entropy(bytes).ok());
    // The bytes past the first request were filled too.
    EXPECT_LT(std::count(bytes.begin() + 256, bytes.end(), 0), 50);
}

// The build stores the hook without running it, and the first ready event runs it. By then the
// plug-ins are set up, so the hook can use their state. A second ready event must not run it
// again.
TEST(ReadyEvent, RunsTheSetupStepOnceAfterPreparingAssets) {
    int runs = 0;
    HeadlessOptions options;
    options.setupHook = [&runs](const App& app) {
        ++runs;
        EXPECT_NE(app.runtime().state().try_get<OpenerState>(), nullptr);
        return success();
    };
    auto shell = make_headless_shell_for_tests({"/bin/true"}, std::move(options));
    EXPECT_EQ(runs, 0);
    shell.runtime->on_loop_ready();
    shell.runtime->on_loop_ready();
    EXPECT_EQ(runs, 1);
}

TEST(ReadyEventDeathTest, AFailingSetupStepIsFatalWithItsText) {
    // Reruns the test in a new process, so the child does not inherit a copy of a process that may
    // already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Linux keeps at most 15 bytes of a thread name, and shell_runtime_t is exactly 15, so the
    // pattern must not ask for more of the program's name. The error's text appears in the
    // message, but its kind "Parse" does not.
    EXPECT_DEATH(
        {
            HeadlessOptions options;
            options.setupHook = [](const App&) -> Result<void> { return make_error("Parse", "bad start address"); };
            auto shell = make_headless_shell_for_tests({"/bin/true"}, std::move(options));
            shell.runtime->on_loop_ready();
        },
        "fatal error on thread 'shell_runtime_t[^']*' at [^\n]*\nFailed to setup app: error encountered during setup "
        "hook: bad start address\n");
}

TEST(EventLoopDeathTest, CreatingTheLoopOffTheMainThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread other([] {
                // The fatal text quotes the name of the calling thread, so the name has to be set
                // before the shell is made. It also has to fit in 15 bytes.
                pthread_setname_np(pthread_self(), "not-main");
                (void)make_headless_shell_for_tests({"/bin/true"});
            });
            other.join();
        },
        "thread 'not-main'[^\n]*\nOn Linux, `EventLoop` must be created on the main thread!\n");
}

// Each test gets a new shell with no window yet, so "main" is free at the start.
class WindowTest : public ::testing::Test {
protected:
    testing::HeadlessShell shell = make_headless_shell_for_tests({"/bin/true"});

    // Returns the result unchecked so that tests can look at failures too. The title and sizes set
    // here are the values that the plan is compared with.
    Result<BuiltWindow> build(std::string label, std::string script = "/* program */") {
        auto url = parse_url("https://example.test/start");
        return WebviewWindowBuilder(shell.app, std::move(label), WebviewUrl::external(*url))
            .title("Title")
            .initialization_script(std::move(script))
            .inner_size(1280, 840)
            .min_inner_size(420, 640)
            .center()
            .build();
    }
};

// Follows one window from the builder to the plan that the back end receives. Script order matters
// because the page runs them in turn: the shell's own five prepare what the plug-in scripts and
// finally the program's script may use.
TEST_F(WindowTest, CarriesTheSettingsTheIconAndTheScriptsInOrder) {
    std::vector<std::string> announced;
    // Both listeners must be in place before the build, which announces the webview first and then
    // the window.
    shell.runtime->listen_webview_created([&](std::string_view l) { announced.push_back("webview:" + std::string(l)); });
    shell.runtime->listen_window_created([&](std::string_view l) { announced.push_back("window:" + std::string(l)); });
    auto built = build("main");
    ASSERT_TRUE(built.ok()) << built.error().text;
    EXPECT_EQ(built->window.label(), "main");
    EXPECT_EQ(announced, (std::vector<std::string>{"webview:main", "window:main"}));

    // Held to the end of the test, since the plan below is a reference into the back end's list.
    auto lock = shell.backend->lock();
    ASSERT_EQ(shell.backend->windows.size(), 1u);
    const WindowPlan& plan = shell.backend->windows[0];
    EXPECT_EQ(plan.label, "main");
    EXPECT_EQ(plan.webviewLabel, "main");
    EXPECT_EQ(plan.url, "https://example.test/start");
    EXPECT_EQ(plan.title, "Title");
    EXPECT_EQ(plan.width, 1280);
    EXPECT_EQ(plan.height, 840);
    ASSERT_TRUE(plan.minSize);
    EXPECT_EQ(*plan.minSize, (std::pair<double, double>{420, 640}));
    EXPECT_TRUE(plan.centered);
    EXPECT_TRUE(plan.menu);
    // The sizes must agree before the comparison below, which walks the plan's length and would
    // otherwise read past the constant or miss its end.
    ASSERT_EQ(plan.iconRgba.size(), DEFAULT_WINDOW_ICON_BYTES);
    EXPECT_TRUE(std::equal(plan.iconRgba.begin(), plan.iconRgba.end(), DEFAULT_WINDOW_ICON_RGBA.begin()));
    EXPECT_EQ(plan.iconWidth, 32u);

    // Rows 1-5, then the plug-ins' scripts in registration order, then the program's.
    const auto& s = plan.scripts;
    // Five shell scripts and the program's own are the least there can be, which makes the index
    // reads below valid.
    ASSERT_GE(s.size(), 6u);
    EXPECT_NE(s[0].source.find("__VESPERA_MESSAGE_PORT__"), std::string::npos);
    EXPECT_NE(s[1].source.find("__VESPERA_SHELL__"), std::string::npos);
    EXPECT_NE(s[2].source.find("var invokeKey = \"0123456789abcdefghij\";"), std::string::npos);
    EXPECT_NE(s[3].source.find("label: \"main\""), std::string::npos);
    // The placeholder must be gone and not merely joined by the label.
    EXPECT_EQ(s[3].source.find("__VESPERA_WINDOW_LABEL__"), std::string::npos);
    EXPECT_NE(s[4].source.find("if (false)"), std::string::npos);  // Object.prototype stays unfrozen
    std::vector<std::string> expected;
    for (const char* plugin : {"path", "event", "window", "webview"}) {
        // A plug-in without a script adds no entry, so the expected count depends on which scripts
        // are empty.
        if (!plugin_script(plugin).empty()) expected.push_back(std::string(plugin_script(plugin)));
    }
    // An exact count, so it also shows that no other plug-in, the opener included, adds a script
    // in this set-up.
    ASSERT_EQ(s.size(), 5 + expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(s[5 + i].source.find(expected[i]), std::string::npos) << i;
        // Searching backwards from position 0 is a "starts with" test. The function wrapper keeps
        // a plug-in's variables out of the global scope; the program's script, checked last, is
        // passed on unwrapped.
        EXPECT_EQ(s[5 + i].source.rfind("(function () {\n", 0), 0u);
    }
    EXPECT_EQ(s.back().source, "/* program */");
}

// Labels are unique among open windows. The final count of one shows that neither refused build
// left a window in the back end.
TEST_F(WindowTest, RefusesInvalidAndTakenLabels) {
    auto invalid = build("main window");
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().kind, "InvalidLabel");
    ASSERT_TRUE(build("main").ok());
    auto taken = build("main");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().text, "a window with label `main` already exists");
    auto lock = shell.backend->lock();
    EXPECT_EQ(shell.backend->windows.size(), 1u);
}

TEST_F(WindowTest, ANativeFailureIsTheBuildsErrorAndRecordsNothing) {
    {
        // The inner block releases the lock before the build starts, because the build goes to
        // this same back end.
        auto lock = shell.backend->lock();
        shell.backend->failCreateWindow = make_error("WindowCreation", "no display");
    }
    auto failed = build("main");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text, "no display");
    // The label must be free again after a failure, or a second attempt would be refused as taken.
    EXPECT_FALSE(shell.runtime->label_in_use("main"));
}

// The return value says whether the run should end: false while "main" is still open, true once it
// was the last. The destroyed window's label is released as well.
TEST_F(WindowTest, ClosingTheLastWindowEndsTheRun) {
    ASSERT_TRUE(build("main").ok());
    ASSERT_TRUE(build("second").ok());
    EXPECT_FALSE(shell.runtime->on_window_destroyed("second"));
    EXPECT_TRUE(shell.runtime->on_window_destroyed("main"));
    EXPECT_FALSE(shell.runtime->label_in_use("main"));
}

// A folder comes from its XDG variable when that is absolute, and otherwise from a default under
// HOME. Here only the configuration folder has a usable variable, while the cache falls back to
// /home/u/.cache. Logs go inside the data folder.
TEST(AppPaths, FollowTheXdgFoldersAndTheIdentifier) {
    std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CACHE_HOME", "rel"}};
    // Reads the map by reference, so the later removal of HOME is seen by the same lookup.
    EnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    auto paths = resolve_app_paths("com.example.app", lookup);
    ASSERT_TRUE(paths.ok());
    EXPECT_EQ(paths->dataDir, "/home/u/.local/share/com.example.app");
    EXPECT_EQ(paths->configDir, "/cfg/com.example.app");
    EXPECT_EQ(paths->cacheDir, "/home/u/.cache/com.example.app");  // a relative XDG value is ignored
    EXPECT_EQ(paths->logDir, "/home/u/.local/share/com.example.app/logs");
    // The identifier becomes a single folder name, so an empty one, the dot names and one with a
    // slash are refused; they would lead to the parent folder or elsewhere.
    for (std::string_view bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(resolve_app_paths(bad, lookup).ok()) << bad;
    // Without HOME the data folder has no default, and the whole result fails even though the
    // configuration folder could still be found.
    env.erase("HOME");
    EXPECT_FALSE(resolve_app_paths("com.example.app", lookup).ok());
}

}  // namespace
}  // namespace vespera::shell

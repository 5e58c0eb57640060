// The URL-launching plug-in's commands, run for real against a recording launcher.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/build_settings.h"
#include "shell_testing.h"

namespace vespera::shell {
namespace {

// Gives each test a folder of its own and a launcher that only records. The launcher is a shell
// script whose first extra argument, the log path, becomes $0, while whatever the opener appends
// arrives as $@. An empty log therefore proves that nothing was launched.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vespera-opener-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        log = dir + "/launch.log";
        file = dir + "/sub/item.txt";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/sub' && touch '" + file + "'").c_str()), 0);
        // Writes each argument on a line of its own.
        shell.emplace(testing::make_headless_shell_for_tests(
            {"/bin/sh", "-c", "printf '%s\\n' \"$@\" >> \"$0\"", log}));
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }

    // The tests call the command functions directly, past the bridge and its access control, so
    // the foreign page given by default does not get in the way.
    CommandCall call(std::string command, JsonValue args, std::string page = "https://other.example/") {
        return CommandCall{std::move(command), std::move(args), "main", "main", std::move(page)};
    }
    // Returns an empty string when the log does not exist, which is the case until the first
    // launch creates it. Later launches append, so the text lists them in order.
    std::string launched() {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir, log, file;
    std::optional<testing::HeadlessShell> shell;
};

// The refusal repeats the address, and the chosen program too when one is given.
TEST_F(OpenerTest, OpenUrlIsRefusedOutsideItsScope) {
    // No grant names a scope, so every URL is outside it.
    auto reply = opener_open_url(shell->handle(), call("open_url", {{"url", "https://example.org/"}}));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Not allowed to open url https://example.org/");
    auto with = opener_open_url(shell->handle(), call("open_url", {{"url", "mailto:a@b"}, {"with", "mail"}}));
    EXPECT_EQ(with.value, "Not allowed to open url mailto:a@b with mail");
    EXPECT_EQ(launched(), "");
}

// The call is always named "x", so a command name in an error comes from the function itself. For
// a path the type is checked first, then that it is absolute, then that it exists. Null arguments
// count as a missing field.
TEST_F(OpenerTest, ArgumentsAreChecked) {
    struct Case {
        CommandReply (*command)(const ShellHandle&, const CommandCall&);
        JsonValue args;
        std::string error;
    };
    const Case cases[] = {
        {opener_open_url, JsonValue::object(), "invalid args `url` for command `open_url`: expected a string"},
        {opener_open_url, {{"url", 5}}, "invalid args `url` for command `open_url`: expected a string"},
        {opener_open_url, {{"url", "x"}, {"with", 1}}, "invalid args `with` for command `open_url`: expected a string"},
        {opener_open_path, nullptr, "invalid args `path` for command `open_path`: expected a string"},
        {opener_open_path, {{"path", "relative/item"}}, "not an absolute path: relative/item"},
        {opener_open_path, {{"path", "/no/such/vespera/item"}}, "no such file or folder: /no/such/vespera/item"},
        {opener_reveal_item_in_dir, {{"paths", {1}}}, "invalid args `paths` for command `reveal_item_in_dir`: expected strings"},
        {opener_reveal_item_in_dir, {{"paths", JsonValue::array()}}, "reveal_item_in_dir needs at least one path"},
    };
    for (const auto& c : cases) {
        auto reply = c.command(shell->handle(), call("x", c.args));
        EXPECT_FALSE(reply.ok) << c.error;
        EXPECT_EQ(reply.value, c.error);
    }
    EXPECT_EQ(launched(), "");
}

// The mark -- ends the options, so a path that starts with a dash is not read as one. Opening
// passes the file itself, while revealing passes its folder, dir/sub. Naming a program is refused
// and adds nothing to the log, which is why two launches are expected after three calls.
TEST_F(OpenerTest, OpenPathAndRevealHandTheLauncherThePathOrItsFolder) {
    auto opened = opener_open_path(shell->handle(), call("open_path", {{"path", file}}));
    EXPECT_TRUE(opened.ok) << opened.value;
    auto revealed = opener_reveal_item_in_dir(shell->handle(), call("reveal_item_in_dir", {{"path", file}}));
    EXPECT_TRUE(revealed.ok) << revealed.value;
    auto named = opener_open_path(shell->handle(), call("open_path", {{"path", file}, {"with", "editor"}}));
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(launched(), "--\n" + file + "\n--\n" + dir + "/sub\n");
}

// Only the lookup is tested: the returned job is not run, so null arguments do no harm. Names must
// match exactly, and a different case or a trailing space gives no job.
TEST_F(OpenerTest, CommandsReachThePluginOnlyByName) {
    Plugin plugin = make_opener_plugin("script", {"/bin/true"});
    EXPECT_EQ(plugin.name, "opener");
    EXPECT_EQ(plugin.pageScript, "script");
    EXPECT_FALSE(plugin.onNavigation);  // every navigation allowed
    for (const char* name : {"open_url", "open_path", "reveal_item_in_dir"}) {
        EXPECT_TRUE(plugin.onCommand(shell->handle(), call(name, nullptr)).has_value()) << name;
    }
    for (const char* name : {"", "open", "OPEN_URL", "open_url "}) {
        EXPECT_FALSE(plugin.onCommand(shell->handle(), call(name, nullptr)).has_value()) << name;
    }
}

TEST(OpenerStateDeathTest, AMissingStateStopsTheApplication) {
    // This style runs the test again in a fresh process instead of going on in a forked copy,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No build has run here, so no plug-in set-up has stored the opener's state.
    auto bare = testing::make_bare_runtime_for_tests();
    EXPECT_DEATH((void)lookup_opener_state(bare.handle()), "state not managed");
}

}  // namespace
}  // namespace vespera::shell

// Bridge calls through the real core (access control included) over the fake back end.
#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "shell/config.h"
#include "shell_testing.h"

namespace vespera::shell {
namespace {

using testing::call_bridge;
using testing::HeadlessShell;
using testing::make_headless_shell_for_tests;

// Has to equal the bridge key that the headless shell is built with. A call carrying another key
// gets no answer at all, so changing it here alone would turn the expected rejections into empty
// results.
constexpr std::string_view KEY = "0123456789abcdefghij";

// The origin that access control treats as the program's own. A path and query after it change
// nothing, as the row with /some/page?x shows.
std::string own_origin() { return "https://" + std::string(build_settings::APP_HOST); }

// The key is optional because an absent key and an empty one are separate cases, although both end
// without an answer. The labels say "main" although these tests build no window, so the answers
// must not depend on one.
BridgeRequest request(std::string_view command, std::optional<std::string_view> key, std::string page,
                      std::string_view body = "{}") {
    BridgeRequest r;
    r.command = command;
    r.key = key;
    r.body = body;
    r.pageUrl = std::move(page);
    r.windowLabel = "main";
    r.webviewLabel = "main";
    return r;
}

// Rejections travel as JSON strings, so the expected text needs its quotes and escapes too:
// Command greet not found is compared as "Command greet not found" with the quotes included.
std::string json_text(std::string_view text) { return JsonValue(std::string(text)).dump(); }

class BridgeTest : public ::testing::Test {
protected:
    // Built anew for each test, which is what lets a test claim that the asynchronous runtime has
    // not been started.
    HeadlessShell shell = make_headless_shell_for_tests({"/bin/true"});
};

// The rows show the order of the checks. A wrong key ends the call in silence, even for a command
// that access control would refuse. Next come the command and the page, and only a call that
// passes gets as far as "not found". The plugin: prefix is matched with its case, so
// Plugin:opener|open_url counts as a program command that nobody handles.
TEST_F(BridgeTest, AnswersWhatAccessControlDecides) {
    struct Case {
        std::string command;
        std::optional<std::string> key;
        std::string page;
        std::optional<std::string> rejection;  // none: no answer at all
    };
    const std::string own = own_origin();
    const Case cases[] = {
        {"plugin:opener|open_url", std::string(KEY), own, "Command plugin:opener|open_url not allowed by ACL"},
        {"plugin:window|set_title", std::string(KEY), own, "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:opener", std::string(KEY), own, "Command plugin:opener not allowed by ACL"},
        {"greet", std::string(KEY), own, "Command greet not found"},
        {"greet", std::string(KEY), own + "/some/page?x", "Command greet not found"},
        {"greet", std::string(KEY), "https://other.example", "Command greet not allowed by ACL"},
        {"Plugin:opener|open_url", std::string(KEY), own, "Command Plugin:opener|open_url not found"},
        {"greet", std::string(KEY), "null", "Command greet not allowed by ACL"},
        {"greet", std::string("wrong-key-0123456789"), own, std::nullopt},
        {"plugin:opener|open_url", std::string(""), own, std::nullopt},
        {"plugin:opener|open_url", std::nullopt, own, std::nullopt},
        {"greet", std::string(KEY) + "x", own, std::nullopt},
    };
    for (const auto& c : cases) {
        // Borrows the text held by the row, which outlives the call. A row without a key must
        // leave this empty.
        std::optional<std::string_view> key;
        if (c.key) key = *c.key;
        auto answer = call_bridge(shell, request(c.command, key, c.page));
        // Stops the test on a mismatch, because the lines below read the rejection whenever there
        // is an answer.
        ASSERT_EQ(answer.has_value(), c.rejection.has_value()) << c.command << " from " << c.page;
        if (!answer) continue;
        EXPECT_FALSE(answer->ok) << c.command;
        EXPECT_EQ(answer->json, json_text(*c.rejection)) << c.command << " from " << c.page;
    }
    // Nothing was granted, so no command ever ran on the asynchronous runtime.
    EXPECT_FALSE(shell.runtime->async_runtime_started());
}

TEST_F(BridgeTest, HostileBodiesAndCommandsGetClearRejections) {
    const std::string own = own_origin();
    // One byte over the limit, as is the command below. The expected texts spell the limits out as
    // 1048576 and 4096, so they have to be kept in step with the two constants.
    std::string huge(MAX_BRIDGE_BODY_BYTES + 1, '1');
    std::string longCommand(MAX_BRIDGE_COMMAND_BYTES + 1, 'c');
    struct Case {
        std::string command;
        std::string body;
        // Stands for a body already found too large. Its row carries an empty body, so the flag
        // alone must lead to the size text; the same body without the flag counts as null
        // arguments and gives "not found".
        bool tooLarge;
        std::string rejection;
    };
    const Case cases[] = {
        {"greet", "{", false, "invalid bridge call: the arguments are not valid JSON"},
        {"greet", "{\"a\":\"\xff\"}", false, "invalid bridge call: the arguments are not valid JSON"},
        {"greet", "", true, "invalid bridge call: the arguments are larger than 1048576 bytes"},
        {"greet", huge, false, "invalid bridge call: the arguments are larger than 1048576 bytes"},
        {longCommand, "{}", false, "invalid bridge call: the command text is longer than 4096 bytes"},
        {"greet", "", false, "Command greet not found"},  // no body: null arguments
        // Access control answers before the body is looked at.
        {"plugin:opener|open_url", "{", false, "Command plugin:opener|open_url not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto r = request(c.command, KEY, own, c.body);
        r.bodyTooLarge = c.tooLarge;
        auto answer = call_bridge(shell, r);
        ASSERT_TRUE(answer) << c.rejection;
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->json, json_text(c.rejection));
    }
}

// The byte 0xff cannot occur in UTF-8, yet the rejection quotes the command. It must come back as
// the replacement character U+FFFD, bytes ef bf bd, or the answer would not be valid JSON for the
// page to read.
TEST_F(BridgeTest, InvalidUtf8CommandIsRejectedWithValidJson) {
    auto answer = call_bridge(shell, request("plugin:op\xff|x", KEY, own_origin()));
    ASSERT_TRUE(answer);
    auto parsed = JsonValue::parse(answer->json, nullptr, false);
    ASSERT_TRUE(parsed.is_string());
    EXPECT_EQ(parsed.get<std::string>(), "Command plugin:op\xef\xbf\xbd|x not allowed by ACL");
}

// The steps share channel 7 and depend on their order: the first fetch must come before any data
// is pushed, and the second takes what the push left there. The last call shows that the key is
// still required for a command that access control lets through from any page.
TEST_F(BridgeTest, ChannelFetchReachesTheChannelPluginOnTheRuntime) {
    const std::string fetch(CHANNEL_FETCH_COMMAND);
    // From a page of another host too: access control never refuses the fetch command.
    auto empty = call_bridge(shell, request(fetch, KEY, "https://other.example", R"({"id":7})"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->ok);
    EXPECT_EQ(empty->json, json_text("channel 7 has no data"));
    EXPECT_TRUE(shell.runtime->async_runtime_started());

    shell.runtime->push_channel_data(7, JsonValue{{"chunk", 1}});
    auto data = call_bridge(shell, request(fetch, KEY, own_origin(), R"({"id":7})"));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->ok);
    EXPECT_EQ(data->json, R"({"chunk":1})");

    // A number written as a string is not converted. The text names the command as fetch, without
    // the plug-in prefix.
    auto bad = call_bridge(shell, request(fetch, KEY, own_origin(), R"({"id":"7"})"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->json, json_text("invalid args `id` for command `fetch`: a channel number is required"));

    auto wrongKey = call_bridge(shell, request(fetch, "nope", own_origin(), R"({"id":7})"));
    EXPECT_FALSE(wrongKey);
}

// The two failures differ in what they name: without the plug-in the text gives the plug-in's
// name, and with a plug-in that lacks a handler it gives the command after the bar.
TEST(BridgeDispatch, NamesAMissingPluginAndAMissingCommand) {
    // A manager whose build never ran has no channel plug-in.
    auto bare = testing::make_bare_runtime_for_tests();
    auto missing = call_bridge(bare, request(CHANNEL_FETCH_COMMAND, KEY, own_origin()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->json, json_text("plugin __vespera_channel__ not found"));

    Plugin channel;
    channel.name = std::string(CHANNEL_PLUGIN_NAME);  // handles nothing
    testing::HeadlessOptions options;
    options.plugins.push_back(channel);
    auto shell = testing::make_bare_runtime_for_tests(std::move(options));
    auto unknown = call_bridge(shell, request(CHANNEL_FETCH_COMMAND, KEY, own_origin()));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->json, json_text("Command fetch not found"));
}

TEST(BridgeDispatch, AppCommandsFromOwnPagesGoToTheProgramsHandler) {
    testing::HeadlessOptions options;
    // An empty result means that the handler does not know the command. Otherwise it returns a
    // job, and the job produces the reply when it is run.
    options.commandHandler = [](const ShellHandle&, const CommandCall& call) -> std::optional<CommandJob> {
        if (call.command != "echo") return std::nullopt;
        // The arguments are copied into the job, which runs after the handler has returned and so
        // must not lean on the call reference.
        return CommandJob([args = call.args] { return CommandReply::success(args); });
    };
    auto shell = make_headless_shell_for_tests({"/bin/true"}, std::move(options));
    auto echoed = call_bridge(shell, request("echo", KEY, own_origin(), R"({"a":[1,2]})"));
    ASSERT_TRUE(echoed);
    EXPECT_TRUE(echoed->ok);
    EXPECT_EQ(echoed->json, R"({"a":[1,2]})");
    // The handler knows echo, so this text shows that access control decides before the handler's
    // reply can reach a foreign page.
    auto other = call_bridge(shell, request("echo", KEY, "https://other.example"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->json, json_text("Command echo not allowed by ACL"));
}

}  // namespace
}  // namespace vespera::shell

/*
 * Checks the plain text steps around a bridge call, without a shell or a back end. On the way in,
 * a command is decoded from a path, the calling page is chosen and a port message is parsed or
 * dropped. On the way out, the parsed message supplies the callback number for the answer script.
 * The tests share no state.
 */
#include <gtest/gtest.h>

#include "shell/bridge_wire.h"

namespace vespera::shell {
namespace {

// A percent sign without two hex digits after it stays as it is, and decoding goes on behind it:
// %zz%41 gives %zzA. Of the leading slashes in a scheme path one is removed, so //x names the
// command /x.
TEST(BridgeWire, PercentDecodeKeepsEveryByteAndLoneMarks) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plugin%3Aopener%7Copen_url", "plugin:opener|open_url"},
        {"a+b", "a+b"},              // no form rule
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%00x", std::string("\0x", 2)},
        {"%FF%fe", "\xff\xfe"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    EXPECT_EQ(command_from_scheme_path("/plugin%3Aapp%7Cversion"), "plugin:app|version");
    EXPECT_EQ(command_from_scheme_path("//x"), "/x");
}

// An empty header counts as absent and the next source is tried. The text "null" is a real value
// and must not fall through to a later address.
TEST(BridgeWire, CallerPageComesFromHeadersBeforeTheView) {
    EXPECT_EQ(caller_page_url("https://localhost", "https://evil.example/x", "https://top/"), "https://localhost");
    EXPECT_EQ(caller_page_url(std::nullopt, "https://frame.example/p", "https://top/"), "https://frame.example/p");
    EXPECT_EQ(caller_page_url("", "", "https://top/"), "https://top/");
    EXPECT_EQ(caller_page_url("null", "https://frame.example/p", "https://top/"), "null");
}

TEST(BridgeWire, PortMessagesAreParsedOrDropped) {
    struct Case {
        std::string text;
        bool parsed;
    };
    const Case cases[] = {
        {R"({"cmd":"x","callback":1,"error":2,"payload":{"a":1},"key":"k"})", true},
        {R"({"cmd":"x","callback":1,"error":2})", true},              // no key, no payload
        {R"({"cmd":"x","callback":1})", false},                       // no error id
        {R"({"cmd":5,"callback":1,"error":2})", false},
        {R"({"cmd":"x","callback":-1,"error":2})", false},
        {R"({"cmd":"x","callback":1.5,"error":2})", false},
        {R"({"cmd":"x","callback":9007199254740992,"error":2})", false},  // beyond 2^53 - 1
        {R"({"cmd":"x","callback":1,"error":2,"key":7})", false},
        {R"(["cmd"])", false},
        {"{\"cmd\":\"\xff\",\"callback\":1,\"error\":2}", false},    // not UTF-8
        {"{\"cmd\":", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_port_message(c.text).has_value(), c.parsed) << c.text;
    EXPECT_FALSE(parse_port_message(std::string(MAX_PORT_MESSAGE_BYTES + 1, ' ')).has_value());

    auto message = parse_port_message(R"({"cmd":"c","callback":11,"error":12,"payload":[1],"key":"k"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->cmd, "c");
    EXPECT_EQ(message->key, "k");
    EXPECT_EQ(message->payloadJson, "[1]");
    // Success goes to the callback number 11 and failure to the error number 12. The JSON is
    // placed in the script as an expression, and the leading test makes the script do nothing on a
    // page without the internals object.
    EXPECT_EQ(port_answer_script(*message, BridgeAnswer{true, "{\"v\":1}"}),
              "window.__VESPERA_INTERNALS__ && window.__VESPERA_INTERNALS__.runCallback(11, {\"v\":1});");
    EXPECT_EQ(port_answer_script(*message, BridgeAnswer{false, "\"no\""}),
              "window.__VESPERA_INTERNALS__ && window.__VESPERA_INTERNALS__.runCallback(12, \"no\");");
}

}  // namespace
}  // namespace vespera::shell

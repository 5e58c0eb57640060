// The page script: how the host gets into it, and what it does with window.open and clicks,
// run under Node with a stand-in document (the real engine is exercised by the e2e tests).
#include "app/page_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/navigation_policy.h"
#include "recording_launcher.h"
#include "shell/launch.h"

namespace vespera::app {
namespace {

using nlohmann::json;
using testing::TempDir;

// The path is absolute because run_command_and_wait does not search PATH. The tests that need Node
// check for it first and skip themselves when it cannot be executed.
constexpr const char* NODE = "/usr/bin/node";
// The sandbox is read from the source tree, so that tree must still be in place when the test
// binary runs.
const std::string SANDBOX = std::string(VESPERA_SOURCE_DIR) + "/tests/app/page_script_sandbox.js";

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty needle would give the length plus one.
std::size_t count(std::string_view haystack, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Runs the sandbox on `script` with `cases`; the parsed {"results": [...]} or {"error": ...}.
json run_in_node(const std::string& script, const json& cases) {
    TempDir dir;
    const auto scriptPath = dir.path() / "script.js";
    const auto casesPath = dir.path() / "cases.json";
    const auto outPath = dir.path() / "out.json";
    // Binary mode keeps the script's bytes as they are. The temporary stream closes at the end of
    // the statement, so the file is complete before Node starts.
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::ofstream(casesPath, std::ios::binary) << cases.dump();
    // The sandbox takes the script, the cases and the output file in this order. Results travel
    // through a file because the launched program's standard output is /dev/null.
    const std::vector<std::string> argv = {NODE, SANDBOX, scriptPath.string(), casesPath.string(), outPath.string()};
    const Result<void> ran = shell::run_command_and_wait(argv);
    // A failed run becomes an object without "results", so the callers' check fails and prints the
    // reason.
    if (!ran.ok()) return json{{"error", ran.error().text}};
    // With exceptions turned off, malformed output gives a discarded value. It contains no
    // "results" either, so it ends in the same failed check instead of a thrown exception.
    return json::parse(testing::read_file(outPath), nullptr, false);
}

TEST(PageScript, HoldsTheHostOnceAsAQuotedString) {
    // The template is checked first, because a second placeholder would leave it open which of
    // them the host replaces.
    EXPECT_EQ(count(PAGE_SCRIPT_TEMPLATE, PAGE_SCRIPT_HOST_PLACEHOLDER), 1u);
    const std::string& script = page_script();
    EXPECT_EQ(count(script, PAGE_SCRIPT_HOST_PLACEHOLDER), 0u);
    EXPECT_EQ(count(script, javascript_string_literal(APP_HOST)), 1u);
    // This matches the previous count only while the host needs no escaping, so it also shows that
    // the host appears in the script unchanged.
    EXPECT_EQ(count(script, "\"" + std::string(APP_HOST) + "\""), 1u);
    // The sizes show that nothing but the placeholder was replaced. With a template of 1000 bytes,
    // a placeholder of 8 and a literal of 23, the script would have to be 1015 bytes long.
    EXPECT_EQ(script.size(), PAGE_SCRIPT_TEMPLATE.size() - PAGE_SCRIPT_HOST_PLACEHOLDER.size() +
                                 javascript_string_literal(APP_HOST).size());
}

TEST(PageScript, StringLiteralEscapes) {
    struct Case {
        std::string text;
        std::string literal;
    };
    // Quotes, backslashes, control characters and DEL are escaped, while other UTF-8 text such as
    // the two bytes of "ü" passes through. U+2028 is the bytes E2 80 A8 and must be escaped, but
    // E2 80 A7 must not, so looking at the first two bytes is not enough. The control characters
    // are followed by no NUL problem here, as their length is given explicitly.
    const Case table[] = {
        {"localhost", "\"localhost\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
        {"m\xc3\xbcnchen.example", "\"m\xc3\xbcnchen.example\""},
        {"\xe2\x80\xa7", "\"\xe2\x80\xa7\""},  // a neighbour of U+2028 stays as it is
        {"'</script>", "\"'</script>\""},
    };
    for (const Case& c : table) EXPECT_EQ(javascript_string_literal(c.text), c.literal) << c.literal;
}

// The literal, read back by a JavaScript engine, is the host again; whatever the host holds,
// it cannot end the string and run as code.
TEST(PageScript, HostileHostStaysAString) {
    if (::access(NODE, X_OK) != 0) GTEST_SKIP() << "no " << NODE;
    // The second host tries to close the string and run an assignment. The fourth holds a line
    // break and the bytes of U+2028, both of which JavaScript treats as line terminators.
    const std::string hosts[] = {"localhost", "x\"; window.__pwned = true; \"", "a\\\"b", "line\nbreak\xe2\x80\xa8",
                                 "</script><script>alert(1)</script>"};
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        // The probe contains nothing but an assignment of the literal, so the value read back
        // depends on the escaping alone and not on the page script's logic.
        const std::string probe = "window.__VX_DESKTOP__ = " + javascript_string_literal(host) + ";";
        const json out = run_in_node(probe, json::array({{{"page", "https://other.example/"}, {"steps", json::array()}}}));
        ASSERT_TRUE(out.contains("results")) << out.dump();
        // Had the second host ended its string early, the flag would be just "x" and this
        // comparison would fail.
        EXPECT_EQ(out["results"][0]["flag"], host);
    }
}

// Inputs and expectations sit side by side in each case. JSON has no undefined, so "<undefined>"
// stands for it in both. The raw string needs its own delimiter because texts such as "alert(1)"
// put a bracket directly before a quote. Relative addresses resolve against the page, so "docs" on
// /app/page becomes /app/docs. An "ü" is encoded twice, first by the URL parser as %C3%BC and then
// as a query value, which gives %25C3%25BC.
const char* const BEHAVIOUR = R"json([
  {"name": "page of another host: nothing at all",
   "page": "https://other.example/",
   "flag": "<undefined>", "openReplaced": false, "listeners": [],
   "steps": [
     {"open": ["https://x.example/"], "returned": "the page's own window.open", "assigned": []}
   ]},
  {"name": "sub-domain of the host is another host",
   "page": "https://x.app.vespera.example/",
   "flag": "<undefined>", "openReplaced": false, "listeners": [], "steps": []},
  {"name": "another port of the host: the hostname still matches",
   "page": "https://app.vespera.example:8443/",
   "flag": true, "openReplaced": true, "listeners": ["click capture"], "steps": []},
  {"name": "window.open on a page of the host",
   "page": "https://app.vespera.example/app/page?x=1",
   "flag": true, "openReplaced": true, "listeners": ["click capture"],
   "steps": [
     {"open": ["https://x.example/a?b=1&c=2"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2Fa%3Fb%3D1%26c%3D2"]},
     {"open": ["/docs?q=1"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fapp.vespera.example%2Fdocs%3Fq%3D1"]},
     {"open": ["docs"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fapp.vespera.example%2Fapp%2Fdocs"]},
     {"open": ["https://x.example/", "_self", "noopener"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2F"]},
     {"open": ["HTTPS://X.EXAMPLE/\u00fc"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2F%25C3%25BC"]},
     {"open": ["mailto:a@b.example"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=mailto%3Aa%40b.example"]},
     {"open": ["javascript:alert(1)"], "returned": null,
      "assigned": ["https://app.vespera.example/__vx_external?u=javascript%3Aalert(1)"]},
     {"open": [], "returned": null, "assigned": []},
     {"open": [""], "returned": null, "assigned": []},
     {"open": ["<undefined>", "_blank"], "returned": null, "assigned": []},
     {"open": [0], "returned": null, "assigned": []},
     {"open": ["blob:https://app.vespera.example/0b5e"], "returned": null, "assigned": []},
     {"open": ["data:text/plain,hi"], "returned": null, "assigned": []},
     {"open": ["http://[bad"], "returned": null, "assigned": []},
     {"open": ["<throwing object>"], "returned": null, "assigned": []}
   ]},
  {"name": "clicks on a page of the host",
   "page": "https://app.vespera.example/app/page",
   "flag": true, "openReplaced": true, "listeners": ["click capture"],
   "steps": [
     {"click": {"href": "https://x.example/p"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2Fp"]},
     {"click": {"href": "https://x.example/p", "ctrl": true, "shift": true, "alt": true, "meta": true},
      "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2Fp"]},
     {"click": {"href": "https://x.example/p", "target": "_self"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fx.example%2Fp"]},
     {"click": {"href": "/docs"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "/docs", "shift": true}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "/docs", "target": "_blank"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fapp.vespera.example%2Fdocs"]},
     {"click": {"href": "/docs", "target": "_BLANK"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "/docs", "target": "blank"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "http://app.vespera.example/x"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=http%3A%2F%2Fapp.vespera.example%2Fx"]},
     {"click": {"href": "https://app.vespera.example:8443/"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=https%3A%2F%2Fapp.vespera.example%3A8443%2F"]},
     {"click": {"href": "mailto:a@b.example"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=mailto%3Aa%40b.example"]},
     {"click": {"href": "tel:+1-555-0100"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=tel%3A%2B1-555-0100"]},
     {"click": {"href": "javascript:alert(1)"}, "prevented": true, "selectors": ["a[href]"],
      "assigned": ["https://app.vespera.example/__vx_external?u=javascript%3Aalert(1)"]},
     {"click": {"href": "https://x.example/f.pdf", "download": true}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "/f.pdf", "download": true, "target": "_blank"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "blob:https://app.vespera.example/0b5e", "target": "_blank"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "data:text/plain,hi"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "http://[bad"}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "https://x.example/p", "button": 1}, "prevented": false, "selectors": [], "assigned": []},
     {"click": {"href": "https://x.example/p", "button": 2}, "prevented": false, "selectors": [], "assigned": []},
     {"click": {"href": "https://x.example/p", "prevented": true}, "prevented": false, "selectors": [], "assigned": []},
     {"click": {}, "prevented": false, "selectors": ["a[href]"], "assigned": []},
     {"click": {"href": "https://x.example/p", "noClosest": true}, "prevented": false, "selectors": [], "assigned": []}
   ]}
])json";

TEST(PageScript, RoutesNewWindowsAndOtherOriginLinks) {
    if (::access(NODE, X_OK) != 0) GTEST_SKIP() << "no " << NODE;
    const json cases = json::parse(BEHAVIOUR);
    // A fixed host is built into the script, because the addresses in the cases are written out in
    // full and would not match another one.
    const json out = run_in_node(build_page_script(PAGE_SCRIPT_TEMPLATE, "app.vespera.example"), cases);
    ASSERT_TRUE(out.contains("results")) << out.dump();
    // Results are paired with cases by index, so a missing or extra one has to stop the test
    // before the loop.
    ASSERT_EQ(out["results"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json& c = cases[i];
        const json& r = out["results"][i];
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(r["completion"], "<undefined>");
        EXPECT_EQ(r["flag"], c["flag"]);
        EXPECT_EQ(r["openReplaced"], c["openReplaced"]);
        EXPECT_EQ(r["listeners"], c["listeners"]);
        // The steps are paired by index as well, and a shorter result would otherwise be read past
        // its end.
        ASSERT_EQ(r["steps"].size(), c["steps"].size());
        for (std::size_t s = 0; s < c["steps"].size(); ++s) {
            const json& want = c["steps"][s];
            const json& got = r["steps"][s];
            SCOPED_TRACE(want.contains("open") ? "open " + want["open"].dump() : "click " + want["click"].dump());
            // The whole list of assigned addresses is compared, so a second navigation fails just
            // as a missing one does, and an empty list means the page must stay where it is.
            EXPECT_EQ(got["assigned"], want["assigned"]);
            if (want.contains("open")) {
                // On a page of the host the replaced function returns null. On another host the
                // page's own window.open answers, which shows that it was left alone.
                EXPECT_EQ(got["returned"], want["returned"]);
            } else {
                EXPECT_EQ(got["prevented"], want["prevented"]);
                // The selectors show how far the handler went. A click with button 1 is dropped
                // before any lookup and leaves an empty list, while a click outside a link is
                // dropped only after "a[href]" was tried.
                EXPECT_EQ(got["selectors"], want["selectors"]);
            }
        }
    }
}

}  // namespace
}  // namespace vespera::app

// decide_navigation and open_in_system together: each requested URL, the answer, and exactly
// what the launcher program received.
#include "app/navigation_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_launcher.h"

namespace vespera::app {
namespace {

using testing::LauncherCall;
using testing::RecordingLauncher;

// The tests pass this host in explicitly, so their expectations do not depend on the APP_HOST the
// application is built with.
constexpr std::string_view HOST = "app.vespera.example";
constexpr auto Allow = NavigationDecision::Allow;
constexpr auto Cancel = NavigationDecision::Cancel;

// The decision and the hand-off are checked separately. Cancel with no opened text means the
// request is dropped, as for ftp, while Cancel with a text means the launcher gets that text. The
// Allow rows expect no launch.
struct Case {
    std::string name;
    std::string requested;              // "{H}" stands for HOST
    NavigationDecision decision;
    std::optional<std::string> opened;  // the URL text the launcher got, if it was called
};

std::string with_host(std::string text) {
    for (std::size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, HOST);
    return text;
}

// The rows fall into four groups: how the route's query is read, what counts as the route, what
// happens by scheme elsewhere, and texts that would be dangerous if a shell or an option parser
// saw them. The oversized rows are appended afterwards because their strings are built at run
// time.
std::vector<Case> cases() {
    // The placeholder stays in the route here. It is replaced when a row is used, in both the
    // requested and the expected text.
    const std::string route = "https://{H}/__vx_external";
    std::vector<Case> table = {
        // The route and its query.
        {"encoded target", route + "?u=https%3A%2F%2Fexample.com%2Fa", Cancel, "https://example.com/a"},
        {"first u empty, second valid", route + "?u=&u=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"first u relative, second valid", route + "?u=%2Fpage&u=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"other pair, empty piece, then u", route + "?a=1&&u=https%3A%2F%2Fexample.com%2F", Cancel, "https://example.com/"},
        {"leading and trailing ampersands", route + "?&&u=mailto%3Aa%40b.example&&", Cancel, "mailto:a@b.example"},
        {"u without =", route + "?u", Cancel, std::nullopt},
        {"u without = then a valid u", route + "?u&u=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"no query", route, Cancel, std::nullopt},
        {"empty query", route + "?", Cancel, std::nullopt},
        {"no u at all", route + "?x=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"only the fragment holds u", route + "#u=https://example.com/", Cancel, std::nullopt},
        {"plus is a space", route + "?u=https://example.com/a+b", Cancel, "https://example.com/a%20b"},
        {"%2B is a plus", route + "?u=https://example.com/?q=%2B", Cancel, "https://example.com/?q=+"},
        {"%75 names u", route + "?%75=https%3A%2F%2Fexample.com%2F", Cancel, "https://example.com/"},
        {"U is another name", route + "?U=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"uu is another name", route + "?uu=https%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"u= inside a value is no name", route + "?x=u%3Dhttps%3A%2F%2Fexample.com%2F", Cancel, std::nullopt},
        {"ftp target", route + "?u=ftp%3A%2F%2Fexample.com%2Ff", Cancel, std::nullopt},
        {"file target", route + "?u=file%3A%2F%2F%2Fetc%2Fpasswd", Cancel, std::nullopt},
        {"javascript target", route + "?u=javascript%3Aalert(1)", Cancel, std::nullopt},
        {"custom scheme target", route + "?u=vespera-x%3A%2F%2Fthing", Cancel, std::nullopt},
        {"about target", route + "?u=about%3Ablank", Cancel, std::nullopt},
        {"text that is no URL", route + "?u=not%20a%20url", Cancel, std::nullopt},
        {"http target", route + "?u=http%3A%2F%2Fexample.com%2F", Cancel, "http://example.com/"},
        {"tel target", route + "?u=tel%3A%2B15551234", Cancel, "tel:+15551234"},
        {"whatsapp target", route + "?u=whatsapp%3A%2F%2Fsend%3Ftext%3Dhi", Cancel, "whatsapp://send?text=hi"},
        {"target of APP_HOST itself", route + "?u=https%3A%2F%2F{H}%2Fdocs", Cancel, "https://{H}/docs"},
        {"target is normalised", route + "?u=HTTPS%3A%2F%2FExample.COM%3A443%2Fa%2F..%2Fb", Cancel, "https://example.com/b"},
        {"target with fragment", route + "?u=https%3A%2F%2Fexample.com%2F%23frag", Cancel, "https://example.com/#frag"},
        {"invalid UTF-8 becomes U+FFFD", route + "?u=https%3A%2F%2Fexample.com%2F%E2%80%A8x%FFy", Cancel,
         "https://example.com/%E2%80%A8x%EF%BF%BDy"},
        {"later pairs are never read", route + "?u=https%3A%2F%2Fa.example%2F&u=https%3A%2F%2Fb.example%2F", Cancel,
         "https://a.example/"},

        // What makes a request the route.
        {"http scheme on the route", "http://{H}/__vx_external?u=https%3A%2F%2Fexample.com%2F", Cancel, "https://example.com/"},
        {"explicit port on the route", "https://{H}:8443/__vx_external?u=https%3A%2F%2Fexample.com%2F", Cancel,
         "https://example.com/"},
        {"user and password on the route", "https://user:pw@{H}/__vx_external?u=tel%3A1", Cancel, "tel:1"},
        {"host in capitals", "https://APP.Vespera.EXAMPLE/__vx_external?u=tel%3A1", Cancel, "tel:1"},
        {"dot segments resolve to the route", "https://{H}/a/b/../../__vx_external?u=tel%3A1", Cancel, "tel:1"},
        {"encoded dot segment resolves to the route", "https://{H}/%2e%2E/__vx_external?u=tel%3A1", Cancel, "tel:1"},
        {"trailing slash is not the route", "https://{H}/__vx_external/?u=tel%3A1", Allow, std::nullopt},
        {"path in other case is not the route", "https://{H}/__VX_EXTERNAL?u=tel%3A1", Allow, std::nullopt},
        {"percent-encoded path is not the route", "https://{H}/__vx%5Fexternal?u=tel%3A1", Allow, std::nullopt},
        {"sub-path is not the route", "https://{H}/__vx_external/x?u=tel%3A1", Allow, std::nullopt},
        {"host with trailing dot is not the route", "https://{H}./__vx_external?u=tel%3A1", Allow, std::nullopt},
        {"sub-domain is not the route", "https://x.{H}/__vx_external?u=tel%3A1", Allow, std::nullopt},
        {"route path on another https host", "https://evil.example/__vx_external?u=tel%3A1", Allow, std::nullopt},
        {"route path on another http host hands off the request itself",
         "http://evil.example/__vx_external?u=tel%3A1", Cancel, "http://evil.example/__vx_external?u=tel%3A1"},

        // Not the route: by scheme.
        {"https page of APP_HOST", "https://{H}/?utm_source=desktop", Allow, std::nullopt},
        {"https page of another host", "https://example.com/x", Allow, std::nullopt},
        {"about:blank", "about:blank", Allow, std::nullopt},
        {"about:srcdoc", "about:srcdoc", Allow, std::nullopt},
        {"blob", "blob:https://{H}/0b5e4c1a", Allow, std::nullopt},
        {"data", "data:text/html,<b>hi</b>", Allow, std::nullopt},
        {"http", "http://example.com/", Cancel, "http://example.com/"},
        {"http of APP_HOST", "http://{H}/page", Cancel, "http://{H}/page"},
        {"mailto", "mailto:someone@example.com?subject=Hi%20there", Cancel, "mailto:someone@example.com?subject=Hi%20there"},
        {"tel", "tel:+1-555-0100", Cancel, "tel:+1-555-0100"},
        {"tel in capitals", "TEL:123", Cancel, "tel:123"},
        {"whatsapp", "whatsapp://send?text=hello", Cancel, "whatsapp://send?text=hello"},
        {"ftp", "ftp://example.com/f", Cancel, std::nullopt},
        {"file", "file:///etc/passwd", Cancel, std::nullopt},
        {"javascript", "javascript:alert(1)", Cancel, std::nullopt},
        {"custom scheme", "vespera-app://open", Cancel, std::nullopt},
        {"seven letters", "callto1:x", Cancel, std::nullopt},
        {"three letters but not tel", "sms:+15550100", Cancel, std::nullopt},
        {"four letters but not http", "news:comp.lang", Cancel, std::nullopt},
        {"five letters but not https", "httpx://example.com/", Cancel, std::nullopt},
        {"six letters but not mailto", "mailt0:a@b", Cancel, std::nullopt},
        {"eight letters but not whatsapp", "whatsap2:x", Cancel, std::nullopt},
        {"ws", "ws://example.com/", Cancel, std::nullopt},
        {"wss", "wss://example.com/", Cancel, std::nullopt},

        // Hostile texts: the launcher gets the normalised URL as one argument, nothing else.
        {"shell metacharacters in the target",
         route + "?u=https%3A%2F%2Fexample.com%2F%22%27%60%24(touch%20pwned)%3B%7C%26%3C%3E%0Anew%09tab%20sp", Cancel,
         "https://example.com/%22'%60$(touch%20pwned);|&%3C%3Enewtab%20sp"},
        {"CR LF in the target", route + "?u=https://example.com/%0D%0Ax", Cancel, "https://example.com/x"},
        {"leading dashes in the target", route + "?u=--help", Cancel, std::nullopt},
        {"dashes before a scheme", route + "?u=%2D%2Dhelp%3Ahttps://x", Cancel, std::nullopt},
        {"mailto beginning with a dash", route + "?u=mailto%3A-x%40example.com", Cancel, "mailto:-x@example.com"},
        {"tel with spaces and a command", "tel:-1;rm -rf ~", Cancel, "tel:-1;rm -rf ~"},
        {"tel with spaces", "tel:+1 555 1234", Cancel, "tel:+1 555 1234"},
        {"whatsapp with substitutions", "whatsapp://send?text=$(id)`id`", Cancel, "whatsapp://send?text=$(id)`id`"},
        {"http with quotes and spaces", "http://example.com/a b\"c'd", Cancel, "http://example.com/a%20b%22c'd"},
        {"mailto with quotes", "mailto:x@example.com?body=\"q\"", Cancel, "mailto:x@example.com?body=%22q%22"},
    };

    // Large values: an argument this size still reaches the launcher whole.
    const std::string large(100 * 1024, 'a');
    // The value is 102,400 bytes. Even with the address in front of it, that stays below Linux's
    // usual limit of 131,072 bytes for one argument.
    table.push_back({"100 KiB target", route + "?u=https%3A%2F%2Fexample.com%2F%3Fq%3D" + large, Cancel,
                     "https://example.com/?q=" + large});
    // The kernel refuses a single argument of 1 MiB; then the launcher is not run at all.
    const std::string huge(1024 * 1024, 'b');
    // The failed launch does not change the answer: the request is still cancelled, and no call is
    // recorded.
    table.push_back({"1 MiB target", route + "?u=https%3A%2F%2Fexample.com%2F%3Fq%3D" + huge, Cancel, std::nullopt});
    // The size of the request itself does not matter here, because only the decoded target "tel:1"
    // becomes an argument.
    table.push_back({"1 MiB query before u", route + "?x=" + huge + "&u=tel%3A1", Cancel, "tel:1"});
    // Away from the route an http request is handed off whole, so here the size of the request
    // does prevent the launch.
    table.push_back({"1 MiB http URL", "http://example.com/" + huge, Cancel, std::nullopt});
    return table;
}

// Each row is parsed, decided and then compared with what the launcher recorded, so an answer that
// is right but comes with a wrong or extra launch still fails.
TEST(NavigationPolicy, DecidesAndHandsOffExactlyOneArgument) {
    RecordingLauncher recorder;
    const std::vector<std::string> launcher = recorder.launcher();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // One recorder serves the whole table, so the calls of the previous row have to go before
        // the next decision.
        recorder.clear();
        Result<ParsedUrl> url = parse_url(with_host(c.requested));
        // The URL is dereferenced below, so a row that does not parse stops the test here with the
        // parser's error.
        ASSERT_TRUE(url.ok()) << "the table's URL does not parse: " << url.error().debug();

        // The hand-off happens inside this call. Reading the recorder straight afterwards works
        // because launching waits for the program to exit.
        EXPECT_EQ(decide_navigation_with(*url, HOST, launcher), c.decision);

        std::vector<LauncherCall> expected;
        // With no opened text the expected list stays empty, and any launch at all shows up as a
        // difference in count.
        if (c.opened) expected.push_back({"open", "--", with_host(*c.opened)});
        const std::vector<LauncherCall> calls = recorder.calls();
        EXPECT_EQ(calls.size(), expected.size());
        // The count check above does not stop the test, so this condition keeps the indexing below
        // within range.
        if (calls.size() == 1 && expected.size() == 1) {
            // Compared piecewise so that a 100 KiB mismatch does not flood the output.
            EXPECT_EQ(calls[0].size(), 3u);
            EXPECT_TRUE(calls[0] == expected[0]) << "first argument seen: "
                                                  << (calls[0].empty() ? "" : calls[0][0].substr(0, 200));
        }
    }
}

// The plan is made without a launcher and comes before the filter on schemes. An ftp target is
// therefore still named as a link target here, although the larger table shows that it is never
// opened.
TEST(NavigationPolicy, PlanNamesWhatIsHandedOff) {
    struct PlanCase {
        std::string requested;
        NavigationPlan::HandOff handOff;
        std::string target;  // for LinkTarget
    };
    // The rows cover the three outcomes: a usable u gives the link target, an empty u on the route
    // gives nothing, and off the route the scheme decides between the requested URL and nothing.
    const PlanCase table[] = {
        {"https://{H}/__vx_external?u=ftp%3A%2F%2Fx.example%2F", NavigationPlan::HandOff::LinkTarget, "ftp://x.example/"},
        {"https://{H}/__vx_external?u=", NavigationPlan::HandOff::None, ""},
        {"ftp://x.example/", NavigationPlan::HandOff::RequestedUrl, ""},
        {"data:,x", NavigationPlan::HandOff::None, ""},
    };
    for (const PlanCase& c : table) {
        SCOPED_TRACE(c.requested);
        Result<ParsedUrl> url = parse_url(with_host(c.requested));
        ASSERT_TRUE(url.ok());
        const NavigationPlan plan = plan_navigation(*url, HOST);
        EXPECT_EQ(plan.handOff, c.handOff);
        // The target is compared only when the plan hands off a link target; the empty texts in
        // the other rows are fillers and claim nothing about it.
        if (c.handOff == NavigationPlan::HandOff::LinkTarget) {
            EXPECT_EQ(url_text(plan.target), c.target);
        }
    }
}

// A hand-off that fails must not turn into an Allow, or the window itself would load a page meant
// for another program.
TEST(NavigationPolicy, FailedHandOffsAreDroppedAndStillCancel) {
    RecordingLauncher failing(3);
    testing::TempDir dir;
    testing::write_script(dir.path() / "killed", "kill -9 $$\n");
    // The launchers fail at different stages: one runs and reports failure, one dies by a signal,
    // one does not exist, one is a relative path that is not searched for, and one has no program
    // at all.
    const std::vector<std::vector<std::string>> launchers = {
        failing.launcher(),
        {(dir.path() / "killed").string()},
        {(dir.path() / "missing").string(), "open"},
        {"relative/launcher"},
        {},
    };
    // The first request hands off its own URL and the second the target inside its query, so both
    // kinds of hand-off meet every launcher, ten decisions in all.
    const std::string requests[] = {"http://example.com/", "https://{H}/__vx_external?u=https%3A%2F%2Fexample.com%2F"};
    for (const auto& launcher : launchers) {
        for (const std::string& request : requests) {
            Result<ParsedUrl> url = parse_url(with_host(request));
            ASSERT_TRUE(url.ok());
            EXPECT_EQ(decide_navigation_with(*url, HOST, launcher), Cancel);
        }
    }
    // The failing launcher was run (and its status ignored) for both requests.
    ASSERT_EQ(failing.calls().size(), 2u);
    // Calls are recorded in request order, so index 1 is the route's request, and it holds the
    // decoded target rather than the route's address. The size assertion before it keeps the index
    // valid.
    EXPECT_EQ(failing.calls()[1], (LauncherCall{"open", "--", "https://example.com/"}));
}

// This calls the opening step directly, without a navigation decision. An https URL is opened
// here, although the policy allows an https page to load in the window and launches nothing for
// it.
TEST(NavigationPolicy, OpenInSystemActsOnlyOnTheFiveSchemes) {
    RecordingLauncher recorder;
    // The first five have schemes that are opened and the last five do not. "sms:1" has three
    // letters like tel, so a check on length alone would let it through.
    const std::string urls[] = {"tel:1",  "http://a.example/", "https://a.example/", "mailto:a@b.example",
                                "whatsapp://x", "ftp://a.example/", "about:blank", "data:,x", "sms:1", "file:///x"};
    for (const std::string& text : urls) {
        Result<ParsedUrl> url = parse_url(text);
        ASSERT_TRUE(url.ok());
        open_in_system_with(recorder.launcher(), *url);
    }
    // Comparing the whole list checks the order as well, and shows that the five refused URLs left
    // no call behind.
    const std::vector<LauncherCall> expected = {
        {"open", "--", "tel:1"}, {"open", "--", "http://a.example/"}, {"open", "--", "https://a.example/"},
        {"open", "--", "mailto:a@b.example"}, {"open", "--", "whatsapp://x"}};
    EXPECT_EQ(recorder.calls(), expected);
}

}  // namespace
}  // namespace vespera::app

// The web-platform-tests URL data run against parse_url: urltestdata.json and
// percent-encoding.json must pass whole; the IDNA files must fail exactly as listed in
// data/idna_known_failures.txt.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "url_test_support.h"

namespace {

using vespera::ParsedUrl;
using vespera::parse_url;
using namespace vespera::url_testing;

// A null or any value that is not a string reads as empty text, so callers that must tell null
// apart test for it first.
std::string text_of(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

TEST(UrlConformance, EveryUrlTestDataCasePasses) {
    const nlohmann::json data = load_conformance_json("urltestdata.json");
    ASSERT_TRUE(data.is_array()) << "cannot read " << conformance_path("urltestdata.json");
    int cases = 0;
    int passed = 0;
    for (const auto& t : data) {
        // Entries that are not objects are no test cases and do not count towards the total.
        if (!t.is_object()) continue;
        ++cases;
        const std::string input = text_of(t["input"]);
        std::optional<ParsedUrl> base;
        bool baseFails = false;
        std::string where = json_ascii_literal(input);
        // A base that is not a string means the input is parsed alone.
        if (t["base"].is_string()) {
            where += " against " + json_ascii_literal(text_of(t["base"]));
            auto b = parse_url(text_of(t["base"]));
            if (b.ok()) {
                base = std::move(b).value();
            } else {
                baseFails = true;
            }
        }
        // A case without the key is expected to parse.
        const bool expectFailure = t.value("failure", false);
        // When the base itself is invalid, the input is not parsed at all: the case passes if
        // failure was expected and is reported otherwise.
        if (baseFails) {
            if (expectFailure) {
                ++passed;
            } else {
                ADD_FAILURE() << where << ": the base does not parse";
            }
            continue;
        }
        // The base is passed by pointer, with null for none; it lives in the optional for the rest
        // of this iteration.
        const auto r = parse_url(input, base ? &*base : nullptr);
        if (expectFailure) {
            if (r.ok()) {
                ADD_FAILURE() << where << ": should fail, gives " << r->url_text();
            } else {
                EXPECT_FALSE(r.error().kind.empty()) << where;
                EXPECT_FALSE(r.error().text.empty()) << where;
                ++passed;
            }
            continue;
        }
        if (!r.ok()) {
            ADD_FAILURE() << where << ": fails with " << r.error().debug() << ", expected " << text_of(t["href"]);
            continue;
        }
        // Each name is both the key looked up in the test data and the label in a failure message,
        // so it must be spelled as in the JSON.
        const std::pair<const char*, std::string> fields[] = {
            {"href", std::string(r->url_text())},
            {"protocol", r->protocol()},
            {"username", std::string(r->username())},
            {"password", std::string(r->password())},
            {"host", r->host()},
            {"hostname", r->hostname()},
            {"port", r->port_text()},
            {"pathname", r->pathname()},
            {"search", r->search()},
            {"hash", r->hash()},
        };
        // A wrong field clears the flag without leaving the loop, so one run shows all wrong
        // fields of a case while the case is missing from the passed count just once.
        bool ok = true;
        for (const auto& [name, actual] : fields) {
            if (actual != text_of(t[name])) {
                ADD_FAILURE() << where << ": " << name << " is " << json_ascii_literal(actual) << ", expected "
                              << json_ascii_literal(text_of(t[name]));
                ok = false;
            }
        }
        // The parts the system reads agree with the JavaScript views.
        EXPECT_EQ(std::string(r->url_scheme()) + ":", r->protocol()) << where;
        EXPECT_EQ(r->url_path(), r->pathname()) << where;
        // The JavaScript view is empty both for no query and for an empty one, so only a non-empty
        // one can be compared with the optional. The fragment below is treated the same way.
        if (!r->search().empty()) {
            EXPECT_EQ(std::string("?").append(r->url_query().value_or("")), r->search()) << where;
        }
        if (!r->hash().empty()) {
            EXPECT_EQ(std::string("#").append(r->fragment().value_or("")), r->hash()) << where;
        }
        if (r->port()) {
            EXPECT_EQ(std::to_string(*r->port()), r->port_text()) << where;
        }
        // A serialized URL parses to itself.
        const auto again = parse_url(r->url_text());
        // The ok() test comes first because a failed result has no URL to read.
        if (!again.ok() || again->url_text() != r->url_text()) {
            ADD_FAILURE() << where << ": its href " << r->url_text() << " does not parse back to itself";
            ok = false;
        }
        if (ok) ++passed;
    }
    // The exact count keeps a shortened or partly skipped data file from passing unnoticed, and it
    // has to change when the data does.
    EXPECT_EQ(cases, 891);
    EXPECT_EQ(passed, cases);
}

TEST(UrlConformance, PercentEncodingUtf8OutputsPass) {
    const nlohmann::json data = load_conformance_json("percent-encoding.json");
    ASSERT_TRUE(data.is_array());
    int cases = 0;
    for (const auto& t : data) {
        // The object test has to come first, since looking up a string key in another kind of
        // value throws.
        if (!t.is_object() || !t["output"].contains("utf-8")) continue;
        ++cases;
        const std::string input = text_of(t["input"]);
        const std::string expected = text_of(t["output"]["utf-8"]);
        // The input is placed in both the query and the fragment, and one expected encoding must
        // hold for both.
        const auto r = parse_url("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(r.ok()) << json_ascii_literal(input);
        EXPECT_EQ(r->search(), "?" + expected) << json_ascii_literal(input);
        EXPECT_EQ(r->hash(), "#" + expected) << json_ascii_literal(input);
    }
    EXPECT_EQ(cases, 7);
}

// (file, input) -> reason
std::map<std::pair<std::string, std::string>, std::string> read_known_failures(const std::string& path) {
    std::map<std::pair<std::string, std::string>, std::string> known;
    std::istringstream lines(read_file(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t t1 = line.find('\t');
        // Without a first tab this search starts at npos and finds nothing, so t2 alone tells
        // whether both tabs are there.
        const std::size_t t2 = line.find('\t', t1 == std::string::npos ? t1 : t1 + 1);
        // The middle field is a JSON string, so an input with tabs or control characters still
        // fits on one line. In toascii, tab, "a", tab, reason, the tabs are at 7 and 11, and 11 -
        // 7 - 1 = 3 characters are parsed, quotes included. With exceptions off, bad JSON gives a
        // value that is not a string and is caught below.
        const auto input = t2 == std::string::npos ? nlohmann::json()
                                                   : nlohmann::json::parse(line.substr(t1 + 1, t2 - t1 - 1), nullptr, false);
        // A line with nothing after the second tab is malformed too, so each listed failure
        // carries a reason.
        if (t2 == std::string::npos || !input.is_string() || t2 + 1 >= line.size()) {
            ADD_FAILURE() << "malformed line in " << path << ": " << line;
            continue;
        }
        known[{line.substr(0, t1), input.get<std::string>()}] = line.substr(t2 + 1);
    }
    return known;
}

TEST(UrlConformance, IdnaFilesFailExactlyAsListed) {
    const std::string listPath = std::string(VESPERA_SOURCE_DIR) + "/tests/platform/data/idna_known_failures.txt";
    const auto known = read_known_failures(listPath);
    std::set<std::pair<std::string, std::string>> failing;
    std::map<std::string, int> passes;
    for (const char* file : {"IdnaTestV2.json", "toascii.json"}) {
        const nlohmann::json data = load_conformance_json(file);
        ASSERT_TRUE(data.is_array()) << file;
        // The name up to the dot, such as IdnaTestV2, is what the first column of the list holds.
        const std::string name = std::string(file).substr(0, std::string(file).find('.'));
        for (const auto& t : data) {
            if (!t.is_object()) continue;
            const std::string input = text_of(t["input"]);
            const auto r = parse_url("https://" + input + "/x");
            bool pass;
            // A null output means the host must be refused; otherwise the host has to match and
            // the rest of the URL must survive unchanged.
            if (t["output"].is_null()) {
                pass = !r.ok();
            } else {
                const std::string out = text_of(t["output"]);
                pass = r.ok() && r->host() == out && r->hostname() == out && r->pathname() == "/x" &&
                       r->url_text() == "https://" + out + "/x";
            }
            if (pass) {
                ++passes[name];
            } else {
                failing.insert({name, input});
            }
        }
    }
    // The two loops compare the sets in both directions, so the list can neither miss a failure
    // nor keep one that has gone. The message here has the list's own line format, with only the
    // reason to fill in.
    for (const auto& f : failing) {
        if (!known.count(f)) {
            ADD_FAILURE() << "new failure, not in " << listPath << ":\n"
                          << f.first << '\t' << json_ascii_literal(f.second) << "\t<reason>";
        }
    }
    for (const auto& [key, reason] : known) {
        EXPECT_FALSE(reason.empty()) << json_ascii_literal(key.second);
        if (!failing.count(key)) {
            ADD_FAILURE() << "listed as failing but passes now (remove it from the list): " << key.first << '\t'
                          << json_ascii_literal(key.second);
        }
    }
    // The set comparison says nothing about how many cases ran, so these lower limits catch data
    // that has shrunk. Looking up a name without passes yields 0 and fails.
    EXPECT_GE(passes["IdnaTestV2"], 1835);
    EXPECT_GE(passes["toascii"], 73);
    // Passes count entries, whereas failures are distinct pairs of file and input, so the figures
    // need not add up to the number of entries.
    std::printf("IdnaTestV2: %d passed; toascii: %d passed; %zu listed failures\n", passes["IdnaTestV2"],
                passes["toascii"], failing.size());
}

}  // namespace

/*
 * Checks parse_semver against fixed tables and against a regular expression used as an independent
 * judge. The tables pin the parsed fields and the exact error messages; the random test builds
 * versions, damages some of them, and requires parser and expression to agree on acceptance and on
 * each field. Accepted texts must also come back unchanged from to_string(), so parsing may not
 * lose or normalise anything.
 */
#include "platform/semver.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace vespera {
namespace {

TEST(ParseSemver, ValidVersions) {
    struct Case {
        std::string text;
        SemVer expected;
    };
    // The first hyphen after the patch number opens the pre-release, and later ones belong to
    // identifiers, so "1.0.0--" holds the identifier "-". After a plus sign, hyphens are part of
    // the build metadata. Leading zeros are allowed in build identifiers ("001") and in
    // pre-release identifiers that are not purely digits ("0a"). Identifiers are kept as strings,
    // so a long run of digits there has no 64-bit limit.
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, {}, {}}},
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.2.3-alpha.1+build.5", {1, 2, 3, {"alpha", "1"}, {"build", "5"}}},
        {"1.0.0-rc.1+001", {1, 0, 0, {"rc", "1"}, {"001"}}},
        {"1.0.0-0", {1, 0, 0, {"0"}, {}}},
        {"1.0.0-0a", {1, 0, 0, {"0a"}, {}}},
        {"1.0.0-0-", {1, 0, 0, {"0-"}, {}}},
        {"1.0.0--", {1, 0, 0, {"-"}, {}}},
        {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
        {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", {1, 0, 0, {}, {"0", "build", "1-rc", "10000aaa-kk-0", "1"}}},
        {"1.0.0-alpha+beta-1", {1, 0, 0, {"alpha"}, {"beta-1"}}},
        {"1.0.0+-", {1, 0, 0, {}, {"-"}}},
        {"18446744073709551615.18446744073709551615.18446744073709551615",
         {UINT64_MAX, UINT64_MAX, UINT64_MAX, {}, {}}},
        {"1.0.0-99999999999999999999999", {1, 0, 0, {"99999999999999999999999"}, {}}},
    };
    for (const Case& c : cases) {
        const Result<SemVer> r = parse_semver(c.text);
        // The assertion must stop the test on an error, since the lines below read the value.
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().debug();
        EXPECT_EQ(*r, c.expected) << c.text;
        EXPECT_EQ(r->to_string(), c.text);
    }
}

TEST(ParseSemver, InvalidVersionsSayWhatIsWrong) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Positions are byte offsets from zero. An empty segment is reported where it should have
    // begun: in "1.0.0-a..b" that is 8, the second dot, and in "1.0.0-" it is 6, the end of the
    // text. Bytes such as NUL or the first byte of a UTF-8 sequence appear in hex. The NUL case
    // passes its length of 6, as the string would otherwise end before that byte.
    const Case cases[] = {
        {"", "empty string, expected a semantic version"},
        {"1", "unexpected end of input after major version number, expected '.'"},
        {"1.0", "unexpected end of input after minor version number, expected '.'"},
        {"1.0.", "unexpected end of input while parsing patch version number"},
        {".0.0", "unexpected character '.' while parsing major version number at position 0"},
        {"v1.0.0", "unexpected character 'v' while parsing major version number at position 0"},
        {"01.0.0", "invalid leading zero in major version number at position 0"},
        {"1.00.0", "invalid leading zero in minor version number at position 2"},
        {"1.0.01", "invalid leading zero in patch version number at position 4"},
        {"18446744073709551616.0.0", "major version number at position 0 is beyond the 64-bit range"},
        {"1.0.99999999999999999999", "patch version number at position 4 is beyond the 64-bit range"},
        {"1.0.0 ", "unexpected character ' ' after patch version number at position 5"},
        {"1.0.0-", "empty identifier segment in pre-release identifier at position 6"},
        {"1.0.0+", "empty identifier segment in build metadata at position 6"},
        {"1.0.0-a..b", "empty identifier segment in pre-release identifier at position 8"},
        {"1.0.0-a.", "empty identifier segment in pre-release identifier at position 8"},
        {"1.0.0-+b", "empty identifier segment in pre-release identifier at position 6"},
        {"1.0.0+b.", "empty identifier segment in build metadata at position 8"},
        {"1.0.0-01", "invalid leading zero in pre-release identifier at position 6"},
        {"1.0.0-a.00", "invalid leading zero in pre-release identifier at position 8"},
        {"1.0.0-a_b", "unexpected character '_' while parsing pre-release identifier at position 7"},
        {"1.0.0+a+b", "unexpected character '+' while parsing build metadata at position 7"},
        {"1.0.0.0", "unexpected character '.' after patch version number at position 5"},
        {"1.0.0-\xC3\xA9", "unexpected character byte 0xc3 while parsing pre-release identifier at position 6"},
        {std::string("1.0.0\0", 6), "unexpected character byte 0x00 after patch version number at position 5"},
        {"-1.0.0", "unexpected character '-' while parsing major version number at position 0"},
        {"1.-0.0", "unexpected character '-' while parsing minor version number at position 2"},
    };
    for (const Case& c : cases) {
        const Result<SemVer> r = parse_semver(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, "SemVerError") << c.text;
        EXPECT_EQ(r.error().text, c.message) << c.text;
    }
}

// The grammar's reference regular expression, as semver.org publishes it.
const std::regex& reference_regex() {
    // Built once and reused, because compiling the expression for each of the 100000 texts would
    // be slow. Groups 1 to 3 are the numbers, 4 the pre-release and 5 the build, both without
    // their leading sign. A pre-release identifier is 0, a number without leading zero, or text
    // with at least one letter or hyphen, so "01" fails and "0a" matches.
    static const std::regex re(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
        R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)",
        std::regex::ECMAScript);
    return re;
}

bool fits_u64(const std::string& digits) {
    static const std::string MAX = "18446744073709551615";
    // Comparing as text equals comparing as numbers only for equal lengths and no leading zeros,
    // which the expression has ensured. 18446744073709551616 also has 20 digits but sorts after
    // the maximum in its last one.
    return digits.size() < MAX.size() || (digits.size() == MAX.size() && digits <= MAX);
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    // The dot is left out while the result is empty, which is right as long as the first
    // identifier is not empty; an accepted version has no empty ones.
    for (const std::string& id : ids) out += (out.empty() ? "" : ".") + id;
    return out;
}

// Near-valid texts: versions built from plausible pieces, then a few characters mutated.
std::string random_version_text(std::mt19937_64& rng) {
    // Valid numbers are mixed with leading zeros and with values on both sides of the 64-bit
    // limit, so versions can be wrong even before mutation.
    static const char* const NUMBERS[] = {"0", "1", "9", "10", "01", "00", "123",
                                          "18446744073709551615", "18446744073709551616",
                                          "99999999999999999999", "4294967296"};
    static const char* const IDS[] = {"alpha", "0", "1", "01", "0a", "a0", "-", "--", "x-y", "00", "rc", "007",
                                      "Z9", ""};
    static const char NOISE[] = ".-+0123456789azAZ _=v\x01\xC3\xA9";
    // Taking the table by reference keeps its array type, which std::size needs.
    auto pick = [&](auto& table) { return std::string(table[rng() % std::size(table)]); };
    auto number = [&] {
        if (rng() % 3 == 0) return std::to_string(rng() % 1000);
        return pick(NUMBERS);
    };
    std::string s = number() + "." + number() + "." + number();
    if (rng() % 2) {
        s += "-" + pick(IDS);
        while (rng() % 3 == 0) s += "." + pick(IDS);
    }
    if (rng() % 2) {
        s += "+" + pick(IDS);
        while (rng() % 3 == 0) s += "." + pick(IDS);
    }
    // From 0 to 3 mutations, so about a quarter of the texts stay as built.
    const int mutations = static_cast<int>(rng() % 4);
    for (int m = 0; m < mutations; ++m) {
        // The position may equal the size: an insertion then appends, while erasing and replacing
        // leave the text unchanged.
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        // The size less one leaves out the terminating NUL. Single bytes are drawn, so half of a
        // UTF-8 sequence can appear alone.
        const char c = NOISE[rng() % (sizeof NOISE - 1)];
        switch (rng() % 3) {
            case 0: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            case 1: if (at < s.size()) s.erase(at, 1); break;
            default: if (at < s.size()) s[at] = c; break;
        }
    }
    return s;
}

TEST(ParseSemver, AgreesWithTheReferenceRegularExpression) {
    std::mt19937_64 rng(2024'0101);
    int accepted = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = random_version_text(rng);
        std::smatch m;
        // The match results point into text, which therefore has to stay alive and unchanged until
        // the last group is read.
        const bool matches = std::regex_match(text, m, reference_regex());
        // The expression cannot bound a number; the 64-bit range is ours to enforce.
        const bool expected = matches && fits_u64(m[1]) && fits_u64(m[2]) && fits_u64(m[3]);
        const Result<SemVer> r = parse_semver(text);
        ASSERT_EQ(r.ok(), expected) << "text: " << text << (r.ok() ? "" : "\nerror: " + r.error().text);
        if (!expected) continue;
        ++accepted;
        // Leading zeros are refused, so printing the number restores exactly the digits that were
        // matched.
        EXPECT_EQ(std::to_string(r->major), m[1].str()) << text;
        EXPECT_EQ(std::to_string(r->minor), m[2].str()) << text;
        EXPECT_EQ(std::to_string(r->patch), m[3].str()) << text;
        // A group that took no part in the match reads as an empty string, just as joining no
        // identifiers does.
        EXPECT_EQ(join(r->preRelease), m[4].str()) << text;
        EXPECT_EQ(join(r->build), m[5].str()) << text;
        EXPECT_EQ(r->to_string(), text);
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(accepted, 10000);
    EXPECT_LT(accepted, 90000);
}

}  // namespace
}  // namespace vespera

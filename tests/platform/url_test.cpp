// parse_url's own contract beyond the conformance data: the parts the system reads, the error
// kinds, absent versus empty components, ill-formed UTF-8, and hostile inputs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/url.h"

namespace {

using vespera::ParsedUrl;
using vespera::parse_url;

// Checks the free accessor functions on a successful parse. The rows mix normalisation that must
// happen (case, default port, dot segments, number forms of IPv4) with text that must stay as
// written.
TEST(ParseUrl, GivesTheNormalisedPartsTheSystemReads) {
    struct Case {
        std::string input;
        std::string scheme;
        std::optional<std::string> host;
        std::string path;
        std::optional<std::string> query;
        std::string text;
    };
    // In the first row port 443 is the default of https and disappears, and "/a/./b/../" shrinks
    // to "/a/", while the escapes in the query stay. The "%5F" row shows that a path escape is not
    // decoded, so that path does not equal "/__vx_external"; the row before it shows that the path
    // keeps its case.
    const Case cases[] = {
        {"HTTPS://App.Vespera.Example:443/a/./b/../__vx_external?u=https%3A%2F%2Fx#f", "https", "app.vespera.example",
         "/a/__vx_external", "u=https%3A%2F%2Fx", "https://app.vespera.example/a/__vx_external?u=https%3A%2F%2Fx#f"},
        {"https://app.vespera.example/__VX_EXTERNAL/?", "https", "app.vespera.example", "/__VX_EXTERNAL/", "",
         "https://app.vespera.example/__VX_EXTERNAL/?"},
        {"https://app.vespera.example/%5F_vx_external", "https", "app.vespera.example", "/%5F_vx_external",
         std::nullopt, "https://app.vespera.example/%5F_vx_external"},
        {"  mailto:someone@example.com\t", "mailto", std::nullopt, "someone@example.com", std::nullopt,
         "mailto:someone@example.com"},
        {"tel:+1 555", "tel", std::nullopt, "+1 555", std::nullopt, "tel:+1 555"},
        {"about:blank", "about", std::nullopt, "blank", std::nullopt, "about:blank"},
        {"blob:https://app.vespera.example/1", "blob", std::nullopt, "https://app.vespera.example/1", std::nullopt,
         "blob:https://app.vespera.example/1"},
        {"https://m\xC3\xBCnchen.de:8443", "https", "xn--mnchen-3ya.de", "/", std::nullopt,
         "https://xn--mnchen-3ya.de:8443/"},
        {"http://0x7f.1/", "http", "127.0.0.1", "/", std::nullopt, "http://127.0.0.1/"},
        {"file:///C|/x/../y", "file", "", "/C:/y", std::nullopt, "file:///C:/y"},
        {"whatsapp://send?text=hi", "whatsapp", "send", "", "text=hi", "whatsapp://send?text=hi"},
    };
    for (const auto& c : cases) {
        const auto r = parse_url(c.input);
        // A fatal check, because the lines below dereference the result. error() is evaluated only
        // when the check fails.
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error().debug();
        EXPECT_EQ(vespera::url_scheme(*r), c.scheme) << c.input;
        const auto host = vespera::url_host(*r);
        // Copies the host into an optional string, so that absent and empty still compare as
        // different.
        EXPECT_EQ(host ? std::optional<std::string>(std::string(*host)) : std::nullopt, c.host) << c.input;
        EXPECT_EQ(vespera::url_path(*r), c.path) << c.input;
        const auto query = vespera::url_query(*r);
        EXPECT_EQ(query ? std::optional<std::string>(std::string(*query)) : std::nullopt, c.query) << c.input;
        EXPECT_EQ(vespera::url_text(*r), c.text) << c.input;
    }
}

TEST(ParseUrl, NamesWhatFailed) {
    struct Case {
        std::string input;
        std::string kind;
    };
    // Several rows sit just past a limit: 65536 is one more than a 16-bit port holds, 256 one more
    // than an IPv4 part, and 0x100000000 one more than 32 bits. "a%25b" decodes to "a%b", whose
    // "%" a domain may not contain. "a<b" gives a different kind under "sc:" than under "http:",
    // since only the special scheme treats its host as a domain. "%C2%AD" is a soft hyphen that
    // maps to nothing, yet it counts as an invalid domain and not as a missing host.
    const Case cases[] = {
        {"", "MissingScheme"},
        {"/just/a/path", "MissingScheme"},
        {"1http://x", "MissingScheme"},
        {"http://", "HostMissing"},
        {"http://user@/x", "HostMissing"},
        {"sc://:80/", "HostMissing"},
        {"http://h:8a/", "InvalidPort"},
        {"http://h:65536/", "PortOutOfRange"},
        {"http://h:99999999999999999999999/", "PortOutOfRange"},
        {"http://[::1/", "Ipv6Unclosed"},
        {"http://[1::2::3]/", "InvalidIpv6"},
        {"http://[1:2:3:4:5:6:7:8:9]/", "InvalidIpv6"},
        {"http://1.2.3.256/", "InvalidIpv4"},
        {"http://1.2.3.4.5/", "InvalidIpv4"},
        {"http://0x100000000/", "InvalidIpv4"},
        {"sc://a<b/", "ForbiddenHostCodePoint"},
        {"http://a<b/", "ForbiddenDomainCodePoint"},
        {"http://a%25b/", "ForbiddenDomainCodePoint"},
        {"http://\xE2\x80\x8D.com/", "InvalidDomain"},
        {"http://\xFF.com/", "InvalidDomain"},
        {"http://%C2%AD/", "InvalidDomain"},
    };
    for (const auto& c : cases) {
        const auto r = parse_url(c.input);
        ASSERT_FALSE(r.ok()) << c.input << " gives " << r->url_text();
        EXPECT_EQ(r.error().kind, c.kind) << c.input << ": " << r.error().text;
        // The kind is compared exactly, whereas the text for people merely has to be there, so its
        // wording can change freely.
        EXPECT_FALSE(r.error().text.empty()) << c.input;
    }
}

TEST(ParseUrl, KeepsAbsentAndEmptyComponentsApart) {
    const auto none = parse_url("https://h/p").value();
    EXPECT_FALSE(none.url_query().has_value());
    EXPECT_FALSE(none.fragment().has_value());
    const auto empty = parse_url("https://h/p?#").value();
    ASSERT_TRUE(empty.url_query().has_value());
    EXPECT_EQ(*empty.url_query(), "");
    ASSERT_TRUE(empty.fragment().has_value());
    EXPECT_EQ(*empty.fragment(), "");
    // search() and hash() give an empty string for a bare "?" or "#", just as for an absent part.
    // Code that needs the difference has to use url_query() and fragment(), and equality of two
    // URLs sees it as well.
    EXPECT_EQ(empty.search(), "");
    EXPECT_EQ(empty.hash(), "");
    EXPECT_NE(none, empty);

    const auto ports = parse_url("http://u:p@h:8080/").value();
    EXPECT_EQ(ports.port(), std::optional<std::uint16_t>(8080));
    EXPECT_EQ(ports.username(), "u");
    EXPECT_EQ(ports.password(), "p");
    EXPECT_EQ(ports.host(), "h:8080");
    // 80 is the default port of http, so it is dropped, and a colon without digits counts as no
    // port. "sc" has no default, so the same 80 is kept below.
    EXPECT_FALSE(parse_url("http://h:80/").value().port().has_value());
    EXPECT_FALSE(parse_url("http://h:/").value().port().has_value());
    EXPECT_EQ(parse_url("sc://h:80/").value().port(), std::optional<std::uint16_t>(80));

    const auto noHost = parse_url("sc:/a").value();
    EXPECT_FALSE(noHost.url_host().has_value());
    const auto emptyHost = parse_url("sc:///a").value();
    ASSERT_TRUE(emptyHost.url_host().has_value());
    EXPECT_EQ(*emptyHost.url_host(), "");

    // A default ParsedUrl is no URL: its views are empty, and as a base it counts as none.
    const ParsedUrl blank;
    EXPECT_EQ(blank.url_text(), "");
    EXPECT_EQ(blank.pathname(), "");
    EXPECT_FALSE(blank.url_host().has_value());
    EXPECT_EQ(parse_url("x", &blank).error().kind, "MissingScheme");
}

TEST(ParseUrl, ReplacesIllFormedUtf8WithTheReplacementCharacter) {
    struct Case {
        std::string input;
        std::string href;
    };
    // A cut-off sequence such as E2 82 gives a single U+FFFD. In ED A0 80 no byte can join the one
    // before it, so three come out. The last row is well-formed and is percent-encoded unchanged.
    const Case cases[] = {
        {"https://h/\xFF", "https://h/%EF%BF%BD"},
        {"https://h/?\xC3", "https://h/?%EF%BF%BD"},
        {"https://h/#\xE2\x82", "https://h/#%EF%BF%BD"},
        // A lead byte followed by a byte that cannot continue it: one U+FFFD, then the byte.
        {"https://h/\xE2" "a", "https://h/%EF%BF%BDa"},
        // An encoded surrogate and an overlong form are ill-formed byte by byte.
        {"sc:\xED\xA0\x80", "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"https://h/\xC0\xAF", "https://h/%EF%BF%BD%EF%BF%BD"},
        {"sc://\xF0\x9F\x92\xA9/", "sc://%F0%9F%92%A9/"},
    };
    for (const auto& c : cases) {
        const auto r = parse_url(c.input);
        // The message shows the expected href, which is plain ASCII, since the input can hold
        // ill-formed bytes.
        ASSERT_TRUE(r.ok()) << c.href;
        EXPECT_EQ(r->url_text(), c.href);
    }
}

TEST(ParseUrl, ResolvesAgainstABase) {
    const auto base = parse_url("https://u:p@h:8080/a/b/c?q#f").value();
    struct Case {
        std::string input;
        std::string href;
    };
    // An empty input keeps the base's query but drops its fragment. The base path has two
    // directories, so the extra ".." steps in "../../../../d" stop at the root. A backslash counts
    // as a slash here because https is a special scheme. "https:d" shares the base's scheme and is
    // relative, while "http:d" does not, so "d" becomes its host.
    const Case cases[] = {
        {"", "https://u:p@h:8080/a/b/c?q"},
        {"#g", "https://u:p@h:8080/a/b/c?q#g"},
        {"?r", "https://u:p@h:8080/a/b/c?r"},
        {"d", "https://u:p@h:8080/a/b/d"},
        {"../../../../d", "https://u:p@h:8080/d"},
        {"/d", "https://u:p@h:8080/d"},
        {"//other/d", "https://other/d"},
        {"\\\\other\\d", "https://other/d"},
        {"http:d", "http://d/"},
        {"https:d", "https://u:p@h:8080/a/b/d"},
    };
    for (const auto& c : cases) {
        const auto r = parse_url(c.input, &base);
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error().debug();
        EXPECT_EQ(r->url_text(), c.href) << c.input;
    }
}

// Reserves the full size first, so the large inputs are built without repeated reallocation. A
// count of 0 gives an empty string.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// Large inputs of the shapes that make careless parsers recurse, overflow or go quadratic.
TEST(ParseUrl, HandlesHostileInputs) {
    // No time is measured: recursion shows up as a crash, and quadratic work as a test that takes
    // far too long.
    constexpr std::size_t N = 200000;
    struct Case {
        // Names the row in messages, since the inputs themselves run to hundreds of thousands of
        // bytes.
        const char* what;
        std::string input;
        std::optional<std::string> href;  // none: must fail
        std::size_t hrefSize = 0;          // checked instead of href when not 0
    };
    const std::string labels = repeat("a.", N) + "a";
    const Case cases[] = {
        {"dot-dot segments", "https://h/" + repeat("../", N) + "x", "https://h/x"},
        {"segments then as many dot-dots", "https://h" + repeat("/s", N) + repeat("/..", N), "https://h/"},
        {"encoded dot segments", "sc:/" + repeat("%2e%2E/", N) + "x", "sc:/x"},
        {"many labels", "https://" + labels + "/", "https://" + labels + "/"},
        {"many empty labels", "https://" + repeat(".", N) + "/", "https://" + repeat(".", N) + "/"},
        {"labels ending in a number", "https://" + labels + ".1/", std::nullopt},
        {"a long IPv4 number", "http://0x" + repeat("0", N) + "7f000001/", "http://127.0.0.1/"},
        {"a long octal IPv4 part", "http://0" + repeat("0", N) + "1.2.3.4/", "http://1.2.3.4/"},
        {"a long port with leading zeros", "http://h:" + repeat("0", N) + "80/", "http://h/"},
        {"a long port", "http://h:" + repeat("9", N) + "/", std::nullopt},
        {"a long IPv6 address", "http://[" + repeat("1:", N) + "1]/", std::nullopt},
        {"a long IPv6 compression", "http://[::" + repeat("0", N) + "]/", std::nullopt},
        {"percent-encoded host", "https://" + repeat("%41", N) + "/", "https://" + repeat("a", N) + "/"},
        {"many at signs", "https://" + repeat("@", N) + "h/", std::nullopt, 8 + 3 * (N - 1) + 1 + 2},
        {"tabs and newlines", "ht\ttp://h/" + repeat("\r\n\t", N) + "x", "http://h/x"},
        {"leading controls", repeat("\x01 ", N) + "sc:x", "sc:x"},
        {"a long opaque path", "sc:" + repeat("a ", N) + "?q", "sc:" + repeat("a ", N - 1) + "a%20?q"},
        {"a long fragment to encode", "https://h/#" + repeat("<", N), "https://h/#" + repeat("%3C", N)},
        {"a long non-ASCII path", "https://h/" + repeat("\xC3\xA9", N), "https://h/" + repeat("%C3%A9", N)},
        // Punycode is quadratic in a label's non-ASCII code points; ICU refuses overlong labels.
        {"a long non-ASCII label", "https://" + repeat("\xC3\xA9", N) + "/", std::nullopt},
        {"many non-ASCII labels", "https://" + repeat("\xC3\xA9.", N / 4) + "/", std::nullopt, 8 + 8 * (N / 4) + 1},
    };
    for (const auto& c : cases) {
        const auto r = parse_url(c.input);
        // This must come first: rows that give a size leave href unset, and an unset href would
        // otherwise mean that the parse has to fail.
        if (c.hrefSize != 0) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().debug();
            EXPECT_EQ(r->url_text().size(), c.hrefSize) << c.what;
        } else if (c.href) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().debug();
            EXPECT_EQ(r->url_text(), *c.href) << c.what;
        } else {
            EXPECT_FALSE(r.ok()) << c.what;
        }
    }
}

}  // namespace

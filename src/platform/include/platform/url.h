#pragma once
// WHATWG URL Standard: the basic URL parser and the URL serializer.
//
// A ParsedUrl keeps its normalised text (the href) and the offsets of its components, so the
// getters are views into one buffer and parsing allocates once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vespera {

class ParsedUrl {
public:
    // The normalised parts the system reads.
    std::string_view url_scheme() const;                 // without ":", lower case
    std::optional<std::string_view> url_host() const;    // serialized host, none if the URL has no host
    std::string_view url_path() const;                   // serialized path (opaque or segmented)
    std::optional<std::string_view> url_query() const;   // after "?" and before "#"; none without "?"
    std::string_view url_text() const;                   // the whole serialized URL (href)

    // The rest.
    std::string_view username() const;
    std::string_view password() const;
    std::optional<std::uint16_t> port() const;           // none when absent or the scheme's default
    std::optional<std::string_view> fragment() const;    // after "#"; none without "#"
    bool has_opaque_path() const;

    // The JavaScript URL API's views, for tests and url_dump.
    std::string protocol() const;   // scheme + ":"
    std::string host() const;       // host[:port] or ""
    std::string hostname() const;   // host or ""
    std::string port_text() const;  // port digits or ""
    std::string pathname() const;
    std::string search() const;     // "" or "?" + query (when the query is empty, "")
    std::string hash() const;       // "" or "#" + fragment (when the fragment is empty, "")

    friend bool operator==(const ParsedUrl& a, const ParsedUrl& b) { return a.href_ == b.href_; }

    // Component layout inside href_ (an implementation detail, public for the parser).
    // href_ = scheme ":" ["//" [username [":" password] "@"] host [":" port]] ["/."] path
    //         ["?" query] ["#" fragment]
    static constexpr std::size_t NPOS = static_cast<std::size_t>(-1);
    struct Offsets {
        std::size_t schemeEnd = 0;     // index of the ":" after the scheme
        std::size_t usernameEnd = 0;   // end of the user name (":" or "@" or the host follows)
        std::size_t hostStart = 0;
        std::size_t hostEnd = 0;       // a ":" and the port digits may follow up to pathStart
        std::size_t pathStart = 0;
        std::size_t queryStart = NPOS;     // index of "?" or NPOS
        std::size_t fragmentStart = NPOS;  // index of "#" or NPOS
        std::optional<std::uint16_t> port;
        bool hasHost = false;
        bool opaquePath = false;
    };
    ParsedUrl() = default;
    ParsedUrl(std::string href, Offsets offsets) : href_(std::move(href)), off_(offsets) {}
    const Offsets& offsets() const { return off_; }
    const std::string& url_text_ref() const { return href_; }
    std::size_t path_end() const;  // index where the path ends

private:
    std::string href_;
    Offsets off_;
};

// Parses an absolute URL (no base). Never throws, never aborts; time linear in the input.
// The error's kind names what failed (for example "InvalidPort"), its text says it in words.
Result<ParsedUrl> parse_url(std::string_view input);

// With a base URL, as the Standard's basic URL parser; the system itself never passes one.
Result<ParsedUrl> parse_url(std::string_view input, const ParsedUrl* base);

// Free-function views, as the policy reads them.
inline std::string_view url_scheme(const ParsedUrl& u) { return u.url_scheme(); }
inline std::optional<std::string_view> url_host(const ParsedUrl& u) { return u.url_host(); }
inline std::string_view url_path(const ParsedUrl& u) { return u.url_path(); }
inline std::optional<std::string_view> url_query(const ParsedUrl& u) { return u.url_query(); }
inline std::string_view url_text(const ParsedUrl& u) { return u.url_text(); }

}  // namespace vespera

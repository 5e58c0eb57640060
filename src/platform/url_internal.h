#pragma once
// Pieces of the URL parser shared by its source files: byte classes, percent-encoding, hosts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vespera::url_detail {

// Why a parse failed; each value maps to an error kind and a text (url.cpp).
enum class Failure : std::uint8_t {
    None,
    MissingScheme,
    HostMissing,
    InvalidPort,
    PortOutOfRange,
    Ipv6Unclosed,
    InvalidIpv6,
    InvalidIpv4,
    ForbiddenHostCodePoint,
    ForbiddenDomainCodePoint,
    InvalidDomain,
};

// Bits of a byte's class. The first six are the percent-encode sets, each a superset of the
// one before it except that the fragment and special-query sets differ in a few bytes.
enum : std::uint16_t {
    SET_C0 = 1u << 0,
    SET_FRAGMENT = 1u << 1,
    SET_QUERY = 1u << 2,
    SET_SPECIAL_QUERY = 1u << 3,
    SET_PATH = 1u << 4,
    SET_USERINFO = 1u << 5,
    CLASS_SLASH = 1u << 6,       // "/"
    CLASS_BACKSLASH = 1u << 7,   // "\"
    CLASS_FORBIDDEN_HOST = 1u << 8,
    CLASS_FORBIDDEN_DOMAIN = 1u << 9,
    CLASS_HEX = 1u << 10,
    CLASS_AUTHORITY_END = 1u << 11,  // "/", "?", "#" (a special URL also ends at "\")
};

constexpr std::array<std::uint16_t, 256> make_byte_classes() {
    std::array<std::uint16_t, 256> t{};
    constexpr std::string_view userinfoExtra = "/:;=@[\\]^|";
    constexpr std::string_view forbiddenHost = " #/:<>?@[\\]^|";
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        std::uint16_t v = 0;
        if (i < 0x20 || i > 0x7E) v |= SET_C0 | SET_FRAGMENT | SET_QUERY | SET_SPECIAL_QUERY | SET_PATH | SET_USERINFO;
        if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '`') v |= SET_FRAGMENT;
        if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') v |= SET_QUERY | SET_SPECIAL_QUERY | SET_PATH | SET_USERINFO;
        if (c == '\'') v |= SET_SPECIAL_QUERY;
        if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') v |= SET_PATH | SET_USERINFO;
        if (userinfoExtra.find(c) != std::string_view::npos) v |= SET_USERINFO;
        if (c == '/') v |= CLASS_SLASH;
        if (c == '\\') v |= CLASS_BACKSLASH;
        if (i == 0 || c == '\t' || c == '\n' || c == '\r' || forbiddenHost.find(c) != std::string_view::npos) {
            v |= CLASS_FORBIDDEN_HOST | CLASS_FORBIDDEN_DOMAIN;
        }
        if (i < 0x20 || c == '%' || i == 0x7F) v |= CLASS_FORBIDDEN_DOMAIN;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) v |= CLASS_HEX;
        if (c == '/' || c == '?' || c == '#') v |= CLASS_AUTHORITY_END;
        t[static_cast<std::size_t>(i)] = v;
    }
    return t;
}

inline constexpr std::array<std::uint16_t, 256> BYTE_CLASS = make_byte_classes();

inline bool has_class(char c, std::uint16_t bits) {
    return (BYTE_CLASS[static_cast<unsigned char>(c)] & bits) != 0;
}
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (ascii_lower(c) - 'a') + 10;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed; then `bad` is the
// length of its maximal ill-formed part, which one U+FFFD replaces (as the Encoding Standard's
// UTF-8 decoder does).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad);

// Appends `input` to `out`, percent-encoding every byte of the set; ill-formed UTF-8 is
// encoded as U+FFFD. Bytes of 0x80 and above are in every set.
void percent_encode_append(std::string& out, std::string_view input, std::uint16_t set);

// Host parser: appends the serialized host to `out`. `special` selects domain processing
// (false: opaque host).
Failure parse_host_append(std::string& out, std::string_view input, bool special);

}  // namespace vespera::url_detail

#pragma once
// Pieces of the URL parser shared by its source files: byte classes, percent-encoding, hosts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    CLASS_NOT_PLAIN_HOST = 1u << 12,  // ends the one-pass domain scan: "%", "@", 0x80 and above
    CLASS_UPPER = 1u << 13,           // "A" to "Z"
    CLASS_DOT_OR_PERCENT = 1u << 14,  // "." and "%": may start a dot segment
    CLASS_SCHEME = 1u << 15,          // ASCII alphanumerics, "+", "-" and "."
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
        if (c == '%' || c == '@' || i >= 0x80) v |= CLASS_NOT_PLAIN_HOST;
        if (c >= 'A' && c <= 'Z') v |= CLASS_UPPER;
        if (c == '.' || c == '%') v |= CLASS_DOT_OR_PERCENT;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            v |= CLASS_SCHEME;
        }
        t[static_cast<std::size_t>(i)] = v;
    }
    return t;
}

inline constexpr std::array<std::uint16_t, 256> BYTE_CLASS = make_byte_classes();

inline bool has_class(char c, std::uint16_t bits) {
    return (BYTE_CLASS[static_cast<unsigned char>(c)] & bits) != 0;
}
// The scan's stop classes, for the sets that scans use on long runs.
enum : std::uint16_t {
    STOP_SEGMENT = SET_PATH | CLASS_SLASH | CLASS_BACKSLASH,
    STOP_PLAIN_PATH = SET_PATH | CLASS_DOT_OR_PERCENT | CLASS_BACKSLASH,
    STOP_PLAIN_DOMAIN = CLASS_FORBIDDEN_DOMAIN | CLASS_NOT_PLAIN_HOST | CLASS_UPPER,
};

inline std::size_t scan_table(const char* s, std::size_t i, std::size_t n, std::uint16_t bits) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    while (i + 4 <= n) {
        if ((BYTE_CLASS[u[i]] | BYTE_CLASS[u[i + 1]] | BYTE_CLASS[u[i + 2]] | BYTE_CLASS[u[i + 3]]) & bits) break;
        i += 4;
    }
    while (i < n && (BYTE_CLASS[u[i]] & bits) == 0) ++i;
    return i;
}

#if defined(__SSE2__)
// The candidates of a 16-byte block: bytes below 0x21, 0x7F and above, the bytes Cs and, with
// Upper, "A" to "Z". A superset of the stop bytes of the scan that uses it.
template <bool Upper, char... Cs>
inline unsigned candidate_mask(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    if constexpr (Upper) {
        const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
        m = _mm_or_si128(m, _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + 26))));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// Candidate masks built from few comparisons: ranges and bit tricks cover several stop bytes at
// once, at the price of a few extra candidates ("!", "=", "|", "~") that the table then rejects.
// Signed comparisons put the bytes of 0x80 and above below every ASCII byte.
inline __m128i bytes_below(__m128i v, char c) { return _mm_cmplt_epi8(v, _mm_set1_epi8(c)); }
inline __m128i bytes_above(__m128i v, char c) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(c)); }
inline __m128i bytes_equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// "<" and ">" (0x3C, 0x3E) are the bytes that read 0x3E with bit 1 set.
inline __m128i angle_brackets(__m128i v) { return bytes_equal(_mm_or_si128(v, _mm_set1_epi8(2)), 0x3E); }

// Controls, space, the bytes below Below, "<", ">", Extra and 0x7F and above.
template <char Below, char Extra>
struct TextCandidates {
    static unsigned mask(const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i m = _mm_or_si128(_mm_or_si128(bytes_below(v, Below), bytes_above(v, 0x7E)),
                                       _mm_or_si128(angle_brackets(v), bytes_equal(v, Extra)));
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
};
// The fragment set: "!" and "\"" come below 0x23, and "`".
using FragmentCandidates = TextCandidates<0x23, '`'>;
// The query sets: "!", "\"" and "#" come below 0x24, and "'".
using QueryCandidates = TextCandidates<0x24, '\''>;
// The path set and the backslash: controls, space, "!" to "#", "<" to "?", "\\", "^", "`",
// "{" to 0x7F and above; with Dots also "." and "%", else "/".
template <bool Dots>
struct PathCandidates {
    static unsigned mask(const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(bytes_below(v, 0x24), bytes_above(v, 0x7A));
        m = _mm_or_si128(m, bytes_equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFC))), 0x3C));
        m = _mm_or_si128(m, bytes_equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFD))), 0x5C));
        m = _mm_or_si128(m, bytes_equal(v, '`'));
        if constexpr (Dots) {
            m = _mm_or_si128(m, _mm_or_si128(bytes_equal(v, '.'), bytes_equal(v, '%')));
        } else {
            m = _mm_or_si128(m, bytes_equal(v, '/'));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
};
// The plain-domain stops: controls, space, "!" to "#", "%", "/", ":", "<" to "?", "@" to "^"
// (so the upper-case letters), "|" to 0x7F and above.
struct DomainCandidates {
    static unsigned mask(const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(bytes_below(v, 0x24), bytes_above(v, 0x7B));
        m = _mm_or_si128(m, _mm_or_si128(bytes_equal(v, '%'), bytes_equal(v, '/')));
        m = _mm_or_si128(m, _mm_or_si128(bytes_equal(v, ':'), bytes_equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFC))), 0x3C)));
        // "@" to "^" move to the bottom of the signed range.
        const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x40));
        m = _mm_or_si128(m, bytes_below(shifted, static_cast<char>(-128 + 0x1F)));
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
};
template <bool Upper, char... Cs>
struct ListedCandidates {
    static unsigned mask(const char* p) { return candidate_mask<Upper, Cs...>(p); }
};

// scan_for on texts of at least 16 bytes: candidates are found sixteen bytes at a time (the
// last block overlapping the one before), and each is checked against the table.
template <class Candidates>
inline std::size_t scan_blocks(const char* s, std::size_t i, std::size_t n, std::uint16_t bits) {
    while (i < n) {
        std::size_t base = i;
        unsigned m;
        if (i + 16 <= n) {
            m = Candidates::mask(s + i);
        } else {
            base = n - 16;
            m = Candidates::mask(s + base) >> (i - base);
            base = i;
        }
        if (m == 0) {
            i = base + 16 > n ? n : base + 16;
            continue;
        }
        const std::size_t k = base + static_cast<std::size_t>(__builtin_ctz(m));
        if (BYTE_CLASS[static_cast<unsigned char>(s[k])] & bits) return k;
        i = k + 1;
    }
    return n;
}
#endif

// Index of the first byte from i on whose class has one of the Bits, or n. Whole blocks of
// bytes that no set stops at are skipped sixteen at a time; the candidates named here are
// supersets of the tables' stop bytes (see make_byte_classes).
template <std::uint16_t Bits>
inline std::size_t scan_for(const char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        if constexpr (Bits == SET_C0) {
            return scan_blocks<ListedCandidates<false>>(s, i, n, Bits);
        } else if constexpr (Bits == SET_FRAGMENT) {
            return scan_blocks<FragmentCandidates>(s, i, n, Bits);
        } else if constexpr (Bits == SET_QUERY || Bits == SET_SPECIAL_QUERY) {
            return scan_blocks<QueryCandidates>(s, i, n, Bits);
        } else if constexpr (Bits == (SET_PATH | CLASS_SLASH) || Bits == STOP_SEGMENT) {
            return scan_blocks<PathCandidates<false>>(s, i, n, Bits);
        } else if constexpr (Bits == (SET_PATH | CLASS_DOT_OR_PERCENT) || Bits == STOP_PLAIN_PATH) {
            return scan_blocks<PathCandidates<true>>(s, i, n, Bits);
        } else if constexpr (Bits == STOP_PLAIN_DOMAIN) {
            return scan_blocks<DomainCandidates>(s, i, n, Bits);
        }
    }
#endif
    return scan_table(s, i, n, Bits);
}

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return has_class(c, CLASS_UPPER) ? static_cast<char>(c + 32) : c; }
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (ascii_lower(c) - 'a') + 10;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed; then `bad` is the
// length of its maximal ill-formed part, which one U+FFFD replaces (as the Encoding Standard's
// UTF-8 decoder does).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad);

// Appends the UTF-8 percent-encoding of the sequence at in[i] (or of U+FFFD when it is
// ill-formed) and returns the index after it.
std::size_t percent_encode_sequence(std::string& out, std::string_view in, std::size_t i);

// Appends `input` to `out`, percent-encoding every byte of Set; ill-formed UTF-8 is encoded as
// U+FFFD. Bytes of 0x80 and above are in every set.
template <std::uint16_t Set>
inline void percent_encode_append(std::string& out, std::string_view in) {
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t j = scan_for<Set>(in.data(), i, n);
        out.append(in.data() + i, j - i);
        if (j == n) return;
        i = percent_encode_sequence(out, in, j);
    }
}

// Host parser: appends the serialized host to `out`. `special` selects domain processing
// (false: opaque host).
Failure parse_host_append(std::string& out, std::string_view input, bool special);

}  // namespace vespera::url_detail

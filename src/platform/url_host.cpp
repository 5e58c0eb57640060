// The host parser: IPv6 and IPv4 addresses, opaque hosts, domains (with domain to ASCII through
// ICU's UTS #46 processing), and their serializations.

#include <unicode/uidna.h>

#include <climits>
#include <cstring>

#include "url_internal.h"

namespace vespera::url_detail {

namespace {

// Percent escapes are written with the upper-case table and IPv6 pieces with the lower-case one,
// so the two are not interchangeable.
const char HEX_UPPER[] = "0123456789ABCDEF";
const char HEX_LOWER[] = "0123456789abcdef";

void append_percent_byte(std::string& out, unsigned char b) {
    const char esc[3] = {'%', HEX_UPPER[b >> 4], HEX_UPPER[b & 15]};
    out.append(esc, 3);
}

// Digits come out lowest first, so they are buffered and appended backwards. The do loop makes 0
// yield "0", and ten characters hold the largest 32-bit value, 4294967295.
void append_decimal(std::string& out, std::uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
}

// ---- IPv6 ----

bool parse_ipv6(std::string_view in, std::uint16_t (&address)[8]) {
    // The caller's array arrives uninitialised. The dotted-decimal tail accumulates into its
    // pieces, and the final swaps move untouched zeros into the "::" gap, so both need this
    // clearing.
    for (auto& piece : address) piece = 0;
    int pieceIndex = 0;
    // Index of the first piece after "::", or -1 while none has been seen. The "::" itself takes
    // up one piece, which is why pieceIndex is advanced before it is stored.
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = in.size();
    // Gives -1 past the end. The unsigned cast keeps a 0xFF byte from looking like that end
    // marker.
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        compress = ++pieceIndex;
    }
    while (at(p) != -1) {
        // Input remains although all eight pieces are used; this also keeps the writes to address
        // below in bounds.
        if (pieceIndex == 8) return false;
        // The colon that ends a piece is consumed further down, so a colon here is the second half
        // of "::", which may occur just once.
        if (at(p) == ':') {
            if (compress != -1) return false;
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // Four hex digits at most, so value fits 16 bits. A fifth digit is neither a dot nor a
        // colon and fails below.
        while (length < 4 && at(p) != -1 && has_class(in[p], CLASS_HEX)) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return false;
            // The digits just read as hex belong to a dotted-decimal tail, so step back and read
            // them again as decimal. The tail fills two pieces, hence the limit of 6 on
            // pieceIndex.
            p -= static_cast<std::size_t>(length);
            if (pieceIndex > 6) return false;
            int numbersSeen = 0;
            while (at(p) != -1) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (at(p) == -1 || !is_ascii_digit(in[p])) return false;
                while (at(p) != -1 && is_ascii_digit(in[p])) {
                    const int number = in[p] - '0';
                    if (ipv4Piece == -1) {
                        ipv4Piece = number;
                    } else if (ipv4Piece == 0) {
                        // A second digit after a leading zero is refused: "0" is accepted, "01" is
                        // not.
                        return false;
                    } else {
                        ipv4Piece = ipv4Piece * 10 + number;
                    }
                    if (ipv4Piece > 255) return false;
                    ++p;
                }
                // Two numbers share one piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8. The
                // index therefore moves on only after the second and fourth numbers.
                address[pieceIndex] = static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return false;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single trailing colon, as in "1:", is an error, while "1::" passes because another
            // colon follows.
            if (at(p) == -1) return false;
        } else if (at(p) != -1) {
            return false;
        }
        address[pieceIndex] = static_cast<std::uint16_t>(value);
        ++pieceIndex;
    }
    // Pieces read after "::" are swapped to the end, last one first, leaving zeros in between. For
    // "1::2", compress is 2 and pieceIndex is 3, so one swap exchanges address[2] with address[7].
    // Without "::", exactly eight pieces are required.
    if (compress != -1) {
        int swaps = pieceIndex - compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::uint16_t t = address[pieceIndex];
            address[pieceIndex] = address[compress + swaps - 1];
            address[compress + swaps - 1] = t;
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return false;
    }
    return true;
}

void serialize_ipv6(std::string& out, const std::uint16_t (&address)[8]) {
    // The first longest run of two or more zero pieces is compressed to "::".
    int compress = -1;
    // Starting at 1 with a strict comparison means a lone zero piece is never compressed, and the
    // earlier of two equal runs wins.
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > bestLength) {
            bestLength = j - i;
            compress = i;
        }
        i = j;
    }
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // The piece before the run has already written its own colon, so one more completes
            // "::"; at index 0 there is none yet. Pieces 1,0,0,0,0,0,0,2 give "1:", ":" and "2".
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 15;
            // Leading zeros are dropped, but the lowest digit is always written so that a zero
            // piece still shows as "0".
            if (d != 0 || started || shift == 0) {
                out += HEX_LOWER[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
}

// ---- IPv4 ----

constexpr std::uint64_t IPV4_NUMBER_CAP = 0x100000000ull;  // any larger value fails the same way

// The IPv4 number parser; false on failure. Values above 2^32 are capped, which keeps the
// outcome while the arithmetic cannot overflow.
bool parse_ipv4_number(std::string_view in, std::uint64_t& out) {
    if (in.empty()) return false;
    unsigned radix = 10;
    // A bare "0x" passes with the value 0, since no digits are left for the loop to reject. A lone
    // "0" stays decimal.
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t v = 0;
    for (char c : in) {
        unsigned d;
        if (radix == 16) {
            if (!has_class(c, CLASS_HEX)) return false;
            d = static_cast<unsigned>(hex_value(c));
        } else {
            if (!is_ascii_digit(c)) return false;
            d = static_cast<unsigned>(c - '0');
            if (d >= radix) return false;
        }
        v = v * radix + d;
        if (v > IPV4_NUMBER_CAP) v = IPV4_NUMBER_CAP;
    }
    out = v;
    return true;
}

bool ends_in_a_number(std::string_view s) {
    if (!s.empty() && s.back() == '.') {
        s.remove_suffix(1);
        // "." alone splits into two empty parts, so the last part is empty: not a number.
    } else if (s.empty()) {
        return false;
    }
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty()) return false;
    bool allDigits = true;
    for (char c : last) allDigits = allDigits && is_ascii_digit(c);
    if (allDigits) return true;
    std::uint64_t ignored;
    return parse_ipv4_number(last, ignored);
}

Failure parse_ipv4(std::string_view s, std::uint32_t& address) {
    if (!s.empty() && s.back() == '.' && s.size() > 1) s.remove_suffix(1);
    std::uint64_t numbers[4];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the call below, which would otherwise write past numbers[3].
        if (count == 4) return Failure::InvalidIpv4;  // more than four parts
        if (!parse_ipv4_number(part, numbers[count])) return Failure::InvalidIpv4;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return Failure::InvalidIpv4;
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part fills all the bytes the earlier ones leave. In "1.256" it must be below 2^24,
    // and the sum 2^24 + 256 serializes as 1.0.1.0. With a single part the limit is 2^32, which a
    // capped value also fails.
    if (last >= (1ull << (8 * (5 - count)))) return Failure::InvalidIpv4;
    std::uint64_t v = last;
    for (std::size_t i = 0; i + 1 < count; ++i) v += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(v);
    return Failure::None;
}

void serialize_ipv4(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) {
        append_decimal(out, (v >> (8 * i)) & 255);
        if (i != 0) out += '.';
    }
}

// ---- domains ----

const UIDNA* uts46() {
    // Opened once, on first use, and shared by later calls; a failed open is remembered as null
    // too.
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &status);
        return U_SUCCESS(status) ? p : nullptr;
    }();
    return idna;
}

// UTS #46 ToASCII with CheckHyphens and VerifyDnsLength off. ICU always performs those checks,
// so their error bits are dropped here.
bool idna_to_ascii_append(std::string& out, std::string_view domain) {
    const UIDNA* idna = uts46();
    // ICU takes int32_t lengths; this bound keeps the casts and the added 64 from overflowing.
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 2)) return false;
    constexpr std::uint32_t IGNORED = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    const std::size_t start = out.size();
    int32_t capacity = static_cast<int32_t>(domain.size()) + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + static_cast<std::size_t>(capacity));
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                      out.data() + start, capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            // On overflow ICU returns the length it needs, so the second attempt uses exactly
            // that.
            capacity = length;
            continue;
        }
        if (U_FAILURE(status) || length < 0 || length > capacity) break;
        out.resize(start + static_cast<std::size_t>(length));
        return (info.errors & ~IGNORED) == 0;
    }
    out.resize(start);
    return false;
}

void percent_decode(std::string& out, std::string_view in) {
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Malformed escapes are copied as they stand. Decoding is a single pass: "%2541" becomes
        // "%41", not "A".
        if (in[i] == '%' && i + 2 < n && has_class(in[i + 1], CLASS_HEX) && has_class(in[i + 2], CLASS_HEX)) {
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
}

// The text after start is a usable host only when Failure::None is returned; out may already have
// grown when a later check fails.
Failure parse_domain_append(std::string& out, std::string_view input) {
    bool needsDecoding = false;
    bool ascii = true;
    for (char c : input) {
        needsDecoding = needsDecoding || c == '%';
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string decoded;
    std::string_view domain = input;
    if (needsDecoding) {
        decoded.reserve(input.size());
        percent_decode(decoded, input);
        domain = decoded;
        // Decoding can turn ASCII input into non-ASCII: "%C3%A9" becomes two bytes above 0x7F,
        // which must take the ICU path.
        ascii = true;
        for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    const std::size_t start = out.size();
    if (ascii) {
        // An ASCII domain is only lower-cased: its "xn--" labels are kept as they are, even
        // when they are not valid Punycode.
        out.resize(start + domain.size());
        char* d = out.data() + start;
        for (char c : domain) *d++ = ascii_lower(c);
    } else if (!idna_to_ascii_append(out, domain)) {
        return Failure::InvalidDomain;
    }
    const std::string_view result(out.data() + start, out.size() - start);
    if (result.empty()) return Failure::InvalidDomain;
    // Checked on the decoded and mapped text, so neither an escape nor the ICU mapping can bring
    // in a forbidden character unnoticed.
    for (char c : result) {
        if (has_class(c, CLASS_FORBIDDEN_DOMAIN)) return Failure::ForbiddenDomainCodePoint;
    }
    if (ends_in_a_number(result)) {
        std::uint32_t address = 0;
        const Failure f = parse_ipv4(result, address);
        if (f != Failure::None) return f;
        out.resize(start);
        serialize_ipv4(out, address);
    }
    return Failure::None;
}

}  // namespace

// Returns the sequence length, or 0 with bad set to the number of bytes to skip as one error. An
// ASCII byte also gives 0, so callers handle those first; i must be inside s.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t need;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        // The narrowed ranges for the second byte exclude overlong forms (E0, F0), surrogates (ED)
        // and values above U+10FFFF (F4).
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        need = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
        need = 3;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < lo || c > hi) {
            // The offending byte is not counted, so it is read afresh: E2 82 41 gives 2, and the
            // 41 survives as "A".
            bad = k;
            return 0;
        }
        // Only the first continuation byte has a special range.
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Returns the index of the next byte to process, always beyond i because bad is at least 1.
std::size_t percent_encode_sequence(std::string& out, std::string_view in, std::size_t i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
        append_percent_byte(out, c);
        return i + 1;
    }
    std::size_t bad = 0;
    const std::size_t len = utf8_sequence(in, i, bad);
    if (len == 0) {
        // The escaped UTF-8 form of U+FFFD stands in for the whole malformed run.
        out += "%EF%BF%BD";
        return i + bad;
    }
    char esc[12];
    for (std::size_t k = 0; k < len; ++k) {
        const auto b = static_cast<unsigned char>(in[i + k]);
        esc[3 * k] = '%';
        esc[3 * k + 1] = HEX_UPPER[b >> 4];
        esc[3 * k + 2] = HEX_UPPER[b & 15];
    }
    out.append(esc, 3 * len);
    return i + len;
}

Failure parse_host_append(std::string& out, std::string_view input, bool special) {
    // Brackets are handled before special is looked at, so IPv6 works for both kinds. Nothing is
    // appended until the address has parsed.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return Failure::Ipv6Unclosed;
        std::uint16_t address[8];
        if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return Failure::InvalidIpv6;
        out += '[';
        serialize_ipv6(out, address);
        out += ']';
        return Failure::None;
    }
    // Opaque hosts are neither decoded, lower-cased nor read as IPv4, so "0x7f.1" stays text.
    // Empty input passes this check, whereas parse_domain_append rejects it.
    if (!special) {
        for (char c : input) {
            if (has_class(c, CLASS_FORBIDDEN_HOST)) return Failure::ForbiddenHostCodePoint;
        }
        percent_encode_append<SET_C0>(out, input);
        return Failure::None;
    }
    return parse_domain_append(out, input);
}

}  // namespace vespera::url_detail

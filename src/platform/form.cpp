/*
 * Splits form text into pairs without copying and decodes a component only on request. The
 * iterator's advance finds the next non-empty piece and cuts it into raw views. Decoding first
 * undoes "+" and percent escapes into bytes, then repairs the UTF-8, because one character may be
 * spread over several escapes.
 */
#include "platform/form.h"

#include <cstdint>

namespace vespera {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The Encoding Standard's UTF-8 decoder over bytes, appending valid UTF-8 to out. Valid
// sequences are copied as they are; each error emits one U+FFFD, and a byte that ends a
// sequence early is read again as the start of the next one.
void utf8_decode_with_replacement(std::string_view in, std::string& out) {
    // needed counts the continuation bytes of the current sequence and seen those already read;
    // needed is 0 between sequences. lower and upper bound the next continuation byte.
    std::size_t needed = 0;
    std::size_t seen = 0;
    std::size_t start = 0;  // where the sequence being read began
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned b = static_cast<unsigned char>(in[i]);
        if (needed == 0) {
            if (b <= 0x7F) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;  // overlong
                if (b == 0xED) upper = 0x9F;  // surrogates
                needed = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;  // overlong
                if (b == 0xF4) upper = 0x8F;  // beyond U+10FFFF
                needed = 3;
            } else {
                out += REPLACEMENT;
            }
            start = i;
            ++i;
            continue;
        }
        // For E2 82 41, the byte 41 falls below lower: one U+FFFD replaces E2 82, and 41 is then
        // read again as "A".
        if (b < lower || b > upper) {
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += REPLACEMENT;
            continue;  // read this byte again
        }
        // The narrowed bounds hold for the second byte only, so they widen again here.
        lower = 0x80;
        upper = 0xBF;
        ++i;
        if (++seen == needed) {
            out.append(in.substr(start, i - start));
            needed = 0;
            seen = 0;
        }
    }
    // Input that ends inside a sequence yields a single U+FFFD for it.
    if (needed != 0) out += REPLACEMENT;
}

}  // namespace

// Each escape is decoded once and its result not looked at again: "%2B" gives "+", not a space,
// and "%2541" gives "%41". Pure ASCII results skip the UTF-8 pass.
std::string decode_form_component(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    bool ascii = true;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
            c = static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            i += 2;
        }
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        bytes += c;
    }
    if (ascii) return bytes;
    std::string out;
    out.reserve(bytes.size() + 8);
    utf8_decode_with_replacement(bytes, out);
    return out;
}

// For "a=1&&b" the first call yields a and 1, the second skips the empty piece and yields b with
// an empty value, and the third reaches the end. more_ is separate from rest_ being empty, because
// text after a final "&" is still a piece.
void FormPairs::iterator::advance() {
    while (more_) {
        const std::size_t amp = rest_.find('&');
        std::string_view piece = rest_.substr(0, amp);
        if (amp == std::string_view::npos) {
            more_ = false;
            rest_ = {};
        } else {
            rest_.remove_prefix(amp + 1);
        }
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        // The start address tells apart equal pairs at different positions when iterators are
        // compared.
        piece_ = piece.data();
        if (eq == std::string_view::npos) {
            current_ = FormPair{piece, piece.substr(piece.size())};
        } else {
            // Only the first "=" splits, so "a=b=c" has the value "b=c".
            current_ = FormPair{piece.substr(0, eq), piece.substr(eq + 1)};
        }
        done_ = false;
        return;
    }
    done_ = true;
    current_ = FormPair{};
    piece_ = nullptr;
}

}  // namespace vespera

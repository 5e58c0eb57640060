// Form decoding on arbitrary bytes: decode_form_component always gives well-formed UTF-8 of at
// most three bytes per input byte, and FormPairs cuts the text exactly at "&" and the first "=".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/form.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    // The view is not null-terminated, so the length goes in as the precision.
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// Accepts just the shortest encodings of valid code points. The narrowed second byte after 0xE0
// and 0xF0 rules out overlong forms, after 0xED surrogates, and after 0xF4 values above U+10FFFF.
bool well_formed_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < lo || c > hi) return false;
            // The narrowed range applies to the second byte only; later bytes take the full 0x80
            // to 0xBF.
            lo = 0x80;
            hi = 0xBF;
        }
        i += len;
    }
    return true;
}

void check_component(std::string_view raw) {
    const std::string decoded = vespera::decode_form_component(raw);
    if (!well_formed_utf8(decoded)) fail("ill-formed UTF-8 from", raw);
    if (decoded.size() > 3 * raw.size()) fail("output too long for", raw);
    // Unchanged output can be demanded only when the input has no escape or plus sign and is
    // already well-formed.
    if (raw.find_first_of("%+") == std::string_view::npos && well_formed_utf8(raw) && decoded != raw) {
        fail("text without escapes changed", raw);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_component(text);
    // Rebuilding the text from the pairs gives it back without its empty pieces.
    std::string rebuilt;
    std::string expected;
    std::size_t start = 0;
    // The bound includes text.size() so that the last piece is handled; the step past it then ends
    // the loop. "a&&b=1" gives "a&b=1&".
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        if (amp > start) expected.append(text.substr(start, amp - start)).append("&");
        start = amp + 1;
    }
    for (const vespera::FormPair& pair : vespera::FormPairs(text)) {
        const char* name = pair.rawName.data();
        // The offset below is computed from this pointer, so even an empty name has to point into
        // the text.
        if (size == 0 || name < text.data() || name + pair.rawName.size() > text.data() + size) {
            fail("a name outside the text", text);
        }
        if (pair.rawName.find('&') != std::string_view::npos || pair.rawValue.find('&') != std::string_view::npos ||
            pair.rawName.find('=') != std::string_view::npos) {
            fail("a pair not cut at \"&\" and the first \"=\"", text);
        }
        // The byte after the name tells "a=" from "a", which both have an empty value, so the
        // rebuilt text keeps the sign where it stood.
        const std::size_t after = static_cast<std::size_t>(name - text.data()) + pair.rawName.size();
        rebuilt.append(pair.rawName);
        if (after < size && text[after] == '=') {
            rebuilt.append("=").append(pair.rawValue);
        } else if (!pair.rawValue.empty()) {
            fail("a value without an \"=\"", text);
        }
        rebuilt += '&';
        // The pieces are also decoded alone, since a cut can separate bytes that were decoded
        // together in the whole text.
        check_component(pair.rawName);
        check_component(pair.rawValue);
    }
    if (rebuilt != expected) fail("pairs that do not rebuild the text", text);
    return 0;
}

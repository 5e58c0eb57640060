/*
 * Decides which labels may name a window: the text is decoded as UTF-8 one code point at a time,
 * and the first that is neither alphanumeric in some script nor one of four punctuation marks
 * rejects it. The Result form runs the same test and quotes the refused label in its error.
 */
#include "shell/labels.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace vespera::shell {

namespace {

// Letters and digits of any script: the Alphabetic property, or a numeric general category.
bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool is_valid_window_label(std::string_view label) {
    if (label.empty()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(label.data());
    const auto length = static_cast<int32_t>(label.size());
    // ICU's macros index with int32_t, so a label too long for that is refused before the loop
    // could run on a truncated length.
    if (static_cast<std::size_t>(length) != label.size()) return false;
    int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        // Moves `at` past the whole character: "é/1" takes three rounds for its four bytes.
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;  // not UTF-8
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!is_alphanumeric(c)) return false;
    }
    return true;
}

Result<void> check_window_label(std::string_view label) {
    if (is_valid_window_label(label)) return success();
    return make_error("InvalidLabel",
                      "window label must include only alphanumeric characters, `-`, `/`, `:` and `_`: \"" +
                          std::string(label) + "\"");
}

}  // namespace vespera::shell

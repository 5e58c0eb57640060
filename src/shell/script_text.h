#pragma once
// Filling values into the shell's page scripts.

#include <string>
#include <string_view>

#include "config/access_control.h"

namespace vespera::shell {

// A JS string literal for any bytes: JSON quoting, every non-ASCII character escaped and every
// invalid UTF-8 byte replaced, so the literal is safe anywhere in a script.
inline std::string js_string(std::string_view text) {
    return JsonValue(std::string(text)).dump(-1, ' ', true, JsonValue::error_handler_t::replace);
}

// Replaces every placeholder; the filled-in text is never searched again.
inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace vespera::shell

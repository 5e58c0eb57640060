/*
 * Turns the script template into the text the main window runs: the host becomes a quoted
 * JavaScript literal, which replaces the placeholder together with the placeholder's own quotes.
 * The finished script is built on first use and shared by later callers.
 */
#include "app/page_script.h"

#include <cstdio>

#include "app/navigation_policy.h"

namespace vespera::app {

std::string javascript_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            continue;
        }
        // U+2028 and U+2029 end a line in older script parsers, inside string literals too.
        if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            // Skips two of the three bytes; the loop's own increment skips the third.
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    out.push_back('"');
    return out;
}

std::string build_page_script(std::string_view scriptTemplate, std::string_view appHost) {
    std::string script(scriptTemplate);
    // Only the first occurrence is replaced, and a template without the placeholder comes back
    // unchanged.
    const std::size_t at = script.find(PAGE_SCRIPT_HOST_PLACEHOLDER);
    if (at != std::string::npos) {
        script.replace(at, PAGE_SCRIPT_HOST_PLACEHOLDER.size(), javascript_string_literal(appHost));
    }
    return script;
}

const std::string& page_script() {
    // A local static is initialised once even when threads race, so the returned reference always
    // names the same string.
    static const std::string script = build_page_script(PAGE_SCRIPT_TEMPLATE, APP_HOST);
    return script;
}

}  // namespace vespera::app

#pragma once
// Helpers of the URL tests: reading the web-platform-tests data and the known-difference lists.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace vespera::url_testing {

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string conformance_path(std::string_view name) {
    return std::string(VESPERA_SHARED_DIR) + "/conformance/url/" + std::string(name);
}

// JSON text with every lone UTF-16 surrogate escape ("\ud900" without its pair) replaced by
// "\ufffd", as converting the string to a USVString does; nlohmann-json rejects lone surrogates.
inline std::string replace_lone_surrogates(const std::string& text) {
    auto hex4 = [&](std::size_t i, unsigned& v) {
        if (i + 4 > text.size()) return false;
        v = 0;
        for (std::size_t k = i; k < i + 4; ++k) {
            const char c = text[k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return false;
        }
        return true;
    };
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            if (c == '"') inString = true;
            out += c;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        unsigned v = 0;
        if (text[i + 1] != 'u' || !hex4(i + 2, v) || v < 0xD800 || v > 0xDFFF) {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        unsigned low = 0;
        if (v <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' && hex4(i + 8, low) &&
            low >= 0xDC00 && low <= 0xDFFF) {
            out.append(text, i, 12);
            i += 11;
            continue;
        }
        out += "\\ufffd";
        i += 5;
    }
    return out;
}

// The parsed JSON of a data file; a discarded value when the file is missing or malformed.
inline nlohmann::json load_conformance_json(std::string_view name) {
    return nlohmann::json::parse(replace_lone_surrogates(read_file(conformance_path(name))), nullptr, false);
}

// A string as a JSON literal with only ASCII in it, so list files stay readable in any editor.
inline std::string json_ascii_literal(std::string_view s) {
    std::string out = "\"";
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        unsigned cp = b;
        std::size_t len = 1;
        if (b >= 0xF0 && i + 3 < s.size()) {
            cp = ((b & 7u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 63u) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 63u) << 6) | (static_cast<unsigned char>(s[i + 3]) & 63u);
            len = 4;
        } else if (b >= 0xE0 && i + 2 < s.size()) {
            cp = ((b & 15u) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 63u) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 63u);
            len = 3;
        } else if (b >= 0xC0 && i + 1 < s.size()) {
            cp = ((b & 31u) << 6) | (static_cast<unsigned char>(s[i + 1]) & 63u);
            len = 2;
        }
        if (cp >= 0x10000) {
            const unsigned v = cp - 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        }
        out += buf;
        i += len;
    }
    return out + "\"";
}

}  // namespace vespera::url_testing

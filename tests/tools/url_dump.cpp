// Reads one input per line from standard input and writes, for each, one JSON object per line:
// the URL's href, protocol, username, password, host, hostname, port, pathname, search and hash
// (named as in the JavaScript URL API), or {"error": "<text>"} when the input does not parse.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace {

void append_json_string(std::string& out, std::string_view s) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void append_field(std::string& out, const char* name, std::string_view value, bool first = false) {
    if (!first) out += ',';
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    std::string out;
    while (std::getline(std::cin, line)) {
        const auto r = vespera::parse_url(line);
        out += '{';
        if (!r.ok()) {
            append_field(out, "error", r.error().text, true);
        } else {
            append_field(out, "href", r->url_text(), true);
            append_field(out, "protocol", r->protocol());
            append_field(out, "username", r->username());
            append_field(out, "password", r->password());
            append_field(out, "host", r->host());
            append_field(out, "hostname", r->hostname());
            append_field(out, "port", r->port_text());
            append_field(out, "pathname", r->pathname());
            append_field(out, "search", r->search());
            append_field(out, "hash", r->hash());
        }
        out += "}\n";
        if (out.size() > (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

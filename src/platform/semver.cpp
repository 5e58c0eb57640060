#include "platform/semver.h"

#include <limits>
#include <optional>

namespace vespera {

namespace {

constexpr std::string_view ERROR_KIND = "SemVerError";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string describe(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
    static constexpr char HEX[] = "0123456789abcdef";
    return std::string("byte 0x") + HEX[u >> 4] + HEX[u & 0xF];
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<SemVer> parse() {
        if (text_.empty()) return fail("empty string, expected a semantic version");
        SemVer v;
        if (!number("major version number", v.major)) return *error_;
        if (!dot("major version number")) return *error_;
        if (!number("minor version number", v.minor)) return *error_;
        if (!dot("minor version number")) return *error_;
        if (!number("patch version number", v.patch)) return *error_;
        if (at_end()) return v;
        if (peek() == '-') {
            ++pos_;
            if (!identifiers("pre-release identifier", true, v.preRelease)) return *error_;
            if (at_end()) return v;
        }
        if (peek() == '+') {
            ++pos_;
            if (!identifiers("build metadata", false, v.build)) return *error_;
            if (at_end()) return v;
        }
        // Identifier lists stop only at their end or at "+", so only the patch number gets here.
        return fail("unexpected character " + describe(peek()) + " after patch version number at position " +
                    std::to_string(pos_));
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    Error fail(std::string text) {
        error_ = make_error(std::string(ERROR_KIND), std::move(text));
        return *error_;
    }
    bool fail_bool(std::string text) {
        fail(std::move(text));
        return false;
    }

    bool unexpected(const char* what) {
        if (at_end()) return fail_bool(std::string("unexpected end of input while parsing ") + what);
        return fail_bool("unexpected character " + describe(peek()) + " while parsing " + what + " at position " +
                         std::to_string(pos_));
    }

    bool number(const char* what, std::uint64_t& out) {
        const std::size_t start = pos_;
        if (at_end() || !is_digit(peek())) return unexpected(what);
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            const std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return fail_bool(std::string(what) + " at position " + std::to_string(start) +
                                 " is beyond the 64-bit range");
            }
            value = value * 10 + digit;
            ++pos_;
        }
        if (pos_ - start > 1 && text_[start] == '0') {
            return fail_bool(std::string("invalid leading zero in ") + what + " at position " +
                             std::to_string(start));
        }
        out = value;
        return true;
    }

    bool dot(const char* after) {
        if (!at_end() && peek() == '.') {
            ++pos_;
            return true;
        }
        if (at_end()) return fail_bool(std::string("unexpected end of input after ") + after + ", expected '.'");
        return fail_bool("unexpected character " + describe(peek()) + " after " + after + " at position " +
                         std::to_string(pos_) + ", expected '.'");
    }

    // Dot-separated identifiers up to "+" (pre-release only) or the end.
    bool identifiers(const char* what, bool preRelease, std::vector<std::string>& out) {
        for (;;) {
            const std::size_t start = pos_;
            bool numeric = true;
            while (!at_end() && is_identifier_char(peek())) {
                numeric = numeric && is_digit(peek());
                ++pos_;
            }
            if (pos_ == start) {
                if (!at_end() && peek() != '.' && !(preRelease && peek() == '+')) return unexpected(what);
                return fail_bool(std::string("empty identifier segment in ") + what + " at position " +
                                 std::to_string(start));
            }
            const std::string_view id = text_.substr(start, pos_ - start);
            if (preRelease && numeric && id.size() > 1 && id[0] == '0') {
                return fail_bool(std::string("invalid leading zero in ") + what + " at position " +
                                 std::to_string(start));
            }
            out.emplace_back(id);
            if (at_end() || peek() != '.') break;
            ++pos_;
        }
        if (at_end() || (preRelease && peek() == '+')) return true;
        return unexpected(what);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<Error> error_;
};

void append_list(std::string& out, char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) out += '.';
        out += ids[i];
    }
}

}  // namespace

std::string SemVer::to_string() const {
    std::string out = std::to_string(major);
    out += '.';
    out += std::to_string(minor);
    out += '.';
    out += std::to_string(patch);
    append_list(out, '-', preRelease);
    append_list(out, '+', build);
    return out;
}

Result<SemVer> parse_semver(std::string_view text) { return Parser(text).parse(); }

}  // namespace vespera

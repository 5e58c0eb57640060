// The basic URL parser's state machine, writing the serialized URL as it goes.
//
// Components are produced in the order the serializer writes them, so the parser appends straight
// into the href buffer and records offsets; a path segment is written when it starts and taken
// back when it turns out to be a dot segment.

#include "platform/url.h"

#include <cstring>
#include <exception>

#include "url_internal.h"

namespace vespera {

using namespace url_detail;

namespace {

enum class Scheme : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

Scheme classify_scheme(std::string_view s) {
    switch (s.size()) {
        case 2: return s == "ws" ? Scheme::Ws : Scheme::Other;
        case 3:
            if (s == "wss") return Scheme::Wss;
            if (s == "ftp") return Scheme::Ftp;
            return Scheme::Other;
        case 4:
            if (s == "http") return Scheme::Http;
            if (s == "file") return Scheme::File;
            return Scheme::Other;
        case 5: return s == "https" ? Scheme::Https : Scheme::Other;
        default: return Scheme::Other;
    }
}

int default_port(Scheme s) {
    switch (s) {
        case Scheme::Http:
        case Scheme::Ws: return 80;
        case Scheme::Https:
        case Scheme::Wss: return 443;
        case Scheme::Ftp: return 21;
        default: return -1;
    }
}

Error failure_error(Failure f) {
    switch (f) {
        case Failure::MissingScheme:
            return make_error("MissingScheme", "the text has no scheme and no base URL it could be resolved against");
        case Failure::HostMissing: return make_error("HostMissing", "the URL needs a host but has none");
        case Failure::InvalidPort: return make_error("InvalidPort", "the port is not a decimal number");
        case Failure::PortOutOfRange: return make_error("PortOutOfRange", "the port is greater than 65535");
        case Failure::Ipv6Unclosed: return make_error("Ipv6Unclosed", "the IPv6 address lacks its closing \"]\"");
        case Failure::InvalidIpv6: return make_error("InvalidIpv6", "the IPv6 address is malformed");
        case Failure::InvalidIpv4:
            return make_error("InvalidIpv4", "the host ends in a number but is not a valid IPv4 address");
        case Failure::ForbiddenHostCodePoint:
            return make_error("ForbiddenHostCodePoint", "the host contains a code point that no host may contain");
        case Failure::ForbiddenDomainCodePoint:
            return make_error("ForbiddenDomainCodePoint", "the domain contains a code point that no domain may contain");
        case Failure::InvalidDomain:
            return make_error("InvalidDomain", "the domain cannot be converted to ASCII");
        case Failure::None: break;
    }
    return make_error("Unknown", "the URL cannot be parsed");
}

// "X:" or "X|" with an ASCII letter X.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Whether the text from `p` starts with a Windows drive letter that is a whole segment.
bool starts_with_windows_drive_letter(std::string_view in, std::size_t p) {
    if (in.size() - p < 2 || !is_windows_drive_letter(in.substr(p, 2))) return false;
    if (in.size() - p == 2) return true;
    const char c = in[p + 2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_dot_2e(std::string_view s, std::size_t i) {
    return s[i] == '%' && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E');
}

bool is_single_dot(std::string_view s) {
    return s == "." || (s.size() == 3 && is_dot_2e(s, 0));
}

bool is_double_dot(std::string_view s) {
    switch (s.size()) {
        case 2: return s == "..";
        case 4: return (s[0] == '.' && is_dot_2e(s, 1)) || (is_dot_2e(s, 0) && s[3] == '.');
        case 6: return is_dot_2e(s, 0) && is_dot_2e(s, 3);
        default: return false;
    }
}

enum class State : std::uint8_t {
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
    Done,
};

class Parser {
public:
    Parser(std::string_view input, const ParsedUrl* base) : in_(input), n_(input.size()), base_(base) {
        if (base_ != nullptr) baseScheme_ = classify_scheme(base_->url_scheme());
        out_.reserve(n_ + 16 + (base_ != nullptr ? base_->url_text().size() : 0));
    }

    Failure run();
    ParsedUrl take() { return ParsedUrl(std::move(out_), off_); }

private:
    int at(std::size_t i) const { return i < n_ ? static_cast<unsigned char>(in_[i]) : -1; }
    bool special() const { return scheme_ != Scheme::Other; }
    bool ends_authority(int c) const {
        return c == -1 || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
    }
    const std::string& base_href() const { return base_->url_text_ref(); }
    const ParsedUrl::Offsets& base_off() const { return base_->offsets(); }

    void write_scheme(std::string_view lower, Scheme s) {
        out_.assign(lower);
        off_.schemeEnd = out_.size();
        out_ += ':';
        scheme_ = s;
    }
    void copy_base_scheme() {
        write_scheme(std::string_view(base_href()).substr(0, base_off().schemeEnd), baseScheme_);
    }
    // The URL gets no host: the authority components are empty and sit after the ":".
    void no_authority() {
        off_.hasHost = false;
        off_.usernameEnd = off_.hostStart = off_.hostEnd = off_.pathStart = out_.size();
    }
    // An empty host ("file:" URLs).
    void empty_host() {
        out_ += "//";
        off_.hasHost = true;
        off_.usernameEnd = off_.hostStart = off_.hostEnd = off_.pathStart = out_.size();
    }
    // The base's user name, password, host and port. The scheme written so far equals the base's,
    // so the base's offsets hold unchanged.
    void copy_base_authority() {
        const auto& b = base_off();
        if (!b.hasHost) {
            no_authority();
            return;
        }
        out_.append(base_href(), out_.size(), b.pathStart - out_.size());
        off_.hasHost = true;
        off_.usernameEnd = b.usernameEnd;
        off_.hostStart = b.hostStart;
        off_.hostEnd = b.hostEnd;
        off_.port = b.port;
        off_.pathStart = out_.size();
    }
    void copy_base_path() {
        const auto& b = base_off();
        out_.append(base_href(), b.pathStart, base_->path_end() - b.pathStart);
    }
    void copy_base_query() {
        const auto& b = base_off();
        if (b.queryStart == ParsedUrl::NPOS) return;
        off_.queryStart = out_.size();
        const std::size_t end = b.fragmentStart == ParsedUrl::NPOS ? base_href().size() : b.fragmentStart;
        out_.append(base_href(), b.queryStart, end - b.queryStart);
    }
    void start_query() {
        off_.queryStart = out_.size();
        out_ += '?';
    }
    void start_fragment() {
        off_.fragmentStart = out_.size();
        out_ += '#';
    }

    // The host is written and ends at j: a ":" there starts the port, anything else the path.
    void end_host(std::size_t j, std::size_t& p, State& st) {
        off_.hostEnd = out_.size();
        if (at(j) == ':') {
            p = j + 1;
            st = State::Port;
        } else {
            off_.pathStart = out_.size();
            p = j;
            st = State::PathStart;
        }
    }

    // A path ends at c (at p): "?" starts the query, "#" the fragment, the end of the input
    // ends the URL.
    void end_path(int c, std::size_t& p, State& st) {
        if (c == '?') {
            start_query();
            ++p;
            st = State::Query;
        } else if (c == '#') {
            start_fragment();
            ++p;
            st = State::Fragment;
        } else {
            st = State::Done;
        }
    }

    void shorten_path() {
        const std::size_t ps = off_.pathStart;
        const std::string_view path(out_.data() + ps, out_.size() - ps);
        if (scheme_ == Scheme::File && path.size() == 3 && path[0] == '/' && is_ascii_alpha(path[1]) &&
            path[2] == ':') {
            return;
        }
        if (path.empty()) return;
        out_.resize(ps + path.rfind('/'));
    }

    Failure parse_scheme(State& st, std::size_t& p);
    Failure parse_authority(std::size_t& p);
    bool parse_plain_domain(std::size_t& p, State& st);
    Failure parse_host(std::size_t& p, State& st);
    Failure parse_port(std::size_t& p);
    Failure parse_file_host(std::size_t& p, State& st);
    void parse_path(std::size_t& p, State& st);
    void parse_opaque_path(std::size_t& p, State& st);
    void finish();

    std::string_view in_;
    std::size_t n_;
    const ParsedUrl* base_;
    Scheme baseScheme_ = Scheme::Other;
    Scheme scheme_ = Scheme::Other;
    std::string out_;
    ParsedUrl::Offsets off_;
};

Failure Parser::parse_scheme(State& st, std::size_t& p) {
    const char* in = in_.data();
    std::size_t i = 0;
    std::uint16_t seen = 0;
    if (n_ > 0 && is_ascii_alpha(in[0])) {
        seen = BYTE_CLASS[static_cast<unsigned char>(in[0])];
        i = 1;
        while (i < n_ && has_class(in[i], CLASS_SCHEME)) seen |= BYTE_CLASS[static_cast<unsigned char>(in[i++])];
    }
    if (i == 0 || i >= n_ || in[i] != ':') {
        st = State::NoScheme;
        p = 0;
        return Failure::None;
    }
    out_.append(in, i + 1);
    if (seen & CLASS_UPPER) {
        char* d = out_.data();
        for (std::size_t k = 0; k < i; ++k) d[k] = ascii_lower(d[k]);
    }
    off_.schemeEnd = i;
    scheme_ = classify_scheme(std::string_view(out_).substr(0, i));
    p = i + 1;
    if (scheme_ == Scheme::File) {
        st = State::File;
    } else if (special() && base_ != nullptr && baseScheme_ == scheme_) {
        st = State::SpecialRelativeOrAuthority;
    } else if (special()) {
        st = State::SpecialAuthoritySlashes;
    } else if (at(p) == '/') {
        st = State::PathOrAuthority;
        ++p;
    } else {
        no_authority();
        off_.opaquePath = true;
        st = State::OpaquePath;
    }
    return Failure::None;
}

Failure Parser::parse_authority(std::size_t& p) {
    out_ += "//";
    off_.hasHost = true;
    std::size_t end = p;
    const std::uint16_t endClass = CLASS_AUTHORITY_END | (special() ? CLASS_BACKSLASH : 0);
    std::size_t lastAt = std::string_view::npos;
    while (end < n_ && !has_class(in_[end], endClass)) {
        if (in_[end] == '@') lastAt = end;
        ++end;
    }
    if (lastAt != std::string_view::npos) {
        if (lastAt + 1 == end) return Failure::HostMissing;
        const std::string_view userinfo = in_.substr(p, lastAt - p);
        const std::size_t colon = userinfo.find(':');
        const std::size_t start = out_.size();
        percent_encode_append<SET_USERINFO>(out_, userinfo.substr(0, colon));
        off_.usernameEnd = out_.size();
        if (colon != std::string_view::npos) {
            out_ += ':';
            const std::size_t passwordStart = out_.size();
            percent_encode_append<SET_USERINFO>(out_, userinfo.substr(colon + 1));
            if (out_.size() == passwordStart) out_.pop_back();
        }
        if (out_.size() != start) out_ += '@';
        p = lastAt + 1;
    } else {
        off_.usernameEnd = out_.size();
    }
    off_.hostStart = out_.size();
    return Failure::None;
}

// The common special authority: an ASCII domain without credentials, percent-escapes, brackets
// or code points that need a closer look, lower-cased in one pass. Anything else (and a domain
// that ends in a number) returns false with nothing consumed, for the general path.
bool Parser::parse_plain_domain(std::size_t& p, State& st) {
    const char* in = in_.data();
    const std::size_t n = n_;
    std::size_t j = scan_for<STOP_PLAIN_DOMAIN>(in, p, n);
    const bool upper = j < n && has_class(in[j], CLASS_UPPER);
    if (upper) j = scan_table(in, j, n, STOP_PLAIN_DOMAIN & ~CLASS_UPPER);
    const int c = at(j);
    const std::size_t length = j - p;
    bool plain = length > 0 && (c == -1 || c == '/' || c == '?' || c == '#' || c == '\\' || c == ':');
    if (plain && c == ':') {
        // What looked like a port may be a password: the authority's last "@" decides.
        for (std::size_t k = j + 1; k < n && !has_class(in[k], CLASS_AUTHORITY_END | CLASS_BACKSLASH); ++k) {
            if (in[k] == '@') {
                plain = false;
                break;
            }
        }
    }
    if (!plain) return false;
    // A last label (or the one before a final ".") that starts with a digit may be a number.
    std::size_t end = j;
    if (in[end - 1] == '.' && end - 1 > p) --end;
    std::size_t lastLabel = end;
    while (lastLabel > p && in[lastLabel - 1] != '.') --lastLabel;
    if (lastLabel < end && is_ascii_digit(in[lastLabel])) return false;

    out_ += "//";
    const std::size_t hostStart = out_.size();
    out_.append(in + p, length);
    if (upper) {
        char* d = out_.data() + hostStart;
        for (std::size_t k = 0; k < length; ++k) d[k] = ascii_lower(d[k]);
    }
    off_.hasHost = true;
    off_.usernameEnd = off_.hostStart = hostStart;
    end_host(j, p, st);
    return true;
}

Failure Parser::parse_host(std::size_t& p, State& st) {
    std::size_t j = p;
    bool insideBrackets = false;
    for (; j < n_; ++j) {
        const char c = in_[j];
        if (c == ':' && !insideBrackets) break;
        if (ends_authority(static_cast<unsigned char>(c))) break;
        if (c == '[') insideBrackets = true;
        if (c == ']') insideBrackets = false;
    }
    const std::string_view text = in_.substr(p, j - p);
    const bool portFollows = at(j) == ':';
    if (text.empty() && (portFollows || special())) return Failure::HostMissing;
    const Failure f = parse_host_append(out_, text, special());
    if (f != Failure::None) return f;
    end_host(j, p, st);
    return Failure::None;
}

Failure Parser::parse_port(std::size_t& p) {
    std::size_t j = p;
    std::uint32_t value = 0;
    while (j < n_ && is_ascii_digit(in_[j])) {
        value = value * 10 + static_cast<std::uint32_t>(in_[j] - '0');
        if (value > 65535) value = 65536;  // stays out of range without overflowing
        ++j;
    }
    if (!ends_authority(at(j))) return Failure::InvalidPort;
    if (j > p) {
        if (value > 65535) return Failure::PortOutOfRange;
        if (static_cast<int>(value) != default_port(scheme_)) {
            off_.port = static_cast<std::uint16_t>(value);
            out_ += ':';
            const std::size_t at = out_.size();
            do {
                out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>('0' + value % 10));
                value /= 10;
            } while (value != 0);
        }
    }
    off_.pathStart = out_.size();
    p = j;
    return Failure::None;
}

Failure Parser::parse_file_host(std::size_t& p, State& st) {
    std::size_t j = p;
    while (j < n_ && in_[j] != '/' && in_[j] != '\\' && in_[j] != '?' && in_[j] != '#') ++j;
    const std::string_view buffer = in_.substr(p, j - p);
    if (is_windows_drive_letter(buffer)) {
        // The drive letter is no host: it starts the path instead.
        empty_host();
        st = State::Path;
        return Failure::None;
    }
    out_ += "//";
    off_.hasHost = true;
    off_.usernameEnd = off_.hostStart = out_.size();
    if (!buffer.empty()) {
        const Failure f = parse_host_append(out_, buffer, true);
        if (f != Failure::None) return f;
        if (std::string_view(out_).substr(off_.hostStart) == "localhost") out_.resize(off_.hostStart);
    }
    off_.hostEnd = off_.pathStart = out_.size();
    p = j;
    st = State::PathStart;
    return Failure::None;
}

void Parser::parse_path(std::size_t& p, State& st) {
    if (scheme_ != Scheme::File) {
        // Most paths have no dot segments and nothing to encode: then the segments up to "?",
        // "#" or the end are copied at once.
        const std::size_t j =
            special() ? scan_for<STOP_PLAIN_PATH>(in_.data(), p, n_)
                      : scan_for<SET_PATH | CLASS_DOT_OR_PERCENT>(in_.data(), p, n_);
        const int c = at(j);
        if (c == -1 || c == '?' || c == '#') {
            out_ += '/';
            out_.append(in_.data() + p, j - p);
            p = j;
            end_path(c, p, st);
            return;
        }
    }
    for (;;) {
        const std::size_t segmentStart = out_.size();
        out_ += '/';
        std::size_t j = special() ? scan_for<STOP_SEGMENT>(in_.data(), p, n_)
                                  : scan_for<SET_PATH | CLASS_SLASH>(in_.data(), p, n_);
        int c = at(j);
        if (!(c == -1 || c == '/' || c == '?' || c == '#' || (c == '\\' && special()))) {
            // Something to encode: find the segment's end, then encode the segment whole.
            j = scan_table(in_.data(), j, n_, CLASS_AUTHORITY_END | (special() ? CLASS_BACKSLASH : 0));
            c = at(j);
        }
        percent_encode_append<SET_PATH>(out_, in_.substr(p, j - p));
        p = j;
        const std::string_view segment(out_.data() + segmentStart + 1, out_.size() - segmentStart - 1);
        const bool slashNext = c == '/' || (c == '\\' && special());
        if (is_double_dot(segment)) {
            out_.resize(segmentStart);
            shorten_path();
            if (!slashNext) out_ += '/';
        } else if (is_single_dot(segment)) {
            out_.resize(segmentStart);
            if (!slashNext) out_ += '/';
        } else if (scheme_ == Scheme::File && segmentStart == off_.pathStart && is_windows_drive_letter(segment)) {
            out_[segmentStart + 2] = ':';
        }
        if (slashNext) {
            ++p;
            continue;
        }
        end_path(c, p, st);
        return;
    }
}

void Parser::parse_opaque_path(std::size_t& p, State& st) {
    off_.pathStart = out_.size();
    std::size_t j = p;
    while (j < n_ && in_[j] != '?' && in_[j] != '#') ++j;
    // A space right before "?" or "#" is encoded, so that the path keeps it when the query or
    // fragment is later removed.
    const bool spaceBeforeEnd = j < n_ && j > p && in_[j - 1] == ' ';
    percent_encode_append<SET_C0>(out_, in_.substr(p, j - p - (spaceBeforeEnd ? 1 : 0)));
    if (spaceBeforeEnd) out_ += "%20";
    p = j;
    end_path(at(p), p, st);
}

void Parser::finish() {
    if (!off_.hasHost && !off_.opaquePath) {
        const std::size_t ps = off_.pathStart;
        if (out_.size() - ps >= 2 && out_[ps] == '/' && out_[ps + 1] == '/') {
            // "/." keeps a path that starts with an empty segment from reading as an authority.
            out_.insert(ps, "/.");
            off_.pathStart += 2;
            if (off_.queryStart != ParsedUrl::NPOS) off_.queryStart += 2;
            if (off_.fragmentStart != ParsedUrl::NPOS) off_.fragmentStart += 2;
        }
    }
}

Failure Parser::run() {
    State st = State::NoScheme;
    std::size_t p = 0;
    Failure f = parse_scheme(st, p);
    for (;;) {
        if (f != Failure::None) return f;
        switch (st) {
            case State::NoScheme: {
                const bool hashNext = at(p) == '#';
                if (base_ == nullptr || (base_->has_opaque_path() && !hashNext)) return Failure::MissingScheme;
                if (base_->has_opaque_path()) {
                    const auto& b = base_off();
                    const std::size_t end = b.fragmentStart == ParsedUrl::NPOS ? base_href().size() : b.fragmentStart;
                    out_.assign(base_href(), 0, end);
                    off_ = b;
                    off_.fragmentStart = ParsedUrl::NPOS;
                    scheme_ = baseScheme_;
                    start_fragment();
                    ++p;
                    st = State::Fragment;
                } else if (baseScheme_ != Scheme::File) {
                    copy_base_scheme();
                    st = State::Relative;
                } else {
                    write_scheme("file", Scheme::File);
                    st = State::File;
                }
                break;
            }
            case State::SpecialRelativeOrAuthority:
                if (at(p) == '/' && at(p + 1) == '/') {
                    p += 2;
                    st = State::SpecialAuthorityIgnoreSlashes;
                } else {
                    st = State::Relative;
                }
                break;
            case State::PathOrAuthority:
                if (at(p) == '/') {
                    ++p;
                    st = State::Authority;
                } else {
                    no_authority();
                    st = State::Path;
                }
                break;
            case State::Relative: {
                const int c = at(p);
                if (c == '/' || (c == '\\' && special())) {
                    ++p;
                    st = State::RelativeSlash;
                    break;
                }
                copy_base_authority();
                copy_base_path();
                if (c == '?' || c == '#' || c == -1) {
                    // The base's query stays unless the input brings its own.
                    if (c != '?') copy_base_query();
                    end_path(c, p, st);
                } else {
                    shorten_path();
                    st = State::Path;
                }
                break;
            }
            case State::RelativeSlash: {
                const int c = at(p);
                if (special() && (c == '/' || c == '\\')) {
                    ++p;
                    st = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    ++p;
                    st = State::Authority;
                } else {
                    copy_base_authority();
                    st = State::Path;
                }
                break;
            }
            case State::SpecialAuthoritySlashes:
                if (at(p) == '/' && at(p + 1) == '/') p += 2;
                st = State::SpecialAuthorityIgnoreSlashes;
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                while (at(p) == '/' || at(p) == '\\') ++p;
                st = State::Authority;
                break;
            case State::Authority:
                if (special() && parse_plain_domain(p, st)) break;
                f = parse_authority(p);
                st = State::Host;
                break;
            case State::Host: f = parse_host(p, st); break;
            case State::Port:
                f = parse_port(p);
                st = State::PathStart;
                break;
            case State::File: {
                const int c = at(p);
                if (c == '/' || c == '\\') {
                    ++p;
                    st = State::FileSlash;
                } else if (base_ != nullptr && baseScheme_ == Scheme::File) {
                    copy_base_authority();
                    copy_base_path();
                    if (c == '?' || c == '#' || c == -1) {
                        if (c != '?') copy_base_query();
                        end_path(c, p, st);
                    } else {
                        if (!starts_with_windows_drive_letter(in_, p)) {
                            shorten_path();
                        } else {
                            out_.resize(off_.pathStart);
                        }
                        st = State::Path;
                    }
                } else {
                    empty_host();
                    st = State::Path;
                }
                break;
            }
            case State::FileSlash: {
                const int c = at(p);
                if (c == '/' || c == '\\') {
                    ++p;
                    st = State::FileHost;
                    break;
                }
                if (base_ != nullptr && baseScheme_ == Scheme::File) {
                    copy_base_authority();
                    const std::string_view basePath =
                        std::string_view(base_href()).substr(base_off().pathStart, base_->path_end() - base_off().pathStart);
                    const bool baseDrive = basePath.size() >= 3 && basePath[0] == '/' && is_ascii_alpha(basePath[1]) &&
                                           basePath[2] == ':' && (basePath.size() == 3 || basePath[3] == '/');
                    if (!starts_with_windows_drive_letter(in_, p) && baseDrive) out_.append(basePath.substr(0, 3));
                } else {
                    empty_host();
                }
                st = State::Path;
                break;
            }
            case State::FileHost: f = parse_file_host(p, st); break;
            case State::PathStart: {
                const int c = at(p);
                if (special()) {
                    if (c == '/' || c == '\\') ++p;
                    st = State::Path;
                } else if (c == '?' || c == '#' || c == -1) {
                    end_path(c, p, st);
                } else {
                    if (c == '/') ++p;
                    st = State::Path;
                }
                break;
            }
            case State::Path: parse_path(p, st); break;
            case State::OpaquePath: parse_opaque_path(p, st); break;
            case State::Query: {
                const void* hash = p < n_ ? std::memchr(in_.data() + p, '#', n_ - p) : nullptr;
                const std::size_t end = hash ? static_cast<std::size_t>(static_cast<const char*>(hash) - in_.data()) : n_;
                if (special()) {
                    percent_encode_append<SET_SPECIAL_QUERY>(out_, in_.substr(p, end - p));
                } else {
                    percent_encode_append<SET_QUERY>(out_, in_.substr(p, end - p));
                }
                if (end < n_) {
                    start_fragment();
                    p = end + 1;
                    st = State::Fragment;
                } else {
                    st = State::Done;
                }
                break;
            }
            case State::Fragment:
                percent_encode_append<SET_FRAGMENT>(out_, in_.substr(p));
                st = State::Done;
                break;
            case State::Done: finish(); return Failure::None;
        }
    }
}

// The common absolute URL, in one pass and one copy: a special scheme, "//", an ASCII domain
// that needs at most lower-casing, an optional port, and a path, query and fragment with nothing
// to encode and no dot segments. Every byte of the input is checked on the way, so an input this
// accepts has nothing to strip either. Anything else returns false, and the full parser runs.
bool parse_plain_special(std::string_view input, std::string& out, ParsedUrl::Offsets& off) {
    const char* in = input.data();
    const std::size_t n = input.size();
    // The scheme: two to five letters, then ":".
    char scheme[8] = {};
    std::size_t s = 0;
    Scheme kind = Scheme::Other;
    if (n >= 9) {
        // "https://" and "http://" in any case, eight bytes at once; setting bit 5 lower-cases
        // a letter and maps no other byte onto a lower-case letter.
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        std::uint64_t lowered = word | 0x0000002020202020ull;
        std::memcpy(scheme, &lowered, 8);
        if (std::memcmp(scheme, "https://", 8) == 0) {
            s = 5;
            kind = Scheme::Https;
        } else {
            lowered = word | 0x0000000020202020ull;
            std::memcpy(scheme, &lowered, 8);
            if (std::memcmp(scheme, "http://", 7) == 0) {
                s = 4;
                kind = Scheme::Http;
            }
        }
    }
    if (kind == Scheme::Other) {
        while (s < 5 && s < n && is_ascii_alpha(in[s])) {
            scheme[s] = static_cast<char>(in[s] | 0x20);
            ++s;
        }
        if (s < 2 || s + 3 >= n || in[s] != ':') return false;
        kind = classify_scheme(std::string_view(scheme, s));
        if (kind == Scheme::Other || kind == Scheme::File) return false;
        if (in[s + 1] != '/' || in[s + 2] != '/') return false;
    }
    if (in[s + 3] == '/' || in[s + 3] == '\\') return false;

    // The host, as parse_plain_domain accepts it.
    const std::size_t hostStart = s + 3;
    std::size_t j = scan_for<STOP_PLAIN_DOMAIN>(in, hostStart, n);
    const bool upper = j < n && has_class(in[j], CLASS_UPPER);
    if (upper) j = scan_table(in, j, n, STOP_PLAIN_DOMAIN & ~CLASS_UPPER);
    const std::size_t hostEnd = j;
    if (hostEnd == hostStart) return false;
    int c = j < n ? static_cast<unsigned char>(in[j]) : -1;
    if (!(c == -1 || c == '/' || c == '?' || c == '#' || c == ':')) return false;
    // A last label that starts with a digit may make the host an IPv4 address.
    std::size_t last = hostEnd - 1;
    if (in[last] == '.' && last > hostStart) --last;
    if (is_ascii_digit(in[last]) || has_class(in[last], CLASS_HEX) || (in[last] | 0x20) == 'x') {
        std::size_t label = last;
#if defined(__SSE2__)
        if (last >= 15) {
            // The last dot among the sixteen bytes that end at `last`.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + last - 15));
            const auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
            if (dots != 0) {
                const std::size_t dot = last - 15 + static_cast<std::size_t>(31 - __builtin_clz(dots));
                label = dot < hostStart ? hostStart : dot + 1;
            } else {
                label = last - 15 < hostStart ? hostStart : last - 15;
            }
        }
#endif
        while (label > hostStart && in[label - 1] != '.') --label;
        if (in[label] != '.' && is_ascii_digit(in[label])) return false;
    }

    // The port: decimal digits up to the path, the query, the fragment or the end.
    std::int32_t port = -1;
    if (c == ':') {
        ++j;
        std::uint32_t value = 0;
        const std::size_t digits = j;
        while (j < n && is_ascii_digit(in[j])) {
            value = value * 10 + static_cast<std::uint32_t>(in[j] - '0');
            if (value > 65535) return false;
            ++j;
        }
        c = j < n ? static_cast<unsigned char>(in[j]) : -1;
        if (!(c == -1 || c == '/' || c == '?' || c == '#')) return false;
        if (j > digits && static_cast<int>(value) != default_port(kind)) port = static_cast<std::int32_t>(value);
    }

    // The path, query and fragment are checked here and copied verbatim below.
    const std::size_t restStart = j;
    std::size_t queryAt = ParsedUrl::NPOS;
    std::size_t fragmentAt = ParsedUrl::NPOS;
    if (c == '/') {
        j = scan_for<STOP_PLAIN_PATH>(in, j, n);
        c = j < n ? static_cast<unsigned char>(in[j]) : -1;
        if (!(c == -1 || c == '?' || c == '#')) return false;
    }
    if (c == '?') {
        queryAt = j;
        j = scan_for<SET_SPECIAL_QUERY>(in, j + 1, n);
        c = j < n ? static_cast<unsigned char>(in[j]) : -1;
        if (!(c == -1 || c == '#')) return false;
    }
    if (c == '#') {
        fragmentAt = j;
        if (scan_for<SET_FRAGMENT>(in, j + 1, n) != n) return false;
    }

    // The output is never longer than the input and an added "/".
    out.resize(n + 1);
    char* d = out.data();
    // Eight bytes at once when they fit; "://" and the host then overwrite what follows the
    // scheme.
    if (n >= 8) {
        std::memcpy(d, scheme, 8);
    } else {
        std::memcpy(d, scheme, s);
    }
    std::memcpy(d + s, "://", 3);
    std::size_t o = hostStart;
    const std::size_t hostLength = hostEnd - hostStart;
    std::memcpy(d + o, in + hostStart, hostLength);
    if (upper) {
        for (std::size_t k = o; k < o + hostLength; ++k) d[k] = ascii_lower(d[k]);
    }
    o += hostLength;
    off.schemeEnd = s;
    off.usernameEnd = off.hostStart = hostStart;
    off.hostEnd = o;
    off.hasHost = true;
    if (port >= 0) {
        d[o++] = ':';
        char digits[5];
        int count = 0;
        auto v = static_cast<std::uint32_t>(port);
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (count > 0) d[o++] = digits[--count];
        off.port = static_cast<std::uint16_t>(port);
    }
    off.pathStart = o;
    if (restStart == n || in[restStart] != '/') d[o++] = '/';
    // Input index i of the rest lands at output index i + shift (the shift may be negative).
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(o) - static_cast<std::ptrdiff_t>(restStart);
    std::memcpy(d + o, in + restStart, n - restStart);
    o += n - restStart;
    if (queryAt != ParsedUrl::NPOS) off.queryStart = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(queryAt) + shift);
    if (fragmentAt != ParsedUrl::NPOS) {
        off.fragmentStart = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(fragmentAt) + shift);
    }
    out.resize(o);
    return true;
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Whether the text holds a tab, LF or CR; many bytes a step, as most texts hold none.
bool has_tab_or_newline(std::string_view s) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (s.size() >= 16) {
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (;;) {
            // The last block overlaps the one before it.
            const std::size_t at = i + 16 <= s.size() ? i : s.size() - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
            const __m128i m =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
            if (_mm_movemask_epi8(m) != 0) return true;
            i = at + 16;
            if (i >= s.size()) return false;
        }
    }
#endif
    for (; i < s.size(); ++i) {
        if (is_tab_or_newline(s[i])) return true;
    }
    return false;
}

// Leading and trailing C0 controls and spaces go, and so does every tab and newline.
std::string_view strip_input(std::string_view input, std::string& scratch) {
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    input = input.substr(b, e - b);
    if (!has_tab_or_newline(input)) return input;
    scratch.reserve(input.size());
    for (char c : input) {
        if (!is_tab_or_newline(c)) scratch += c;
    }
    return scratch;
}

}  // namespace

std::size_t ParsedUrl::path_end() const {
    if (off_.queryStart != NPOS) return off_.queryStart;
    if (off_.fragmentStart != NPOS) return off_.fragmentStart;
    return href_.size();
}

std::string_view ParsedUrl::url_scheme() const { return std::string_view(href_).substr(0, off_.schemeEnd); }

std::optional<std::string_view> ParsedUrl::url_host() const {
    if (!off_.hasHost) return std::nullopt;
    return std::string_view(href_).substr(off_.hostStart, off_.hostEnd - off_.hostStart);
}

std::string_view ParsedUrl::url_path() const {
    return std::string_view(href_).substr(off_.pathStart, path_end() - off_.pathStart);
}

std::optional<std::string_view> ParsedUrl::url_query() const {
    if (off_.queryStart == NPOS) return std::nullopt;
    const std::size_t end = off_.fragmentStart == NPOS ? href_.size() : off_.fragmentStart;
    return std::string_view(href_).substr(off_.queryStart + 1, end - off_.queryStart - 1);
}

std::string_view ParsedUrl::url_text() const { return href_; }

std::string_view ParsedUrl::username() const {
    if (!off_.hasHost) return {};
    const std::size_t start = off_.schemeEnd + 3;
    return std::string_view(href_).substr(start, off_.usernameEnd - start);
}

std::string_view ParsedUrl::password() const {
    if (!off_.hasHost || off_.usernameEnd >= off_.hostStart || href_[off_.usernameEnd] != ':') return {};
    return std::string_view(href_).substr(off_.usernameEnd + 1, off_.hostStart - 1 - (off_.usernameEnd + 1));
}

std::optional<std::uint16_t> ParsedUrl::port() const { return off_.port; }

std::optional<std::string_view> ParsedUrl::fragment() const {
    if (off_.fragmentStart == NPOS) return std::nullopt;
    return std::string_view(href_).substr(off_.fragmentStart + 1);
}

bool ParsedUrl::has_opaque_path() const { return off_.opaquePath; }

std::string ParsedUrl::protocol() const { return std::string(url_scheme()) + ":"; }

std::string ParsedUrl::host() const {
    if (!off_.hasHost) return {};
    return href_.substr(off_.hostStart, off_.pathStart - off_.hostStart);
}

std::string ParsedUrl::hostname() const { return std::string(url_host().value_or(std::string_view())); }

std::string ParsedUrl::port_text() const {
    if (!off_.port) return {};
    return href_.substr(off_.hostEnd + 1, off_.pathStart - off_.hostEnd - 1);
}

std::string ParsedUrl::pathname() const { return std::string(url_path()); }

std::string ParsedUrl::search() const {
    const auto q = url_query();
    if (!q || q->empty()) return {};
    std::string s;
    s.reserve(q->size() + 1);
    s += '?';
    s.append(*q);
    return s;
}

std::string ParsedUrl::hash() const {
    const auto f = fragment();
    if (!f || f->empty()) return {};
    std::string s;
    s.reserve(f->size() + 1);
    s += '#';
    s.append(*f);
    return s;
}

Result<ParsedUrl> parse_url(std::string_view input) { return parse_url(input, nullptr); }

Result<ParsedUrl> parse_url(std::string_view input, const ParsedUrl* base) {
    if (base != nullptr && base->url_text().empty()) base = nullptr;  // a default ParsedUrl is no URL
    try {
        {
            std::string out;
            ParsedUrl::Offsets off;
            if (parse_plain_special(input, out, off)) return ParsedUrl(std::move(out), off);
        }
        std::string scratch;
        Parser parser(strip_input(input, scratch), base);
        const Failure f = parser.run();
        if (f != Failure::None) return failure_error(f);
        return parser.take();
    } catch (const std::exception&) {
        // Only allocation can throw here: the buffers of a huge input.
        return make_error("OutOfMemory", "there is not enough memory to parse the URL");
    }
}

}  // namespace vespera

// parse_url against Node's URL on seeded mutations of the conformance inputs. Inputs without CR
// or LF go through url_dump (framed by lines); the others are parsed in this process. Every
// disagreement must be one of the differences listed in data/url_node_differences.txt: changes
// of the URL Standard that Node 20 predates, and places where Node 20's parser or IDNA code
// departs from the Standard's steps.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <unicode/uidna.h>

#include "url_test_support.h"

// Draws 200000 mutated URLs from one seeded generator, writes them to files in a temporary
// directory, runs Node and the url_dump program over them as child processes, and compares the
// outputs. Lines are matched by position: node line i belongs to input i, and dump line k belongs
// to input dumped[k], so both programs must write one line per input, in order. Equal lines are
// settled without decoding; the others become Records, which explain_difference tries to match to
// a listed id. The test fails on an unexplained disagreement and also on a listed id that no input
// produced.
extern char** environ;

namespace {

using vespera::parse_url;
using namespace vespera::url_testing;

// Lowering this can leave a rare listed difference without an occurrence, which fails the test at
// its end.
constexpr std::size_t INPUT_COUNT = 200000;
// The keys read from a JSON line. The ParsedUrl overload of record_of must fill the same ten keys,
// or map equality fails for inputs on which both parsers agree.
const char* const FIELDS[] = {"href", "protocol", "username", "password", "host",
                              "hostname", "port", "pathname", "search", "hash"};

// Runs argv with standard input and output on files; returns the exit status (-1: no start).
int run_with_files(const std::vector<std::string>& args, const std::string& inPath, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // posix_spawn takes pointers to non-const char, hence the cast. The pointers refer to the
    // strings in args, which outlive the call, and the list must end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns the
    // error number itself instead of setting errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait. Trying again on EINTR keeps the child from being left
    // unreaped and its status from being lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child that a signal ended has no exit status and also yields -1, so a caller that compares
    // with 0 treats a crash as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const NODE = "/usr/bin/node";

// Gives 0 when Node is absent, does not run, or prints something that does not start with "v". For
// output starting "v20." atoi reads from the second character, stops at the dot and gives 20.
int node_major_version(const std::string& dir) {
    if (access(NODE, X_OK) != 0) return 0;
    const std::string empty = dir + "/empty", out = dir + "/version";
    // run_with_files opens its input path for reading and does not create it, so an empty file
    // must exist before the call.
    std::FILE* f = std::fopen(empty.c_str(), "w");
    if (f) std::fclose(f);
    if (run_with_files({NODE, "--version"}, empty, out) != 0) return 0;
    const std::string v = read_file(out);
    return v.size() > 1 && v[0] == 'v' ? std::atoi(v.c_str() + 1) : 0;
}

// ---- the input generator ----

const std::vector<std::string> PIECES = {
    "/", "\\", "?", "#", "@", ":", "[", "]", ".", "%", "+", "-", "_", "~", "!", "$", "&", "'", "(", ")", "*", ",",
    ";", "=", " ", "^", "`", "{", "}", "|", "<", ">", "\"", "a", "Z", "0", "9", "x", "\t", "\n", "\r",
    std::string(1, '\0'), "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xc3\x9f", "\xef\xbf\xbd", "\xe3\x80\x82",
    "\xef\xbc\x8e", "\xf0\x9f\x92\xa9", "\xe2\x80\x8d", "\xc2\xad", "\xc4\xb1", "\xef\xac\x83", "\xcc\xb8",
    "\xe2\x84\xb2", "\xd8\xa7", "\xd7\x90", "\xe3\x80\x80", "\xef\xbb\xbf", "\xe2\x80\xa4", "%2e", "%2E", "%2f",
    "%00", "%41", "%zz", "%5", "%c3%a9", "%ff", "%25", "%40", "%3A", "/..", "/.", "/%2e%2E", "//", "./", "../",
};

// Used by the "another host" mutation. Some entries carry a user name or a port, so an entry
// replaces the whole authority and not just the host.
const std::vector<std::string> HOSTS = {
    "0x7f.1", "127.0.0.1", "1.2.3.4.5", "[::1]", "[1:2::3:4]", "[::ffff:1.2.3.4]", "0300.0250.0.1", "4294967295",
    "4294967296", "xn--", "xn--a", "faß.de", "EXAMPLE.COM", "a..b", "%41.com", "x.0x", "1.0x", "09.1", "[::]",
    "[::1.2.3.4]", "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8:9]", "[1::2::3]", "[0:0:0:0:0:0:0:1]",
    "[1:0:0:2:0:0:0:3]", "[g::]", "[1:2:3:4:5:6:1.2.3.4]", "0x", "0x.0x", "0xffffffff", "0xffffffff1", "1.2.3",
    "1.2", "256.0.0.1", "1.256", "08.1", "0.0.0.0.", "1.2.3.4..", "a.b.c.1", "a.1.b", "café.fr",
    "xn--caf-dma.fr", "XN--ZCA.com", "%30.%30", "%E2%80%A0.com", "localhost", "LOCALHOST", "a%2Eb",
    "\xe3\x80\x82.com", "ss\xc3\x9f", "example.com.", "a b", "a<b", "a^b", "a|b", "a%b", "a%00b", "user:pass@h",
    "u@h:0", "h:65536", "h:80", "h:443", "h:21", "h:99999999999", ":@h", "@h", "a@b@c", "h:8a", "[::1]:",
    "\xe2\x80\x8d.com", "\xd8\xa7" "a.com", "xn--zca.\xc3\x9f", "x.xn--a",
};

// Each entry ends with its colon, because the "another scheme" mutation replaces the text up to
// and including the first colon. "1a:" starts with a digit, so it is no valid scheme.
const std::vector<std::string> SCHEMES = {
    "http:", "https:", "file:", "ws:", "wss:", "ftp:", "sc:", "data:", "javascript:", "mailto:", "blob:",
    "about:", "HTTP:", "hTtPs:", "non-special:", "a+b-c.d:", "1a:", "FILE:",
};

// Every draw comes from the one engine, so the same seeds in the same order with the same seed
// repeat the run. Adding or removing a draw changes the inputs that follow it.
class Generator {
public:
    Generator(std::vector<std::string> seeds, std::uint64_t seed) : seeds_(std::move(seeds)), rng_(seed) {}

    // Works on a copy of a seed and applies one to three mutations to it, each acting on the
    // result of the one before.
    std::string next() {
        std::string s = seeds_[pick(seeds_.size())];
        const std::size_t rounds = 1 + pick(3);
        for (std::size_t r = 0; r < rounds; ++r) mutate(s);
        return s;
    }

private:
    // Gives a value from 0 to n - 1. n must not be 0, as the remainder would then be undefined;
    // this is why the seed list must not be empty.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    // A position on a code point boundary, so that the text stays well-formed UTF-8.
    std::size_t boundary(const std::string& s) {
        // The + 1 lets the end of the text be chosen too. The loop then skips continuation bytes
        // (10xxxxxx): in "\xC3\xA9" a draw of 1 lands on the second byte and moves on to 2.
        // Callers that remove a code point must therefore check for the end.
        std::size_t p = pick(s.size() + 1);
        while (p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) ++p;
        return p;
    }
    // p must be the start of a code point before the end of s. The result is the start of the next
    // one, or s.size().
    std::size_t code_point_end(const std::string& s, std::size_t p) {
        std::size_t e = p + 1;
        while (e < s.size() && (static_cast<unsigned char>(s[e]) & 0xC0) == 0x80) ++e;
        return e;
    }

    void mutate(std::string& s) {
        // Insertion owns two of the eight values and so comes up twice as often as each other
        // mutation. The default branch takes the value 7.
        switch (pick(8)) {
            case 0:
            case 1: s.insert(boundary(s), PIECES[pick(PIECES.size())]); break;
            case 2: {
                const std::size_t p = boundary(s);
                // At the end of the text there is nothing to erase, so a round can leave the
                // string unchanged.
                if (p < s.size()) s.erase(p, code_point_end(s, p) - p);
                break;
            }
            case 3: {
                const std::size_t p = boundary(s);
                if (p < s.size()) s.replace(p, code_point_end(s, p) - p, PIECES[pick(PIECES.size())]);
                break;
            }
            case 4: {  // a percent-escape of a random byte
                // The 22 digits cover both letter cases, so escapes such as "%aF" occur. An escape
                // can stand for a byte that is not valid UTF-8, while the text itself stays ASCII
                // at that place.
                static const char HEX[] = "0123456789abcdefABCDEF";
                std::string esc = "%";
                esc += HEX[pick(22)];
                esc += HEX[pick(22)];
                s.insert(boundary(s), esc);
                break;
            }
            case 5: {  // another host
                const std::size_t at = s.find("//");
                const std::size_t start = at == std::string::npos ? 0 : at + 2;
                std::size_t end = s.find_first_of("/?#", start);
                if (end == std::string::npos) end = s.size();
                if (at == std::string::npos) {
                    s = "https://" + HOSTS[pick(HOSTS.size())] + "/" + s;
                } else {
                    s.replace(start, end - start, HOSTS[pick(HOSTS.size())]);
                }
                break;
            }
            case 6: {  // another scheme
                const std::size_t colon = s.find(':');
                // With no colon the length is 0 and the scheme is put in front. Otherwise
                // everything through the first colon goes, even if it was no scheme: "/a:b" can
                // become "sc:b".
                s.replace(0, colon == std::string::npos ? 0 : colon + 1, SCHEMES[pick(SCHEMES.size())]);
                break;
            }
            default: {  // whitespace around or inside
                static const char* const WS[] = {" ", "\t", "\n", "\r\n", "\x0c", "\x00"};
                // NUL needs the constructor that takes a count, since a std::string made from a
                // char pointer stops at the first NUL and would be empty.
                const std::string w = pick(6) == 5 ? std::string(1, '\0') : std::string(WS[pick(5)]);
                if (pick(2) == 0) {
                    s = w + s;
                } else {
                    s += w;
                }
                break;
            }
        }
    }

    std::vector<std::string> seeds_;
    std::mt19937_64 rng_;
};

std::vector<std::string> seed_inputs() {
    // The set drops duplicates and sorts, so the seed order depends on the strings and not on
    // where they stand in the files. The generator picks by index, so adding a seed changes the
    // inputs it produces.
    std::set<std::string> seeds;
    const nlohmann::json data = load_conformance_json("urltestdata.json");
    for (const auto& t : data) {
        if (!t.is_object()) continue;
        // Bases and expected hrefs serve as further seeds of their own; the parser is later given
        // no base. The type check passes over a key whose value is null.
        for (const char* key : {"input", "base", "href"}) {
            if (t.contains(key) && t[key].is_string()) seeds.insert(t[key].get<std::string>());
        }
    }
    for (const char* file : {"toascii.json", "IdnaTestV2.json"}) {
        const nlohmann::json idna = load_conformance_json(file);
        for (const auto& t : idna) {
            // Domains are wrapped into URLs so that they reach the host parser. Each object must
            // hold a string under "input", because get throws on another type.
            if (t.is_object()) seeds.insert("https://" + t["input"].get<std::string>() + "/x");
        }
    }
    std::istringstream nav(read_file(std::string(VESPERA_SHARED_DIR) + "/bench/nav-urls.txt"));
    std::string line;
    for (int i = 0; i < 2000 && std::getline(nav, line); ++i) seeds.insert(line);
    // nlohmann-json hands out well-formed UTF-8 only, so every seed can go to Node unchanged.
    return std::vector<std::string>(seeds.begin(), seeds.end());
}

using Record = std::map<std::string, std::string>;  // empty: the input does not parse

Record record_of(const nlohmann::json& j) {
    Record r;
    // Text that failed to parse as JSON arrives as a discarded value, which is no object, and so
    // gives the same empty record as a reported error.
    if (!j.is_object() || j.contains("error")) return r;
    for (const char* f : FIELDS) r[f] = j.value(f, std::string());
    return r;
}

// A successful parse sets all ten keys, even to empty strings, so its record is never empty and
// cannot be mistaken for a failure.
Record record_of(const vespera::Result<vespera::ParsedUrl>& u) {
    Record r;
    if (!u.ok()) return r;
    r["href"] = std::string(u->url_text());
    r["protocol"] = u->protocol();
    r["username"] = std::string(u->username());
    r["password"] = std::string(u->password());
    r["host"] = u->host();
    r["hostname"] = u->hostname();
    r["port"] = u->port_text();
    r["pathname"] = u->pathname();
    r["search"] = u->search();
    r["hash"] = u->hash();
    return r;
}

std::string describe(const Record& r) {
    if (r.empty()) return "failure";
    nlohmann::json j(nlohmann::json::value_t::object);
    for (const auto& [k, v] : r) j[k] = v;
    // ASCII output on one line with ill-formed bytes replaced, so dump does not throw on them.
    // Tabs and newlines inside values are escaped, which keeps the columns of the difference file
    // apart.
    return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // getline adds no extra entry after a final newline, so n terminated lines give n entries and
    // the counts can be compared with the inputs. An empty file gives none.
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// id -> reason, from data/url_node_differences.txt ("<id>\t<reason>" lines).
std::map<std::string, std::string> read_known_differences() {
    std::map<std::string, std::string> known;
    const std::string path = std::string(VESPERA_SOURCE_DIR) + "/tests/platform/data/url_node_differences.txt";
    for (const auto& line : read_lines(path)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        // A non-fatal check, so one malformed line is reported and the rest of the list is still
        // read. The first tab ends the id; later tabs belong to the reason.
        EXPECT_TRUE(tab != std::string::npos && tab + 1 < line.size()) << "malformed line in " << path << ": " << line;
        if (tab != std::string::npos) known[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return known;
}

// The error bits of UTS #46 ToASCII with the URL Standard's flags, less those it ignores.
std::uint32_t icu_errors(const std::string& domain) {
    UErrorCode status = U_ZERO_ERROR;
    // The ICU object is opened on the first call and kept for the life of the process, since this
    // function runs once or more per examined disagreement of some kinds.
    static UIDNA* const idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
    char out[1024];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // ICU functions return at once when they are handed a failed status, so it is reset for each
    // conversion.
    status = U_ZERO_ERROR;
    uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out, sizeof out, &info, &status);
    // Problems with the domain itself are reported in info.errors; status tells of a failed call,
    // such as a result longer than the 1024 byte buffer. The value then has every bit set, so any
    // test for a single bit holds.
    if (U_FAILURE(status)) return 0xFFFFFFFFu;
    return info.errors & ~static_cast<std::uint32_t>(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
}

bool has_xn_label(const std::string& host) {
    // Looks only at label starts: "a.xn--b" matches at 2, while "axn--b" does not match. After a
    // final dot start equals the size, which compare accepts. The test is case-sensitive and
    // expects a host in lower case.
    for (std::size_t start = 0;;) {
        if (host.compare(start, 4, "xn--") == 0) return true;
        start = host.find('.', start);
        if (start == std::string::npos) return false;
        ++start;
    }
}

// The record with another path, in its pathname and in its href.
Record with_path(const Record& r, const std::string& path) {
    Record out = r;
    const std::string& href = r.at("href");
    // npos is the largest value of its type, so min picks whichever delimiter comes first and
    // stays npos when there is neither.
    const std::size_t end = std::min(href.find('?'), href.find('#'));
    const std::size_t pathEnd = end == std::string::npos ? href.size() : end;
    const std::string& old = r.at("pathname");
    // The path must stand directly before the query, fragment or end of the href. If it does not,
    // the empty record returned cannot equal a successful one, so the caller's comparison fails.
    if (pathEnd < old.size() || href.compare(pathEnd - old.size(), old.size(), old) != 0) return {};
    // For "sc:/a?q" with path "/b" the parts are "sc:", "/b" and "?q". An empty old path simply
    // inserts the new one at pathEnd.
    out["href"] = href.substr(0, pathEnd - old.size()) + path + href.substr(pathEnd);
    out["pathname"] = path;
    return out;
}

// The id of the listed difference that accounts for the disagreement, or "".
std::string explain_difference(const std::string& input, const Record& ours, const Record& node) {
    // The ids returned here must be spelled as in the data file, since the caller accepts an id
    // only if it is listed there.
    if (!ours.empty() && node.empty()) {
        // We keep an ASCII domain's "xn--" labels as they are; Node rejects the invalid ones.
        const std::string& host = ours.at("hostname");
        if (has_xn_label(host) && icu_errors(host) != 0) return "ascii-punycode-kept";
        return {};
    }
    if (ours.empty() && !node.empty()) {
        // ICU's UTS #46 processing rejects the domain that Node's own IDNA code let through.
        const auto r = parse_url(input);
        // A Record does not keep the reason of a failure, so the input is parsed again to get the
        // error kind. Other kinds of failure stay unexplained.
        if (r.ok() || r.error().kind != "InvalidDomain") return {};
        // Our side has no host after a failure, so Node's host is the one checked.
        const std::uint32_t errors = icu_errors(node.at("hostname"));
        // A domain can have several error bits at once, so the order decides its id: Punycode
        // errors first, then joiners. The bidi rule must be the sole remaining error, or the
        // disagreement stays unexplained.
        if (errors & (UIDNA_ERROR_PUNYCODE | UIDNA_ERROR_INVALID_ACE_LABEL)) return "punycode-in-unicode-domain";
        if (errors & UIDNA_ERROR_CONTEXTJ) return "joiner-rule";
        if (errors == UIDNA_ERROR_BIDI) return "bidi-rule";
        return {};
    }
    if (ours.empty() || node.empty()) return {};
    // Whether the path is opaque is not in the Record, hence another parse. The path rules below
    // change Node's record or reparse its href and then require all ten fields to equal ours, so a
    // second disagreement in the same input is not hidden.
    const auto r = parse_url(input);
    if (!r.ok()) return {};
    const std::string& path = node.at("pathname");
    if (r->has_opaque_path()) {
        // Node leaves the space before "?" or "#" at the end of an opaque path unencoded.
        if (!path.empty() && path.back() == ' ' && with_path(node, path.substr(0, path.size() - 1) + "%20") == ours) {
            return "opaque-path-space";
        }
        return {};
    }
    // Node drops the empty last segment that a final ".." leaves in a non-special URL's path.
    if (path.empty() && r->url_path() == "/" && with_path(node, "/") == ours) return "dot-dot-empties-path";
    // Node leaves some dot segments in place; its href then parses to ours.
    if (path.find("/.") != std::string::npos && record_of(parse_url(node.at("href"))) == ours) {
        return "dot-segments-left";
    }
    // Node leaves "^" in a path unencoded.
    std::string encoded;
    // "/a^b" becomes "/a%5Eb". A path without "^" comes out unchanged and is ruled out by the
    // first half of the next condition.
    for (char c : path) encoded += c == '^' ? std::string("%5E") : std::string(1, c);
    if (encoded != path && with_path(node, encoded) == ours) return "caret-in-path";
    return {};
}

TEST(UrlDifferential, AgreesWithNodeOnMutatedConformanceInputs) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/vespera-url-diff-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const int major = node_major_version(dir);
    if (major < 20) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "needs Node 20 or later at " << NODE << " (found version " << major << ")";
    }

    // The fixed seed makes a reported disagreement reproducible on the next run.
    Generator gen(seed_inputs(), 20240611);
    std::vector<std::string> inputs;
    inputs.reserve(INPUT_COUNT);
    while (inputs.size() < INPUT_COUNT) inputs.push_back(gen.next());

    // Node reads every input as a JSON string; url_dump reads those without CR or LF as lines.
    std::string nodeIn, dumpIn;
    // Maps a line number of url_dump's output back to the index of its input, as inputs with CR or
    // LF are left out there.
    std::vector<std::size_t> dumped;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        nodeIn += json_ascii_literal(inputs[i]) + "\n";
        if (inputs[i].find_first_of("\r\n") == std::string::npos) {
            dumpIn += inputs[i] + "\n";
            dumped.push_back(i);
        }
    }
    const std::string nodeInPath = dir + "/node.in", nodeOutPath = dir + "/node.out";
    const std::string dumpInPath = dir + "/dump.in", dumpOutPath = dir + "/dump.out";
    for (const auto& [path, text] : {std::pair{nodeInPath, &nodeIn}, std::pair{dumpInPath, &dumpIn}}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(text->data(), 1, text->size(), f), text->size());
        // Closing flushes the buffered text, which must be on disk before the child processes read
        // it.
        std::fclose(f);
    }
    const std::string script = std::string(VESPERA_SOURCE_DIR) + "/tests/platform/data/url_node_dump.js";
    ASSERT_EQ(run_with_files({NODE, script}, nodeInPath, nodeOutPath), 0);
    ASSERT_EQ(run_with_files({VESPERA_URL_DUMP}, dumpInPath, dumpOutPath), 0);
    const auto nodeLines = read_lines(nodeOutPath);
    const auto dumpLines = read_lines(dumpOutPath);
    // Both outputs are in memory by now. An assertion that fails earlier leaves the test at once,
    // and the directory with its files stays behind.
    std::filesystem::remove_all(dir);
    // The loops below index both outputs by position, so the counts must match first; a missing or
    // extra line would shift later comparisons.
    ASSERT_EQ(nodeLines.size(), inputs.size());
    ASSERT_EQ(dumpLines.size(), dumped.size());

    // Most lines agree byte for byte (url_dump writes the fields in Node's order and escaping),
    // so only the others are decoded.
    std::vector<std::optional<Record>> ours(inputs.size());
    std::vector<bool> agree(inputs.size(), false);
    for (std::size_t k = 0; k < dumped.size(); ++k) {
        const std::size_t i = dumped[k];
        const std::string& a = dumpLines[k];
        const std::string& b = nodeLines[i];
        // rfind with position 0 is a prefix test. Two failures agree whatever their error texts
        // say, since the two parsers name errors differently.
        if (a == b || (a.rfind("{\"error\"", 0) == 0 && b.rfind("{\"error\"", 0) == 0)) {
            agree[i] = true;
        } else {
            ours[i] = record_of(nlohmann::json::parse(a, nullptr, false));
        }
    }
    std::size_t inProcess = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // What is left has neither agreed nor been decoded, which means it was not sent to
        // url_dump. After this loop every input that does not agree has a record, so the
        // dereferences below are valid.
        if (agree[i] || ours[i]) continue;
        ours[i] = record_of(parse_url(inputs[i]));
        ++inProcess;
    }

    const auto known = read_known_differences();
    std::map<std::string, std::size_t> used;
    std::size_t unexplained = 0;
    // Every unexplained disagreement also goes to the file named by VESPERA_URL_DIFF_OUT, if set.
    const char* outName = std::getenv("VESPERA_URL_DIFF_OUT");
    std::FILE* diffOut = outName ? std::fopen(outName, "w") : nullptr;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (agree[i]) continue;
        const Record node = record_of(nlohmann::json::parse(nodeLines[i], nullptr, false));
        // Lines that differ in bytes can still hold the same values, for example with another
        // escaping.
        if (node == *ours[i]) continue;
        const std::string why = explain_difference(inputs[i], *ours[i], node);
        // A recognised id that is not in the data file does not excuse the input; it is counted as
        // unexplained and shown in the message.
        if (!why.empty() && known.count(why)) {
            ++used[why];
            continue;
        }
        if (diffOut) {
            std::fprintf(diffOut, "%s\t%s\t%s\n", json_ascii_literal(inputs[i]).c_str(), describe(*ours[i]).c_str(),
                         describe(node).c_str());
        }
        // Only the first 40 are printed in full, but the count goes on, and the check after the
        // loop reports the total.
        if (++unexplained <= 40) {
            ADD_FAILURE() << "disagreement on " << json_ascii_literal(inputs[i]) << (why.empty() ? "" : " (" + why + ")")
                          << "\n  ours: " << describe(*ours[i]) << "\n  node: " << describe(node);
        }
    }
    if (diffOut) std::fclose(diffOut);
    EXPECT_EQ(unexplained, 0u);
    for (const auto& [id, reason] : known) {
        // Keeps the list from going stale. Looking up an id that was not used adds it with a count
        // of 0, so it also shows up in the summary line.
        EXPECT_GT(used[id], 0u) << "the listed difference " << id << " no longer occurs";
    }
    std::printf("%zu inputs (%zu with CR or LF, compared in process); explained differences:", inputs.size(),
                inProcess);
    for (const auto& [id, count] : used) std::printf(" %s %zu", id.c_str(), count);
    std::printf("\n");
}

}  // namespace

/*
 * Tests form decoding in two layers: form_pairs splits a text into raw name and value views, and
 * name() and value() on a pair decode them, as decode_form_component does for a single component.
 * Tables fix the edge cases of splitting, percent escapes and invalid UTF-8. A last test generates
 * random texts, passes them through files to Node and compares the decoded pairs line by line,
 * using hex so that no decoded byte can be mistaken for a separator.
 */
#include "platform/form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vespera {
namespace {

// Forward iterators must allow several passes over the same text, which the copy test below relies
// on.
static_assert(std::forward_iterator<FormPairs::iterator>);

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(DecodeFormComponent, DecodesAsTheUrlStandardDoes) {
    struct Case {
        const char* name;
        std::string raw;
        std::string expected;
    };
    // Each invalid stretch becomes one U+FFFD per maximal prefix of a valid sequence. E2 82 at the
    // end is such a prefix and gives one. C0 can start nothing, so C0 AF gives two. After E0 the
    // second byte must be at least A0, so E0 80 AF gives three. Decoding is a single pass: %2541
    // yields %41, not A.
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "abc", "abc"},
        {"plus is a space", "a+b++", "a b  "},
        {"escaped plus stays a plus", "%2B%2b", "++"},
        {"escape of a space", "%20", " "},
        {"upper and lower hex", "%4a%4A", "JJ"},
        {"lone percent", "%", "%"},
        {"truncated escape", "%4", "%4"},
        {"non-hex escape", "%zz", "%zz"},
        {"half-hex escape", "%4g", "%4g"},
        {"percent before an escape", "%%41", "%A"},
        {"escaped percent is not decoded again", "%2541", "%41"},
        {"NUL byte", std::string("a%00b"), std::string("a\0b", 3)},
        {"two-byte sequence", "%C3%A9", "\xC3\xA9"},
        {"three-byte sequence", "%e2%82%ac", "\xE2\x82\xAC"},
        {"four-byte sequence", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"raw UTF-8 passes", "\xC3\xA9", "\xC3\xA9"},
        {"byte-order mark is kept", "%EF%BB%BFx", "\xEF\xBB\xBFx"},
        {"invalid lead byte", "%FF", R},
        {"raw invalid byte", "a\xFF" "b", "a" + R + "b"},
        {"lone continuation", "%80%BF", R + R},
        {"overlong two-byte slash", "%C0%AF", R + R},
        {"overlong C1", "%C1%BF", R + R},
        {"overlong three-byte", "%E0%80%AF", R + R + R},
        {"overlong four-byte", "%F0%80%80%AF", R + R + R + R},
        {"high surrogate", "%ED%A0%80", R + R + R},
        {"low surrogate", "%ED%BF%BF", R + R + R},
        {"last code point before surrogates", "%ED%9F%BF", "\xED\x9F\xBF"},
        {"beyond U+10FFFF", "%F4%90%80%80", R + R + R + R},
        {"U+10FFFF", "%F4%8F%BF%BF", "\xF4\x8F\xBF\xBF"},
        {"F5 lead", "%F5%80%80%80", R + R + R + R},
        {"truncated three-byte at end", "%E2%82", R},
        {"truncated four-byte at end", "%F0%9F%98", R},
        {"truncated sequence then ASCII", "%E2%82a", R + "a"},
        {"truncated sequence then new lead", "%E2%C3%A9", R + "\xC3\xA9"},
        {"plus becomes space before UTF-8", "%E2+%82", R + " " + R},
        {"escape split by truncation", "%E2%8", R + "%8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_form_component(c.raw), c.expected) << c.name;
    }
}

// The collected pairs still view the given text, so the text must outlive the returned vector.
std::vector<FormPair> collect(std::string_view text) {
    std::vector<FormPair> out;
    for (const FormPair& p : form_pairs(text)) out.push_back(p);
    return out;
}

TEST(FormPairs, SplitsAtAmpersandAndFirstEquals) {
    struct Case {
        const char* text;
        std::vector<FormPair> expected;
    };
    // Empty pieces between ampersands give no pair, but "=" alone gives one with an empty name and
    // value. Only the first equals sign splits, so "a=b=c" has the value "b=c". The expected parts
    // are raw: plus signs and escapes stay as written, and duplicates keep their order.
    const Case cases[] = {
        {"", {}},
        {"&&&", {}},
        {"a", {{"a", ""}}},
        {"a=", {{"a", ""}}},
        {"=", {{"", ""}}},
        {"=x", {{"", "x"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"&a=1&&b&", {{"a", "1"}, {"b", ""}}},
        {"a+b=%41&a+b=%42", {{"a+b", "%41"}, {"a+b", "%42"}}},
        {"?a=1", {{"?a", "1"}}},
        {"a=1;b=2", {{"a", "1;b=2"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collect(c.text), c.expected) << c.text;
    }
}

TEST(FormPairs, ViewsPointIntoTheTextAndDecodeOnlyWhenAsked) {
    const std::string text = "x=%ZZ&name=J%C3%BCrgen+M&x=2";
    // The iterator outlives the temporary range it came from and is compared with the end of
    // another range over the same text, so it may depend only on the text itself.
    auto it = form_pairs(text).begin();
    ASSERT_NE(it, form_pairs(text).end());
    EXPECT_EQ(it->rawName.data(), text.data());
    ++it;
    // "x=%ZZ&" takes 6 bytes and "name=" 5, so the second value starts at offset 11.
    EXPECT_EQ(it->rawValue.data(), text.data() + 11);
    EXPECT_EQ(it->name(), "name");
    EXPECT_EQ(it->value(), "J\xC3\xBCrgen M");

    // Stopping at the first match: the remaining pairs are never looked at.
    std::string found;
    int visited = 0;
    for (const FormPair& p : form_pairs(text)) {
        ++visited;
        if (p.name() == "name") {
            found = p.value();
            break;
        }
    }
    EXPECT_EQ(found, "J\xC3\xBCrgen M");
    // The match is the second of three pairs; a count of 3 would mean the loop went past it.
    EXPECT_EQ(visited, 2);

    // Copies of an iterator advance independently (forward iterator).
    auto a = form_pairs(text).begin();
    auto b = a;
    ++a;
    EXPECT_EQ(b->rawName, "x");
    EXPECT_EQ(a->rawName, "name");
    EXPECT_NE(a, b);
    ++b;
    EXPECT_EQ(a, b);
}

// Random form texts: pieces of the characters that matter, and escapes of bytes around the
// UTF-8 boundaries.
std::string random_form_text(std::mt19937_64& rng) {
    static const char* const PIECES[] = {"&", "=", "+", "%", "a", "Z", "0", "9", "f", "G", "-", ".", "~", "%2",
                                         "%%", "%2B", "%26", "%3D", "%25", "%20", ";", "?", "#", " "};
    static const unsigned char INTERESTING[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                                0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF,
                                                0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    std::string out;
    // Between 0 and 23 pieces, so the empty text occurs too.
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) {
        // Of ten picks, four add a piece of syntax, four an escaped boundary byte and two an
        // escape of any byte. Neighbouring escapes thus often form valid, truncated or overlong
        // sequences.
        const unsigned pick = static_cast<unsigned>(rng() % 10);
        if (pick < 4) {
            out += PIECES[rng() % std::size(PIECES)];
        } else {
            const unsigned byte = pick < 8 ? INTERESTING[rng() % std::size(INTERESTING)]
                                           : static_cast<unsigned>(rng() % 256);
            static constexpr char HEX[] = "0123456789ABCDEF";
            // Bytes are added only as escapes and no piece holds a line break, so each text stays
            // on one line of the input file. The second digit varies in case: 0xC3 becomes %C3 or
            // %c3.
            out += '%';
            out += HEX[byte >> 4];
            out += (rng() % 2) ? HEX[byte & 0xF] : static_cast<char>(std::tolower(HEX[byte & 0xF]));
        }
    }
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    // As unsigned char, a byte from 0x80 up stays positive, so the shift gives an index from 0 to
    // 15 even where char is signed.
    for (unsigned char c : bytes) {
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
    return out;
}

// Node's URLSearchParams implements the same decoding, so both must give the same pairs. Its
// constructor drops one leading "?", hence the one put in front of every input.
TEST(FormDecoding, AgreesWithNodeUrlSearchParams) {
    const char* node = "/usr/bin/node";
    if (!std::filesystem::exists(node)) GTEST_SKIP() << "no " << node;

    // The fixed seed gives the same 20000 inputs on every run, so a disagreement can be
    // reproduced.
    std::mt19937_64 rng(0x5eed'f0a1);
    std::vector<std::string> inputs;
    for (int i = 0; i < 20000; ++i) inputs.push_back(random_form_text(rng));

    // The process id keeps test processes running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vespera_form_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto inPath = dir / "in.txt";
    const auto outPath = dir / "out.txt";
    {
        // The inner scope closes the stream, which flushes the file before Node reads it.
        std::ofstream in(inPath, std::ios::binary);
        for (const std::string& s : inputs) in << s << '\n';
    }
    // Each input line ends in a newline, so splitting leaves an empty last element, which pop()
    // drops. The output has one line per input, even when there are no pairs, which keeps the two
    // sides in step.
    const std::string script =
        "const lines=require('fs').readFileSync(process.argv[1],'latin1').split('\\n');lines.pop();"
        "const out=[];for(const l of lines){const p=[];"
        "for(const [k,v] of new URLSearchParams('?'+l))p.push(Buffer.from(k).toString('hex')+'='+Buffer.from(v).toString('hex'));"
        "out.push(p.join('&'));}require('fs').writeFileSync(process.argv[2],out.join('\\n')+'\\n');";
    // The script stands in double quotes for the shell, so it may contain no double quote, dollar
    // sign or backquote. Its \n reaches Node as a backslash and an n.
    const std::string command = std::string(node) + " -e \"" + script + "\" " + inPath.string() + " " + outPath.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream out(outPath, std::ios::binary);
    std::string line;
    std::size_t disagreements = 0;
    for (const std::string& input : inputs) {
        ASSERT_TRUE(std::getline(out, line)) << "node wrote too few lines";
        std::string ours;
        for (const FormPair& p : form_pairs(input)) {
            // Even a pair with empty name and value adds "=", so ours is empty only before the
            // first pair.
            if (!ours.empty()) ours += '&';
            ours += hex(p.name()) + "=" + hex(p.value());
        }
        // The counter rises for each differing line, but only the first ten are printed.
        if (ours != line && ++disagreements <= 10) {
            ADD_FAILURE() << "input " << input << "\n ours " << ours << "\n node " << line;
        }
    }
    EXPECT_EQ(disagreements, 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vespera

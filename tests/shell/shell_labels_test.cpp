#include <gtest/gtest.h>

#include "shell/labels.h"

namespace vespera::shell {
namespace {

TEST(WindowLabel, AcceptsLettersDigitsOfAnyScriptAndFourMarks) {
    struct Case {
        const char* label;
        bool valid;
    };
    const Case cases[] = {
        {"main", true},
        {"Main-2/side:panel_x", true},
        {"\u00e9t\u00e9", true},            // Latin letters with accents
        {"\u7a97\u53e3", true},             // CJK ideographs
        {"\u0661\u0662", true},             // Arabic-Indic digits
        {"\u2167", true},                   // Roman numeral eight (a letter number)
        {"\u00bd", true},                   // vulgar fraction (another number)
        {"", false},
        {"main window", false},             // space
        {"main.1", false},                  // full stop
        {"a\tb", false},
        {"emoji\U0001F600", false},
        {"\xff\xfe", false},                // not UTF-8
        {"abc\xc3", false},                 // cut in the middle of a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_window_label(c.label), c.valid) << c.label;
    }
    EXPECT_FALSE(is_valid_window_label(std::string_view("a\0b", 3)));
}

TEST(WindowLabel, ErrorNamesTheLabel) {
    auto result = check_window_label("bad label");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, "InvalidLabel");
    EXPECT_NE(result.error().text.find("\"bad label\""), std::string::npos);
    EXPECT_TRUE(check_window_label("main").ok());
}

}  // namespace
}  // namespace vespera::shell

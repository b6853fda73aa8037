#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/display_width.hpp"

using namespace mirel;

namespace {

struct WidthCase {
    const char* text;
    std::size_t width;
};

TEST(DisplayWidthTest, Texts) {
    const WidthCase cases[] = {
        {"", 0},
        {"hello", 5},
        {"\xE4\xB8\xAD\xE6\x96\x87", 4},                 // 中文: wide
        {"\xE6\x96\x87\xE4\xBB\xB6" "a", 5},             // 文件a
        {"\xEF\xBC\xA1", 2},                              // fullwidth A
        {"\xE3\x81\x82", 2},                              // hiragana a
        {"\xEA\xB0\x80", 2},                              // hangul syllable
        {"e\xCC\x81", 1},                                 // e + combining acute
        {"\xC3\xA9", 1},                                  // precomposed e-acute
        {"a\xE2\x80\x8B" "b", 2},                         // zero width space
        {"\xF0\x9F\x98\x80", 2},                          // emoji (wide presentation)
        {"\xF0\xA0\x80\x80", 2},                          // CJK extension B
        {"\xCE\xB1\xCE\xB2", 2},                          // Greek: narrow
        {"a\tb", 2},                                      // control characters take no column
        {"\xFF" "a", 2},                                  // an invalid byte counts one
        {"\xE4\xB8", 2},                                  // truncated sequence: one per byte
    };
    for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(DisplayWidthTest, CodepointBoundaries) {
    EXPECT_EQ(codepoint_width(U'\u10FF'), 1);
    EXPECT_EQ(codepoint_width(U'\u1100'), 2);  // Hangul choseong: wide
    EXPECT_EQ(codepoint_width(U'\u1160'), 0);  // medial jamo join the syllable
    EXPECT_EQ(codepoint_width(U'\u3000'), 2);  // ideographic space
    EXPECT_EQ(codepoint_width(U'\u00AD'), 1);  // soft hyphen shows
    EXPECT_EQ(codepoint_width(U'\u0300'), 0);
    EXPECT_EQ(codepoint_width(U'\uFF61'), 1);  // halfwidth katakana stay narrow
}

TEST(DisplayWidthTest, GraphemeClusters) {
    // Each text splits into these clusters.
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    const Case cases[] = {
        {"ab", {"a", "b"}},
        {"e\u0301x", {"e\u0301", "x"}},                                  // combining acute
        {"\u0915\u093F", {"\u0915\u093F"}},                              // Devanagari spacing mark
        {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},                  // Hangul L V T
        {"\uAC00\u11A8\uAC00", {"\uAC00\u11A8", "\uAC00"}},              // LV T, then LV
        {"\U0001F1E8\U0001F1F3\U0001F1EF", {"\U0001F1E8\U0001F1F3", "\U0001F1EF"}},  // flag pairs
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
        {"\U0001F44D\U0001F3FD!", {"\U0001F44D\U0001F3FD", "!"}},        // skin tone modifier
        {"a\u200D\U0001F469", {"a\u200D", "\U0001F469"}},                // ZWJ after a letter joins nothing
        {"\r\n\n", {"\r\n", "\n"}},
        {"\xFF" "a", {"\xFF", "a"}},
        {"a\x1b", {"a", "\x1b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.text.size();) {
            std::size_t end = grapheme_end(c.text, i);
            ASSERT_GT(end, i);
            got.push_back(c.text.substr(i, end - i));
            i = end;
        }
        EXPECT_EQ(got, c.clusters) << c.text;
    }
    EXPECT_EQ(tail_within_width("ab\u6587\u6587", 3), "\u6587");
    EXPECT_EQ(tail_within_width("ab\u6587\u6587", 5), "b\u6587\u6587");
    EXPECT_EQ(tail_within_width("xe\u0301", 1), "e\u0301");
    EXPECT_EQ(tail_within_width("", 5), "");
}

}  // namespace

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
        {"\xE6\x96\x87\xE4\xBB\xB6a", 5},                 // 文件a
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

}  // namespace

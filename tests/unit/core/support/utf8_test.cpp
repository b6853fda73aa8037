/*
 * Checks UTF-8 handling on byte strings written out in hex: validation, replacement, decoding,
 * trimming and escaping. The strict functions reject malformed input, while the tolerant ones go
 * on and put U+FFFD, bytes EF BF BD, in its place. Escaping is tested together with needs_escape,
 * which has to agree with it on each sample.
 */
#include "core/support/utf8.hpp"

#include <gtest/gtest.h>

namespace mirel::utf8 {
namespace {

struct Validity {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold letters,
    // digits and underscores only.
    const char* name;
    std::string bytes;
    bool ok;
};

class Utf8Valid : public ::testing::TestWithParam<Validity> {};

TEST_P(Utf8Valid, StrictRule) { EXPECT_EQ(valid(GetParam().bytes), GetParam().ok); }

// Three rows have well-formed lead and continuation bits but a forbidden value: C0 80 is U+0000 in
// two bytes, ED A0 80 is U+D800, and F4 90 80 80 is U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Valid,
                         ::testing::Values(Validity{"ascii", "abc", true},
                                           Validity{"two_three_four", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                                           Validity{"overlong", "\xC0\x80", false},
                                           Validity{"surrogate", "\xED\xA0\x80", false},
                                           Validity{"past_max", "\xF4\x90\x80\x80", false},
                                           Validity{"truncated", "\xE2\x82", false},
                                           Validity{"bad_continuation", "\xC3(", false},
                                           Validity{"stray_continuation", "\x80", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, LossyReplacesEachBadByte) {
    // E2 82 starts a three-byte character that z cuts short. FF, E2 and 82 give one U+FFFD each,
    // three in all.
    EXPECT_EQ(lossy("a\xFF\xE2\x82z"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(lossy("\xC3\xA9"), "\xC3\xA9");
}

TEST(Utf8, SingleCharAndEncode) {
    EXPECT_EQ(single_char("\xC3\xA9"), U'\u00e9');
    EXPECT_EQ(single_char("\xC0\x80"), std::nullopt);  // overlong
    EXPECT_EQ(single_char("ab"), std::nullopt);
    EXPECT_EQ(encode(char32_t(0xD800)), "\xEF\xBF\xBD");
    EXPECT_EQ(encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(Utf8, DecodeLooseKeepsLengthsOfLeadBytes) {
    // Five bytes give four characters: FF and the unfinished E2 become U+FFFD, while C3 A9 stays
    // together as U+00E9.
    EXPECT_EQ(decode_loose("a\xFF\xC3\xA9\xE2"), (std::vector<char32_t>{U'a', 0xFFFD, 0xE9, 0xFFFD}));
}

TEST(Utf8, TrimUnicodeWhiteSpaceOnly) {
    // U+3000 and U+2028 go from the ends, inner blanks stay. A bad byte is no white space, so FF
    // survives in the next check.
    EXPECT_EQ(trim("\xE3\x80\x80 a b \t\xE2\x80\xA8"), "a b");
    EXPECT_EQ(trim(" \xFF "), "\xFF");
    EXPECT_EQ(trim("\xC2\xA0"), "");
}

TEST(Utf8, EscapeControlsForTheTerminal) {
    struct Case {
        std::string in;
        std::string line;    // keep_line_feeds off
        std::string block;   // keep_line_feeds on
    };
    const Case cases[] = {
        {"plain text, long enough for the wide path \xC3\xA9", "plain text, long enough for the wide path \xC3\xA9",
         "plain text, long enough for the wide path \xC3\xA9"},
        {"a\x1B]0;title\x07" "b", "a\\u{1b}]0;title\\u{7}b", "a\\u{1b}]0;title\\u{7}b"},
        {"ok\rFAKE", "ok\\rFAKE", "ok\\rFAKE"},
        {"x\r\ny\nz", "x\\r\\ny\\nz", "x\ny\nz"},
        {std::string("n\0\x7F\tt", 5), "n\\0\\u{7f}\tt", "n\\0\\u{7f}\tt"},
        {"c1\xC2\x9B" "2J", "c1\\u{9b}2J", "c1\\u{9b}2J"},             // CSI as a C1 character
        {"raw\x9B" "2J", "raw\xEF\xBF\xBD" "2J", "raw\xEF\xBF\xBD" "2J"},  // CSI as a lone byte
        {"0123456\x1B[31m", "0123456\\u{1b}[31m", "0123456\\u{1b}[31m"},  // in the second word
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_controls(c.in), c.line) << c.in;
        EXPECT_EQ(escape_controls(c.in, true), c.block) << c.in;
        // True exactly when escaping would change the text. "x\r\ny\nz" needs it even with line
        // feeds kept, because the CR before the LF is dropped.
        EXPECT_EQ(needs_escape(c.in), c.line != c.in) << c.in;
        EXPECT_EQ(needs_escape(c.in, true), c.block != c.in) << c.in;
    }
}

}  // namespace
}  // namespace mirel::utf8

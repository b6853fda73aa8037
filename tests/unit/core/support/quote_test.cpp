/*
 * Pins, through tables of input and expected output, the exact text of debug_quote, which wraps a
 * string in double quotes, and of shell_quote_line, which picks bare text, single quotes or dollar
 * quotes by the bytes it meets.
 */
#include <gtest/gtest.h>

#include "core/support/quote.hpp"

TEST(DebugQuoteTest, EscapesLikeTheDebugForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {std::string("n\0x", 3), "\"n\\0x\""},
        {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
        {"[k]", "\"[k]\""},
        {"中文", "\"中文\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(mirel::debug_quote(in), want) << in;
    EXPECT_EQ(mirel::debug_quote("[k]", true), "\"\\u{5b}k\\u{5d}\"");
}

// A word for a line copied from a terminal: one line, and the shell reads
// the very bytes back.
TEST(ShellQuoteLineTest, ControlCharactersAndBadBytesAreEscapedInDollarQuotes) {
    // Within single quotes a quote must close them, add \' and reopen; within dollar quotes \' is
    // enough.
    const std::pair<std::string, std::string> cases[] = {
        {"zub://b/p/", "zub://b/p/"},
        {"my dir", "'my dir'"},
        {"it's $HOME", "'it'\\''s $HOME'"},
        {"中文", "'中文'"},
        {"a\nb", "$'a\\nb'"},
        {"t\tab\r", "$'t\\tab\\r'"},
        {"it's\n\\", "$'it\\'s\\n\\\\'"},
        {"\x1b[31m", "$'\\x1b[31m'"},
        {"\xff" "x", "$'\\xffx'"},
        {"c1\xc2\x85", "$'c1\\xc2\\x85'"},
        {"", "''"},
    };
    for (const auto& [in, want] : cases) {
        const std::string got = mirel::shell_quote_line(in);
        EXPECT_EQ(got, want) << in;
        EXPECT_EQ(got.find('\n'), std::string::npos);
    }
}

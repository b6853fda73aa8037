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

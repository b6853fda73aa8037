/*
 * Checks byte-wise percent-encoding, including that '/' is escaped unless the keep set names it.
 */
#include "core/support/percent.hpp"

#include <gtest/gtest.h>

namespace mirel::uri {
namespace {

TEST(PercentEncode, UnreservedAndKeepSetStayEverythingElseIsHex) {
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode("a b/c+%"), "a%20b%2Fc%2B%25");
    EXPECT_EQ(percent_encode("a b/c", "/"), "a%20b/c");
    EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
    // The explicit length keeps the leading NUL from ending the text early.
    EXPECT_EQ(percent_encode(std::string_view("\x00\xFF", 2)), "%00%FF");
}

}  // namespace
}  // namespace mirel::uri

/*
 * Checks that ASCII case folding moves letters only.
 */
#include "core/support/ascii.hpp"

#include <gtest/gtest.h>

namespace mirel::ascii {
namespace {

TEST(Ascii, LowerAndIequalsTouchOnlyAsciiLetters) {
    EXPECT_EQ(lower("Content-Type \xC3\x89Z"), "content-type \xC3\x89z");
    EXPECT_TRUE(iequals("X-Zub-Copy-Source", "x-zub-copy-source"));
    EXPECT_FALSE(iequals("hns", "hnsx"));
    EXPECT_FALSE(iequals("\xC3\x89", "\xC3\xA9"));  // no Unicode folding
    // '[' is 0x5B and '{' is 0x7B, 0x20 apart just like 'A' and 'a'.
    EXPECT_FALSE(iequals("[", "{"));                // only A-Z move
}

}  // namespace
}  // namespace mirel::ascii

/*
 * Checks the 26-character text form of ids: fixed timestamps and random bytes go through encode,
 * fresh ids through is_valid.
 */
#include <array>
#include <set>

#include <gtest/gtest.h>

#include "core/support/ulid.hpp"

using namespace mirel;

namespace {

TEST(UlidTest, EncodesKnownValues) {
    std::array<std::uint8_t, 10> zero{};
    EXPECT_EQ(ulid::encode(0, zero), "00000000000000000000000000");
    std::array<std::uint8_t, 10> ones;
    // 26 characters hold 130 bits but an id has 48 + 80 = 128, so the first character carries
    // three bits and stops at 7.
    ones.fill(0xFF);
    // Largest 48-bit timestamp and all random bits set.
    EXPECT_EQ(ulid::encode(0xFFFFFFFFFFFFull, ones), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
    // 1 ms is the last timestamp character; a random byte of 1 the last character.
    EXPECT_EQ(ulid::encode(1, zero).substr(0, 10), "0000000001");
    std::array<std::uint8_t, 10> last_one{};
    last_one[9] = 1;
    EXPECT_EQ(ulid::encode(0, last_one), "00000000000000000000000001");
}

// The earlier id gets the largest random part and the later one the smallest, so the timestamp
// alone must decide the order.
TEST(UlidTest, LaterMillisecondSortsAfter) {
    std::array<std::uint8_t, 10> hi;
    hi.fill(0xFF);
    std::array<std::uint8_t, 10> lo{};
    EXPECT_LT(ulid::encode(1000, hi), ulid::encode(1001, lo));
}

TEST(UlidTest, GeneratedIdsAreCanonicalAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = ulid::generate();
        ASSERT_TRUE(ulid::is_valid(id)) << id;
        EXPECT_EQ(id.find_first_of("ILOU"), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace

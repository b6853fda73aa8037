// Similarity of texts: the published Jaro and Jaro–Winkler values, and the
// difference between comparing bytes and comparing characters.
#include "core/support/similarity.hpp"

#include <gtest/gtest.h>

namespace mirel::text {
namespace {

TEST(Similarity, KnownValues) {
    struct Case {
        std::string_view a, b;
        double jaro, winkler;
    } cases[] = {
        {"MARTHA", "MARHTA", 0.944444, 0.961111},
        {"DIXON", "DICKSONX", 0.766667, 0.813333},
        {"DWAYNE", "DUANE", 0.822222, 0.840000},
        {"CRATE", "TRACE", 0.733333, 0.733333},  // no common start: no boost
        {"abc", "xyz", 0.0, 0.0},
        {"same", "same", 1.0, 1.0},
        {"", "", 1.0, 1.0},
        {"", "x", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(jaro_bytes(c.a, c.b), c.jaro, 1e-6) << c.a << " " << c.b;
        EXPECT_NEAR(jaro_bytes(c.b, c.a), c.jaro, 1e-6) << c.b << " " << c.a;
        EXPECT_NEAR(jaro_winkler(c.a, c.b), c.winkler, 1e-6) << c.a << " " << c.b;
    }
}

// "Jaro–Winkler" compares characters, the byte form compares bytes: one
// two-byte letter against another sharing its first byte.
TEST(Similarity, BytesAgainstCharacters) {
    EXPECT_DOUBLE_EQ(jaro_winkler("\xc3\xa9", "\xc3\xa8"), 0.0);  // é, è
    EXPECT_NEAR(jaro_bytes("\xc3\xa9", "\xc3\xa8"), 2.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(jaro_winkler("caf\xc3\xa9", "caf\xc3\xa9"), 1.0);
}

}  // namespace
}  // namespace mirel::text

// The restore request body: the day count as given, the tier in its one
// spelling, and the tier error for anything else.
#include <gtest/gtest.h>

#include "zub/handler/batch/restore.hpp"

namespace mirel::zub {
namespace {

TEST(RestoreBodyTest, DaysAsGivenAndTierCanonical) {
    struct Case {
        std::optional<std::uint64_t> days;
        std::optional<std::string> tier;
        std::string body;  // empty: the tier error
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, R"({"Days":1})"},
        {0, std::nullopt, R"({"Days":0})"},
        {4294967295u, std::nullopt, R"({"Days":4294967295})"},
        {7, " standard ", R"({"Days":7,"RestoreJobParameters":{"Tier":"Standard"}})"},
        {0, "BULK", R"({"Days":0,"RestoreJobParameters":{"Tier":"Bulk"}})"},
        {std::nullopt, "\u00a0Expedited\u3000", R"({"Days":1,"RestoreJobParameters":{"Tier":"Expedited"}})"},
        {1, "archive", ""},
        {1, "", ""},
        {1, "Standard-IA", ""},
        {1, "\u200bstandard", ""},  // a zero-width space is no white space
    };
    for (const auto& c : cases) {
        auto body = restore_request_body(c.days, c.tier);
        if (c.body.empty()) {
            ASSERT_FALSE(body) << c.tier.value_or("");
            EXPECT_EQ(body.error().message(), "invalid restore tier: expected Expedited, Standard, or Bulk");
        } else {
            ASSERT_TRUE(body) << body.error().message();
            EXPECT_EQ(*body, c.body);
        }
    }
}

}  // namespace
}  // namespace mirel::zub

// Entries of the bucket-to-service lookup reply.

#include <gtest/gtest.h>

#include "core/config/ksn_entry.hpp"

namespace mirel {
namespace {

// Checks that deserialize_ksn_entries turns a JSON array into KsnEntry values, skipping unknown
// members and giving absent ones their defaults, and that a malformed reply yields a Json error
// instead of partial entries.
TEST(KsnEntries, ReadsEntriesInAnyMemberOrder) {
    auto r = deserialize_ksn_entries(
        R"([{"cluster":"c","ksn":"k","weight":2.5,"idc":"i"}, {}, {"weight":-1,"x":{"y":[1,{"z":null}]},"Ksn":"no"},)"
        R"( {"weight":1e2, "extra": [true, "s"]}])");
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[0], (KsnEntry{"k", 2.5f, "i", "c"}));
    EXPECT_EQ((*r)[1], KsnEntry{});
    // Member names are matched by case: `Ksn` is just another unknown member, so ksn stays empty.
    EXPECT_EQ((*r)[2], (KsnEntry{"", -1.0f, "", ""}));
    EXPECT_EQ((*r)[3].weight, 100.0f);
    EXPECT_TRUE(deserialize_ksn_entries(" [] ")->empty());
}

TEST(KsnEntries, RejectsTheWholeReply) {
    // Leaving a member out gives its default, but an explicit null is an error.
    for (const char* bad : {R"([{"weight":"3"}])", R"([{"weight":null}])", R"([{"idc":null}])", R"([{"ksn":3}])",
                            "null", R"({"ksn":"k"})", R"([{"ksn":"a"}] x)", "[1]"}) {
        auto r = deserialize_ksn_entries(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().variant(), CliError::Variant::Json);
    }
    auto dup = deserialize_ksn_entries(R"([{"ksn":"a","ksn":"b"}])");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().message(), "duplicate field `ksn`");
}

}  // namespace
}  // namespace mirel

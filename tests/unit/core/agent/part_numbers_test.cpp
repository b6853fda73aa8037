/*
 * Checks how part numbers are read out of JSON. collect_part_numbers goes through an array of
 * objects and adds the number of each to a set, trying several key spellings. json_u32_field does
 * a similar lookup on one object with keys chosen by the caller.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/part_numbers.hpp"

using namespace mirel;
using nlohmann::json;

namespace {

struct PartCase {
    const char* item;
    std::optional<std::uint32_t> expected;
};

TEST(PartNumbersTest, OneItem) {
    // A value that cannot be used does not end the search: -3 is passed over for "0004", which
    // gives 4, and 3.0 for "5". When two values are usable, part_number wins over PartNumber. The
    // largest number accepted is 4294967295; one more gives nothing.
    const PartCase cases[] = {
        {R"({"part_number":7})", 7},
        {R"({"part_number":null,"PartNumber":9})", 9},
        {R"({"part_id":"+12"})", 12},
        {R"({"PartNumber":4294967296})", std::nullopt},
        {R"({"PartNumber":4294967295})", 4294967295u},
        {R"({"part_number":"-3"})", std::nullopt},
        {R"({"part_number":-3,"part_id":"0004"})", 4},
        {R"({"part_number":3.0,"PartNumber":"5"})", 5},
        {R"({"part_number":"1 ","part_id":"++1","PartNumber":"+"})", std::nullopt},
        {R"({"part_number":"99999999999999999999"})", std::nullopt},
        {R"({"part_number":true,"part_id":[1],"PartNumber":{"n":1}})", std::nullopt},
        {R"({"part_number":1,"PartNumber":2})", 1},
        {R"({"partnumber":1})", std::nullopt},
        {R"([{"part_number":1}])", std::nullopt},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) {
        std::set<std::uint32_t> got;
        collect_part_numbers(json::array({json::parse(c.item)}), got);
        std::set<std::uint32_t> want;
        if (c.expected) want.insert(*c.expected);
        EXPECT_EQ(got, want) << c.item;
    }
}

TEST(PartNumbersTest, DuplicatesCollapseAndNonArrayAddsNothing) {
    // The set starts with 1 to show that results are added to what is there. The number 2 and the
    // text "2" become one entry.
    std::set<std::uint32_t> got = {1};
    collect_part_numbers(std::vector<json>{json{{"part_number", 2}}, json{{"PartNumber", "2"}}, json{{"part_id", 1}}},
                         got);
    EXPECT_EQ(got, (std::set<std::uint32_t>{1, 2}));
    collect_part_numbers(json{{"part_number", 3}}, got);
    EXPECT_EQ(got.size(), 2u);
}

TEST(PartNumbersTest, JsonU32FieldUsesCandidateOrder) {
    json v = {{"a", "x"}, {"b", 5}, {"c", 6}};
    // The caller's list sets the order: "a" holds no number, so "c" is next and gives 6, although
    // "b" also fits.
    EXPECT_EQ(json_u32_field(v, {"a", "c", "b"}), 6u);
    EXPECT_EQ(json_u32_field(v, {}), std::nullopt);
    EXPECT_EQ(json_u32_field(json(5), {"a"}), std::nullopt);
    // A signed integer held in the tree counts when it is not negative.
    EXPECT_EQ(json_u32_field(json{{"n", static_cast<std::int64_t>(8)}}, {"n"}), 8u);
}

}  // namespace

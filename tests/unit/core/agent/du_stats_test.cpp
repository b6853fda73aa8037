// The usage statistics both families share: bounded category maps, merged
// listing tasks, samples and the cost estimate's hints.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/du_stats.hpp"

namespace mirel::du {
namespace {

Sample file(std::string name, std::uint64_t size, std::optional<std::int64_t> time = {}, std::string cls = "") {
    return Sample{std::move(name), size, time, std::nullopt, std::move(cls)};
}

// Whatever a listing holds, a category map keeps 1,024 keys of its own plus
// "(other)"; keys already present keep counting under their name, in one
// task and when tasks are merged.
TEST(DuStats, CategoryMapsStayBounded) {
    Stats a = new_stats(3), b = new_stats(3);
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        add_file(i < 1000 ? a : b, file("f.e" + n, 1, i, "class" + n), "dir" + n);
    }
    add_file(a, file("again.e0", 5, std::nullopt, "class0"), std::string("dir0"));
    merge(a, std::move(b));
    for (const Categories* m : {&a.file_types, &a.directories, &a.storage_classes}) {
        EXPECT_EQ(m->size(), kCategoryLimit + 1);
        EXPECT_EQ(m->at("(other)").count, 1500 - kCategoryLimit);
    }
    EXPECT_EQ(a.file_types.at("e0").count, 2u);
    EXPECT_EQ(a.file_types.at("e0").bytes, 6u);
    EXPECT_EQ(a.count, 1501u);
    EXPECT_EQ(a.total_bytes, 1505u);
    EXPECT_EQ(a.size_histogram.size(), 4u);
    ASSERT_EQ(a.largest.size(), 3u);
    EXPECT_EQ(a.largest[0].name, "again.e0");
    ASSERT_EQ(a.oldest.size(), 3u);  // "again.e0" has no time
    EXPECT_EQ(a.oldest[0].name, "f.e0");
    EXPECT_EQ(a.oldest[2].name, "f.e2");
}

TEST(DuStats, CostHintsInTheFamilysWords) {
    const std::int64_t day = 86'400'000, now = 1000 * day;
    Stats s = new_stats(10);
    add_file(s, file("old", 10, now - 91 * day), std::nullopt);
    add_file(s, file("odd", 10, now, "unknown"), std::nullopt);
    const std::map<std::string, double> prices{{"STANDARD", 1.0}};
    auto cost = cost_estimate(s, prices, now, {"old", "unknown"});
    EXPECT_EQ(cost["savings_opportunities"], nlohmann::json::parse(R"(["old","unknown"])"));
    EXPECT_EQ(cost["by_storage_class"]["UNKNOWN"]["priced"], false);
    cost = cost_estimate(s, prices, now, {"old", {}});
    EXPECT_EQ(cost["savings_opportunities"], nlohmann::json::parse(R"(["old"])"));
    EXPECT_TRUE(s.directories.empty());  // no groups were asked for
}

}  // namespace
}  // namespace mirel::du

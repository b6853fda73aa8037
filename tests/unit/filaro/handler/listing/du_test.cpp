// du statistics (folding, merging, samples, cost), the folder entries of a
// listing page and the counting of the dry-run impact estimate.
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/agent/storage_cost.hpp"
#include "filaro/handler/entry/plans.hpp"
#include "filaro/handler/listing/du.hpp"

namespace {

using namespace mirel::filaro;
using nlohmann::json;

// Feeds hand-built rows through the du fold, merge and cost code, then through the listing row
// builder and the dry-run counter, and checks the numbers that come out. A du test creates a stats
// object with a top-k, folds entries in one by one under an instance, space, root and optional
// depth, and reads the maps, samples and rows back. A merge consumes its second object, so later
// checks look at the first. Rows carry no storage class and time 0 unless a test sets them, and
// the fold counts these as STANDARD and as having no known time.
FileInfo file(std::string path, std::int64_t size, std::string cls = "", std::int64_t updated = 0) {
    FileInfo f;
    f.file_path = std::move(path);
    f.size = size;
    f.storage_class = std::move(cls);
    f.updated_at = updated;
    return f;
}

TEST(FilaroDuFold, KeysOfEachMap) {
    struct Case {
        std::string path;
        // Upper bucket bounds are inclusive: 1024 stays in 0-1K and 1025 moves on, and 104857600
        // is still 1M-100M while one more byte lands in >100M.
        std::int64_t size;
        std::string cls;
        // The root matches with or without its trailing slash. A path outside it, such as "plain"
        // under "elsewhere", keeps its own text as the directory key.
        std::string root;
        // Counts path parts below the root: 1 turns docs/a/b.txt into "a", 0 folds it all into
        // ".", and no depth keeps the whole relative path. Empty parts do not count, so a//b/c at
        // depth 2 gives "a/b".
        std::optional<std::uint32_t> depth;
        // The extension is the lower-cased text after the last dot, so ".env" gives "env". A name
        // that ends in a dot or has none goes under "(none)".
        std::string extension, depth_key, bucket, class_key;
    } cases[] = {
        {"docs/a/b.txt", 1024, "", "docs", 1, "txt", "a", "0-1K", "STANDARD"},
        {"docs/c.txt", 1025, "ia", "docs/", 1, "txt", "c.txt", "1K-1M", "IA"},
        {"docs/c.txt", 1048576, "Archive", "docs", 0, "txt", ".", "1K-1M", "ARCHIVE"},
        {"x/y/z.tar.gz", 1048577, "", "", std::nullopt, "gz", "x/y/z.tar.gz", "1M-100M", "STANDARD"},
        {"x/.env", 104857600, "", "", 1, "env", "x", "1M-100M", "STANDARD"},
        {"x/A.TXT", 104857601, "", "", 2, "txt", "x/A.TXT", ">100M", "STANDARD"},
        {"x/name.", -5, "", "", std::nullopt, "(none)", "x/name.", "0-1K", "STANDARD"},
        {"plain", 0, "", "elsewhere", std::nullopt, "(none)", "plain", "0-1K", "STANDARD"},
        {"a//b/c", 1, "", "", 2, "(none)", "a/b", "0-1K", "STANDARD"},
    };
    for (const auto& c : cases) {
        // Fresh stats for each case leave one key per map, which is why begin() is enough below.
        auto s = new_filaro_du_stats(10);
        du_fold_entry(s, file(c.path, c.size, c.cls), "i", "s", c.root, c.depth);
        // A negative size adds no bytes, yet the object is still counted and falls in the lowest
        // bucket.
        const std::uint64_t bytes = c.size > 0 ? static_cast<std::uint64_t>(c.size) : 0;
        EXPECT_EQ(s.file_types.begin()->first, c.extension) << c.path;
        EXPECT_EQ(s.directories.begin()->first, c.depth_key) << c.path;
        EXPECT_EQ(s.size_histogram.at(c.bucket).count, 1u) << c.path;
        EXPECT_EQ(s.size_histogram.at(c.bucket).bytes, bytes) << c.path;
        EXPECT_EQ(s.storage_classes.begin()->first, c.class_key) << c.path;
        EXPECT_EQ(s.total_bytes, bytes);
        // One entry was folded, but all four buckets exist, so a reader can look up an empty one.
        EXPECT_EQ(s.size_histogram.size(), 4u);
    }
}

TEST(FilaroDuFold, SamplesRowsAndMerge) {
    auto a = new_filaro_du_stats(2);
    auto b = new_filaro_du_stats(2);
    du_fold_entry(a, file("b", 5, "", 300), "i", "s", "", std::nullopt);
    du_fold_entry(a, file("a", 5, "", 0), "i", "s", "", std::nullopt);  // no time: never among the oldest
    du_fold_entry(b, file("c", 9, "", 200), "i", "s", "", std::nullopt);
    du_fold_entry(b, file("d", 1, "", 100), "i", "s", "", std::nullopt);
    // Trailing slashes are dropped before the lookup, so "f//" and "f/" are one folder and "/"
    // leaves no name to add. The result is true just for a new folder.
    EXPECT_TRUE(du_add_folder(b, "f//"));
    EXPECT_FALSE(du_add_folder(b, "f/"));
    EXPECT_FALSE(du_add_folder(b, "/"));
    EXPECT_TRUE(du_add_folder(a, "f"));
    // Both sides hold at most two samples, and the merge must rank them again: sizes 9, 5, 5, 1
    // give c and then a, and times 100, 200, 300 give d and c, which pushes b out.
    merge_filaro_du_stats(a, std::move(b));
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.folder_count, 1u);  // the same folder from two listings
    EXPECT_EQ(a.total_bytes, 20u);
    ASSERT_EQ(a.largest.size(), 2u);
    EXPECT_EQ(a.largest[0].name, "c");
    EXPECT_EQ(a.largest[1].name, "a");  // equal sizes by path
    ASSERT_EQ(a.oldest.size(), 2u);
    EXPECT_EQ(a.oldest[0].name, "d");
    EXPECT_EQ(a.oldest[1].name, "c");
    ASSERT_EQ(a.rows.size(), 4u);
    // Rows keep fold order with the target's own rows first, and the source is built from the
    // instance, space and path.
    EXPECT_EQ(a.rows[0].source, "filaro://i/s/b");
    EXPECT_EQ(a.rows[0].operation, "du");
    EXPECT_FALSE(a.rows[0].etag || a.rows[0].crc64);

    // Top-k 0 leaves both sample lists empty, and the false flag turns the rows off.
    auto none = new_filaro_du_stats(0, false);
    du_fold_entry(none, file("x", 5, "", 7), "i", "s", "", std::nullopt);
    EXPECT_TRUE(none.largest.empty() && none.oldest.empty() && none.rows.empty());
    EXPECT_TRUE(validate_filaro_du_top_k(1000));
    EXPECT_EQ(validate_filaro_du_top_k(1001).error().message(), "du --top-k must be less than or equal to 1000");
}

TEST(FilaroDuFold, SizesNearTheLimitHoldTheTotal) {
    // A listing may claim sizes near the int64 limit: totals stop at the
    // largest value instead of wrapping round to a small one.
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    auto a = new_filaro_du_stats(10), b = new_filaro_du_stats(10);
    // Three entries are needed to overflow: two make 2^64 - 2, which still fits, and the third
    // goes past the limit.
    for (auto path : {"x", "y", "z"}) du_fold_entry(a, file(path, big), "i", "s", "", std::nullopt);
    du_fold_entry(b, file("w", big), "i", "s", "", std::nullopt);
    EXPECT_EQ(a.total_bytes, top);
    EXPECT_EQ(a.size_histogram.at(">100M").bytes, top);
    EXPECT_EQ(a.file_types.at("(none)").bytes, top);
    // Totals computed again from the rows must stop at the same value as the running ones.
    EXPECT_EQ(FilaroListing::with_totals(a.rows).total_bytes, top);
    // Adds to a total that is already at the limit; the object count is still exact afterwards.
    merge_filaro_du_stats(a, std::move(b));
    EXPECT_EQ(a.total_bytes, top);
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.storage_classes.at("STANDARD").bytes, top);
}

TEST(FilaroListingRows, FolderEntriesOnceEach) {
    std::vector<FileInfo> files{file("docs/a/", 0), file("docs/a", 1), file("docs/a//", 0), file("docs/", 0),
                                file("docs/b", 0), file("docs/c.txt", 3)};
    // Marks a folder by type alone, as the path has no trailing slash; it must still move from the
    // files to the folders.
    files[4].file_type = "Folder";
    std::vector<FolderInfo> folders{{"docs/a/", 0}};
    build_file_listing_rows(files, folders, "docs/");
    ASSERT_EQ(files.size(), 2u);  // "docs/a" is a file beside the folder "docs/a/"
    EXPECT_EQ(files[0].file_path, "docs/a");
    EXPECT_EQ(files[1].file_path, "docs/c.txt");
    ASSERT_EQ(folders.size(), 2u);  // the listed folder itself and repeats dropped
    EXPECT_EQ(folders[1].folder, "docs/b");
}

TEST(FilaroDuCost, RoundingPricesAndSavings) {
    const std::int64_t day = 86'400'000, now = 1000 * day;
    auto s = new_filaro_du_stats(10);
    // One GiB in the default class, one day past the 90-day limit, so it is the entry that earns
    // the savings hint.
    du_fold_entry(s, file("a", 1073741824, "", now - 91 * day), "i", "s", "", std::nullopt);
    du_fold_entry(s, file("b", 536870912, "deep", now - day), "i", "s", "", std::nullopt);
    auto prices = mirel::parse_storage_prices({"standard=0.2", "IA=1e-1=x"});
    EXPECT_FALSE(prices);  // several "=": the price is "1e-1=x"
    // Class names in prices match regardless of case: "standard" here prices the STANDARD bytes.
    prices = mirel::parse_storage_prices({"standard=0.2"});
    ASSERT_TRUE(prices);
    auto cost = du_cost_estimate(s, *prices, now);
    EXPECT_EQ(cost["by_storage_class"]["STANDARD"],
              json::parse(R"({"bytes":1073741824,"estimated_cny_month":0.2,"gb":1.0,"price_cny_per_gb_month":0.2,
                              "priced":true})"));
    // A class without a price is still reported with its size, 536870912 / 2^30 = 0.5, but adds
    // nothing to the total, which stays 1.0 * 0.2.
    EXPECT_EQ(cost["by_storage_class"]["DEEP"]["priced"], false);
    EXPECT_EQ(cost["by_storage_class"]["DEEP"]["gb"], 0.5);
    EXPECT_EQ(cost["estimated_total_cny_month"], 0.2);
    EXPECT_EQ(cost["savings_opportunities"].size(), 1u);
    EXPECT_EQ(cost["currency"], "CNY");
    // Exactly 90 days is not older than 90 days; without STANDARD bytes no hint.
    auto recent = new_filaro_du_stats(10);
    du_fold_entry(recent, file("a", 3, "", now - 90 * day), "i", "s", "", std::nullopt);
    EXPECT_TRUE(du_cost_estimate(recent, *prices, now)["savings_opportunities"].empty());
    auto cold = new_filaro_du_stats(10);
    du_fold_entry(cold, file("a", 3, "IA", 1), "i", "s", "", std::nullopt);
    EXPECT_TRUE(du_cost_estimate(cold, *prices, now)["savings_opportunities"].empty());
    auto empty = du_cost_estimate(new_filaro_du_stats(10), *prices, now);
    EXPECT_EQ(empty["by_storage_class"], json::object());
    EXPECT_EQ(empty["estimated_total_cny_month"], 0.0);
}

TEST(FilaroPlanImpact, Counting) {
    struct Case {
        std::size_t files, folders;
        bool folders_are_items;
        // Affected stops at 10000 while scanned keeps the full count. With folders as items, 9998
        // + 5 gives 10003 scanned and 10000 affected; otherwise the folders are ignored.
        std::uint64_t affected, scanned;
        bool truncated;
        // Each affected object costs 5 ms: 199 give 995ms, and from 1000 ms on the text is in
        // seconds with one decimal, so 9998 objects (49.99 s) show as 50.0s. Nothing affected
        // gives no duration.
        std::optional<std::string> duration;
    } cases[] = {
        {10000, 0, false, 10000, 10000, false, "50.0s"},
        {10001, 0, false, 10000, 10001, true, "50.0s"},
        {9998, 5, true, 10000, 10003, true, "50.0s"},
        {9998, 5, false, 9998, 9998, false, "50.0s"},
        {199, 0, false, 199, 199, false, "995ms"},
        {200, 0, false, 200, 200, false, "1.0s"},
        {0, 0, true, 0, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        PlanTreeListing l;
        l.file_sizes.assign(c.files, 2);
        l.folders.assign(c.folders, "f/");
        auto i = count_plan_impact(l, c.folders_are_items, true);
        EXPECT_EQ(i.affected_objects, c.affected) << c.files;
        // Files fill the 10000 places before folders do, and folders add no bytes, so 9998 files
        // and 5 folders still give 19996.
        EXPECT_EQ(i.affected_bytes, 2 * std::min<std::uint64_t>(c.files, 10000)) << c.files;
        EXPECT_EQ(i.scanned_count, c.scanned) << c.files;
        EXPECT_EQ(i.preview_truncated, c.truncated) << c.files;
        EXPECT_EQ(i.estimated_duration, c.duration) << c.files;
        EXPECT_EQ(i.risk_level, "critical");
    }
    PlanTreeListing odd;
    // The -7 counts as an object of 0 bytes; the other three together pass the unsigned limit.
    odd.file_sizes = {-7, INT64_MAX, INT64_MAX, INT64_MAX};
    auto i = count_plan_impact(odd, false, false);
    EXPECT_EQ(i.affected_objects, 4u);
    EXPECT_EQ(i.affected_bytes, UINT64_MAX);  // stops instead of wrapping
    EXPECT_EQ(i.risk_level, "medium");
}

}  // namespace

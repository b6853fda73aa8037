// What a sync copies and what its --delete removes.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/batch/sync_compare.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {
namespace {

namespace fs = std::filesystem;
// Checks which pairs a sync treats as up to date, which destination entries are extra, and the
// order in which extras go. The helpers below build the two kinds of side: local from a size and a
// time in nanoseconds, listed from a listing entry whose time is text. sync_up_to_date takes the
// source first and the destination second, and swapping them can change the answer. The later
// tests use real temporary directories, because extras are found by walking the disk.
constexpr std::int64_t kS = 1'000'000'000;

using batch::SyncRules;
using batch::SyncSide;

// A file side is given no etag, so a pair with one is settled by size and time.
SyncSide local(std::uint64_t size, std::int64_t ns) { return walked_side(size, batch::Instant::from_nanoseconds(ns)); }
SyncSide listed(std::uint64_t size, std::optional<std::string> etag, std::string lm) {
    return listed_side(high_level::ListedObject{"k", lm, std::move(etag), std::nullopt, size});
}

TEST(SyncCompareTest, UpToDateRule) {
    const std::string t10 = "2026-01-01T00:00:10.000Z", t11 = "2026-01-01T00:00:11.000Z";
    // Taken from the parsed listing text, so the file times in the table can be set half a second
    // or a second away from it.
    const std::int64_t at10 = listed(1, {}, t10).modified.value().seconds * kS;
    struct Case {
        const char* name;
        SyncSide src, dst;
        // The first flag is size-only, the second exact.
        SyncRules rules;
        bool up_to_date;
    };
    // Unequal sizes always mean a copy, even with equal etags. Under size-only, equal sizes then
    // settle it; otherwise two etags decide before any time is read, so differing etags force a
    // copy even from an older source. Times against a listing count in whole seconds: a file at
    // 10.5 s matches a listing at 10 s, one at 11 s is newer. Under exact, any difference in time
    // means a copy, even when the destination is newer, and a file never matches a listing by
    // time.
    const Case cases[] = {
        {"sizes differ, same etag", listed(4, "e", t10), listed(5, "e", t10), {}, false},
        {"sizes differ, size-only", local(4, 0), local(5, 0), {true, false}, false},
        {"same etag, other times", listed(4, "e", t11), listed(4, "e", t10), {}, true},
        {"same-size edit: etags differ", listed(4, "e1", t10), listed(4, "e2", t11), {}, false},
        {"etags differ, size-only", listed(4, "e1", t10), listed(4, "e2", t11), {true, false}, true},
        {"same-size edit: local source newer", local(4, 20 * kS), local(4, 10 * kS), {}, false},
        {"source newer, size-only", local(4, 20 * kS), local(4, 10 * kS), {true, false}, true},
        {"source older", local(4, 10 * kS), local(4, 20 * kS), {}, true},
        {"same second as the listing", local(4, at10 + kS / 2), listed(4, {}, t10), {}, true},
        {"listing a second newer than the file", listed(4, {}, t11), local(4, at10 + kS / 2), {}, false},
        {"file a second newer than the listing", local(4, at10 + kS), listed(4, {}, t10), {}, false},
        {"unreadable listing time", listed(4, {}, "soon"), local(4, at10), {}, true},
        {"exact: same texts", listed(4, {}, t10), listed(4, {}, t10), {false, true}, true},
        {"exact: other texts", listed(4, {}, t11), listed(4, {}, t10), {false, true}, false},
        {"exact: same local times", local(4, 7), local(4, 7), {false, true}, true},
        {"exact: destination newer", local(4, 7), local(4, 9), {false, true}, false},
        {"exact: listing against a file", listed(4, {}, t10), local(4, at10), {false, true}, false},
        {"exact: same etag wins", listed(4, "e", t11), listed(4, "e", t10), {false, true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch::sync_up_to_date(c.src, c.dst, c.rules, kSyncPolicy), c.up_to_date) << c.name;
}

// A file written in the year 2300 holds more nanoseconds than one count
// can: its side must still order after a listing of the second before.
TEST(SyncCompareTest, FarFileTimesKeepTheirOrder) {
    test::TempDir dir;
    const fs::path f = dir.write("far.txt", "four");
    // In nanoseconds this is about 1.04e19, above the signed 64-bit limit of about 9.22e18.
    const std::int64_t at = 10'413'792'000;  // 2300-01-01T00:00:00Z
    // The first entry is the access time, the second the modification time, so the file is a
    // quarter second into the year.
    const struct timespec times[2] = {{at, 0}, {at, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // A file system may store another time without reporting an error, so the value is read back
    // first.
    if (st.st_mtim.tv_sec != at) GTEST_SKIP() << "the file system does not keep times of that year";
    std::unordered_set<std::string> keys;
    auto walked = transfer::collect_sync_upload_items({f}, dir.path(), "", std::nullopt, {}, keys);
    ASSERT_EQ(walked.size(), 1u);
    // Both ways of making a file side, directly from the path and through the upload walk, must
    // keep the far time.
    const SyncSide sides[] = {local_side(f).value(), walked_side(walked[0].size, walked[0].modified)};
    for (const auto& file : sides) {
        // A wrapped or clamped time would make the file look older than this listing, and the copy
        // would be skipped.
        EXPECT_FALSE(batch::sync_up_to_date(file, listed(4, {}, "2299-12-31T23:59:59.000Z"), {}, kSyncPolicy));
        EXPECT_TRUE(batch::sync_up_to_date(file, listed(4, {}, "2300-01-01T00:00:00.000Z"), {}, kSyncPolicy));
        EXPECT_TRUE(batch::sync_up_to_date(listed(4, {}, "2299-12-31T23:59:59.000Z"), file, {}, kSyncPolicy));
    }
}

TEST(SyncCompareTest, ExtraLocalEntries) {
    test::TempDir dst;
    dst.write("keep.txt", "k");
    dst.write("sub/a.txt", "a");
    dst.write("old.tmp", "t");
    dst.write("gone/x.txt", "xx");
    const transfer::NameFilters none{}, no_tmp{std::nullopt, std::string("*.tmp")};
    // old.tmp is missing from the wanted keys too, but the filter shields it from deletion, which
    // leaves gone/x.txt.
    auto extras = find_sync_extra_entries(dst.path(), {"keep.txt", "sub/a.txt"}, no_tmp);
    ASSERT_TRUE(extras);
    ASSERT_EQ(extras->size(), 1u);
    EXPECT_EQ(extras->at(0).relative_key, "gone/x.txt");
    EXPECT_EQ(extras->at(0).source, (dst / "gone/x.txt").string());
    EXPECT_EQ(extras->at(0).size, 2u);
    EXPECT_EQ(find_sync_extra_entries(dst.path(), {}, none)->size(), 4u);
    // A destination that does not exist yet has nothing to delete and is not an error.
    EXPECT_TRUE(find_sync_extra_entries(dst / "missing", {}, none)->empty());

    test::TempDir src;
    src.write("keep.txt", "k");
    auto local = plan_sync_local_source(src.path(), dst.path(), none);
    ASSERT_TRUE(local);
    // The source holds keep.txt alone, so the other three files in dst are extras, sub/a.txt now
    // among them.
    EXPECT_EQ(local->size(), 3u);
    for (const auto& a : *local) {
        EXPECT_NE(a.relative_key, "keep.txt");
    }
}

TEST(SyncCompareTest, ExtrasDeleteDeepestFirst) {
    std::vector<transfer::ManifestAction> actions;
    for (const char* k : {"d/", "d/e/f.txt", "a", "d/e/"})
        actions.push_back({.operation = "delete-extra",
                           .relative_key = k,
                           .source = std::string("zub://b/") + k,
                           .target = high_level::Endpoint(high_level::object_at("b", k))});
    // Ordered by local/x, not by its longer full path, which would not fit between the bucket keys
    // as expected below.
    actions.push_back({.operation = "delete-extra",
                       .relative_key = "local/x",
                       .source = "/tmp/dst/local/x",
                       .target = high_level::Endpoint(high_level::LocalPath{"/tmp/dst/local/x"})});
    sort_sync_entries(actions);
    std::vector<std::string> order;
    for (const auto& a : actions) order.emplace_back(sync_destination_key(a));
    // Key lengths fall from 9 through 7, 4 and 2 to 1. A child's key is longer than its folder's,
    // so d/e/f.txt goes before d/e/, and that before d/.
    EXPECT_EQ(order, (std::vector<std::string>{"d/e/f.txt", "local/x", "d/e/", "d/", "a"}));
}

}  // namespace
}  // namespace mirel::zub

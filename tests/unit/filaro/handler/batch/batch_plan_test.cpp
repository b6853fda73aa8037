// The drive batch planners over in-memory listings: listed names that must
// never be used, the order of a bottom-up remove and the folders an entry
// keeps, the sync comparison and key sets, the extras --delete removes, and
// the uploads a remove target covers.

#include <gtest/gtest.h>

#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "filaro/handler/listing/remote_names.hpp"
#include "core/support/safe_path.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

// Each row gives one listed path, and the key is what remains once the "docs/" prefix is taken
// off, put after the base when there is one. "docs/sub/b.txt" leaves "sub/b.txt", and base "docs"
// turns that into "docs/sub/b.txt".
TEST(BatchNames, ListedNamesOutsideTheRootOrWithBadSegmentsFailTheirRow) {
    struct Row {
        std::string path;
        std::optional<std::string> base;
        std::optional<std::string> key;  // none: refused
    };
    // The refused rows cover dot segments, empty segments, a trailing slash, control bytes and
    // paths outside the prefix. "docsx/a" starts with the same letters but lacks the slash, so it
    // is outside too. The literal with \x01 is split because the hex escape would otherwise take
    // in the b.
    const std::vector<Row> rows = {
        {"docs/a.txt", std::nullopt, "a.txt"},
        {"docs/sub/b.txt", std::string("docs"), "docs/sub/b.txt"},
        {"docs/../x", std::nullopt, std::nullopt},
        {"docs/a/../../x", std::nullopt, std::nullopt},
        {"docs/./a", std::nullopt, std::nullopt},
        {"docs/a//b", std::nullopt, std::nullopt},
        {"docs//abs", std::nullopt, std::nullopt},
        {"docs/", std::nullopt, std::nullopt},
        {"docs/a/", std::nullopt, std::nullopt},
        {"docs/a\x01" "b", std::nullopt, std::nullopt},
        {"docs/a\x7f", std::nullopt, std::nullopt},
        {"other/x", std::nullopt, std::nullopt},
        {"docsx/a", std::nullopt, std::nullopt},
        {"/docs/a", std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        auto k = remote_relative_key(r.path, "docs/", r.base);
        if (r.key) {
            ASSERT_TRUE(k) << r.path << ": " << k.error().message();
            EXPECT_EQ(*k, *r.key) << r.path;
        } else {
            // The streamed text is evaluated only when the expectation fails, which is just when k
            // holds a key to print.
            EXPECT_FALSE(k) << r.path << " gave " << *k;
        }
    }
    // An empty prefix strips nothing, so the whole path is the key.
    EXPECT_EQ(remote_relative_key("a/b", "", std::nullopt).value(), "a/b");
}

// What a drive upload sends is what a drive download takes: the listing's
// own rule and the local join's, asked of the name the upload would create.
TEST(BatchNames, UploadNamesAreTheNamesADownloadTakes) {
    // No verdict is written down per name. The upload's refusal is compared with what the two
    // download rules say, so a change to one side alone shows up as a mismatch.
    test::TempDir root;
    const std::string names[] = {"a",    "d/e", " lead", "trail ", "\xE2\x82\xAC", "a:b", "ab:c", ":", "C:", "tb\\",
                                 "a\\b", "x\ty",  "n\nl",   "\x7f",     "a//b",         "./a", "a/..", "",  "/a", "d/"};
    for (const auto& n : names) {
        const bool refused = refuse_unreturnable_drive_upload("src/" + n, n).has_value();
        auto key = remote_relative_key("docs/" + n, "docs/", std::nullopt);
        // The join is asked only if the listing rule gave a key. A name counts as taken when both
        // rules accept it.
        const bool taken = key && safe_local_join(root.path(), *key).has_value();
        EXPECT_EQ(refused, !taken) << n;
    }
    auto e = refuse_unreturnable_drive_upload("src/x\x01y", "x\x01y");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), "local name 'src/x\\u{1}y' is not uploaded: its remote name 'x\\u{1}y' holds a control "
                            "character, which no download could give back");
}

TEST(BatchNames, JoinsBasesAndFilters) {
    // Exactly one slash ends up between the two parts, whichever side brought one. When either
    // part is empty the other comes back with no slash added.
    EXPECT_EQ(join_remote_path("docs/", "/a"), "docs/a");
    EXPECT_EQ(join_remote_path("", "a"), "a");
    EXPECT_EQ(join_remote_path("docs", ""), "docs");
    const auto end = [](std::string_view source) {
        return make_transfer_ends("qo-filaro cp", source, "filaro://i/s/").value().source;
    };
    // The base is the last segment with the trailing slash ignored: "photos/2024/" gives "2024",
    // and a local folder follows the same rule.
    EXPECT_EQ(recursive_source_base(end("filaro://i/s/photos/2024/"), true).value(), "2024");
    EXPECT_EQ(recursive_source_base(end("/tmp/tree/"), true).value(), "tree");
    // A space root has no last segment to use. With the flag set that is an error; without it the
    // call succeeds and holds no base, which is why only the second check unwraps the result.
    EXPECT_FALSE(recursive_source_base(end("filaro://i/s"), true));
    EXPECT_FALSE(recursive_source_base(end("filaro://i/s"), false).value());
    EXPECT_TRUE(filaro_passes_include_exclude("a/b.txt", std::string("*.txt"), std::nullopt));
    // The include pattern matches here as it did above, so the false result shows that an exclude
    // match wins over an include match.
    EXPECT_FALSE(filaro_passes_include_exclude("a/b.txt", std::string("*.txt"), std::string("a/*")));
    EXPECT_EQ(batch_item_key("upload", "a", "filaro://i/s/a"), "upload|a|filaro://i/s/a");
}

// The wanted order follows falling path length: 7, 7, 5, 4 and 1 characters. A child's path is
// longer than that of the folder holding it, so a folder comes up only after its contents. Length
// also puts folder "d/sub" ahead of file "d/bb".
TEST(RmPlan, DeepestFirstFilesBeforeFoldersDuplicatesDropped) {
    // "d/sub" is listed twice and must be left once.
    std::vector<RmPlanEntry> plan = {{"d", true},     {"d/a.txt", false}, {"d/sub", true},
                                     {"d/sub/x", false}, {"d/sub", true},    {"d/bb", false}};
    sort_rm_plan(plan);
    const std::vector<RmPlanEntry> want = {
        {"d/sub/x", false}, {"d/a.txt", false}, {"d/sub", true}, {"d/bb", false}, {"d", true}};
    EXPECT_EQ(plan, want);
}

TEST(RmPlan, Filter) {
    struct Row {
        RmPlanEntry e;
        std::optional<std::string> include, exclude;
        bool passes;
    };
    // A folder is matched as its path with a slash added. "d/cache" is tested as "d/cache/" and
    // meets "*cache/", while the file "d/cache/x" does not, because the pattern has to reach the
    // end of the text. Folders can thus be named by a pattern without naming the files in them.
    const std::vector<Row> rows = {
        {{"d/keep.log", false}, std::nullopt, std::string("*.log"), false},
        {{"d/a.txt", false}, std::nullopt, std::string("*.log"), true},
        {{"d/cache", true}, std::nullopt, std::string("*cache/"), false},
        {{"d/cache/x", false}, std::nullopt, std::string("*cache/"), true},
        {{"d/a.txt", false}, std::string("*.txt"), std::nullopt, true},
        {{"d/sub", true}, std::string("*sub/"), std::nullopt, true},
        {{"d/b.bin", false}, std::string("*.txt"), std::nullopt, false},
    };
    for (const auto& r : rows) EXPECT_EQ(rm_entry_passes_filter(r.e, r.include, r.exclude), r.passes) << r.e.path;
}

TEST(SyncPlan, ComparesBeforeItCopies) {
    // A crc64 of 0 stands for a checksum that is not known, so it can't make two sides differ.
    struct Fact {
        std::uint64_t size;
        std::int64_t updated_ms;
        std::uint64_t crc64;
        batch::SyncSide side() const { return drive_side(size, batch::Instant::from_milliseconds(updated_ms), crc64); }
    };
    struct Row {
        Fact src, dst;
        // The first flag is size-only, the second exact timestamps; empty braces leave both off.
        batch::SyncRules rules;
        bool up_to_date;
    };
    const std::vector<Row> rows = {
        {{10, 100, 0}, {10, 200, 0}, {}, true},             // destination newer, same size
        {{10, 300, 0}, {10, 200, 0}, {}, false},            // source newer
        {{11, 100, 0}, {10, 200, 0}, {}, false},            // size differs
        {{10, 100, 7}, {10, 200, 8}, {}, false},            // both checksums known and differ
        {{10, 100, 7}, {10, 200, 0}, {}, true},             // one checksum unknown
        {{10, 300, 7}, {10, 200, 8}, {true, false}, true},  // --size-only
        {{11, 300, 7}, {10, 200, 8}, {true, false}, false},
        {{10, 100, 0}, {10, 200, 0}, {false, true}, false},  // --exact-timestamps: any difference
        {{10, 200, 0}, {10, 200, 0}, {false, true}, true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(batch::sync_up_to_date(rows[i].src.side(), rows[i].dst.side(), rows[i].rules, kSyncPolicy),
                  rows[i].up_to_date)
            << "row " << i;
}

TEST(SyncPlan, DeleteExtraSkipsWhatTheSourceHoldsAndTheFoldersAboveKeptEntries) {
    SyncSourceKeys keys;
    // Adding one file also marks each folder above it as kept, which the next two checks rely on.
    keys.add_file("a/b/c.txt");
    EXPECT_TRUE(keys.folders.kept("a"));
    EXPECT_TRUE(keys.folders.kept("a/b"));

    auto file = [](std::string path) {
        FileInfo f;
        f.file_path = std::move(path);
        f.size = 1;
        f.etag = "\"e\"";
        return f;
    };
    const FilaroTarget dest{"i", "s", "dst"};
    // Only "dst/a/old.txt" and "dst/gone/x.txt" are extras to delete. The others are held by the
    // source, excluded by "*.log", outside "dst/", or refused for an empty segment or a control
    // byte.
    const std::vector<FileInfo> files = {file("dst/a/b/c.txt"), file("dst/a/old.txt"), file("dst/gone/x.txt"),
                                         file("dst/logs/keep.log"), file("elsewhere/y.txt"),
                                         file("dst/odd/x//y.log"), file("dst/odd2/\x01")};
    // A file whose name is refused is never deleted, nor the folders above it.
    const std::vector<std::string> folders = {"dst/a",     "dst/a/b", "dst/gone", "dst/logs",
                                              "dst/empty", "dst/odd", "dst/odd/x", "dst/odd2"};
    std::vector<RefusedListedEntry> refused;
    auto rows =
        plan_drive_delete_extra(dest, "dst/", files, folders, keys, std::nullopt, std::string("*.log"), &refused);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : rows) got.emplace_back(r.operation, r.source);
    // Files come before folders, and longer paths before shorter ones within each group.
    // "dst/logs", "dst/odd", "dst/odd/x" and "dst/odd2" stay because an entry below each is kept,
    // and "dst/a" and "dst/a/b" because the source has them.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"delete-extra", "filaro://i/s/dst/gone/x.txt"},
        {"delete-extra", "filaro://i/s/dst/a/old.txt"},
        {"delete-extra-folder", "filaro://i/s/dst/empty"},
        {"delete-extra-folder", "filaro://i/s/dst/gone"},
    };
    EXPECT_EQ(got, want);
    ASSERT_FALSE(rows.empty());
    // The row carries the etag from the listing, quotes included.
    EXPECT_EQ(rows.front().etag, "\"e\"");
    // A refused name the filters pass is handed back for its row; one they
    // exclude is no extra, and one outside the folder is never seen.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.front().entry, (RmPlanEntry{"dst/odd2/\x01", false}));
    EXPECT_NE(refused.front().why.message().find("control character"), std::string::npos);
}

TEST(RmUploads, CheckpointsUnderTheTarget) {
    auto cp = [](std::string path, std::optional<std::string> id = "u1") {
        UploadCheckpoint c;
        c.instance = "i";
        c.space = "s";
        c.file_path = std::move(path);
        c.upload_id = std::move(id);
        return c;
    };
    struct Row {
        UploadCheckpoint cp;
        FilaroTarget target;
        bool matches;
    };
    // A target ending in a slash covers what lies below it, one without a slash covers that exact
    // path, and an empty path covers the whole space. A checkpoint whose upload id is absent or
    // empty matches nothing, even when its path does.
    const std::vector<Row> rows = {
        {cp("docs/a.bin"), {"i", "s", "docs/"}, true},
        {cp("docs2/a.bin"), {"i", "s", "docs/"}, false},
        {cp("docs/a.bin"), {"i", "s", "docs/a.bin"}, true},
        {cp("docs/a.bin/x"), {"i", "s", "docs/a.bin"}, false},
        {cp("docs/a.bin"), {"i", "s", ""}, true},
        {cp("docs/a.bin"), {"i", "t", ""}, false},
        {cp("docs/a.bin", std::nullopt), {"i", "s", ""}, false},
        {cp("docs/a.bin", ""), {"i", "s", ""}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(checkpoint_matches_target(r.cp, r.target), r.matches) << r.cp.file_path << " " << r.target.path;
    EXPECT_EQ(upload_report_target(cp("docs/a.bin"), "u1"), "filaro://i/s/docs/a.bin?uploadId=u1");
}

}  // namespace
}  // namespace mirel::filaro

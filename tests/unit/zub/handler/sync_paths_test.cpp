// The local walk and the path-to-key rule of the recursive commands.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// Real directory trees with symbolic links are walked first, since what the walk returns decides
// which files the recursive commands touch. Local paths then become object keys, by cutting the
// root and joining prefix, optional top folder and the rest with single slashes. The last test
// feeds plain key lists to the helpers that pick out extra objects, folder markers and delete
// actions. The key sets passed in are filled by the collecting calls and form the basis for
// deciding what is extra.
TEST(SyncPathsTest, WalkStaysInsideTheRootAndEndsOnCycles) {
    test::TempDir outside, root;
    outside.write("secret.txt", "s");
    root.write("a.txt", "a");
    root.write("sub/b.txt", "bb");
    // Each link stands for one rule: a directory and a file outside the root, a loop back to the
    // root, and a file inside it. Creation is asserted because a missing link would let the walk
    // pass with nothing to refuse.
    ASSERT_EQ(::symlink(outside.path().c_str(), (root / "escape").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (root / "leak.txt").c_str()), 0);
    ASSERT_EQ(::symlink(root.path().c_str(), (root / "sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink((root / "a.txt").c_str(), (root / "alias.txt").c_str()), 0);
    // A directory link that stays inside the tree is not entered either: a
    // sync --delete walking it would remove files through the link.
    root.write("real/c.txt", "c");
    ASSERT_EQ(::symlink((root / "real").c_str(), (root / "via").c_str()), 0);
    auto files = walk_local_files(root.path());
    ASSERT_TRUE(files);
    std::vector<std::string> rel;
    for (const auto& f : *files) rel.push_back(f.lexically_relative(root.path()).string());
    // Only the link to a file inside the root is listed, under its own name. The vector comparison
    // also fixes the sorted order.
    EXPECT_EQ(rel, (std::vector<std::string>{"a.txt", "alias.txt", "real/c.txt", "sub/b.txt"}));
}

TEST(SyncPathsTest, KeysFromLocalFiles) {
    test::TempDir root;
    fs::path f = root.write("d/x.txt", "x");
    // The result is nested: the outer level tells success from failure, the inner one tells a key
    // from a file left out by the filters.
    EXPECT_EQ(**local_file_key(f, root.path(), "pre", std::nullopt, {}), "pre/d/x.txt");
    // A slash at the end of the prefix is not doubled, and the top folder goes between prefix and
    // relative path.
    EXPECT_EQ(**local_file_key(f, root.path(), "pre/", std::string("top"), {}), "pre/top/d/x.txt");
    EXPECT_EQ(**local_file_key(f, root.path().string() + "/", "", std::nullopt, {}), "d/x.txt");
    // An excluded file is a success without a key, unlike a file outside the root, which is an
    // error.
    EXPECT_FALSE(*local_file_key(f, root.path(), "p", std::nullopt, {std::nullopt, std::string("*.txt")}));
    auto outside = local_file_key("/elsewhere/y", root.path(), "p", std::nullopt, {});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "failed to derive relative path: prefix not found");
    std::unordered_set<std::string> keys;
    // The file outside the root is left out and does not fail the batch, so one item remains.
    auto items = collect_sync_upload_items({f, "/elsewhere/y"}, root.path(), "p", std::nullopt, {}, keys);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].size, 1u);
    EXPECT_TRUE(keys.contains("p/d/x.txt"));
}

TEST(SyncPathsTest, ExtraObjectsAndMarkers) {
    ObjectIndex idx;
    index_objects_by_key(idx, {{"dst/a", {}, {}, {}, 1}, {"dst/b", {}, {}, {}, 2}});
    // Extra means indexed but not in the last set: dst/a is wanted, so only dst/b remains.
    auto extra = select_extra_objects(idx, "dst/", {}, {"dst/a"});
    ASSERT_EQ(extra.size(), 1u);
    std::vector<ManifestAction> actions;
    map_sync_delete_extra_items(actions, extra, "bkt", "dst/");
    EXPECT_EQ(actions.at(0).operation, "delete-extra");
    EXPECT_EQ(actions.at(0).relative_key, "b");
    EXPECT_EQ(actions.at(0).source, "zub://bkt/dst/b");
    // A trailing slash makes a key a folder marker; both lists keep the input order.
    auto [plain, markers] = partition_marker_keys({"a", "d/", "b"});
    EXPECT_EQ(plain, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(markers, (std::vector<std::string>{"d/"}));
    std::unordered_set<std::string> keys;
    // The source prefix is cut and the folder name put back: src/x/y becomes x/y, then src/x/y,
    // then dst/src/x/y.
    collect_sync_source_keys(keys, {"src/x/y"}, "src/", std::string("src"), "dst");
    EXPECT_TRUE(keys.contains("dst/src/x/y"));
    std::unordered_set<std::string> paths;
    // Slashes around the prefix do not matter, and the extra one in src//c is dropped, so the
    // local path stays relative.
    collect_sync_local_paths(paths, {"src/a/b", "src//c"}, "/src/", std::nullopt);
    EXPECT_EQ(paths, (std::unordered_set<std::string>{"a/b", "c"}));
    EXPECT_EQ(strip_key_prefix("src/a", "/src/"), "a");

    // The source decides whether an action is a folder marker. The local path ./photos/ stays
    // ordinary although its relative key also ends in a slash.
    std::vector<ManifestAction> sync_actions;
    for (auto [rel, src] : {std::pair{"photos/", "zub://b/photos/"}, std::pair{"x.jpg", "zub://b/photos/x.jpg"},
                            std::pair{"photos/", "./photos/"}, std::pair{"d/", "zub://"}})
        sync_actions.push_back({.operation = "delete-extra", .relative_key = rel, .source = src});
    auto [ordinary, dirs] = partition_sync_items(sync_actions);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].source, "zub://b/photos/");
    EXPECT_EQ(dirs[1].source, "zub://");  // unparsable: its relative key decides
    ASSERT_EQ(ordinary.size(), 2u);
    EXPECT_EQ(ordinary[1].source, "./photos/");
}

}  // namespace
}  // namespace mirel::zub::transfer

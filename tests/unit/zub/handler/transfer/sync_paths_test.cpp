// The local walk and the path-to-key rule of the recursive commands.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/listing/relative_key.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// Every entry kind of a tree against the one link rule, through both forms
// of the walk: only real directories are entered, a link to a file counts
// when its target stays inside the root.
TEST(SyncPathsTest, WalkEntersOnlyRealDirectories) {
    test::TempDir outside, root;
    outside.write("secret.txt", "s");
    root.write("a.txt", "a");
    root.write(".hidden", "h");
    root.write("sub/b.txt", "bb");
    root.write("real/deep/c.txt", "c");
    struct Link {
        const char* at;
        fs::path target;
    };
    const Link links[] = {
        {"escape", outside.path()},                 // directory outside: never entered
        {"leak.txt", outside / "secret.txt"},       // file outside: skipped
        {"sub/loop", root.path()},                  // cycle: never entered
        {"in-link", root / "real"},                 // directory inside: never entered either
        {"alias.txt", root / "a.txt"},              // file inside: walked as a file
        {"sub/up.txt", root / "real/deep/c.txt"},   // file inside, one level up: walked
        {"dangling", root / "gone.txt"},            // dangling: skipped
    };
    for (const auto& l : links) ASSERT_EQ(::symlink(l.target.c_str(), (root / l.at).c_str()), 0) << l.at;
    const std::vector<std::string> want{".hidden", "a.txt", "alias.txt", "real/deep/c.txt", "sub/b.txt", "sub/up.txt"};

    auto files = walk_local_files(root.path());
    ASSERT_TRUE(files);
    std::vector<std::string> rel;
    for (const auto& f : *files) rel.push_back(f.lexically_relative(root.path()).string());
    EXPECT_EQ(rel, want);

    // The streaming form (a directory's files, then each subdirectory whole)
    // gives the same files, here in the same order.
    auto w = LocalWalker::open(root.path());
    ASSERT_TRUE(w);
    std::vector<std::string> streamed;
    for (;;) {
        auto f = w->next();
        ASSERT_TRUE(f);
        if (!*f) break;
        streamed.push_back(f->value().lexically_relative(root.path()).string());
    }
    EXPECT_EQ(streamed, want);
}

// A directory that cannot be read ends the walk with an I/O error naming it;
// nothing is returned.
TEST(SyncPathsTest, UnreadableDirectoryEndsTheWalk) {
    test::TempDir root;
    root.write("a.txt", "a");
    root.write("gone/b.txt", "b");
    auto w = LocalWalker::open(root.path());
    ASSERT_TRUE(w);
    ASSERT_EQ(w->next()->value(), root / "a.txt");
    fs::remove_all(root / "gone");  // vanishes before the walk reads it
    auto next = w->next();
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().kind_name(), "io_error");
    EXPECT_NE(next.error().display().find((root / "gone").string()), std::string::npos) << next.error().display();

    auto missing = walk_local_files(root / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind_name(), "io_error");

    root.write("locked/c.txt", "c");
    fs::permissions(root / "locked", fs::perms::none);
    if (::access((root / "locked").c_str(), R_OK) != 0) {  // a privileged user reads it anyway
        auto locked = walk_local_files(root.path());
        ASSERT_FALSE(locked);
        EXPECT_NE(locked.error().display().find("Permission denied"), std::string::npos) << locked.error().display();
    }
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST(SyncPathsTest, KeysFromLocalFiles) {
    test::TempDir root;
    fs::path f = root.write("d/x.txt", "x");
    EXPECT_EQ(**local_file_key(f, root.path(), "pre", std::nullopt, {}), "pre/d/x.txt");
    EXPECT_EQ(**local_file_key(f, root.path(), "pre/", std::string("top"), {}), "pre/top/d/x.txt");
    EXPECT_EQ(**local_file_key(f, root.path().string() + "/", "", std::nullopt, {}), "d/x.txt");
    EXPECT_FALSE(*local_file_key(f, root.path(), "p", std::nullopt, {std::nullopt, std::string("*.txt")}));
    auto outside = local_file_key("/elsewhere/y", root.path(), "p", std::nullopt, {});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "failed to derive relative path: prefix not found");
    std::unordered_set<std::string> keys;
    auto items = collect_sync_upload_items({f, "/elsewhere/y"}, root.path(), "p", std::nullopt, {}, keys);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].size, 1u);
    EXPECT_TRUE(keys.contains("p/d/x.txt"));
}

// A destination entry is matched as the name of the source entry that lands
// on it, so the copy and --delete never read one pattern two ways.
TEST(SyncPathsTest, DestinationNamesAreMatchedAsTheirSourceNames) {
    const std::optional<std::string> none, seg("tree");
    struct Case {
        std::optional<std::string> on_destination, on_source;
        std::string pattern, name;
        bool excluded;
    };
    const std::vector<Case> cases = {
        {none, none, "sub/*", "sub/a", true},
        {none, none, "sub/*", "tree/sub/a", false},
        // An upload: the objects carry the segment, the patterns see past it.
        {seg, none, "sub/*", "tree/sub/a", true},
        {seg, none, "tree/*", "tree/sub/a", false},
        {seg, none, "sub/*", "sub/a", true},  // beside the segment: as it is
        {seg, none, "tree*", "treex/a", true},
        {seg, none, "?*", "tree/", false},  // the segment's own marker: the empty name
        // A local copy: the destination's names lack the segment the copy matched.
        {none, seg, "tree/sub/*", "sub/a", true},
        {none, seg, "sub/*", "sub/a", false},
    };
    for (const auto& c : cases) {
        const NameFilters f{std::nullopt, c.pattern, c.on_destination, c.on_source};
        EXPECT_EQ(!f.destination_passes(c.name), c.excluded) << c.pattern << " " << c.name;
    }
    ObjectIndex idx;
    index_objects_by_key(idx, {{"dst/tree/sub/a", {}, {}, {}, 1}, {"dst/tree/b", {}, {}, {}, 2}});
    const NameFilters upload{std::nullopt, std::string("sub/*"), seg, none};
    auto extra = select_extra_objects(idx, "dst/", upload, {"dst/tree/c"});
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].key, "dst/tree/b");
    // From a listing: the same rule, in listing order.
    auto listed = select_extra_objects(std::vector<high_level::ListedObject>{{"dst/tree/z", {}, {}, {}, 3},
                                                                              {"dst/tree/sub/a", {}, {}, {}, 1},
                                                                              {"dst/tree/c", {}, {}, {}, 4},
                                                                              {"dst/tree/b", {}, {}, {}, 2}},
                                       "dst/", upload, {"dst/tree/c"});
    std::vector<std::string> keys;
    for (const auto& o : listed) keys.push_back(o.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"dst/tree/z", "dst/tree/b"}));
}

TEST(SyncPathsTest, ExtraObjectsAndMarkers) {
    ObjectIndex idx;
    index_objects_by_key(idx, {{"dst/a", {}, {}, {}, 1}, {"dst/b", {}, {}, {}, 2}});
    auto extra = select_extra_objects(idx, "dst/", {}, {"dst/a"});
    ASSERT_EQ(extra.size(), 1u);
    std::vector<ManifestAction> actions;
    map_sync_delete_extra_items(actions, extra, "bkt", "dst/");
    EXPECT_EQ(actions.at(0).operation, "delete-extra");
    EXPECT_EQ(actions.at(0).relative_key, "b");
    EXPECT_EQ(actions.at(0).source, "zub://bkt/dst/b");
    auto [plain, markers] = partition_marker_keys({"a", "d/", "b"});
    EXPECT_EQ(plain, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(markers, (std::vector<std::string>{"d/"}));
    std::unordered_set<std::string> keys;
    collect_sync_source_keys(keys, {"src/x/y"}, "src/", std::string("src"), "dst");
    EXPECT_TRUE(keys.contains("dst/src/x/y"));
    std::unordered_set<std::string> paths;
    collect_sync_local_paths(paths, {"src/a/b", "src//c"}, "/src/", std::nullopt);
    EXPECT_EQ(paths, (std::unordered_set<std::string>{"a/b", "c"}));
    EXPECT_EQ(listed_relative_key("src/a", "/src/"), "a");

    std::vector<ManifestAction> sync_actions;
    for (auto [rel, src] : {std::pair{"photos/", "zub://b/photos/"}, std::pair{"x.jpg", "zub://b/photos/x.jpg"},
                            std::pair{"photos/", "./photos/"}, std::pair{"d/", "zub://"}}) {
        // Each row carries its end as made; "zub://" is an object without a key.
        auto end = high_level::make_endpoint(src);
        high_level::Endpoint target = end ? *end : high_level::Endpoint(high_level::ObjectLocation{.bucket = "", .key = std::nullopt, .text = src});
        sync_actions.push_back({.operation = "delete-extra", .relative_key = rel, .source = src, .target = target});
    }
    auto [ordinary, dirs] = partition_sync_items(sync_actions);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].source, "zub://b/photos/");
    EXPECT_EQ(dirs[1].source, "zub://");  // no key: its relative key decides
    ASSERT_EQ(ordinary.size(), 2u);
    EXPECT_EQ(ordinary[1].source, "./photos/");
}

}  // namespace
}  // namespace mirel::zub::transfer

// The local walk: every spelling of the root walks the same tree, links come
// back as links when asked (never entered) or are followed inside the root
// when asked, and a root or folder that cannot be listed is an I/O error
// naming it.
#include "core/support/local_walk.hpp"

#include <unistd.h>

#include "core/support/csv_parts.hpp"
#include "core/support/destination_claims.hpp"
#include "core/support/private_file.hpp"
#include "core/support/run_files.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "unit/core/support/io_expect.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(root).lexically_normal().string());
    return out;
}

// Runs in `dir` for its scope.
struct InDir {
    fs::path old = fs::current_path();
    explicit InDir(const fs::path& dir) { fs::current_path(dir); }
    ~InDir() { fs::current_path(old); }
};

TEST(LocalWalk, EverySpellingOfTheRootWalksTheSameFiles) {
    test::TempDir dir;
    dir.write("tree/b.txt", "b");
    dir.write("tree/a/c.txt", "c");
    dir.write("tree/a.txt", "a");
    fs::create_symlink(dir / "tree", dir / "via-link");
    // Sorted by path, component-wise: the folder "a" before "a.txt".
    const std::vector<std::string> want{"a/c.txt", "a.txt", "b.txt"};
    const std::string roots[] = {"tree", "tree/", "./tree", "tree/.", "tree/a/..", "via-link", "via-link/"};
    {
        InDir in(dir.path());
        for (const auto& r : roots) {
            auto files = walk_local_files(r);
            ASSERT_TRUE(files) << r << ": " << files.error().display();
            EXPECT_EQ(relative(*files, r), want) << r;
        }
    }
    auto absolute = walk_local_files(dir / "tree");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(relative(*absolute, dir / "tree"), want);
    InDir in(dir / "tree");
    auto dot = walk_local_files(".");
    ASSERT_TRUE(dot);
    EXPECT_EQ(relative(*dot, "."), want);
}

// A run's own files are passed over by every walk of their folder, however
// it is spelt or linked to, and so are the names their writers make beside them; files
// that only look alike, and folders of those names, are walked. No item may
// claim one as its destination.
TEST(LocalWalk, ARunsOwnFilesAreNeverWalked) {
    test::TempDir dir;
    for (const char* f : {"tree/a.txt", "tree/r.csv", "tree/r.csv.parts", "tree/r.part-0002.csv", "tree/r.part-2.csv",
                          "tree/sub/cp-0123456789abcdef.json", "tree/sub/cp-0123456789abcdef.json.lock",
                          "tree/sub/cp-0123456789abcdef.json.tmp-7-00000000000a", "tree/sub/cp-notes.txt",
                          "tree/sub/m.csv", "tree/sub/b.txt", "tree/r.csv.d/inside.txt", "tree/ck/cp-1.json",
                          "tree/ck/cp-1.json.lock", "tree/ck/keep.json"})
        dir.write(f, "x");
    fs::create_symlink(dir / "tree", dir / "via-link");
    // Nor by a link to one.
    fs::create_symlink("r.csv", dir / "tree/to-report");
    claim_report_files(dir / "tree/r.csv");
    claim_checkpoint_file(dir / "tree/sub/cp-0123456789abcdef.json");
    claim_checkpoint_folder(dir / "tree/ck", "cp-", ".json");
    // Claimed by a spelling through the link and before it exists.
    claim_report_files(dir / "via-link/sub/m.csv");
    claim_report_files(dir / "tree/later/x.csv");
    dir.write("tree/later/x.csv", "x");
    const std::vector<std::string> want{"a.txt", "ck/keep.json", "r.csv.d/inside.txt", "r.part-2.csv",
                                        "sub/b.txt", "sub/cp-notes.txt"};
    InDir in(dir.path());
    for (const std::string root : {"tree", "via-link/", "./tree/."}) {
        auto files = walk_local_files(root);
        ASSERT_TRUE(files) << files.error().display();
        EXPECT_EQ(relative(*files, root), want) << root;
    }
    EXPECT_TRUE(is_run_file("via-link/r.csv"));
    EXPECT_FALSE(is_run_file("tree/a.txt"));
    DestinationClaims claims;
    auto own = claims.claim_local("tree/sub/m.csv", "zub://b/m.csv");
    ASSERT_FALSE(own);
    EXPECT_NE(own.error().display().find("this run's own report, manifest or checkpoint file"), std::string::npos)
        << own.error().display();
    EXPECT_TRUE(claims.claim_local("tree/sub/b.txt", "zub://b/b.txt"));
}

// With links as entries every link comes back flagged, in path order among
// the files, and a link to a folder is never entered.
TEST(LocalWalk, LinksAsEntriesAreReturnedNotFollowed) {
    test::TempDir root, outside;
    outside.write("secret/s.txt", "s");
    root.write("a.txt", "a");
    root.write("c.txt", "c");
    root.write("d/e.txt", "e");
    fs::create_symlink(outside / "secret", root / "b-dir-link");
    fs::create_symlink(root / "a.txt", root / "b-file-link");
    fs::create_symlink(root / "gone", root / "d/dangling");

    auto w = LocalWalker::open(root.path(), LocalLinks::AsEntries);
    ASSERT_TRUE(w);
    std::vector<std::pair<std::string, bool>> got;
    for (;;) {
        auto e = w->next_entry();
        ASSERT_TRUE(e) << e.error().display();
        if (!*e) break;
        got.emplace_back((*e)->path.lexically_relative(root.path()).string(), (*e)->link);
    }
    const std::vector<std::pair<std::string, bool>> want{
        {"a.txt", false}, {"b-dir-link", true}, {"b-file-link", true}, {"c.txt", false},
        {"d/dangling", true}, {"d/e.txt", false}};
    EXPECT_EQ(got, want);

    // next() passes over the links and gives the same files.
    auto files_only = LocalWalker::open(root.path(), LocalLinks::AsEntries);
    ASSERT_TRUE(files_only);
    std::vector<std::string> files;
    for (;;) {
        auto f = files_only->next();
        ASSERT_TRUE(f);
        if (!*f) break;
        files.push_back(f->value().lexically_relative(root.path()).string());
    }
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "c.txt", "d/e.txt"}));
}

// Following links inside the root: a link to a file or a folder inside it is
// walked under its own name and read where its target lies; a link out of
// the root, or back to a folder the walk is inside of (however many links
// away), comes back as a link; a dangling one, or one to a run's own file, is
// passed over.
TEST(LocalWalk, LinksInsideTheRootAreFollowedOnce) {
    test::TempDir root, outside;
    outside.write("secret.txt", "s");
    root.write("a.txt", "a");
    root.write("d/e.txt", "e");
    root.write("d/r.csv", "report");
    fs::create_symlink("a.txt", root / "b-file");
    fs::create_symlink("d", root / "c-dir");
    fs::create_symlink(outside / "secret.txt", root / "out-file");
    fs::create_symlink(outside.path(), root / "out-dir");
    fs::create_symlink("..", root / "d/up");  // the root again
    fs::create_symlink("../c-dir", root / "d/z-side");  // d again, through another link
    fs::create_symlink("gone", root / "dangling");
    fs::create_symlink("r.csv", root / "d/report-link");
    claim_report_files(root / "d/r.csv");

    auto w = LocalWalker::open(root.path(), LocalLinks::FollowInside);
    ASSERT_TRUE(w);
    struct Got {
        std::string path;
        bool link;
        std::string read;  // what is read, relative to the root; empty: the path itself
        bool operator==(const Got&) const = default;
    };
    std::vector<Got> got;
    const fs::path croot = fs::canonical(root.path());
    for (int guard = 0; guard < 100; ++guard) {
        auto e = w->next_entry();
        ASSERT_TRUE(e) << e.error().display();
        if (!*e) break;
        const auto& x = **e;
        got.push_back({x.path.lexically_relative(root.path()).string(), x.link,
                       x.resolved.empty() ? std::string() : x.resolved.lexically_relative(croot).string()});
        if (!x.link) {
            EXPECT_TRUE(fs::is_regular_file(x.file())) << x.file();
        }
    }
    const std::vector<Got> want{
        {"a.txt", false, ""},       {"b-file", false, "a.txt"},     {"out-dir", true, ""},
        {"out-file", true, ""},     {"c-dir/e.txt", false, "d/e.txt"}, {"c-dir/up", true, ""},
        {"c-dir/z-side", true, ""}, {"d/e.txt", false, ""},         {"d/up", true, ""},
        {"d/z-side", true, ""},
    };
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i], want[i]) << i << ": " << got[i].path;
}

TEST(LocalWalk, OneLevelIsSortedAndKeepsEveryKind) {
    test::TempDir root;
    root.write("b", "");
    root.write("a/x", "");
    root.write("c", "");
    fs::create_symlink(root / "b", root / "ab");
    auto names = list_local_dir(root.path());
    ASSERT_TRUE(names);
    EXPECT_EQ(relative(*names, root.path()), (std::vector<std::string>{"a", "ab", "b", "c"}));

    auto level = read_local_level(fs::canonical(root.path()), root.path(), true);
    ASSERT_TRUE(level);
    EXPECT_EQ(relative(level->files, root.path()), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(relative(level->dirs, root.path()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(relative(level->links, root.path()), (std::vector<std::string>{"ab"}));
}

TEST(LocalWalk, RootsThatCannotBeListedAreErrorsNamingThem) {
    test::TempDir dir;
    const fs::path file = dir.write("plain.txt", "x");
    test::expect_io_error(list_local_dir(dir / "missing"), IoKind::NotFound, dir / "missing");
    test::expect_io_error(list_local_dir(file), IoKind::Other, file);
    test::expect_io_error(LocalWalker::open(dir / "missing"), IoKind::NotFound, dir / "missing");
    test::expect_io_error(read_local_level(dir.path(), dir / "missing"), IoKind::NotFound, dir / "missing");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    test::expect_io_error(walk_local_files(dir / "dangling"), IoKind::NotFound, dir / "dangling");
}

}  // namespace
}  // namespace mirel::support

#include "core/support/protected_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "support/test_support.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// The set is the process's: every case starts empty and leaves it so.
class ProtectedPaths : public ::testing::Test {
protected:
    void SetUp() override { clear_protected_paths(); }
    void TearDown() override {
        clear_protected_paths();
        set_served_call_for_testing(std::nullopt);
    }
    // A folder `keep` with a key and a config, the program's working folder
    // `keep/checkpoints`, a folder `other`, and the links into them.
    void make_tree() {
        root = fs::path(dir.path());
        dir.write("keep/.key", "k");
        dir.write("keep/config.toml", "c");
        dir.write("keep/checkpoints/cp.json", "{}");
        dir.write("other/plain.txt", "p");
        dir.write("beside/config.toml", "c2");
        fs::create_symlink(root / "keep", root / "link");
        fs::create_symlink("../keep/.key", root / "other/rel-key");
        fs::create_symlink(root / "keep/not-yet", root / "dangling");
        fs::create_symlink(root / "chain2", root / "chain1");
        fs::create_symlink(root / "link", root / "chain2");
        fs::create_symlink(root / "loop", root / "loop");
        fs::create_hard_link(root / "beside/config.toml", root / "other/hard");
        protect_folder(root / "keep", {"checkpoints"});
        protect_name(root / "beside", "config.toml");
        protect_name(root / "beside", "config.tmp-", true);
        finish_protected_paths();
    }
    test::TempDir dir;
    fs::path root;
};

TEST_F(ProtectedPaths, PhysicalPathFollowsLinksAndDotsAsTheKernelDoes) {
    make_tree();
    struct Case {
        std::string path;
        std::string want;
    } cases[] = {
        {"keep/.key", "keep/.key"},
        {"other/../keep/./.key", "keep/.key"},
        {"link/config.toml", "keep/config.toml"},
        {"link/../other/plain.txt", "other/plain.txt"},  // ".." after a link: the link's target's parent
        {"other/rel-key", "keep/.key"},
        {"dangling", "keep/not-yet"},
        {"chain1/new/deeper", "keep/new/deeper"},
        {"missing/../keep", "keep"},
    };
    for (const auto& c : cases) EXPECT_EQ(physical_path(root / c.path), root / c.want) << c.path;
    // A loop of links ends; it leads nowhere protected.
    EXPECT_FALSE(is_protected_path(root / "loop/x"));
    EXPECT_EQ(physical_path("/"), fs::path("/"));
    // Relative to the working folder.
    const auto cwd = fs::current_path();
    fs::current_path(root / "other");
    EXPECT_EQ(physical_path("../link/.key"), root / "keep/.key");
    fs::current_path(cwd);
}

TEST_F(ProtectedPaths, KeptFoldersNamesAndFilesWhateverTheRoad) {
    make_tree();
    struct Case {
        std::string path;
        bool kept;
    } cases[] = {
        {"keep", true},
        {"keep/", true},
        {"keep/.key", true},
        {"keep/new-file", true},
        {"keep/sub/deeper", true},
        {"link", true},
        {"link/fresh.toml", true},
        {"dangling", true},
        {"chain1/config.toml", true},
        {"other/rel-key", true},
        {"other/../keep/config.toml", true},
        {"keep/checkpoints/cp.json", false},  // the working folder stays open
        {"keep/checkpoints", false},
        {"keep/checkpoints/../.key", true},
        {"link/checkpoints/x", false},
        {"beside/config.toml", true},
        {"beside/config.tmp-01ABC", true},
        {"beside/config.toml.bak", false},
        {"beside/other.toml", false},
        {"other/hard", true},  // another name of a kept file
        {"other/plain.txt", false},
        {"keeps", false},  // a sibling whose name begins alike
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_protected_path(root / c.path), c.kept) << c.path;
}

TEST_F(ProtectedPaths, OnlyAServedCallIsRefused) {
    make_tree();
    set_served_call_for_testing(false);
    EXPECT_TRUE(check_local_path(root / "keep/.key"));
    EXPECT_TRUE(check_reads_stdin("qo-zub put"));

    set_served_call_for_testing(true);
    auto refused = check_local_path(root / "link/.key");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::ValidationError);
    EXPECT_NE(refused.error().message().find("configuration, credentials or key files"), std::string::npos)
        << refused.error().message();
    EXPECT_TRUE(check_local_path(root / "other/plain.txt"));
    auto no_stdin = check_reads_stdin("qo-zub put");
    ASSERT_FALSE(no_stdin);
    EXPECT_NE(no_stdin.error().message().find("qo-zub put reads standard input, which a served tool does not have"),
              std::string::npos)
        << no_stdin.error().message();
}

// A served process whose files were never named refuses every path rather
// than letting one through.
TEST_F(ProtectedPaths, AServedCallBeforeTheFilesAreNamedRefusesEverything) {
    set_served_call_for_testing(true);
    EXPECT_FALSE(check_local_path(fs::path(dir.path()) / "anything"));
    finish_protected_paths();
    EXPECT_TRUE(check_local_path(fs::path(dir.path()) / "anything"));
}

}  // namespace
}  // namespace mirel::support

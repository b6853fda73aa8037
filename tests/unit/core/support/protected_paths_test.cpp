#include "core/support/protected_paths.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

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

// A served call reads regular files only, by whatever name: standard input,
// a pipe, a device or anything of /proc is refused on the descriptor as on
// the name, and a pipe never holds the open. At a terminal nothing changes.
TEST_F(ProtectedPaths, AServedCallReadsRegularFilesOnly) {
    make_tree();
    ASSERT_EQ(::mkfifo((root / "other/fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/stdin", root / "other/to-stdin");
    fs::create_symlink("/proc/self/fd/0", root / "other/to-fd0");
    fs::create_symlink(root / "other/fifo", root / "other/to-fifo");
    fs::create_symlink(root / "other/plain.txt", root / "other/to-plain");
    const int held = ::open((root / "other/plain.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(held);
    enum class Want { Reads, NotRegular, Kept, Missing };
    struct Case {
        fs::path path;
        Want want;
    } cases[] = {
        {root / "other/plain.txt", Want::Reads},
        {root / "other/to-plain", Want::Reads},
        {root / "link/checkpoints/cp.json", Want::Reads},
        {root / "other/fifo", Want::NotRegular},
        {root / "other/to-fifo", Want::NotRegular},
        {root / "other/to-stdin", Want::NotRegular},
        {root / "other/to-fd0", Want::NotRegular},
        {"/dev/stdin", Want::NotRegular},
        {"/proc/self/fd/0", Want::NotRegular},
        {"/dev/fd/0", Want::NotRegular},
        {"/dev/null", Want::NotRegular},
        {"/proc/self/environ", Want::NotRegular},
        {"/proc/self/../self/cmdline", Want::NotRegular},
        {by_descriptor, Want::NotRegular},  // a regular file, reached through /proc
        {root / "other", Want::NotRegular},  // a folder is no file to read
        {root / "keep/.key", Want::Kept},
        {root / "other/rel-key", Want::Kept},
        {root / "other/hard", Want::Kept},
        {root / "other/missing", Want::Missing},
    };
    set_served_call_for_testing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto opened = open_local_read(c.path);
        switch (c.want) {
        case Want::Reads:
            ASSERT_TRUE(opened) << opened.error().message();
            EXPECT_TRUE(*opened);
            // Blocking again, as the caller asked.
            EXPECT_EQ(::fcntl(opened->fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_TRUE(check_local_read(c.path));
            break;
        case Want::NotRegular:
        case Want::Kept: {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().kind(), ErrorKind::ValidationError);
            const std::string said = opened.error().message();
            EXPECT_NE(said.find(c.want == Want::Kept ? "configuration, credentials or key files"
                                                     : "is not a regular file: a served tool reads regular files only"),
                      std::string::npos)
                << said;
            break;
        }
        case Want::Missing:
            ASSERT_TRUE(opened);
            EXPECT_FALSE(*opened);
            EXPECT_EQ(errno, ENOENT);
            break;
        }
    }
    // By name, a folder and a missing entry are left to the caller.
    EXPECT_TRUE(check_local_read(root / "other"));
    EXPECT_TRUE(check_local_read(root / "other/missing"));
    EXPECT_FALSE(check_local_read(root / "other/to-stdin"));

    set_served_call_for_testing(false);
    for (const fs::path& p : {fs::path("/dev/null"), root / "keep/.key", fs::path(by_descriptor), root / "other"}) {
        auto opened = open_local_read(p);
        ASSERT_TRUE(opened) << p;
        EXPECT_TRUE(*opened) << p;
        EXPECT_TRUE(check_local_read(p)) << p;
    }
    ::close(held);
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

// Private state files: written whole and owner-only, never through a link,
// under a lock that a link cannot redirect either.
#include "core/support/private_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "unit/core/support/io_expect.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The drive's tilde: "~" alone is the home folder as "~/..." is under it;
// anything else, and every text without HOME, stays as typed.
TEST(PrivateFile, ExpandTildeTable) {
    struct Case {
        const char* text;
        const char* with_home;  // HOME=/home/u
    };
    const Case cases[] = {
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~/x", "/home/u/x"},
        {"~/a/b.csv", "/home/u/a/b.csv"},
        {"~user/x", "~user/x"},
        {"~user", "~user"},
        {"a~", "a~"},
        {"x/~", "x/~"},
        {"./~", "./~"},
        {"~~", "~~"},
        {"", ""},
        {"/abs/r.csv", "/abs/r.csv"},
    };
    {
        test::EnvGuard home("HOME", "/home/u");
        for (const auto& c : cases) EXPECT_EQ(expand_tilde(c.text), fs::path(c.with_home)) << c.text;
        // The object-storage rule leaves a lone "~" alone.
        EXPECT_EQ(expand_home("~"), fs::path("~"));
    }
    for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>("")}) {
        test::EnvGuard guard("HOME", home);
        for (const auto& c : cases) EXPECT_EQ(expand_tilde(c.text), fs::path(c.text)) << c.text;
    }
}

TEST(PrivateFile, WrittenWholeOwnerOnlyInNewPrivateFolders) {
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path p = dir / "a/b/state.json";
    ASSERT_TRUE(write_file_replacing(p, "{\"v\":1}"));
    EXPECT_EQ(test::read_file(p), "{\"v\":1}");
    EXPECT_EQ(mode_of(p), 0600u);
    EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
    EXPECT_EQ(mode_of(dir.path()), 0750u);  // an existing folder keeps its mode

    // Replacing: the old content and mode go, no temporary stays.
    const fs::path loose = dir.write("loose.json", "old and longer");
    fs::permissions(loose, fs::perms::all);
    ASSERT_TRUE(write_file_replacing(loose, "new", false));
    EXPECT_EQ(test::read_file(loose), "new");
    EXPECT_EQ(mode_of(loose), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A link where the file goes is replaced by the file; what it pointed at is
// never written.
TEST(PrivateFile, ReplacingNeverWritesThroughALink) {
    test::TempDir dir, outside;
    const fs::path target = outside.write("victim", "untouched");
    fs::create_symlink(target, dir / "state.json");
    ASSERT_TRUE(write_file_replacing(dir / "state.json", "mine"));
    EXPECT_FALSE(fs::is_symlink(dir / "state.json"));
    EXPECT_EQ(test::read_file(dir / "state.json"), "mine");
    EXPECT_EQ(test::read_file(target), "untouched");
}

TEST(PrivateFile, ErrorsNameThePath) {
    test::TempDir dir;
    dir.write("file", "x");
    test::expect_io_error(write_file_replacing(dir / "file/state.json", "x"), IoKind::Other, dir / "file");
    test::expect_io_error(create_private_parent(dir / "file/sub/x"), IoKind::Other, dir / "file/sub");
    EXPECT_TRUE(create_private_parent("bare-name"));  // no folder to make

    fs::create_directories(dir / "busy");
    test::expect_io_error(remove_file_if_exists(dir / "busy"), IoKind::Other, dir / "busy");
    test::expect_io_error(FileLock::acquire(dir / "missing/x.lock"), IoKind::NotFound, dir / "missing/x.lock");
}

TEST(PrivateFile, RemovingALinkLeavesItsTarget) {
    test::TempDir dir, outside;
    const fs::path target = outside.write("t", "kept");
    fs::create_symlink(target, dir / "cp.json");
    ASSERT_TRUE(remove_file_if_exists(dir / "cp.json"));
    EXPECT_FALSE(fs::is_symlink(dir / "cp.json"));
    EXPECT_EQ(test::read_file(target), "kept");
    fs::create_symlink(dir / "gone", dir / "dangling");
    ASSERT_TRUE(remove_file_if_exists(dir / "dangling"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A planted link at the lock's name is refused (a checkpoint's lock as any
// name already there, the ranged downloads' lock as a link); the file it
// points at keeps its content.
TEST(PrivateFile, LockRefusesALinkAtItsName) {
    test::TempDir dir, outside;
    const fs::path target = outside.write("victim", "untouched");
    fs::create_symlink(target, lock_path_for(dir / "cp.json"));
    auto lock = acquire_checkpoint_lock(dir / "cp.json");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().variant(), CliError::Variant::Conflict);
    auto held = FileLock::acquire(lock_path_for(dir / "cp.json"));
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().variant(), CliError::Variant::Io);
    EXPECT_EQ(test::read_file(target), "untouched");
}

// Moving a lock hands it over; assigning over a held lock releases that one.
TEST(PrivateFile, LocksMoveAndReleaseOnce) {
    test::TempDir dir;
    auto a = FileLock::acquire(lock_path_for(dir / "a.json"));
    auto b = FileLock::acquire(lock_path_for(dir / "b.json"));
    ASSERT_TRUE(a && b);
    FileLock held = std::move(*a);
    EXPECT_TRUE(fs::exists(dir / "a.json.lock"));
    EXPECT_FALSE(FileLock::acquire(lock_path_for(dir / "a.json")));

    held = std::move(*b);
    EXPECT_FALSE(fs::exists(dir / "a.json.lock"));
    EXPECT_TRUE(FileLock::acquire(lock_path_for(dir / "a.json")));
    EXPECT_EQ(held.path(), dir / "b.json.lock");
    EXPECT_FALSE(FileLock::acquire(lock_path_for(dir / "b.json")));
}

// An upload checkpoint's lock is its file alone: held, or left behind by a
// run that never let it go, whatever process it names, it refuses the next
// run with the conflict naming it until it is deleted; let go (a moved lock
// once), it is gone.
TEST(PrivateFile, CheckpointLockIsItsFileUntilDeleted) {
    test::TempDir dir;
    const fs::path cp = dir / "cp-upload-1.json";
    const fs::path lock = dir / "cp-upload-1.json.lock";
    auto expect_locked = [&](const char* why) {
        auto again = acquire_checkpoint_lock(cp);
        ASSERT_FALSE(again) << why;
        EXPECT_EQ(again.error().variant(), CliError::Variant::Conflict) << why;
        EXPECT_EQ(again.error().exit_code(), 9) << why;
        EXPECT_EQ(again.error().message(), "checkpoint is locked: " + lock.string()) << why;
    };
    {
        auto held = acquire_checkpoint_lock(cp);
        ASSERT_TRUE(held) << held.error().display();
        EXPECT_EQ(held->path(), lock);
        EXPECT_EQ(test::read_file(lock), fmt::format("pid={}\n", ::getpid()));
        EXPECT_EQ(mode_of(lock), 0600u);
        expect_locked("held by this run");
        CheckpointLock moved = std::move(*held);
        EXPECT_TRUE(fs::exists(lock));  // the moved-from lock lets nothing go
    }
    EXPECT_FALSE(fs::exists(lock));
    for (const char* left : {"pid=1\n", "pid=999999999\n", ""}) {
        dir.write(lock.filename().string(), left);
        expect_locked(left);
        EXPECT_EQ(test::read_file(lock), left);  // never taken over, never removed
        fs::remove(lock);
    }
    auto after = acquire_checkpoint_lock(cp);
    EXPECT_TRUE(after) << after.error().display();
}

}  // namespace
}  // namespace mirel::support

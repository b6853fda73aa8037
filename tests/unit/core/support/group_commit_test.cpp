#include "core/support/local_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

bool is_temporary(const fs::path& p) { return p.filename().string().find(".zub-partial-") != std::string::npos; }

std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (is_temporary(e.path())) out.push_back(e.path().string());
    return out;
}

std::vector<std::string> everything_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir).string());
    return out;
}

using Identity = std::pair<dev_t, ino_t>;

Identity identity_of(const fs::path& folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    return {st.st_dev, st.st_ino};
}

// What a group commit did, as its syncs saw it: folders by what their
// descriptors are, whatever name they were synced by.
struct Recorder {
    std::mutex mu;
    std::set<std::string> failing_files;  // file names whose data sync fails
    std::set<Identity> failing_folders;   // folders whose sync fails
    std::set<Identity> synced_folders;
    std::map<std::string, int> file_syncs;  // by destination file name (temporary's prefix)

    GroupCommit::Settings settings() {
        GroupCommit::Settings s;
        s.sync_file = [this](int, const fs::path& name) -> Result<void> {
            const std::string base = name.filename().string().substr(0, name.filename().string().find('.'));
            std::lock_guard l(mu);
            ++file_syncs[base];
            if (failing_files.contains(base)) return fail(CliError::io(IoError::from_errno(EIO, name.string())));
            return {};
        };
        s.sync_folder = [this](int fd, const fs::path& name) -> Result<void> {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            const Identity id{st.st_dev, st.st_ino};
            std::lock_guard l(mu);
            synced_folders.insert(id);
            if (failing_folders.contains(id)) return fail(CliError::io(IoError::from_errno(EIO, name.string())));
            return {};
        };
        return s;
    }
    bool synced(const fs::path& folder) {
        std::lock_guard l(mu);
        return synced_folders.contains(identity_of(folder));
    }
};

struct Outcome {
    bool called = false;
    bool ok = false;
    std::string error;
    bool whole_when_done = false;  // the file held its bytes under its name when `done` ran
    bool temporary_left = false;   // its temporary was still there when `done` ran
};

// Writes `content` into a temporary of `dest` and hands it over (or hands
// the bytes over for the group to write); `done` records what was on disk
// when it ran. False when no temporary was made (`out` then holds why).
bool hand_over(GroupCommit& group, const fs::path& dest, const std::string& content, Outcome& out, std::mutex& mu,
               bool as_content = false) {
    // What `done` saw; `tmp` is the temporary the test made, if it made one.
    auto record = [&, dest, content](std::optional<fs::path> tmp) {
        return [&, dest, content, tmp](Result<void> r) {
            std::error_code ec;
            const bool whole = fs::exists(dest, ec) && test::read_file(dest) == content;
            const bool left = tmp && fs::exists(*tmp, ec);
            std::lock_guard l(mu);
            out = Outcome{true, r.has_value(), r ? "" : r.error().display(), whole, left};
        };
    };
    if (as_content) {
        group.submit_content(content, dest, record(std::nullopt));
        return true;
    }
    auto t = group.create_temporary(dest);
    if (!t) {
        out = Outcome{true, false, t.error().display()};
        return false;
    }
    EXPECT_EQ(::write(t->fd(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const fs::path tmp = t->path();
    EXPECT_EQ(tmp.parent_path(), dest.parent_path());
    group.submit(std::move(*t), dest, record(tmp));
    return true;
}

// Files handed over from many places, written or as their bytes: each is
// whole under its name, its temporary gone and its folder synced before its
// `done` runs. A file whose data sync fails, whose rename fails or whose
// temporary cannot be made fails alone and leaves nothing.
TEST(GroupCommitTest, EveryFileIsWholeAndNamedBeforeItsDone) {
    test::TempDir dir;
    struct Case {
        std::string name;
        bool data_sync_fails;
        bool rename_fails;  // a directory sits at the destination
        bool as_content = false;
        bool no_folder = false;  // a plain file stands where its folder should be
    };
    const std::vector<Case> cases = {
        {"f0", false, false},       {"f1", true, false},        {"f2", false, false},
        {"f3", false, true},        {"f4", false, false},       {"f5", true, false},
        {"f6", false, false},       {"f7", false, false},       {"c0", false, false, true},
        {"c1", true, false, true},  {"c2", false, true, true},  {"c3", false, false, true},
        {"c4", false, false, true, true},
    };
    Recorder rec;
    for (const auto& c : cases)
        if (c.data_sync_fails) rec.failing_files.insert(c.name);
    std::vector<Outcome> outcomes(cases.size() * 5);
    std::mutex mu;
    {
        GroupCommit group(rec.settings());
        for (int round = 0; round < 5; ++round)
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const auto& c = cases[i];
                const fs::path sub = dir / ("r" + std::to_string(round));
                fs::create_directories(sub);
                fs::path dest = sub / c.name;
                if (c.no_folder) {
                    dir.write(sub.filename().string() + "/plain", "x");
                    dest = sub / "plain" / c.name;
                }
                if (c.rename_fails) fs::create_directories(dest / "busy");
                EXPECT_TRUE(hand_over(group, dest, c.name + " of round " + std::to_string(round),
                                      outcomes[round * cases.size() + i], mu, c.as_content));
            }
    }  // the group publishes what it holds before it goes
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const Outcome& o = outcomes[round * cases.size() + i];
            SCOPED_TRACE(c.name + " round " + std::to_string(round));
            ASSERT_TRUE(o.called);
            const bool should_fail = c.data_sync_fails || c.rename_fails || c.no_folder;
            EXPECT_EQ(o.ok, !should_fail);
            if (!should_fail) {
                EXPECT_TRUE(o.whole_when_done);
                EXPECT_FALSE(o.temporary_left);
            } else if (c.data_sync_fails) {
                EXPECT_FALSE(fs::exists(dir / ("r" + std::to_string(round)) / c.name));  // never named
            }
        }
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
    // Every folder a file went into was synced.
    for (int round = 0; round < 5; ++round) EXPECT_TRUE(rec.synced(dir / ("r" + std::to_string(round)))) << round;
}

// The group makes the folders it is asked for. A file counts as published
// once its folder is synced and, for each folder the run made on the way,
// the folder above it, up to one that was there before: a failure of any
// of those syncs fails the file, and only the files below it.
TEST(GroupCommitTest, FolderSyncsCoverTheFoldersTheRunMade) {
    struct Case {
        std::string name;
        std::string failing;  // the folder (relative) whose sync fails; empty: none
        bool deep_ok, other_ok;
    };
    const std::vector<Case> cases = {
        {"all synced", "", true, true},
        {"the file's own folder fails", "made/deep", false, true},
        {"a made folder above fails", "made", false, true},
        {"the folder that was there fails", ".", false, true},
        {"a folder beside fails", "other", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directories(dir / "other");
        Recorder rec;
        std::mutex mu;
        Outcome in_deep, in_other;
        {
            GroupCommit group(rec.settings());
            // Made before the group publishes anything, so the failing one
            // can be named by what it is.
            ASSERT_TRUE(group.folder_for(dir / "made" / "deep" / "a"));
            if (!c.failing.empty()) {
                std::lock_guard l(rec.mu);
                rec.failing_folders.insert(identity_of(dir / c.failing));
            }
            EXPECT_TRUE(hand_over(group, dir / "made" / "deep" / "a", "a", in_deep, mu));
            EXPECT_TRUE(hand_over(group, dir / "other" / "b", "b", in_other, mu));
        }
        EXPECT_EQ(in_deep.ok, c.deep_ok) << in_deep.error;
        EXPECT_EQ(in_other.ok, c.other_ok) << in_other.error;
        for (const auto& f : {dir / "made" / "deep", dir / "made", dir.path(), dir / "other"})
            EXPECT_TRUE(rec.synced(f)) << f;
        EXPECT_FALSE(rec.synced(dir.path().parent_path()));  // it was there before
    }
}

// A group of many files syncs them with one sync of their file system (one
// for each file system they are on); where that fails, each file is synced
// on its own and an error lands on the file it belongs to. A small group
// syncs each file.
TEST(GroupCommitTest, ALargeGroupSyncsTogetherAndFallsBackToEachFile) {
    // A folder on another file system, where there is one.
    const fs::path other = fs::path("/dev/shm") / ("group-commit-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(other, ec);
    for (const bool together_fails : {false, true}) {
        SCOPED_TRACE(together_fails ? "the sync of all fails" : "the sync of all succeeds");
        test::TempDir dir;
        std::vector<fs::path> dests;
        for (const char* n : {"first", "a", "bad", "b", "c"}) dests.push_back(dir / n);
        std::set<dev_t> devices{identity_of(dir.path()).first};
        if (!ec && identity_of(other).first != identity_of(dir.path()).first) {
            for (const char* n : {"m1", "m2", "m3"}) dests.push_back(other / n);
            devices.insert(identity_of(other).first);
        }
        Recorder rec;
        rec.failing_files.insert("bad");
        GroupCommit::Settings s = rec.settings();
        s.together_from = 3;
        std::mutex gate_mu;
        std::condition_variable gate_cv;
        bool open = false, entered = false;
        std::multiset<dev_t> together;
        // The first file's sync waits until the rest are handed over: they
        // make the next group, all at once.
        s.sync_file = [file = s.sync_file, &gate_mu, &gate_cv, &open, &entered](int fd, const fs::path& name) {
            if (name.filename().string().starts_with("first.")) {
                std::unique_lock l(gate_mu);
                entered = true;
                gate_cv.notify_all();
                gate_cv.wait(l, [&] { return open; });
            }
            return file(fd, name);
        };
        s.sync_together = [&](int fd, const fs::path& name) -> Result<void> {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            std::lock_guard l(gate_mu);
            together.insert(st.st_dev);
            if (together_fails) return fail(CliError::io(IoError::from_errno(EIO, name.string())));
            return {};
        };
        std::vector<Outcome> outcomes(dests.size());
        std::mutex mu;
        {
            GroupCommit group(std::move(s));
            for (std::size_t i = 0; i < dests.size(); ++i) {
                EXPECT_TRUE(hand_over(group, dests[i], dests[i].filename(), outcomes[i], mu, i % 2 == 1));
                if (i > 0) continue;
                std::unique_lock l(gate_mu);
                gate_cv.wait(l, [&] { return entered; });
            }
            {
                std::lock_guard l(gate_mu);
                open = true;
            }
            gate_cv.notify_all();
        }
        EXPECT_EQ(together, std::multiset<dev_t>(devices.begin(), devices.end()));
        for (std::size_t i = 0; i < dests.size(); ++i) {
            const std::string name = dests[i].filename();
            SCOPED_TRACE(name);
            // Synced alone: the first (a group of one) and, after a failed
            // sync of all, each of the rest.
            const bool alone = name == "first" || together_fails;
            EXPECT_EQ(rec.file_syncs[name], alone ? 1 : 0);
            const bool ok = !(alone && name == "bad");
            EXPECT_EQ(outcomes[i].ok, ok) << outcomes[i].error;
            EXPECT_EQ(fs::exists(dests[i]), ok);
            fs::remove(dests[i], ec);
        }
        EXPECT_TRUE(temporaries_in(dir.path()).empty());
        if (devices.size() > 1) {
            EXPECT_TRUE(temporaries_in(other).empty());
        }
    }
    fs::remove_all(other, ec);
}

// commit() waits for its file; the group's limit on files held open makes
// a hand-over wait, never fail, and nothing is lost across many groups.
TEST(GroupCommitTest, CommitWaitsAndTheLimitHoldsBack) {
    test::TempDir dir;
    Recorder rec;
    GroupCommit::Settings s = rec.settings();
    s.max_pending = 2;
    s.sync_threads = 3;
    GroupCommit group(std::move(s));
    for (int i = 0; i < 20; ++i) {
        const fs::path dest = dir / ("f" + std::to_string(i));
        auto t = group.create_temporary(dest);
        ASSERT_TRUE(t);
        const std::string body = "body " + std::to_string(i);
        ASSERT_EQ(::write(t->fd(), body.data(), body.size()), static_cast<ssize_t>(body.size()));
        ASSERT_TRUE(group.commit(*t, dest));
        EXPECT_EQ(test::read_file(dest), body);
    }
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
    EXPECT_EQ(rec.file_syncs.size(), 20u);
    // So does the limit on bytes held for the group to write.
    GroupCommit::Settings held = rec.settings();
    held.max_held_bytes = 10;
    std::mutex mu;
    std::vector<Outcome> outcomes(20);
    {
        GroupCommit small(std::move(held));
        for (int i = 0; i < 20; ++i)
            hand_over(small, dir / ("h" + std::to_string(i)), std::string(6 + i % 7, 'x'), outcomes[i], mu, true);
    }
    for (int i = 0; i < 20; ++i) {
        std::lock_guard l(mu);
        EXPECT_TRUE(outcomes[i].ok && outcomes[i].whole_when_done) << i << outcomes[i].error;
    }
    // A temporary the group did not make is refused, not published.
    auto foreign = TempSibling::create(dir / "x", "zub-partial");
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(group.commit(*foreign, dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// A folder of the batch is checked when the group first opens it and then
// held open: a link put in place of it, or of a folder above it, whether
// before the first file or between two files, never leads a file out of the
// root. A file made after the swap fails and leaves nothing, inside or out.
// A link inside the root that leads inside it is followed.
TEST(GroupCommitTest, ALinkSwappedInNeverLeadsAFileOut) {
    enum class When { BeforeTheFirstFile, BetweenTwoFiles };
    struct Case {
        std::string name;
        std::string swapped;  // relative to the root: replaced by a link out
        When when;
    };
    const std::vector<Case> cases = {
        {"the folder, between files", "a/b", When::BetweenTwoFiles},
        {"a folder above, between files", "a", When::BetweenTwoFiles},
        {"the folder, before the first file", "a/b", When::BeforeTheFirstFile},
        {"a folder above, before the first file", "a", When::BeforeTheFirstFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir top, outside;
        const fs::path root = top / "root";
        fs::create_directories(root / "a" / "b");
        fs::create_directories(outside / "b");  // where a link to `outside` in place of "a" would lead "a/b"
        Recorder rec;
        GroupCommit::Settings s = rec.settings();
        s.root = root;
        std::mutex mu;
        Outcome first, second;
        auto swap = [&] {
            fs::rename(root / c.swapped, root / (c.swapped + ".old"));
            fs::create_directory_symlink(c.swapped == "a" ? outside.path() : outside / "b", root / c.swapped);
        };
        {
            GroupCommit group(std::move(s));
            if (c.when == When::BetweenTwoFiles) {
                ASSERT_TRUE(hand_over(group, root / "a" / "b" / "one", "one", first, mu));
                // Once this one is published, so is the one before.
                auto later = group.create_temporary(root / "a" / "b" / "sync");
                ASSERT_TRUE(later);
                ASSERT_TRUE(group.commit(*later, root / "a" / "b" / "sync"));
            }
            swap();
            hand_over(group, root / "a" / "b" / "two", "two", second, mu);
        }
        EXPECT_TRUE(everything_in(outside.path()) == std::vector<std::string>{"b"}) << everything_in(outside.path()).size();
        EXPECT_TRUE(temporaries_in(top.path()).empty());
        ASSERT_TRUE(second.called);
        EXPECT_FALSE(second.ok);
        if (c.when == When::BetweenTwoFiles) {
            EXPECT_TRUE(first.ok && first.whole_when_done) << first.error;
            EXPECT_NE(second.error.find("moved or replaced"), std::string::npos) << second.error;
        } else {
            EXPECT_NE(second.error.find("leads out of the destination"), std::string::npos) << second.error;
        }
    }

    // A link inside the root to a folder inside it.
    test::TempDir top;
    const fs::path root = top / "root";
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "alias");
    GroupCommit::Settings s;
    s.root = root;
    GroupCommit group(std::move(s));
    auto t = group.create_temporary(root / "alias" / "f");
    ASSERT_TRUE(t) << t.error().display();
    ASSERT_TRUE(group.commit(*t, root / "alias" / "f"));
    EXPECT_TRUE(fs::is_regular_file(root / "real" / "f"));
    // And the root itself reached through a link, as a user may name it.
    fs::create_directory_symlink(root, top / "via");
    GroupCommit::Settings v;
    v.root = top / "via";
    GroupCommit through(std::move(v));
    auto u = through.create_temporary(top / "via" / "new" / "g");
    ASSERT_TRUE(u) << u.error().display();
    ASSERT_TRUE(through.commit(*u, top / "via" / "new" / "g"));
    EXPECT_TRUE(fs::is_regular_file(root / "new" / "g"));
}

// The first file into a folder clears it of the temporaries a killed run
// left there (a process that is gone); a live process's, another tag's and
// other names stay.
TEST(GroupCommitTest, FirstFileIntoAFolderSweepsOrphans) {
    test::TempDir dir;
    const std::string dead = "f.zub-partial-999999999-00000000000a";
    const std::string alive = "g.zub-partial-" + std::to_string(::getppid()) + "-00000000000b";
    for (const auto& n : {dead, alive, std::string("h.other-999999999-00000000000c"), std::string("plain")})
        dir.write("sub/" + n, "x");
    GroupCommit group;
    auto t = group.create_temporary(dir / "sub" / "f");
    ASSERT_TRUE(t);
    ASSERT_TRUE(group.commit(*t, dir / "sub" / "f"));
    EXPECT_FALSE(fs::exists(dir / "sub" / dead));
    for (const auto& n : {alive, std::string("h.other-999999999-00000000000c"), std::string("plain"), std::string("f")})
        EXPECT_TRUE(fs::exists(dir / "sub" / n)) << n;
}

}  // namespace
}  // namespace mirel::support

#include "core/support/local_files.hpp"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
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

// What a group commit did, as its syncs saw it.
struct Recorder {
    std::mutex mu;
    std::set<std::string> failing_files;    // file names whose data sync fails
    std::set<fs::path> failing_folders;     // folders whose sync fails
    std::vector<fs::path> synced_folders;   // in the order synced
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
        s.sync_folder = [this](const fs::path& f) -> Result<void> {
            std::lock_guard l(mu);
            synced_folders.push_back(f);
            if (failing_folders.contains(f)) return fail(CliError::io(IoError::from_errno(EIO, f.string())));
            return {};
        };
        return s;
    }
};

struct Outcome {
    bool called = false;
    bool ok = false;
    bool whole_when_done = false;  // the file held its bytes under its name when `done` ran
    bool temporary_left = false;   // its temporary was still there when `done` ran
};

// Writes `content` into a temporary of `dest` and hands it over; `done`
// records what was on disk when it ran.
void hand_over(GroupCommit& group, const fs::path& dest, const std::string& content, Outcome& out, std::mutex& mu) {
    auto t = group.create_temporary(dest, "zub-partial");
    ASSERT_TRUE(t) << t.error().display();
    ASSERT_EQ(::write(t->fd(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const fs::path tmp = t->path();
    ASSERT_EQ(tmp.parent_path(), dest.parent_path());
    group.submit(std::move(*t), dest, [&, dest, content, tmp](Result<void> r) {
        std::error_code ec;
        const bool whole = fs::exists(dest, ec) && test::read_file(dest) == content;
        const bool left = fs::exists(tmp, ec);
        std::lock_guard l(mu);
        out = Outcome{true, r.has_value(), whole, left};
    });
}

// Files handed over from many places: each is whole under its name, its
// temporary gone and its folder synced before its `done` runs. A file whose
// data sync fails, or whose rename fails, fails alone and leaves nothing.
TEST(GroupCommitTest, EveryFileIsWholeAndNamedBeforeItsDone) {
    test::TempDir dir;
    struct Case {
        std::string name;
        bool data_sync_fails;
        bool rename_fails;  // a directory sits at the destination
    };
    const std::vector<Case> cases = {
        {"f0", false, false}, {"f1", true, false}, {"f2", false, false}, {"f3", false, true},
        {"f4", false, false}, {"f5", true, false}, {"f6", false, false}, {"f7", false, false},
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
                const fs::path dest = sub / c.name;
                if (c.rename_fails) fs::create_directories(dest / "busy");
                hand_over(group, dest, c.name + " of round " + std::to_string(round), outcomes[round * cases.size() + i],
                          mu);
            }
    }  // the group publishes what it holds before it goes
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const Outcome& o = outcomes[round * cases.size() + i];
            SCOPED_TRACE(c.name + " round " + std::to_string(round));
            ASSERT_TRUE(o.called);
            const bool should_fail = c.data_sync_fails || c.rename_fails;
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
    std::set<fs::path> synced(rec.synced_folders.begin(), rec.synced_folders.end());
    for (int round = 0; round < 5; ++round)
        EXPECT_TRUE(synced.contains((dir / ("r" + std::to_string(round))).lexically_normal())) << round;
}

// A folder whose sync fails fails the files that went into it, and only
// those; folders the run made are synced in the folder above as well,
// up to one that was there before.
TEST(GroupCommitTest, FolderSyncsCoverTheFoldersTheRunMade) {
    test::TempDir dir;
    const fs::path made = (dir / "made").lexically_normal();
    const fs::path deep = (made / "deep").lexically_normal();
    const fs::path bad = (dir / "bad").lexically_normal();
    fs::create_directories(deep);
    fs::create_directories(bad);
    Recorder rec;
    rec.failing_folders.insert(bad);
    std::mutex mu;
    Outcome in_deep, in_bad, in_root;
    {
        GroupCommit group(rec.settings());
        group.note_created_folder(made);
        group.note_created_folder(deep);
        hand_over(group, deep / "a", "a", in_deep, mu);
        hand_over(group, bad / "b", "b", in_bad, mu);
        hand_over(group, dir / "c", "c", in_root, mu);
    }
    EXPECT_TRUE(in_deep.ok && in_deep.whole_when_done);
    EXPECT_TRUE(in_root.ok && in_root.whole_when_done);
    EXPECT_FALSE(in_bad.ok);
    std::set<fs::path> synced(rec.synced_folders.begin(), rec.synced_folders.end());
    for (const auto& f : {deep, made, dir.path().lexically_normal(), bad}) EXPECT_TRUE(synced.contains(f)) << f;
    EXPECT_FALSE(synced.contains(dir.path().parent_path().lexically_normal()));  // it was there before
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
        auto t = TempSibling::create(dest, "zub-partial");
        ASSERT_TRUE(t);
        const std::string body = "body " + std::to_string(i);
        ASSERT_EQ(::write(t->fd(), body.data(), body.size()), static_cast<ssize_t>(body.size()));
        ASSERT_TRUE(group.commit(*t, dest));
        EXPECT_EQ(test::read_file(dest), body);
    }
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
    EXPECT_EQ(rec.file_syncs.size(), 20u);
}

}  // namespace
}  // namespace mirel::support

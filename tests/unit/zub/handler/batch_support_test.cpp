/*
 * Exercises three helpers that batch deletes rely on: the order in which keys are deleted, the
 * private fallback directory for reports, and the CSV report with its counters. The ordering test
 * works on plain strings, while the other two work on real temporary directories. The report test
 * follows the required sequence of open, record and finalize, and reads the file back only after
 * finalize has succeeded.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/rm.hpp"

namespace mirel::zub::batch {
namespace {
namespace fs = std::filesystem;

TEST(DeepestFirst, ChildrenBeforeFoldersThenLongerThenBytes) {
    // Expected order is by number of slashes, then length, then bytes. "a/b/c", "a//b" and "a/b/"
    // each have two slashes; the first is longest, and "a//b" beats "a/b/" because '/' sorts below
    // 'b'. The repeated "a/b/c" comes out once, so eight inputs give seven keys.
    std::vector<std::string> keys{"a/", "a/b/c", "a/b/", "z", "a/bb", "a/b/c", "a/ba", "a//b"};
    sort_deepest_first(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a/b/c", "a//b", "a/b/", "a/ba", "a/bb", "a/", "z"}));
}

// The fallback directory is private to the user and never reached through a
// link or taken over from someone else's loose directory.
TEST(ReportFallback, PerUserPrivateAndNoLinks) {
    test::TempDir base;
    auto dir = per_user_fallback_dir(base.path().string());
    ASSERT_TRUE(dir) << dir.error().display();
    EXPECT_EQ(*dir, base.path().string() + "/mirel-cli-" + std::to_string(::getuid()) + "/reports");
    struct stat st{};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0);
    // The mask drops the file type bits that stat reports, leaving the permissions: owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    test::TempDir planted;
    test::TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), planted.path() / ("mirel-cli-" + std::to_string(::getuid())));
    auto linked = per_user_fallback_dir(planted.path().string());
    EXPECT_FALSE(linked);
    // A refusal alone is not enough: nothing may have been created through the link before it was
    // noticed.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    test::TempDir loose;
    auto p = loose.path() / ("mirel-cli-" + std::to_string(::getuid()));
    fs::create_directory(p);
    // Mode 0777 lets other users write here, so the existing directory must be refused even though
    // this user owns it.
    fs::permissions(p, fs::perms::all);
    EXPECT_FALSE(per_user_fallback_dir(loose.path().string()));
}

TEST(BatchReport, FailuresOnlyRowsAndCounters) {
    test::TempDir dir;
    auto path = (dir.path() / "r.csv").string();
    BatchReport report;
    ASSERT_TRUE(report.open(path, "qo-zub rm", true));
    report.record_succeeded("delete", "zub://bkt/a");
    report.record_failed("delete", "zub://bkt/b,c", CliError::conflict("busy"));
    ASSERT_TRUE(report.finalize());
    EXPECT_EQ(report.summary.succeeded, 1u);
    EXPECT_EQ(report.summary.failed, 1u);
    std::string text = test::read_file(path);
    // Failures only: the one row is the failed delete, its source quoted.
    EXPECT_NE(text.find(",delete,\"zub://bkt/b,c\",,failed,conflict,9,"), std::string::npos) << text;
    // Two newlines leave one line besides the failed row, so the successful delete shows up in the
    // summary but not in the file.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

}  // namespace
}  // namespace mirel::zub::batch

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "core/batch/phase.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/rm.hpp"

namespace mirel::zub {
namespace {
namespace fs = std::filesystem;

TEST(DeepestFirst, ChildrenBeforeFoldersThenLongerThenBytes) {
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
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    test::TempDir planted;
    test::TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), planted.path() / ("mirel-cli-" + std::to_string(::getuid())));
    auto linked = per_user_fallback_dir(planted.path().string());
    EXPECT_FALSE(linked);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    test::TempDir loose;
    auto p = loose.path() / ("mirel-cli-" + std::to_string(::getuid()));
    fs::create_directory(p);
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
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// The recorders book counter, row and warning alike: a failed mv copy keeps
// its source, a source delete that never ran still gets its row, and a key
// with an escape sequence reaches standard error made visible.
TEST(Recorders, RowsWarningsAndSkippedDeletes) {
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::TempDir dir;
    const auto path = (dir.path() / "mv.csv").string();
    auto plan = transfer::plan_mv_actions(std::vector<transfer::ManifestAction>{
        {.operation = "", .relative_key = "a", .source = "zub://b/a\x1b[2J", .destination = "zub://c/a"},
        {.operation = "", .relative_key = "k", .source = "zub://b/k", .destination = "zub://c/k"}});
    auto report = transfer::open_batch_report(0, path, "qo-zub mv", false, &plan);
    ASSERT_TRUE(report);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(record_mv_copy_result(nullptr, *report, "zub://b/a\x1b[2J", "zub://c/a", false,
                                       CliError::transfer_failed("cut")));
    EXPECT_TRUE(record_mv_copy_result(nullptr, *report, "zub://b/k", "zub://c/k", true, std::nullopt));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_NE(err.find("warn: mv copy failed source=zub://b/a\\u{1b}[2J destination=zub://c/a error="),
              std::string::npos)
        << err;
    // A copy failed: the source deletes do not run, and each still has its row.
    batch::Phase<std::string, Result<void>> deletes;
    deletes.name = [](const std::string& source) { return batch::ItemName{"delete-source", source}; };
    deletes.task = [](const std::string& source) -> Result<void> {
        ADD_FAILURE() << source;
        return {};
    };
    deletes.book = [](std::string&&, Result<void>&&) {};
    EXPECT_FALSE(batch::run_phase(*report, deletes, {"zub://b/a\x1b[2J", "zub://b/k"}));
    EXPECT_EQ(report->summary.skipped, 3u);
    EXPECT_EQ(report->summary.failed, 1u);
    ASSERT_TRUE(report->finalize());
    std::string text = test::read_file(path);
    EXPECT_NE(text.find("qo-zub mv,delete-source,zub://b/k,,skipped,,,,false,2,4\n"), std::string::npos) << text;
    EXPECT_EQ(restore_target_entry("photos/").directory, true);
    EXPECT_EQ(restore_target_entry("photos/a.jpg").directory, false);
    EXPECT_EQ(restore_target_entry("").directory, false);
}

}  // namespace
}  // namespace mirel::zub

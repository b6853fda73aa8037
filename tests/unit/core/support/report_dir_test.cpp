// Where reports go: the folder is made and probed, "~/" follows HOME, and a
// folder that cannot exist is an error, not a silent fallback.
#include "core/support/report_dir.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

TEST(ReportDir, FolderIsMadeAndProbedWithoutTrace) {
    test::TempDir dir;
    const std::string want = (dir / "reports/deep").string();
    auto got = writable_report_dir(want, ".probe-");
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, want);
    EXPECT_TRUE(fs::is_empty(want));

    test::EnvGuard home("HOME", dir.path().string());
    auto tilde = writable_report_dir("~/r");
    ASSERT_TRUE(tilde);
    EXPECT_EQ(*tilde, (dir / "r").string());
    EXPECT_TRUE(fs::is_empty(dir / "r"));
}

TEST(ReportDir, FolderThatCannotExistIsAnError) {
    test::TempDir dir;
    dir.write("file", "x");
    auto r = writable_report_dir((dir / "file/reports").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
    EXPECT_EQ(test::read_file(dir / "file"), "x");
}

// Refused permission moves the reports to the per-user folder under the
// temporary directory (a privileged user is never refused).
TEST(ReportDir, RefusedFolderFallsBackToThePrivateOne) {
    test::TempDir dir, tmp;
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (::access((dir / "locked").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    test::EnvGuard t("TMPDIR", tmp.path().string());
    auto r = writable_report_dir((dir / "locked/reports").string());
    ASSERT_TRUE(r) << r.error().display();
    if (!fs::exists("/private/tmp")) {
        EXPECT_EQ(*r, (tmp / ("mirel-cli-" + std::to_string(::getuid()) + "/reports")).string());
    }
    EXPECT_FALSE(fs::exists(dir / "locked/reports"));
}

TEST(ReportDir, FileStemsDropTheFamilyWord) {
    struct Case {
        std::string_view label, word, stem;
    } cases[] = {
        {"qo-zub cp", "qo-zub ", "cp"},
        {"qo-filaro sync up", "qo-filaro ", "sync-up"},
        {"zub rm", "qo-zub ", "zub-rm"},
        {"cp", "", "cp"},
    };
    for (const auto& c : cases) EXPECT_EQ(report_file_stem(c.label, c.word), c.stem) << c.label;
}

}  // namespace
}  // namespace mirel::support

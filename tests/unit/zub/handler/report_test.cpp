// Batch report and manifest files: CSV cells, part rotation, which stale
// parts a rerun removes, action ids against a manifest.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "zub/handler/transfer/report.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// Reports are written into temporary directories and read back as raw bytes, so line ends and
// quoting are checked as they stand on disk. Row checks build an item first and then the row from
// it. The batch tests number the manifest's actions before opening the report, which then gives
// each recorded result the id of a matching action. Files are read while the batch report is still
// open, so a row has to be on disk once its record call returns.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ReportTest, CsvCells) {
    // A cell is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled. A space alone needs no quotes, and an empty cell stays empty.
    EXPECT_EQ(csv_line({"a,b", "say \"hi\"", "with space", "", "x\ny"}),
              "\"a,b\",\"say \"\"hi\"\"\",with space,,\"x\ny\"\n");
    // The stem drops the leading "qo-zub " and joins the remaining words with a hyphen.
    EXPECT_EQ(report_file_stem("qo-zub cp"), "cp");
    EXPECT_EQ(report_file_stem("sync up"), "sync-up");
    EXPECT_EQ(version_uri("b", "a/k", "v1"), "zub://b/a/k?versionId=v1");
}

TEST(ReportTest, RowsOfFailuresAndRetryability) {
    auto rate = CliError::rate_limited("slow down");
    auto item = build_report_item("upload", "f", std::nullopt, "failed", &rate);
    auto row = build_report_row("qo-zub cp", item, 3);
    // Cells are checked by column index: 5 is the error kind, 8 the retry flag and 10 the action
    // id passed in. Adding a column before one of these shifts the checks.
    EXPECT_EQ(row.at(5), "rate_limited");
    EXPECT_EQ(row.at(6), "7");
    EXPECT_EQ(row.at(8), "true");
    EXPECT_EQ(row.at(10), "3");
    auto bad = CliError::validation("no");
    // The status is "failed" as before, so the retry flag depends on the error and not on the
    // status.
    EXPECT_EQ(build_report_row("c", build_report_item("upload", "f", "d", "failed", &bad), std::nullopt).at(8),
              "false");
}

TEST(ReportTest, PartsRotateAndOnlyRecordedPartsAreRemoved) {
    test::TempDir dir;
    fs::path base = dir / "out.csv";
    {
        // The header takes 6 bytes and each row 16, so a part holds two rows (6 + 32 = 38) and a
        // third would pass 40. Six rows therefore reach part 3. The inner scope closes the writer
        // before its files are reopened.
        auto w = ReportWriter::open(base, {"h1", "h2"}, 40);
        ASSERT_TRUE(w);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(w->write_line({"row", std::to_string(i) + "-123456789"}));
        EXPECT_GT(w->part(), 2u);
    }
    EXPECT_TRUE(slurp(dir / "out.part-0002.csv").starts_with("h1,h2\n"));
    // Files that only look like parts belong to the user.
    dir.write("out.part-0017.csv", "mine");
    dir.write("out.part-2.csv", "mine too");
    // Opening the same base again starts a new report: the recorded parts go and the base file is
    // cut back to its header.
    auto again = ReportWriter::open(base, {"h1", "h2"}, 40);
    ASSERT_TRUE(again);
    EXPECT_FALSE(fs::exists(dir / "out.part-0002.csv"));
    EXPECT_TRUE(fs::exists(dir / "out.part-0017.csv"));
    EXPECT_TRUE(fs::exists(dir / "out.part-2.csv"));
    EXPECT_EQ(slurp(base), "h1,h2\n");
    EXPECT_EQ(report_part_path(dir / "run", 3).filename(), "run.part-0003.csv");
}

TEST(ReportTest, ActionIdsFollowTheManifest) {
    test::TempDir dir;
    // Two identical actions still get an id each, so a match has to use up an entry instead of
    // finding the first one again.
    auto m = number_manifest_actions({ManifestAction{.operation = "upload", .source = "a", .destination = "d"},
                                      ManifestAction{.operation = "upload", .source = "a", .destination = "d"}});
    EXPECT_EQ(m.count, 2u);
    auto r = BatchReport::open(dir / "r.csv", "qo-zub cp", false, m.actions);
    ASSERT_TRUE(r);
    // This result takes id 1 and the next takes id 2, although their statuses differ: matching
    // looks at operation, source and destination. A third finds no entry left.
    r->record_succeeded("upload", "a", "d");
    r->record_skipped("upload", "a", "d");
    EXPECT_FALSE(r->first_error());
    r->record_succeeded("upload", "a", "d");
    // Recording returns no error to the caller; the first one is kept here and has to be asked
    // for.
    ASSERT_TRUE(r->first_error());
    EXPECT_EQ(*r->first_error(), "report action is missing from manifest: operation=upload source=a destination=d");
    std::string text = slurp(dir / "r.csv");
    EXPECT_NE(text.find("qo-zub cp,upload,a,d,succeeded,,,,false,2,1\n"), std::string::npos);
    EXPECT_NE(text.find("qo-zub cp,upload,a,d,skipped,,,,false,2,2\n"), std::string::npos);
    // Without a manifest rows are numbered as recorded; failures_only keeps failed rows.
    auto f = BatchReport::open(dir / "f.csv", "qo-zub cp", true, std::nullopt);
    ASSERT_TRUE(f);
    f->record_succeeded("upload", "x", std::nullopt);
    f->record_failed("upload", "y", std::nullopt, CliError::transfer_failed("cut"));
    EXPECT_NE(slurp(dir / "f.csv").find(",y,,failed,transfer_failed,8,"), std::string::npos);
    // The last cell is 2 although the file holds one row: the success left out by failures_only
    // still used number 1, and it is counted below too.
    EXPECT_NE(slurp(dir / "f.csv").find(",2\n"), std::string::npos);
    EXPECT_EQ(f->succeeded, 1u);
}

TEST(ReportTest, SingleItemRowsAppend) {
    test::TempDir dir;
    fs::path p = dir / "one.csv";
    ASSERT_TRUE(write_single_item_report(p, "upload", "f", "zub://b/k", "succeeded"));
    ASSERT_TRUE(write_single_item_report(p, "upload", "g", std::nullopt, "skipped"));
    // The header is written once, by the call that creates the file. The command and action id
    // cells stay empty for a single item.
    EXPECT_EQ(slurp(p), csv_line(kReportColumns) + ",upload,f,zub://b/k,succeeded,,,,false,2,\n" +
                            ",upload,g,,skipped,,,,false,2,\n");
    // Without a report path the call succeeds and has nothing to write, so callers need no check
    // of their own.
    EXPECT_TRUE(write_single_item_report(std::nullopt, "upload", "f", std::nullopt, "succeeded"));
}

}  // namespace
}  // namespace mirel::zub::transfer

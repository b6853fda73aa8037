// The drive batch report: counters and rows, failures-only files, the
// summary, report and manifest names, and the one-file refusal.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/transfer/batch_report.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

// A single transfer's one-row report: written only with a path, and under
// failures-only only for a failed row.
TEST(FilaroBatchReportTest, SingleTransferRow) {
    struct Case {
        std::string name;
        bool with_path;
        bool failures_only;
        std::string_view status;
        std::optional<std::string> want;  // the row after the header; none: no file
    };
    const std::vector<Case> cases = {
        {"no-path", false, false, "succeeded", std::nullopt},
        {"ok", true, false, "succeeded", "qo-filaro cp,upload,a.txt,filaro://i/s/a,succeeded,\n"},
        {"skip", true, false, "skipped", "qo-filaro cp,upload,a.txt,filaro://i/s/a,skipped,\n"},
        {"fail", true, false, "failed", "qo-filaro cp,upload,a.txt,filaro://i/s/a,failed,disk full\n"},
        {"only-failures-ok", true, true, "succeeded", std::nullopt},
        {"only-failures-fail", true, true, "failed", "qo-filaro cp,upload,a.txt,filaro://i/s/a,failed,disk full\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes under its own name, so a file left by an earlier case cannot satisfy or
        // break the existence check below.
        const auto path = (dir / (c.name + ".csv")).string();
        const std::optional<std::string> given = c.with_path ? std::optional(path) : std::nullopt;
        // "disk full" is handed over for every status, yet the ok and skip rows expect an empty
        // last column: the error text is written for a failed transfer alone.
        ASSERT_TRUE(finish_single_transfer({"qo-filaro cp", "upload", c.status, "a.txt", "filaro://i/s/a", "disk full"},
                                           given, c.failures_only));
        if (!c.want) {
            // No row means no file at all, not a file holding just the header.
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(test::read_file(path), "command,operation,source,destination,status,error\n" + *c.want);
        }
    }
}

TEST(FilaroBatchReportTest, RowsCountersAndFailuresOnly) {
    test::TempDir dir;
    for (bool failures_only : {false, true}) {
        const auto path = (dir / (failures_only ? "f.csv" : "all.csv")).string();
        // A fresh report for each pass starts its counters from zero, so both passes can expect
        // the same summary.
        FilaroBatchReport r("qo-filaro cp");
        ASSERT_TRUE(r.open(path, failures_only));
        r.record_succeeded("upload", "a,b.txt", "filaro://i/s/a");
        r.record_skipped("upload", "c.txt", "filaro://i/s/c");
        // The quotes in this message test the CSV escaping: the field is wrapped in quotes and
        // each inner quote is doubled. The comma in "a,b.txt" above forces the wrapping too.
        r.record_failed("download", "filaro://i/s/d", "d", CliError::validation("bad \"name\""));
        // Ctrl-C: a cancelled upload may have landed, a cancelled download
        // wrote nothing, and what never started says so.
        const CliError cancelled = CliError::http(HttpError::interrupted());
        // One error value, two outcomes: the operation word decides. Recorded for an upload it
        // counts as unknown, for a download as skipped.
        r.record_failed("upload", "e.txt", "filaro://i/s/e", cancelled);
        r.record_failed("download", "filaro://i/s/f", "f", cancelled);
        r.record_not_started("upload", "g.txt", "filaro://i/s/g");
        EXPECT_TRUE(r.healthy());
        ASSERT_TRUE(r.finalize());
        // The three skipped are c.txt, the cancelled download f and the unstarted g.txt, so 1 + 3
        // + 1 + 1 gives the total of 6. Both passes expect this: failures_only drops rows from the
        // file, not from the counters.
        EXPECT_EQ(r.summary_json().dump(), R"({"failed":1,"skipped":3,"succeeded":1,"total":6,"unknown":1})");
        const std::string want_failed =
            "qo-filaro cp,download,filaro://i/s/d,d,failed,\"Validation error: bad \"\"name\"\"\"\n";
        const std::string want_unknown =
            "qo-filaro cp,upload,e.txt,filaro://i/s/e,unknown,interrupted in flight: the request was cancelled; "
            "whether the service carried it out is unknown\n";
        const std::string header = "command,operation,source,destination,status,error\n";
        // Unknown rows stay in a failures-only file beside the failed ones. Skipped rows are left
        // out, even those that carry an error text.
        if (failures_only) {
            EXPECT_EQ(test::read_file(path), header + want_failed + want_unknown);
        } else {
            EXPECT_EQ(test::read_file(path),
                      header +
                          "qo-filaro cp,upload,\"a,b.txt\",filaro://i/s/a,succeeded,\n"
                          "qo-filaro cp,upload,c.txt,filaro://i/s/c,skipped,\n" +
                          want_failed + want_unknown +
                          "qo-filaro cp,download,filaro://i/s/f,f,skipped,interrupted in flight: the download was "
                          "cancelled and nothing was written\n"
                          "qo-filaro cp,upload,g.txt,filaro://i/s/g,skipped,not started: the run stopped before this "
                          "item began\n");
        }
    }
}

TEST(FilaroBatchReportTest, ManifestAndPaths) {
    FilaroBatchReport r("qo-filaro mv");
    // Extending with nothing must not create an empty manifest.
    r.extend_manifest({});
    EXPECT_FALSE(r.manifest());
    r.set_manifest({{"upload", "a", std::string("filaro://i/s/a"), 5, std::nullopt, std::nullopt}});
    // The move lists the same 5-byte file twice, once as upload and once as delete-source. Both
    // rows count, so total_bytes is 5 + 5 = 10: a sum over rows, not over distinct files.
    r.extend_manifest({{"delete-source", "a", std::nullopt, 5, std::nullopt, std::nullopt}});
    ASSERT_TRUE(r.manifest());
    EXPECT_EQ(r.manifest()->count, 2u);
    EXPECT_EQ(r.manifest()->total_bytes, 10u);

    EXPECT_EQ(filaro_command_slug("qo-filaro sync"), "sync");
    EXPECT_EQ(filaro_command_slug("qo-filaro cp remote"), "cp-remote");
    Profile p;
    // The format is matched by exact case, and it matters only when a default report path has to
    // be made: the same profile accepts the explicit given.csv below.
    p.batch_report_format = "CSV";
    auto refused = resolve_batch_report_path(p, std::nullopt, "qo-filaro rm");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "unsupported batch_report_format 'CSV': only csv is supported");
    EXPECT_EQ(resolve_batch_report_path(p, std::string("given.csv"), "qo-filaro rm").value(), "given.csv");
    // With the flag set, the call succeeds but yields no path, although one was given.
    EXPECT_FALSE(resolve_filaro_manifest_path(p, std::string("m.csv"), true, "qo-filaro rm").value());
    EXPECT_FALSE(resolve_batch_paths(p, std::string("same.csv"), std::string("same.csv"), false, "qo-filaro cp"));
}

}  // namespace
}  // namespace mirel::filaro

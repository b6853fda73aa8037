// The drive batch report: counters, manifest, move rows, the CSV file and
// where report and manifest files go.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

#include "filaro/handler/batch_report.hpp"
#include "support/test_support.hpp"

namespace {

using namespace mirel::filaro;
using mirel::CliError;
using mirel::test::read_file;
using mirel::test::TempDir;
using nlohmann::json;

TEST(FilaroBatchReport, CountersRowsAndCsv) {
    FilaroBatchReport r("qo-filaro cp");
    r.record_succeeded("a,b.txt", "filaro://i/s/a", "upload");
    r.record_succeeded("c", std::nullopt, "delete");
    r.record_failed("d", "filaro://i/s/d", "upload", CliError::transfer_failed("said \"no\""));
    r.record_skipped("e", std::nullopt, "upload");
    EXPECT_EQ(r.summary_json().dump(), R"({"failed":1,"skipped":1,"succeeded":2,"total":4})");
    TempDir dir;
    const auto all = dir / "deep/r.csv";
    ASSERT_TRUE(write_batch_report_csv(all.string(), r, false));
    EXPECT_EQ(read_file(all),
              "command,operation,source,destination,status,error\n"
              "qo-filaro cp,upload,\"a,b.txt\",filaro://i/s/a,succeeded,\n"
              "qo-filaro cp,delete,c,,succeeded,\n"
              "qo-filaro cp,upload,d,filaro://i/s/d,failed,\"Transfer failed: said \"\"no\"\"\"\n"
              "qo-filaro cp,upload,e,,skipped,\n");
    const auto failures = dir / "f.csv";
    ASSERT_TRUE(write_batch_report_csv(failures.string(), r, true));
    EXPECT_EQ(read_file(failures).find("succeeded"), std::string::npos);
    FilaroBatchReport clean("qo-filaro rm");
    clean.record_succeeded("x", std::nullopt, "delete");
    const auto header_only = dir / "h.csv";
    ASSERT_TRUE(write_batch_report_csv(header_only.string(), clean, true));
    EXPECT_EQ(read_file(header_only), "command,operation,source,destination,status,error\n");
    EXPECT_TRUE(write_batch_report_csv(std::nullopt, r, false));
}

TEST(FilaroBatchReport, ManifestAndMoves) {
    FilaroBatchReport r("qo-filaro mv");
    r.extend_manifest({});
    EXPECT_FALSE(r.manifest());
    EXPECT_EQ(r.set_manifest({{"copy", "filaro://i/s/a", "filaro://i/t/a", 10, "\"e\"", 7},
                              {"copy", "filaro://i/s/b", "filaro://i/t/b", 0, std::nullopt, std::nullopt},
                              {"copy", "filaro://i/s/c", "filaro://i/t/c", 5, std::nullopt, std::nullopt}}),
              3u);
    EXPECT_EQ(r.manifest()->total_bytes, 15u);
    r.extend_manifest(delete_source_manifest_rows(r));
    ASSERT_EQ(r.manifest()->count, 6u);
    EXPECT_EQ(r.manifest()->total_bytes, 30u);
    const auto& d = r.manifest()->rows[3];
    EXPECT_EQ(d.operation, "delete-source");
    EXPECT_EQ(d.source, "filaro://i/s/a");
    EXPECT_FALSE(d.destination);
    EXPECT_EQ(d.etag, "\"e\"");
    EXPECT_EQ(d.crc64, 7u);
    EXPECT_EQ(r.set_manifest({}), 0u);

    struct Case {
        bool transfer_failed;
        DeleteStep step;
        std::string transfer_status, delete_status;
    } cases[] = {
        {false, DeleteStep::Deleted, "succeeded", "succeeded"},
        {false, DeleteStep::Skipped, "succeeded", "skipped"},
        {false, DeleteStep::Failed, "succeeded", "failed"},
        {true, DeleteStep::Failed, "failed", "skipped"},  // the deletion's own error is dropped
    };
    for (const auto& c : cases) {
        FilaroBatchReport m("qo-filaro mv");
        FilaroMoveOutcome o;
        if (c.transfer_failed) o.transfer = CliError::transfer_failed("copy");
        o.delete_step = c.step;
        if (c.step == DeleteStep::Failed) o.delete_error = CliError::conflict("gone");
        o.source = "filaro://i/s/a";
        o.delete_source = "filaro://i/s/a";
        o.destination = "filaro://i/t/a";
        o.operation = "copy";
        record_delete_source_outcome(nullptr, m, std::move(o));
        ASSERT_EQ(m.rows().size(), 2u);
        EXPECT_EQ(m.rows()[0].status, c.transfer_status);
        EXPECT_EQ(m.rows()[1].status, c.delete_status);
        EXPECT_EQ(m.rows()[1].operation, "delete-source");
        EXPECT_FALSE(m.rows()[1].destination);
        EXPECT_EQ(m.total(), 2u);
    }
}

TEST(FilaroBatchReport, PathsAndNames) {
    EXPECT_EQ(report_command_slug("qo-filaro sync"), "sync");
    EXPECT_EQ(report_command_slug("qo-filaro cp plan"), "cp-plan");
    EXPECT_EQ(format_filaro_file_uri({"i1", "s1", ""}, "a/b.txt"), "filaro://i1/s1/a/b.txt");
    EXPECT_EQ(format_filaro_file_uri({"i1", "s1", ""}, "/a"), "filaro://i1/s1//a");

    TempDir dir;
    mirel::Profile p;
    p.batch_report_dir = (dir.path() / "reports").string() + "///";
    auto report = resolve_batch_report_path(p, std::nullopt, "qo-filaro sync");
    ASSERT_TRUE(report) << report.error().message();
    const auto name = std::filesystem::path(*report).filename().string();
    EXPECT_EQ(std::filesystem::path(*report).parent_path(), dir.path() / "reports");
    EXPECT_TRUE(name.starts_with("sync-" + std::to_string(::getpid()) + "-") && name.ends_with(".csv")) << name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "reports"));  // the probe is gone
    auto manifest = resolve_filaro_manifest_path(p, std::nullopt, false, "qo-filaro sync");
    ASSERT_TRUE(manifest && *manifest);
    EXPECT_TRUE(std::filesystem::path(**manifest).filename().string().starts_with("sync-manifest-"));
    EXPECT_FALSE(*resolve_filaro_manifest_path(p, "m.csv", true, "qo-filaro sync"));
    EXPECT_EQ(**resolve_filaro_manifest_path(p, "m.csv", false, "qo-filaro sync"), "m.csv");
    EXPECT_EQ(*resolve_batch_report_path(p, "given.csv", "qo-filaro cp"), "given.csv");

    for (const std::string bad : {"CSV", "csv ", "json"}) {
        p.batch_report_format = bad;
        auto r = resolve_batch_report_path(p, std::nullopt, "qo-filaro cp");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "unsupported batch_report_format '" + bad + "': only csv is supported");
        EXPECT_TRUE(resolve_batch_report_path(p, "x.csv", "qo-filaro cp"));  // a given path is not checked
    }
    // A file where the directory should be: an I/O error, no fallback.
    p.batch_report_format.reset();
    p.batch_report_dir = dir.write("plain", "x").string();
    EXPECT_FALSE(resolve_batch_report_path(p, std::nullopt, "qo-filaro cp"));
}

}  // namespace

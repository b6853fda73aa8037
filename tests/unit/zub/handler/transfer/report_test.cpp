// Batch report and manifest files: CSV cells, part rotation, which stale
// parts a rerun removes, action ids against a manifest.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/support/crypto.hpp"

#include "support/test_support.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/report.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they were written, so the comparisons below see exact line
// endings. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ReportTest, CsvCells) {
    // A comma, a quote or a newline makes a cell quoted, and an inner quote is doubled. A space
    // alone does not, and an empty cell is left bare, which is why two commas meet before the last
    // cell.
    EXPECT_EQ(csv_line({"a,b", "say \"hi\"", "with space", "", "x\ny"}),
              "\"a,b\",\"say \"\"hi\"\"\",with space,,\"x\ny\"\n");
    // The stem drops the program name but keeps the rest of the command: "qo-zub cp" gives "cp".
    // Where no program name leads, the space becomes a hyphen, so "sync up" gives "sync-up".
    EXPECT_EQ(report_file_stem("qo-zub cp"), "cp");
    EXPECT_EQ(report_file_stem("sync up"), "sync-up");
    EXPECT_EQ(version_uri("b", "a/k", "v1"), "zub://b/a/k?versionId=v1");
}

TEST(ReportTest, RowsOfFailuresAndRetryability) {
    auto rate = CliError::rate_limited("slow down");
    auto item = build_report_item("upload", "f", std::nullopt, "failed", &rate);
    auto row = build_report_row("qo-zub cp", item, 3);
    // Cells are addressed by position, so a change in column order breaks these lines. Cell 5
    // holds the error kind, 6 its numeric code, 8 whether a retry makes sense and 10 the action
    // id.
    EXPECT_EQ(row.at(5), "rate_limited");
    EXPECT_EQ(row.at(6), "7");
    EXPECT_EQ(row.at(8), "true");
    EXPECT_EQ(row.at(10), "3");
    auto bad = CliError::validation("no");
    // Same failed status as above, but a validation error is not retryable: the flag follows the
    // kind of error, not the status.
    EXPECT_EQ(build_report_row("c", build_report_item("upload", "f", "d", "failed", &bad), std::nullopt).at(8),
              "false");
}

TEST(ReportTest, PartsRotateAndOnlyRecordedPartsAreRemoved) {
    test::TempDir dir;
    fs::path base = dir / "out.csv";
    {
        // The header "h1,h2" takes 6 bytes with its newline and a row such as "row,0-123456789"
        // takes 16. Two rows bring a part to 38, and a third would pass the limit of 40, so six
        // rows need three parts. The inner scope destroys the writer before its files are read and
        // the base is reopened.
        auto w = ReportWriter::open(base, {"h1", "h2"}, 40);
        ASSERT_TRUE(w);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(w->write_line({"row", std::to_string(i) + "-123456789"}));
        EXPECT_GT(w->part(), 2u);
    }
    // The header is repeated at the top of a rotated part, so a part can be read without the base
    // file.
    EXPECT_TRUE(slurp(dir / "out.part-0002.csv").starts_with("h1,h2\n"));
    // Files that only look like parts belong to the user.
    dir.write("out.part-0017.csv", "mine");
    // This name lacks the four-digit padding, while 0017 above has the right form but was not
    // written by the run. Neither is in the list of parts that run recorded.
    dir.write("out.part-2.csv", "mine too");
    // Opening the same base again removes the parts recorded by the earlier run and starts the
    // base file afresh.
    auto again = ReportWriter::open(base, {"h1", "h2"}, 40);
    ASSERT_TRUE(again);
    EXPECT_FALSE(fs::exists(dir / "out.part-0002.csv"));
    EXPECT_TRUE(fs::exists(dir / "out.part-0017.csv"));
    EXPECT_TRUE(fs::exists(dir / "out.part-2.csv"));
    // The second writer is still open here and has no rows yet, so the header must reach the disk
    // during open.
    EXPECT_EQ(slurp(base), "h1,h2\n");
    // A base without an extension still gets ".csv" on its parts, and the number is padded to four
    // digits.
    EXPECT_EQ(report_part_path(dir / "run", 3).filename(), "run.part-0003.csv");

    // A ".parts" file the user wrote is neither trusted nor overwritten.
    dir.write("mine.csv.parts", "mine.part-0017.csv\n");
    {
        // The header "h" and one row come to 2 + 11 = 13 bytes, more than the limit of 10. Rows
        // too big for a part must still be accepted, and the rotation they force must cope with a
        // ".parts" file that it may not take over.
        auto w = ReportWriter::open(dir / "mine.csv", {"h"}, 10);
        ASSERT_TRUE(w);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(w->write_line({"row-123456"}));
    }
    EXPECT_TRUE(fs::exists(dir / "out.part-0017.csv"));
    EXPECT_EQ(slurp(dir / "mine.csv.parts"), "mine.part-0017.csv\n");
}

TEST(ReportTest, PartsListIsReadLineByLineWithinABound) {
    // A line far longer than any part name is skipped, not held whole.
    const std::string huge(1u << 20, 'x');
    // A list counts as ours when its first line is exactly the marker, so a carriage return after
    // it or an overlong first line rejects the whole file. Below the marker, bad lines are dropped
    // one by one: a name with a directory, part 0001 (rotated parts start at 0002) and a name
    // ending in a carriage return. A last name without a newline still counts.
    struct Case {
        std::string text;
        // Stays true when the marker matches but no name survives, so "ours" and "has parts" are
        // separate answers.
        bool ours;
        std::vector<std::string> names;
    } cases[] = {
        {"# mirel-cli report parts\nrun.part-0002.csv\nrun.part-0003.csv", true,
         {"run.part-0002.csv", "run.part-0003.csv"}},
        {"# mirel-cli report parts\n" + huge + "\nrun.part-0004.csv\n", true, {"run.part-0004.csv"}},
        {"# mirel-cli report parts\n" + huge, true, {}},
        {"# mirel-cli report parts\r\nrun.part-0002.csv\n", false, {}},
        {huge + "\nrun.part-0002.csv\n", false, {}},
        {"# mirel-cli report parts\n../run.part-0002.csv\nrun.part-0001.csv\nrun.part-0002.csv\r\n", true, {}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::string> got;
        // push_back returns nothing, so the comma expression collects the name and then gives the
        // callback its true result.
        EXPECT_EQ(read_report_ledger("d/run.csv", in, [&](const std::string& n) { return got.push_back(n), true; }),
                  c.ours)
            << c.text.substr(0, 40);
        EXPECT_EQ(got, c.names) << c.text.substr(0, 40);
    }
}

TEST(ReportTest, ActionIdsFollowTheManifest) {
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::TempDir dir;
    // Two identical actions are deliberate: operation, source and destination cannot tell them
    // apart, so the report has to hand out their ids in order.
    auto m = number_manifest_actions({ManifestAction{.operation = "upload", .source = "a", .destination = "d"},
                                      ManifestAction{.operation = "upload", .source = "a", .destination = "d"}});
    EXPECT_EQ(m.count, 2u);
    ManifestPlan plan{m.actions, m.count, m.bytes};
    auto r = open_batch_report(0, (dir / "r.csv").string(), "qo-zub cp", false, &plan);
    ASSERT_TRUE(r);
    // The first matching row takes id 1 and the second id 2, whatever their status. The third
    // finds no id left. The record calls report nothing themselves; the failure is kept and has to
    // be asked for through first_error, healthy or finalize.
    r->record_succeeded("upload", "a", "d");
    r->record_skipped("upload", "a", "d");
    EXPECT_FALSE(r->first_error());
    r->record_succeeded("upload", "a", "d");
    ASSERT_TRUE(r->first_error());
    EXPECT_EQ(*r->first_error(), "report action is missing from manifest: operation=upload source=a destination=d");
    EXPECT_FALSE(r->healthy());  // the rows booked so far are written out first
    std::string text = slurp(dir / "r.csv");
    EXPECT_NE(text.find("qo-zub cp,upload,a,d,succeeded,,,,false,2,1\n"), std::string::npos);
    EXPECT_NE(text.find("qo-zub cp,upload,a,d,skipped,,,,false,2,2\n"), std::string::npos);
    // Without a manifest rows are numbered as recorded; failures_only keeps failed rows.
    auto f = BatchReport::open(dir / "f.csv", "qo-zub cp", true, std::nullopt);
    ASSERT_TRUE(f);
    f->record_succeeded("upload", "x", std::nullopt);
    f->record_failed("upload", "y", std::nullopt, CliError::transfer_failed("cut"));
    EXPECT_TRUE(f->healthy());
    EXPECT_NE(slurp(dir / "f.csv").find(",y,,failed,transfer_failed,8,"), std::string::npos);
    // The succeeded row for "x" is left out of the file but still uses up number 1, so "y" is
    // number 2. The summary counts "x" as well.
    EXPECT_NE(slurp(dir / "f.csv").find(",2\n"), std::string::npos);
    EXPECT_EQ(f->summary.succeeded, 1u);
}

TEST(ReportTest, ActionKeyFramesEachField) {
    auto hex = [](const ActionKey& k) {
        std::string out;
        for (auto b : k) out += fmt::format("{:02x}", b);
        return out;
    };
    // 01 | len 4 | "copy", 01 | len 1 | "a", 00 (no destination).
    std::string bytes("\x01\0\0\0\0\0\0\0\x04" "copy" "\x01\0\0\0\0\0\0\0\x01" "a" "\x00", 24);
    // The explicit length of 24 is needed because the text holds zero bytes: 1 + 8 + 4 for "copy",
    // 1 + 8 + 1 for "a" and 1 for the absent destination. The literals are split because "c" and
    // "a" are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(hex(action_key("copy", "a", std::nullopt)), crypto::sha256_hex(bytes));
    // An absent field is a lone 00, while an empty one is 01 followed by a zero length, so the two
    // must hash differently.
    EXPECT_NE(action_key("copy", "a", std::nullopt), action_key("copy", "a", ""));
    // The length prefix keeps field boundaries apart.
    EXPECT_NE(action_key("copy", "ab", "c"), action_key("copy", "a", "bc"));
}

TEST(ReportTest, PlansNumberActionsAndMvDeletesDependOnCopies) {
    // A type local to this test can be passed in a vector only to templates, so the planners rely
    // on these member names. Renaming a member they read breaks the build here.
    struct Item {
        std::string relative_key;
        high_level::Endpoint source, destination;
        std::uint64_t size = 0;
        std::optional<std::string> etag, last_modified;
        std::optional<std::uint64_t> crc64;
    };
    // The result is dereferenced unchecked, so the texts given to it must be valid endpoints.
    auto end = [](std::string_view text) { return *high_level::make_endpoint(text); };
    std::vector<Item> items{{"a", end("zub://b/a"), end("/d/a"), 10, "e1", {}, 7},
                            {"c", end("zub://b/c"), end("/d/c"), 5, {}, {}, {}}};
    auto cp = plan_transfer_actions(items);
    EXPECT_EQ(cp.count, 2u);
    EXPECT_EQ(cp.total_bytes, 15u);
    EXPECT_EQ(cp.actions[0].operation, "download");
    EXPECT_EQ(cp.actions[1].action_id, 2u);
    auto mv = plan_mv_actions(items);
    ASSERT_EQ(mv.count, 4u);
    // Both the copy and the delete carry the item's size, so the total is 2 * (10 + 5) = 30, twice
    // that of the plain transfer.
    EXPECT_EQ(mv.total_bytes, 30u);
    std::vector<std::string> ops;
    for (const auto& a : mv.actions) ops.push_back(a.operation);
    EXPECT_EQ(ops, (std::vector<std::string>{"copy", "delete-source", "copy", "delete-source"}));
    // Ids run 1 copy, 2 delete, 3 copy, 4 delete. A delete names the copy just before it, so a
    // source is not removed on the strength of some other item's copy.
    EXPECT_EQ(mv.actions[1].depends_on_action_id, 1u);
    EXPECT_EQ(mv.actions[3].depends_on_action_id, 3u);
    EXPECT_FALSE(mv.actions[3].destination);
    EXPECT_EQ(mv.actions[3].etag, std::nullopt);
    // The delete keeps the checksum listed for its source, and a value the listing lacked, such as
    // the second item's etag, stays absent.
    EXPECT_EQ(mv.actions[1].crc64, 7u);
    auto rn = plan_mv_rename_actions("", "zub://b/x/", "zub://b/y/");
    EXPECT_EQ(rn.count, 1u);
    EXPECT_EQ(rn.actions[0].operation, "rename-recursive");
    // The source folder's marker is removed last unless an item already does.
    auto marked = plan_source_marker_delete(mv, "b", "x", {"zub://b/a"}, true);
    ASSERT_EQ(marked.count, 5u);
    EXPECT_EQ(marked.actions[4].source, "zub://b/x/");
    EXPECT_EQ(marked.actions[4].action_id, 5u);
    // Three ways to add nothing: the marker is already among the sources, the flag is off, or
    // there is no prefix.
    EXPECT_EQ(plan_source_marker_delete(mv, "b", "x/", {"zub://b/x/"}, true).count, 4u);
    EXPECT_EQ(plan_source_marker_delete(mv, "b", "x", {}, false).count, 4u);
    EXPECT_EQ(plan_source_marker_delete(mv, "b", std::nullopt, {}, true).count, 4u);
    // The word comes from the kinds of the two ends: only "zub://" makes an
    // object location (a bare "zub://" is one without a bucket).
    const high_level::Endpoint bare_scheme{high_level::ObjectLocation{.bucket = "", .key = std::nullopt, .text = "zub://"}};
    EXPECT_EQ(transfer_operation_name(bare_scheme, *high_level::make_endpoint("local")), "download");
    EXPECT_EQ(transfer_operation_name(*high_level::make_endpoint("ZUB://b/k"), *high_level::make_endpoint("zub:/x")),
              "local-copy");
    EXPECT_EQ(transfer_operation_name(*high_level::make_endpoint("a"), *high_level::make_endpoint("zub://b/k")),
              "upload");
}

// The end of a run: a row that matched no action, a planned action left
// without a row, and a clean run, each with the file left as it was written.
TEST(ReportTest, FinalizeChecksEveryPlannedActionGotItsRow) {
    test::TempDir dir;
    auto plan = make_manifest_plan({ManifestAction{.operation = "copy", .source = "zub://b/a", .destination = "x"},
                                    ManifestAction{.operation = "delete-source", .source = "zub://b/a"}});
    const auto manifest = (dir / "m.csv").string();
    ASSERT_TRUE(write_manifest(manifest, "zub mv", plan));
    // The actions get ids 1 and 2 in the order given. The cell after the id is empty in both rows:
    // building a plan from bare actions does not link the delete to the copy.
    EXPECT_EQ(slurp(manifest), csv_line(kManifestColumns) + "zub mv,copy,,zub://b/a,x,0,,,,2,1,\n" +
                                   "zub mv,delete-source,,zub://b/a,,0,,,,2,2,\n");
    // No path means no manifest was asked for, which counts as success.
    EXPECT_TRUE(write_manifest(std::nullopt, "zub mv", plan));

    auto missing = open_batch_report(0, (dir / "r1.csv").string(), "zub mv", false, &plan);
    ASSERT_TRUE(missing);
    // The 0 passed to open gives way to the plan's own count.
    EXPECT_EQ(missing->summary.planned, 2u);
    missing->record_succeeded("copy", "zub://b/a", "x");
    EXPECT_EQ(missing->missing_actions(), 1u);
    // Finalize fails because the delete has no row, yet the copy's row must still be in the file
    // afterwards.
    auto e = missing->finalize();
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().exit_code(), 8);
    EXPECT_NE(e.error().display().find("transfer report is missing 1 manifest action result(s)"), std::string::npos);
    EXPECT_EQ(slurp(dir / "r1.csv"), csv_line(kReportColumns) + "zub mv,copy,zub://b/a,x,succeeded,,,,false,2,1\n");

    // An empty destination is not an absent one: no action matches the row.
    auto stray = open_batch_report(0, (dir / "r2.csv").string(), "zub mv", false, &plan);
    ASSERT_TRUE(stray);
    stray->record_succeeded("copy", "zub://b/a", "x");
    stray->record_skipped("delete-source", "zub://b/a", "");
    EXPECT_FALSE(stray->healthy());
    // The delete is also left without a row here, but finalize reports the earlier stored failure
    // of the stray row.
    e = stray->finalize();
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().display().find("failed to stream transfer report: report action is missing from manifest: "
                                       "operation=delete-source source=zub://b/a destination="),
              std::string::npos)
        << e.error().display();

    auto clean = open_batch_report(0, (dir / "r3.csv").string(), "zub mv", false, &plan);
    ASSERT_TRUE(clean);
    // A failed row settles its action just as a succeeded one does. Finalize checks that the
    // report is complete, not that the transfers worked.
    clean->record_failed("copy", "zub://b/a", "x", CliError::rate_limited("slow"));
    clean->record_skipped("delete-source", "zub://b/a");
    EXPECT_TRUE(clean->finalize());
    EXPECT_EQ(clean->summary.failed, 1u);
    EXPECT_EQ(clean->summary.skipped, 1u);
    // Without a path only the counters run and nothing can go missing.
    BatchReport counting;
    ASSERT_TRUE(counting.open(std::nullopt, "qo-zub rm", false));
    counting.record_succeeded("delete", "zub://b/k");
    EXPECT_TRUE(counting.finalize());
    // The "unknown" key is missing when that count is zero; the interrupted run below has it.
    EXPECT_EQ(serialize_plan_summary(counting.summary),
              (nlohmann::json{{"failed", 0}, {"planned", 0}, {"skipped", 0}, {"succeeded", 1}}));
}

// Ctrl-C: a cancelled delete or upload may have been carried out ("unknown",
// kept under failures-only), a cancelled download wrote nothing, and what
// never started says so; none is a failure.
TEST(ReportTest, InterruptedItemsSayWhatIsKnown) {
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::TempDir dir;
    const CliError cancelled = CliError::http(HttpError::interrupted());
    for (bool failures_only : {false, true}) {
        SCOPED_TRACE(failures_only ? "failures only" : "all rows");
        const auto path = dir / (failures_only ? "f.csv" : "all.csv");
        // Without a plan, the first argument supplies the planned count.
        auto report = open_batch_report(4, path.string(), "qo-zub cp", failures_only);
        ASSERT_TRUE(report);
        report->record_failed("delete", "zub://b/k", cancelled);
        report->record_failed("upload", "/src/a", "zub://b/a", cancelled);
        report->record_failed("download", "zub://b/c", "/dst/c", cancelled);
        report->record_not_started("upload", "/src/d", "zub://b/d");
        ASSERT_TRUE(report->finalize());
        // The four items add up as 2 unknown and 2 skipped. The counts are the same in both modes,
        // since failures_only filters rows and not counters.
        EXPECT_EQ(serialize_plan_summary(report->summary),
                  (nlohmann::json{{"failed", 0}, {"planned", 4}, {"skipped", 2}, {"succeeded", 0}, {"unknown", 2}}));
        const auto rows = slurp(path);
        // Stepping one past a hit keeps the search from finding the same one again.
        std::size_t unknown = 0, at = 0;
        while ((at = rows.find(",unknown,", at)) != std::string::npos) ++unknown, ++at;
        EXPECT_EQ(unknown, 2u) << rows;
        EXPECT_EQ(rows.find(",failed,"), std::string::npos) << rows;
        EXPECT_NE(rows.find("whether the service carried it out is unknown"), std::string::npos) << rows;
        // Comparing with !failures_only checks both directions: the row must be present with all
        // rows and absent under failures-only.
        EXPECT_EQ(rows.find("/dst/c,skipped,,,interrupted in flight: the download was cancelled and nothing was "
                            "written,false,2,3\n") != std::string::npos,
                  !failures_only)
            << rows;
        EXPECT_EQ(rows.find("zub://b/d,skipped,,,not started: the run stopped before this item began,false,2,4\n") !=
                      std::string::npos,
                  !failures_only)
            << rows;
    }
}

// Rows gather in memory and go out in large writes; before a destructive
// step asks whether the report is healthy, every row booked so far is on disk.
TEST(ReportTest, GatheredRowsAreWrittenBeforeHealthyAnswers) {
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::TempDir dir;
    const auto path = dir / "r.csv";
    auto report = open_batch_report(0, path.string(), "qo-zub sync", false);
    ASSERT_TRUE(report);
    for (int i = 0; i < 100; ++i) report->record_skipped("sync-copy", fmt::format("/src/f{}", i), "zub://b/f");
    // Only the header is on disk, which holds as long as 100 short rows fit in memory without
    // forcing a write.
    EXPECT_EQ(slurp(path), csv_line(kReportColumns));
    EXPECT_TRUE(report->healthy());
    const std::string rows = slurp(path);
    // 100 rows and the header make 101 lines; asking healthy is what wrote them.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 101);
    EXPECT_NE(rows.find("qo-zub sync,sync-copy,/src/f99,zub://b/f,skipped,,,,false,2,100\n"), std::string::npos);
    // A row booked after that write is gathered again, so finalize has to write the remainder. Its
    // number carries on at 101.
    report->record_skipped("sync-copy", "/src/last", "zub://b/f");
    ASSERT_TRUE(report->finalize());
    EXPECT_TRUE(slurp(path).ends_with("/src/last,zub://b/f,skipped,,,,false,2,101\n"));
}

// Manifest and report rows name the command as the running edition spells it.
TEST(ReportTest, RowsCarryTheRunningEditionsLabel) {
    struct Case {
        EditionContext edition;
        // Used only to label a failed comparison.
        const char* binary;
        std::string command;
    };
    for (const auto& c : {Case{EditionContext::public_edition(), "qo-zub", "qo-zub rm"},
                          Case{EditionContext::internal_edition(), "zub", "zub rm"}}) {
        test::TempDir dir;
        // The public edition keeps "qo-zub rm" and the internal one turns it into "zub rm". Both
        // files take the label as given, so it must be converted before either is written.
        const std::string label = high_level::display_command(c.edition, "qo-zub rm");
        auto plan = make_manifest_plan({ManifestAction{.operation = "delete", .source = "zub://b/k"}});
        ASSERT_TRUE(write_manifest((dir / "m.csv").string(), label, plan));
        auto report = open_batch_report(0, (dir / "r.csv").string(), label, false, &plan);
        ASSERT_TRUE(report);
        report->record_succeeded("delete", "zub://b/k");
        ASSERT_TRUE(report->finalize());
        EXPECT_EQ(slurp(dir / "m.csv"), csv_line(kManifestColumns) + c.command + ",delete,,zub://b/k,,0,,,,2,1,\n")
            << c.binary;
        EXPECT_EQ(slurp(dir / "r.csv"),
                  csv_line(kReportColumns) + c.command + ",delete,zub://b/k,,succeeded,,,,false,2,1\n")
            << c.binary;
    }
}

TEST(ReportTest, SingleErrorRowsAreWrittenEvenAfterOthers) {
    test::TempDir dir;
    fs::path p = dir / "one.csv";
    ASSERT_TRUE(write_single_error_report(p, "delete", "zub://b/k", std::nullopt, CliError::rate_limited("slow")));
    // The command and action id cells are empty because a single report is given neither.
    EXPECT_EQ(slurp(p), csv_line(kReportColumns) + csv_line({"", "delete", "zub://b/k", "", "failed", "rate_limited",
                                                             "7", CliError::rate_limited("slow").display(), "true",
                                                             "2", ""}));
}

TEST(ReportTest, SingleItemRowsAppend) {
    test::TempDir dir;
    fs::path p = dir / "one.csv";
    ASSERT_TRUE(write_single_item_report(p, "upload", "f", "zub://b/k", "succeeded"));
    // The second call adds its row to the existing file without repeating the header.
    ASSERT_TRUE(write_single_item_report(p, "upload", "g", std::nullopt, "skipped"));
    EXPECT_EQ(slurp(p), csv_line(kReportColumns) + ",upload,f,zub://b/k,succeeded,,,,false,2,\n" +
                            ",upload,g,,skipped,,,,false,2,\n");
    EXPECT_TRUE(write_single_item_report(std::nullopt, "upload", "f", std::nullopt, "succeeded"));
}

}  // namespace
}  // namespace mirel::zub::transfer

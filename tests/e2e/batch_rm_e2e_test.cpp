// rm against the loopback fake: single and recursive, refused option mixes,
// and a recursive delete under injected 503s and dropped connections whose
// report rows match what the bucket still holds, key for key.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::zub_cli_argv;
using nlohmann::json;

namespace {

// Runs the command line tool in a process of its own against a fake service held by the test, then
// compares what the run says with what it did. A test fills the fake's buckets, sets any faults,
// calls `run`, and reads the outcome from the exit code, the JSON on stdout and, through
// `report_rows`, the CSV report. The fake's remaining objects and its request log are the evidence
// those accounts must agree with. Faults and logged requests outlive a run, so tests with several
// runs clear them before a run that must start fresh.
class BatchRmE2E : public mirel::test::ZubCliTest {
protected:

    ProcessResult run(std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> extra_env = {}) {
        auto o = cli_options();
        // The options are a local copy, so these variables are added to the fixture's own for this
        // one run and are gone in the next.
        for (auto& [k, v] : extra_env) o.env.emplace_back(k, v);
        return run_process(zub_cli_argv(std::move(args)), o);
    }
    // source -> status, from the report's data rows.
    static std::map<std::string, std::string> report_rows(const std::filesystem::path& p, std::size_t& rows) {
        std::string header;
        auto lines = mirel::test::csv_rows(p, &header);
        EXPECT_EQ(header, mirel::test::kReportHeader);
        std::map<std::string, std::string> out;
        // Counted from the raw lines, not from the map. A source booked twice keeps its first
        // status in the map, while `rows` still counts both lines, so callers check the count as
        // well as the lookups.
        rows = lines.size();
        // Column 2 holds the source and column 4 the status. `at` throws on a shorter line, so a
        // truncated row ends the test instead of reading past the fields.
        for (const auto& f : lines)
            EXPECT_TRUE(out.emplace(f.at(2), f.at(4)).second) << "two rows for " << f.at(2);
        return out;
    }
};

// Covers the non-recursive form: each option that belongs to a recursive run must be refused
// before a request is sent, and the same command without such an option must then delete the key.
TEST_F(BatchRmE2E, SingleKeyAndRefusedMixes) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "k", "v");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case refused[] = {
        {{"--all-versions"}, "--all-versions and --include-uploads require --recursive"},
        {{"--include-uploads"}, "--all-versions and --include-uploads require --recursive"},
        {{"--report-path", "r.csv"}, "qo-zub rm: --report-path/--report-failures-only/--manifest-path/--no-manifest/"
                                     "--batch-concurrency/--list-concurrency are only valid for batch mode"},
        {{"--batch-concurrency", "2"}, "are only valid for batch mode"},
    };
    // The log is cleared in each round, so a request count of zero speaks for this option mix
    // alone. The arguments already carry a valid --force and --confirm, which leaves the extra
    // option as the only reason to refuse.
    for (const auto& c : refused) {
        fake.clear_requests();
        std::vector<std::string> args{"rm", "zub://bkt/k", "--force", "--confirm", "zub://bkt/k"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 6) << c.args[0] << r.err;
        // The exit code alone would not tell the refusals apart: a missing --force also ends with
        // 6, as the direct mode test below shows. The text proves which check spoke.
        EXPECT_NE(message(r).find(c.expected), std::string::npos) << message(r);
        EXPECT_EQ(fake.request_count(), 0u) << c.args[0];
    }
    // Shows that the refused runs left the key in place, so its absence after the next run is the
    // work of that run.
    EXPECT_TRUE(fake.object("bkt", "k"));
    auto r = run({"rm", "zub://bkt/k", "--force", "--confirm", "zub://bkt/k"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fake.object("bkt", "k"));
}

// --include-uploads aborts the unfinished uploads under the prefix after the
// deletes, one report row each, with a bar of its own when progress is on.
// Two faults at once: the gates come first, then the delete mode is checked
// against the bucket, then the direct way's combinations, then its target.
TEST_F(BatchRmE2E, DirectModeFaultsInTheirOrder) {
    // The two buckets hold the same key and differ only in the hierarchical setting, so a
    // different message for the same options comes from the bucket's kind.
    fake.create_bucket("flat");
    fake.create_bucket("tree");
    fake.set_hierarchical("tree");
    fake.put_object("flat", "d/a.txt", "a");
    fake.put_object("tree", "d/a.txt", "a");
    const std::string hns_only = "qo-zub rm --recursive-delete-mode direct is only supported for HNS buckets";
    const std::string versions = "qo-zub rm --recursive-delete-mode direct cannot be combined with --all-versions";
    const std::string patterns = "qo-zub rm --recursive-delete-mode direct does not support --include/--exclude";
    struct Case {
        std::string target;
        std::vector<std::string> extra;
        std::string expected;
    };
    const Case cases[] = {
        {"zub://flat/d/", {"--all-versions"}, hns_only},
        {"zub://flat/d/", {"--exclude", "*.log"}, hns_only},
        {"zub://flat/d/", {"--include", "*.txt"}, hns_only},
        {"zub://flat", {"--all-versions"}, hns_only},
        {"zub://tree/d/", {"--all-versions"}, versions},
        {"zub://tree/d/", {"--all-versions", "--exclude", "*.log"}, versions},
        {"zub://tree/d/", {"--exclude", "*.log"}, patterns},
        {"zub://tree", {"--include", "*.txt"}, patterns},
        {"zub://tree", {}, "qo-zub rm --recursive-delete-mode direct requires an HNS directory object target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + (c.extra.empty() ? "" : " " + c.extra[0]));
        std::vector<std::string> args{"rm", c.target, "--recursive", "--recursive-delete-mode", "direct"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // In a pipe without --force the gate refuses first.
        fake.clear_requests();
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_NE(message(r).find("(risk=Critical) destructive command requires --force"), std::string::npos)
            << message(r);
        EXPECT_EQ(fake.request_count(), 0u);

        // The same argument list is extended, so the second run differs from the first only in
        // passing the gate. --confirm has to repeat the target exactly as it was given.
        args.insert(args.end(), {"--force", "--confirm", c.target});
        r = run(args);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_EQ(message(r), "Validation error: " + c.expected);
        // Finding out the bucket's kind may take requests, so the log need not be empty here as it
        // was at the gate. What must hold is that none of them deletes.
        for (const auto& req : fake.requests()) EXPECT_NE(req.method, "DELETE") << req.target;
    }
    EXPECT_TRUE(fake.object("flat", "d/a.txt"));
    EXPECT_TRUE(fake.object("tree", "d/a.txt"));
}

// Two uploads lie under the prefix and one outside it, so the test sees both that the aborts reach
// everything below "up/" and that they stop there.
TEST_F(BatchRmE2E, IncludeUploadsAbortsUnderTheirOwnBar) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "up/k", "x");
    for (const char* key : {"zub://bkt/up/a", "zub://bkt/up/b", "zub://bkt/other/c"})
        ASSERT_EQ(run({"multipart", "create", key}).exit_code, 0) << key;
    auto r = run({"rm", "zub://bkt/up/", "--recursive", "--include-uploads", "--force", "--confirm", "zub://bkt/up/",
                  "--progress", "--report-path", "r.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("qo-zub rm uploads ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2/2 aborted"), std::string::npos) << r.err;
    std::size_t rows = 0;
    auto got = report_rows(work.path() / "r.csv", rows);
    // One row for the deleted key "up/k" and one for each of the two aborted uploads.
    EXPECT_EQ(rows, 3u);
    // An upload's source is its key followed by its upload id, which keeps its row apart from the
    // row of an object with the same key. The ids follow the order in which the loop above created
    // the uploads.
    EXPECT_EQ(got["zub://bkt/up/a?uploadId=upload-1"], "succeeded");
    EXPECT_EQ(got["zub://bkt/up/b?uploadId=upload-2"], "succeeded");
    auto left = json::parse(run({"multipart", "list", "zub://bkt"}).out);
    ASSERT_EQ(left["data"]["uploads"].size(), 1u) << left.dump();
    EXPECT_EQ(left["data"]["uploads"][0]["key"], "other/c");

    // Without progress no bar is drawn; the aborts are the same.
    ASSERT_EQ(run({"multipart", "create", "zub://bkt/up/d"}).exit_code, 0);
    r = run({"rm", "zub://bkt/up/", "--recursive", "--include-uploads", "--force", "--confirm", "zub://bkt/up/",
             "--no-progress"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The text searched for is part of the bar's title matched in the first run, so its absence
    // here means the bar is gone and not merely worded differently.
    EXPECT_EQ(r.err.find("uploads ["), std::string::npos) << r.err;
}

// An aborted upload is an outcome, not a planned key: `planned` stays the
// number of keys on every road, and each abort counts as succeeded or failed.
// An upload whose full key the patterns keep out of the delete stays, with a
// skipped row.
TEST_F(BatchRmE2E, IncludeUploadsCountsAbortsAsOutcomesOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        bool hierarchical = false;
        bool failing_abort = false;
        std::uint64_t kept_out = 0;   // uploads the patterns keep
        std::uint64_t kept_keys = 0;  // keys they keep
    };
    // The last two numbers say how many uploads and keys the patterns hold back. With --include
    // "*a" only the key "up/a" matches: both uploads (2) and the keys "up/b" and "up/c/d" (2) are
    // kept, which leaves 3 + 2 - 4 = 1 success. With --exclude "*2" only the upload "up/u2" is
    // kept.
    const Case cases[] = {
        {"listed", {}},
        {"streamed", {"--no-manifest"}},
        {"bottom-up", {}, true},
        {"one abort fails", {}, false, true},
        {"excluded", {"--exclude", "*2"}, false, false, 1},
        {"excluded, streamed", {"--exclude", "up/u2", "--no-manifest"}, false, false, 1},
        {"included", {"--include", "*a"}, false, false, 2, 2},
    };
    int bucket_no = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bucket for each case: uploads and keys that an earlier case kept on purpose would
        // otherwise enter the counts of the next.
        const std::string bucket = "bkt" + std::to_string(++bucket_no);
        fake.create_bucket(bucket);
        if (c.hierarchical) {
            fake.set_hierarchical(bucket);
            fake.put_object(bucket, "up/", "");
        }
        for (const char* key : {"up/a", "up/b", "up/c/d"}) fake.put_object(bucket, key, "x");
        for (const char* key : {"up/u1", "up/u2"})
            ASSERT_EQ(run({"multipart", "create", fmt::format("zub://{}/{}", bucket, key)}).exit_code, 0) << key;
        // The fault below matches by path without naming a bucket, so it is removed before each
        // case to keep it from reaching into a later one.
        fake.clear_faults();
        if (c.failing_abort) {
            mirel::test::Fault f;
            f.status = 404;
            f.method = "DELETE";
            // The "?" ties the fault to a request whose query follows directly on "up/u2", which
            // is the abort of that upload. The deletes of the three plain keys do not match.
            f.path_contains = "up/u2?";
            fake.add_fault(f);
        }
        const std::string target = fmt::format("zub://{}/up/", bucket);
        std::vector<std::string> args{"rm", target, "--recursive", "--include-uploads", "--force", "--confirm",
                                      target, "--no-progress", "--report-path", "r.csv"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        ASSERT_EQ(r.exit_code, c.failing_abort ? 1 : 0) << r.err;
        // Bottom-up also deletes the folder key of the prefix itself.
        const std::uint64_t keys = c.hierarchical ? 4 : 3;
        const std::uint64_t failed = c.failing_abort ? 1 : 0;
        const std::uint64_t skipped = c.kept_out + c.kept_keys;
        // `planned` counts keys only, while the outcomes also cover the two uploads, so failed,
        // skipped and succeeded add up to planned + 2. Bottom-up, for instance, gives planned 4
        // and succeeded 4 + 2 = 6; with one failing abort it is planned 3, failed 1, succeeded 4.
        EXPECT_EQ(json::parse(r.out)["data"]["summary"],
                  (json{{"failed", failed}, {"planned", keys}, {"skipped", skipped},
                        {"succeeded", keys + 2 - failed - skipped}}));
        std::size_t rows = 0;
        auto got = report_rows(work.path() / "r.csv", rows);
        EXPECT_EQ(rows, keys + 2);
        auto left = json::parse(run({"multipart", "list", fmt::format("zub://{}", bucket)}).out);
        // An upload survives for one of two reasons, a pattern kept it or its abort failed, and
        // each surviving upload must be accounted for by one of them.
        EXPECT_EQ(left["data"]["uploads"].size(), c.kept_out + failed) << left.dump();
        if (c.kept_out == 1) {
            // The id is read back from the upload list, where the kept upload is the only entry
            // left in this case, instead of being worked out from the cases that ran before.
            EXPECT_EQ(got[fmt::format("zub://{}/up/u2?uploadId={}", bucket, left["data"]["uploads"][0]["upload_id"].get<std::string>())],
                      "skipped");
        }
    }
}

TEST_F(BatchRmE2E, RecursiveUnderFaultsReportsEveryKeyExactlyOnce) {
    fake.create_bucket("bkt");
    std::vector<std::string> keys;
    // Order matters in this list: the first 61 entries lie under "dir/" and the last one outside
    // it. The loops below run to 61 and so leave out "other/keep", which is checked by itself.
    for (int i = 0; i < 60; ++i) keys.push_back("dir/" + std::to_string(i) + ".txt");
    keys.push_back("dir/sub/\x1b[31mred");  // a hostile key in the warnings
    keys.push_back("other/keep");
    for (const auto& k : keys) fake.put_object("bkt", k, "x");
    // About one delete in ten answers 503, a few lose their connection.
    mirel::test::Fault f503;
    f503.kind = mirel::test::FaultKind::Status;
    f503.status = 503;
    f503.method = "DELETE";
    f503.times = 5;
    fake.add_fault(f503);
    mirel::test::Fault reset;
    reset.kind = mirel::test::FaultKind::DropMidBody;
    reset.method = "DELETE";
    reset.times = 2;
    fake.add_fault(reset);
    // Aims a 503 at the one key with an escape character, so that there is a warning about it to
    // check below. The key sorts after the sixty numbered ones, by which point the counted faults
    // can have been used up on others.
    mirel::test::Fault red503 = f503;
    red503.times = 1;
    red503.path_contains = "red";
    fake.add_fault(red503);

    auto report = work.path() / "report.csv";
    auto manifest = work.path() / "listing.csv";
    auto r = run({"rm", "zub://bkt/dir/", "--recursive", "--force", "--confirm", "zub://bkt/dir/", "--report-path",
                  report.string(), "--manifest-path", manifest.string(), "--batch-concurrency", "4", "--no-progress"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    auto data = json::parse(r.out)["data"];
    EXPECT_EQ(data["status"], "partial_failure");
    std::size_t rows = 0;
    auto rowmap = report_rows(report, rows);
    ASSERT_EQ(rows, 61u);
    std::size_t failed = 0, succeeded = 0;
    // Walks the planned keys instead of the report, so a key without a row is caught too. Together
    // with the row count of 61 and the duplicate check in `report_rows` this proves one row for
    // each key and none for anything else.
    for (int i = 0; i < 61; ++i) {
        const std::string& k = keys[i];
        auto it = rowmap.find("zub://bkt/" + k);
        ASSERT_NE(it, rowmap.end()) << k;
        // A "succeeded" row means the object is gone; a "failed" one that it stays.
        if (it->second == "succeeded") {
            ++succeeded;
            EXPECT_FALSE(fake.object("bkt", k)) << k;
        } else {
            ASSERT_EQ(it->second, "failed") << k;
            ++failed;
            EXPECT_TRUE(fake.object("bkt", k)) << k;
        }
    }
    // Only a lower bound, because the test does not fix how many rows the dropped connections turn
    // into failures. The summary is compared with the numbers counted from the rows, whatever the
    // split was.
    EXPECT_GE(failed, 6u);
    EXPECT_EQ(data["summary"], (json{{"failed", failed}, {"planned", 61}, {"skipped", 0}, {"succeeded", succeeded}}));
    EXPECT_TRUE(fake.object("bkt", "other/keep"));
    // The warning names the key with its escape character made visible.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("warn: delete zub://bkt/dir/sub/\\u{1b}[31mred"), std::string::npos) << r.err;
    std::ifstream m(manifest);
    std::size_t manifest_lines = 0;
    for (std::string l; std::getline(m, l);) ++manifest_lines;
    // The header and 61 keys. The manifest records what was listed for deletion, so keys whose
    // delete failed are in it as well.
    EXPECT_EQ(manifest_lines, 62u);

    // A second run removes what was left; nothing fails.
    fake.clear_faults();
    r = run({"rm", "zub://bkt/dir/", "--recursive", "--force", "--confirm", "zub://bkt/dir/", "--report-path",
             report.string(), "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The first run left exactly its failed keys under the prefix, so the second run's successes
    // must equal that number. A larger one would mean a key was left behind without being
    // reported.
    EXPECT_EQ(json::parse(r.out)["data"]["summary"]["succeeded"], failed);
    EXPECT_TRUE(json::parse(r.out)["data"]["manifest_path"].is_null());
    for (int i = 0; i < 61; ++i) EXPECT_FALSE(fake.object("bkt", keys[i]));
    EXPECT_TRUE(fake.object("bkt", "other/keep"));
}

// Keys the patterns reject are "skipped" rows and stay out of the listing
// manifest; a pattern without "*" or "?" matches anywhere in the key.
TEST_F(BatchRmE2E, FilteredKeysAreSkippedRows) {
    fake.create_bucket("bkt");
    for (auto k : {"p/a.log", "p/b.txt", "p/c.txt"}) fake.put_object("bkt", k, "x");
    auto report = work.path() / "r.csv";
    auto manifest = work.path() / "m.csv";
    auto r = run({"rm", "zub://bkt/p", "--recursive", "--force", "--confirm", "zub://bkt/p", "--exclude", "*.log",
                  "--report-path", report.string(), "--manifest-path", manifest.string(), "--no-progress",
                  "--list-echo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The discovery spinner ends with what the listing saw, the refused key included.
    EXPECT_NE(r.err.find("3 object(s) discovered (1 prefixes scanned, 3 objects listed)"), std::string::npos) << r.err;
    EXPECT_EQ(json::parse(r.out)["data"]["summary"],
              (json{{"failed", 0}, {"planned", 3}, {"skipped", 1}, {"succeeded", 2}}));
    std::size_t rows = 0;
    auto rowmap = report_rows(report, rows);
    EXPECT_EQ(rowmap["zub://bkt/p/a.log"], "skipped");
    EXPECT_EQ(rowmap["zub://bkt/p/b.txt"], "succeeded");
    std::ifstream m(manifest);
    std::string text((std::istreambuf_iterator<char>(m)), {});
    EXPECT_EQ(text.find("a.log"), std::string::npos) << text;
    // The row names the key twice, as the full source and relative to the prefix. The target was
    // given as "p" without a slash, yet the relative name is "b.txt", so the prefix was taken as
    // the folder "p/".
    EXPECT_NE(text.find("qo-zub rm,object,zub://bkt/p/b.txt,b.txt,0"), std::string::npos) << text;
    EXPECT_TRUE(fake.object("bkt", "p/a.log"));

    // The first run deleted "p/b.txt" and "p/c.txt" and kept "p/a.log". With these two the second
    // run lists three keys: "b." occurs in "b.txt" and in "bb.txt" but not in "a.log", which gives
    // two successes and one skipped.
    fake.put_object("bkt", "p/b.txt", "x");
    fake.put_object("bkt", "p/bb.txt", "x");
    r = run({"rm", "zub://bkt/p/", "--recursive", "--force", "--confirm", "zub://bkt/p/", "--include", "b.",
             "--report-path", report.string(), "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["data"]["summary"],
              (json{{"failed", 0}, {"planned", 3}, {"skipped", 1}, {"succeeded", 2}}));
    EXPECT_TRUE(fake.object("bkt", "p/a.log"));
    EXPECT_FALSE(fake.object("bkt", "p/b.txt"));
    EXPECT_FALSE(fake.object("bkt", "p/bb.txt"));
}

// --no-manifest deletes while it lists. A listing that fails on its second
// page ends the command with that error, but only after every delete already
// sent has its row: every object gone has a "succeeded" row, every failed
// delete a "failed" one, and nothing of the unlisted page was touched. The
// second page is held until the 40 failing deletes were sent, so the listing
// error cannot overtake them.
TEST_F(BatchRmE2E, StreamedListingFailureKeepsEveryRow) {
    fake.create_bucket("bkt");
    std::vector<std::string> keys;
    // With pages of 1000 keys this makes a full first page and 100 keys on the second. The
    // zero-padded numbers sort as text in the order of the index, so `keys[1000]` is the first key
    // of page two.
    for (int i = 0; i < 1100; ++i) {
        keys.push_back(fmt::format("s/{:04}", i));
        fake.put_object("bkt", keys.back(), "x");
    }
    mirel::test::Fault page2;
    page2.status = 503;
    page2.method = "GET";
    // Only a request for a later page carries a continuation token, so the first listing request
    // passes untouched. The high repeat count makes the page fail again if it is asked for again.
    page2.path_contains = "continuation-token";
    page2.times = 100;
    page2.gate = "page2";
    fake.add_fault(page2);
    mirel::test::Fault del;
    del.status = 503;
    del.method = "DELETE";
    del.times = 40;
    fake.add_fault(del);
    // `run` blocks this thread until the command ends, and the command waits for the held page.
    // The gate therefore has to be opened from a second thread, or neither side would go on.
    std::jthread release([this] {
        fake.wait_for_requests("DELETE", "", 40);
        fake.open_gate("page2");
    });
    auto report = work.path() / "s.csv";
    auto r = run({"rm", "zub://bkt/s/", "--recursive", "--force", "--confirm", "zub://bkt/s/", "--no-manifest",
                  "--report-path", report.string(), "--no-progress"});
    // Assigning an empty thread joins the running one, so the helper has finished with the fake
    // before the checks begin.
    release = {};
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.exit_code, 1) << r.err;  // the listing error, not a partial failure
    EXPECT_TRUE(r.out.empty()) << r.out;
    std::size_t rows = 0;
    auto rowmap = report_rows(report, rows);
    std::size_t deletes = 0;
    for (const auto& q : fake.requests()) deletes += q.method == "DELETE";
    // Each DELETE the fake received must have its row and the other way round. A delete sent but
    // not booked, or sent twice for one row, breaks the equality.
    EXPECT_EQ(rows, deletes);
    std::size_t failed = 0;
    // Three states are allowed: gone with a "succeeded" row, present with a "failed" row, and
    // present without a row, which is a key whose delete was never sent. The last is normal here,
    // since the second page was never listed.
    for (const auto& k : keys) {
        auto it = rowmap.find("zub://bkt/" + k);
        if (!fake.object("bkt", k)) {
            ASSERT_NE(it, rowmap.end()) << k << " removed without its row";
            EXPECT_EQ(it->second, "succeeded") << k;
        } else if (it != rowmap.end()) {
            EXPECT_EQ(it->second, "failed") << k;
            ++failed;
        }
    }
    EXPECT_EQ(failed, 40u);
    for (int i = 1000; i < 1100; ++i) EXPECT_TRUE(fake.object("bkt", keys[i])) << keys[i];
}

TEST_F(BatchRmE2E, AllVersionsDeletesByVersionId) {
    fake.create_bucket("bkt");
    for (auto k : {"v/a", "v/b/c", "w/keep"}) fake.put_object("bkt", k, "x");
    auto report = work.path() / "v.csv";
    auto r = run({"rm", "zub://bkt/v", "--recursive", "--all-versions", "--force", "--confirm", "zub://bkt/v",
                  "--report-path", report.string(), "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto data = json::parse(r.out)["data"];
    EXPECT_EQ(data["summary"]["succeeded"], 2);
    // The version walk reports under a command name of its own, which the manifest rows further
    // down carry as well.
    EXPECT_EQ(json::parse(r.out)["command"], "qo-zub rm all-versions");
    std::size_t deletes = 0;
    for (const auto& q : fake.requests())
        if (q.method == "DELETE") {
            ++deletes;
            // The id has to be in each request. Without it the service would treat the call as a
            // delete of the key's current version.
            EXPECT_NE(q.target.find("versionId="), std::string::npos) << q.target;
        }
    EXPECT_EQ(deletes, 2u);
    EXPECT_FALSE(fake.object("bkt", "v/a"));
    EXPECT_TRUE(fake.object("bkt", "w/keep"));

    // The listing manifest names each version by its source with its id; a
    // version the filters skip is left out of it and booked as skipped.
    for (auto k : {"v/a", "v/b/c", "v/d.log"}) fake.put_object("bkt", k, "x");
    // The run above deleted the versions under "v/", so the keys were stored again; "v/d.log" is
    // new and is the one the filter holds back.
    const auto manifest = work.path() / "m.csv";
    r = run({"rm", "zub://bkt/v/", "--recursive", "--all-versions", "--force", "--confirm", "zub://bkt/v/",
             "--report-path", report.string(), "--manifest-path", manifest.string(), "--exclude", "*.log"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string header;
    auto rows = mirel::test::csv_rows(manifest, &header);
    EXPECT_EQ(header, "command,item_type,source,relative_key,size,etag,last_modified,storage_class,version_id");
    ASSERT_EQ(rows.size(), 2u);
    // Pins all nine columns in the order of the header. The id appears twice, inside the source
    // and in the last column, while size is expected as 0 and the etag, time and storage class as
    // empty.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"qo-zub rm all-versions", "version", "zub://bkt/v/a?versionId=null",
                                                 "a", "0", "", "", "", "null"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"qo-zub rm all-versions", "version",
                                                 "zub://bkt/v/b/c?versionId=null", "b/c", "0", "", "", "", "null"}));
    std::size_t booked = 0;
    auto status = report_rows(report, booked);
    // Two deleted versions and the skipped one: the report books all three, while the manifest
    // above holds only the two that were to be deleted.
    EXPECT_EQ(booked, 3u);
    EXPECT_EQ(status["zub://bkt/v/d.log?versionId=null"], "skipped");
    EXPECT_EQ(status["zub://bkt/v/a?versionId=null"], "succeeded");
    EXPECT_TRUE(fake.object("bkt", "v/d.log"));
}

// A version the listing names without its id is a failed row: a delete
// without the id would remove the current version instead.
TEST_F(BatchRmE2E, AListedVersionWithoutItsIdIsNeverDeleted) {
    fake.create_bucket("bkt");
    for (auto k : {"v/a", "v/b"}) fake.put_object("bkt", k, "x");
    // Replaces the version listing with a fixed reply in which "v/a" has an empty id and "v/b" a
    // usable one. Both objects really exist in the bucket, so a delete of "v/a" sent without an id
    // would show as a missing object.
    fake.add_fault({.kind = mirel::test::FaultKind::Body,
                    .status = 200,
                    .body = R"({"Versions":[{"Key":"v/a","VersionId":""},{"Key":"v/b","VersionId":"null"}],)"
                            R"("IsTruncated":false})",
                    .method = "GET",
                    .path_contains = "versions"});
    auto report = work.path() / "v.csv";
    auto r = run({"rm", "zub://bkt/v/", "--recursive", "--all-versions", "--force", "--confirm", "zub://bkt/v/",
                  "--report-path", report.string(), "--no-manifest"});
    EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
    EXPECT_EQ(json::parse(r.out)["data"]["summary"],
              (json{{"failed", 1}, {"planned", 2}, {"skipped", 0}, {"succeeded", 1}}));
    std::vector<std::string> deletes;
    for (const auto& q : fake.requests())
        if (q.method == "DELETE") deletes.push_back(q.target);
    // The one request sent must be for "v/b"; the entry without an id is booked as failed without
    // asking the service.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].find("v/b?versionId=null"), std::string::npos) << deletes[0];
    EXPECT_TRUE(fake.object("bkt", "v/a"));
    std::size_t booked = 0;
    auto status = report_rows(report, booked);
    EXPECT_EQ(booked, 2u);
    // Having no id, this row's source is the bare key without a "?versionId=" part.
    EXPECT_EQ(status["zub://bkt/v/a"], "failed");
}

// Level-by-level listing (chosen by option, as the internal edition always does): the streamed
// delete and the version walk each list every folder once and reach every key.
TEST_F(BatchRmE2E, HierarchicalListingReachesEveryKeyOnce) {
    fake.create_bucket("bkt");
    std::vector<std::string> keys{"h/a", "h/b/c", "h/b/d/e", "h/b/d/f", "h/x/y", "hh/keep"};
    for (const auto& k : keys) fake.put_object("bkt", k, "x");
    // A switch that does not hold exactly "1" forces nothing; the option decides.
    const std::vector<std::pair<std::string, std::string>> env{{"MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "0"}};
    auto report = work.path() / "h.csv";
    auto r = run({"rm", "zub://bkt/h", "--recursive", "--force", "--confirm", "zub://bkt/h", "--no-manifest",
                  "--report-path", report.string(), "--list-concurrency", "3", "--recursive-list-mode", "hierarchical"},
                 env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["data"]["summary"],
              (json{{"failed", 0}, {"planned", 5}, {"skipped", 0}, {"succeeded", 5}}));
    std::size_t rows = 0;
    report_rows(report, rows);
    EXPECT_EQ(rows, 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(fake.object("bkt", keys[i])) << keys[i];
    EXPECT_TRUE(fake.object("bkt", "hh/keep"));

    for (std::size_t i = 0; i < 5; ++i) fake.put_object("bkt", keys[i], "x");
    // Drops the listing requests of the first run, since the counts below are about the version
    // walk alone.
    fake.clear_requests();
    r = run({"rm", "zub://bkt/h/", "--recursive", "--all-versions", "--force", "--confirm", "zub://bkt/h/",
             "--report-path", report.string(), "--manifest-path", (work.path() / "v.csv").string(),
             "--recursive-list-mode", "hierarchical"},
            env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["data"]["summary"]["succeeded"], 5);
    // Counts by the full request target, so listing a folder a second time with the same query
    // raises its count to 2. The number of different targets then shows that no folder was missed.
    std::map<std::string, int> listed;
    for (const auto& q : fake.requests())
        if (q.method == "GET" && q.target.find("versions") != std::string::npos) ++listed[q.target];
    for (const auto& [t, n] : listed) EXPECT_EQ(n, 1) << t;
    EXPECT_EQ(listed.size(), 4u);  // h/, h/b/, h/b/d/, h/x/
    EXPECT_TRUE(fake.object("bkt", "hh/keep"));
}

// Both refusals depend on the arguments alone, so they must come before the bucket is contacted.
// --force and --confirm are given so that the gate cannot be what stops the run.
TEST_F(BatchRmE2E, ZeroConcurrencyIsRefusedBeforeAnyRequest) {
    fake.create_bucket("bkt");
    auto r = run({"rm", "zub://bkt/d/", "--recursive", "--force", "--confirm", "zub://bkt/d/", "--batch-concurrency", "0",
                  "--report-path", (work.path() / "r.csv").string()});
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_EQ(fake.request_count(), 0u);
    // One file cannot be both the report and the listing manifest.
    r = run({"rm", "zub://bkt/d/", "--recursive", "--force", "--confirm", "zub://bkt/d/", "--report-path", "same.csv",
             "--manifest-path", (work.path() / "same.csv").string()});
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_NE(message(r).find("--report-path and --manifest-path must name different files"), std::string::npos);
    // The log was not cleared between the two runs, so this zero covers both of them.
    EXPECT_EQ(fake.request_count(), 0u);
}

}  // namespace

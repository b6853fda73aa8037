// restore against the loopback fake: validation before any request, the
// single restore, and a batch over a prefix and over a manifest file with
// faults, directory markers and exact report rows.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using nlohmann::json;

namespace {

// Runs the restore command through run_cli and judges each run by what it leaves behind: the exit
// code, the JSON or error text, the requests recorded by the fake and, for some batches, the CSV
// report. Each test first fills a bucket, then runs commands against it. Objects, the request log
// and planned faults live in the shared fake and carry over between runs within a test, so the log
// is cleared before a run whose requests are counted. The exit codes expected here are 0 for full
// success, 1 for a batch with failed objects, 4 for a missing object and 6 for refused input.
class BatchRestoreE2E : public mirel::test::ZubCliTest {
protected:

    ProcessResult run(std::vector<std::string> args) {
        return run_cli(std::move(args));
    }
    // Counts restore calls from the fake's log by method and target text, so listing requests of a
    // batch don't add to the number. The count covers everything since the last clear_requests().
    std::size_t restores() const {
        std::size_t n = 0;
        for (const auto& q : fake.requests())
            if (q.method == "POST" && q.target.find("restore") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(BatchRestoreE2E, OptionsAreCheckedBeforeAnyRequest) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "p/a", "x");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // Expected texts are matched as substrings, so a case may give only the telling part of a
    // message. The day count 4294967296 is one above the largest 32-bit unsigned value, the first
    // number that must be refused.
    const Case cases[] = {
        // A single object's tier is refused before its one request.
        {{"restore", "zub://bkt/p/a", "--tier", "archive"},
         "invalid restore tier: expected Expedited, Standard, or Bulk"},
        {{"restore", "zub://bkt/p/a", "--tier", ""}, "invalid restore tier"},
        // A zero-width space is no white space: it stays and the tier is refused.
        {{"restore", "zub://bkt/p/a", "--tier", "\u200bstandard"}, "invalid restore tier"},
        {{"restore", "zub://bkt/p/", "--recursive", "--force", "--days", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        {{"restore", "zub://bkt/p/a", "--report-path", "r.csv"}, "are only valid for batch mode"},
        // The option and target checks come before the tier's.
        {{"restore", "zub://bkt/p/a", "--report-path", "r.csv", "--tier", "archive"}, "are only valid for batch mode"},
        {{"restore", "zub://bkt"}, "invalid ZUB URI 'zub://bkt': expected zub://bucket/key"},
        {{"restore", "zub://bkt", "--tier", "archive"}, "invalid ZUB URI 'zub://bkt': expected zub://bucket/key"},
    };
    for (const auto& c : cases) {
        // Without this, a request sent by an earlier case would also fail the zero check of the
        // later ones.
        fake.clear_requests();
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 6) << c.args[3] << r.err;
        EXPECT_NE(message(r).find(c.expected), std::string::npos) << message(r);
        EXPECT_EQ(fake.request_count(), 0u) << c.args[1];
    }
}

// A tier the service has no name for fails each object of a batch as its
// own row, on every road; nothing is sent for it. A folder marker is still
// skipped.
TEST_F(BatchRestoreE2E, BadTierFailsEachObjectOfABatch) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "p/a", "x");
    fake.put_object("bkt", "p/b", "x");
    fake.put_object("bkt", "p/dir/", "");
    auto list = work.path() / "list.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command reads the list.
    std::ofstream(list) << "p/a\np/b\np/dir/\n";
    // The four roads cross two sources of keys, a listed prefix and a manifest file, with and
    // without --no-manifest. All must give the same summary and rows.
    const std::vector<std::vector<std::string>> roads = {
        {"zub://bkt/p/", "--recursive"},
        {"zub://bkt/p/", "--recursive", "--no-manifest"},
        {"zub://bkt", "--manifest", list.string()},
        {"zub://bkt", "--manifest", list.string(), "--no-manifest"},
    };
    for (const std::string tier : {"archive", "", "\u200bstandard"}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(tier + " " + road.back());
            // Every pass writes to the same path, so the check for three rows also shows that a
            // report replaces the previous one instead of being appended to it.
            auto report = work.path() / "r.csv";
            std::vector<std::string> args = {"restore"};
            args.insert(args.end(), road.begin(), road.end());
            args.insert(args.end(), {"--force", "--tier", tier, "--report-path", report.string(), "--no-progress"});
            fake.clear_requests();
            auto r = run(args);
            ASSERT_EQ(r.exit_code, 1) << r.err << r.out;
            auto data = json::parse(r.out)["data"];
            EXPECT_EQ(data["status"], "partial_failure");
            // Planned counts the marker too: 2 failed + 1 skipped + 0 succeeded = 3.
            EXPECT_EQ(data["summary"], (json{{"failed", 2}, {"planned", 3}, {"skipped", 1}, {"succeeded", 0}}));
            EXPECT_EQ(restores(), 0u);
            std::string header;
            auto rows = mirel::test::csv_rows(report, &header);
            ASSERT_EQ(rows.size(), 3u) << header;
            std::size_t failed = 0;
            for (const auto& row : rows) {
                // With the fields joined by commas, a search for ",failed," needs the status as a
                // complete field with neighbours on both sides.
                const std::string line = fmt::format("{}", fmt::join(row, ","));
                if (line.find("zub://bkt/p/dir/") != std::string::npos) {
                    EXPECT_NE(line.find(",skipped,"), std::string::npos) << line;
                    continue;
                }
                EXPECT_NE(line.find(",failed,"), std::string::npos) << line;
                EXPECT_NE(line.find("invalid restore tier: expected Expedited, Standard, or Bulk"), std::string::npos)
                    << line;
                ++failed;
            }
            // Of the three rows, two failed ones leave exactly one that took the marker branch
            // above.
            EXPECT_EQ(failed, 2u);
        }
    }
}

// The day count goes as given, zero included, single or batch.
TEST_F(BatchRestoreE2E, DaysAreSentAsGiven) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "p/a", "x");
    struct Case {
        std::vector<std::string> args;
        std::string body;
    };
    // Bodies are compared as exact text. Leaving out --days sends 1, leaving out --tier leaves
    // RestoreJobParameters out altogether, and " bulk " is trimmed and sent as "Bulk".
    const Case cases[] = {
        {{"restore", "zub://bkt/p/a", "--days", "0"}, R"({"Days":0})"},
        {{"restore", "zub://bkt/p/a"}, R"({"Days":1})"},
        {{"restore", "zub://bkt/p/", "--recursive", "--force", "--days", "0"}, R"({"Days":0})"},
        {{"restore", "zub://bkt/p/", "--recursive", "--force", "--no-manifest", "--days", "0", "--tier", " bulk "},
         R"({"Days":0,"RestoreJobParameters":{"Tier":"Bulk"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        fake.clear_requests();
        auto r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        std::vector<std::string> bodies;
        for (const auto& q : fake.requests())
            if (q.method == "POST" && q.target.find("restore") != std::string::npos) bodies.push_back(q.body);
        // Comparing whole lists also proves that exactly one restore was sent; the prefix holds a
        // single object, so this holds for the batch cases as well.
        EXPECT_EQ(bodies, std::vector<std::string>{c.body});
    }
}

TEST_F(BatchRestoreE2E, SingleAndBatchWithFaultsAndMarkers) {
    fake.create_bucket("bkt");
    for (int i = 0; i < 20; ++i) fake.put_object("bkt", "photos/" + std::to_string(i) + ".jpg", "x");
    fake.put_object("bkt", "photos/dir/", "");
    fake.put_object("bkt", "photos2/a.jpg", "x");

    // The key doesn't match *.png, yet the restore goes through: --include doesn't filter a single
    // target.
    auto one = run({"restore", "zub://bkt/photos/1.jpg", "--tier", " standard ", "--include", "*.png"});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    ASSERT_EQ(fake.requests().size(), 1u);
    // Unicode white space around the tier (no-break, ideographic) is trimmed
    // too; left in, the tier would be refused before any request.
    fake.clear_requests();
    one = run({"restore", "zub://bkt/photos/1.jpg", "--tier", "\u00a0Bulk\u3000"});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(fake.requests().size(), 1u);
    fake.clear_requests();
    EXPECT_EQ(run({"restore", "zub://bkt/missing"}).exit_code, 4);

    mirel::test::Fault f;
    f.status = 503;
    f.method = "POST";
    f.times = 3;
    // Added only after the single restores, which would otherwise use up some of the three
    // failures meant for the batch.
    fake.add_fault(f);
    fake.clear_requests();
    auto report = work.path() / "r.csv";
    auto r = run({"restore", "zub://bkt/photos", "--recursive", "--force", "--batch-concurrency", "3", "--report-path",
                  report.string(), "--no-progress"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    auto data = json::parse(r.out)["data"];
    // 20 photos and the marker make 21 planned. Three 503 answers cost one object each, so 20 - 3
    // = 17 succeed. Together with the 20 restores counted next, this shows that a failed POST is
    // not sent again.
    EXPECT_EQ(data["summary"], (json{{"failed", 3}, {"planned", 21}, {"skipped", 1}, {"succeeded", 17}}));
    EXPECT_EQ(restores(), 20u);  // the marker is never sent, photos2/ never listed
    std::ifstream in(report);
    std::string line;
    std::size_t rows = 0, failed = 0;
    // Drops the header line so that only object rows are counted.
    std::getline(in, line);
    while (std::getline(in, line)) {
        ++rows;
        EXPECT_EQ(line.find("photos2"), std::string::npos);
        if (line.find(",failed,") != std::string::npos) ++failed;
        if (line.find("photos/dir/") != std::string::npos) {
            EXPECT_NE(line.find(",skipped,"), std::string::npos);
        }
    }
    EXPECT_EQ(rows, 21u);
    EXPECT_EQ(failed, 3u);

    // A manifest naming another bucket fails before any restore.
    fake.clear_faults();
    auto list = work.path() / "list.txt";
    // The first entry is valid, yet no request at all may go out: the whole list has to be checked
    // before work starts on any of it.
    std::ofstream(list) << "photos/1.jpg\r\n   \nzub://other/x\n";
    fake.clear_requests();
    r = run({"restore", "zub://bkt", "--manifest", list.string(), "--force"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("manifest object 'zub://other/x' belongs to a different bucket"), std::string::npos);
    EXPECT_EQ(fake.request_count(), 0u);
    // Reopening truncates the old list. Two successes from these three lines show that the
    // carriage return is stripped, the line of spaces is ignored, and both a bare key and a full
    // URI in the target bucket are accepted.
    std::ofstream(list) << "photos/1.jpg\r\n   \nzub://bkt/photos/2.jpg\n";
    r = run({"restore", "zub://bkt", "--manifest", list.string(), "--force", "--no-manifest", "--progress", "--no-list-echo"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // --progress draws the item spinner on standard error even without a terminal.
    EXPECT_NE(r.err.find("2 item(s) processed"), std::string::npos) << r.err;
    // Progress text must stay off standard output, which has to parse as JSON.
    EXPECT_EQ(r.out.find("items"), std::string::npos);
    EXPECT_EQ(json::parse(r.out)["data"]["summary"]["succeeded"], 2);
    EXPECT_TRUE(json::parse(r.out)["data"]["manifest_path"].is_null());
}

// --no-manifest restores while it lists: one row per candidate, markers
// skipped, patterns tested against the key relative to the target folder.
TEST_F(BatchRestoreE2E, StreamedRestoreUnderFaults) {
    fake.create_bucket("bkt");
    for (int i = 0; i < 30; ++i) fake.put_object("bkt", "arc/" + std::to_string(i) + ".bin", "x");
    fake.put_object("bkt", "arc/sub/", "");
    fake.put_object("bkt", "arc/sub/skip.tmp", "x");
    fake.put_object("bkt", "arcx/no.bin", "x");
    mirel::test::Fault f;
    f.status = 503;
    f.method = "POST";
    f.times = 3;
    fake.add_fault(f);
    // A second kind of fault besides the error status; it too must cost one object and no more.
    mirel::test::Fault reset;
    reset.kind = mirel::test::FaultKind::DropMidBody;
    reset.method = "POST";
    reset.times = 1;
    fake.add_fault(reset);
    fake.clear_requests();
    auto report = work.path() / "s.csv";
    auto r = run({"restore", "zub://bkt/arc", "--recursive", "--force", "--no-manifest", "--exclude", "sub/*.tmp",
                  "--batch-concurrency", "4", "--report-path", report.string(), "--no-progress", "--tier", "bulk"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    auto data = json::parse(r.out)["data"];
    // 30 .bin objects and the marker give 31 planned; the excluded key counts neither as planned
    // nor as skipped. Failures are 3 + 1 = 4, leaving 30 - 4 = 26.
    EXPECT_EQ(data["summary"], (json{{"failed", 4}, {"planned", 31}, {"skipped", 1}, {"succeeded", 26}}));
    EXPECT_TRUE(data["manifest_path"].is_null());
    EXPECT_EQ(restores(), 30u);
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    std::set<std::string> sources;
    while (std::getline(in, line)) {
        auto src = line.substr(line.find(",restore,") + 9);
        src = src.substr(0, src.find(','));
        // insert() reports false for a source already in the set, which catches an object reported
        // twice by the concurrent workers.
        EXPECT_TRUE(sources.insert(src).second) << "two rows for " << src;
        EXPECT_EQ(src.find("arcx"), std::string::npos);
        EXPECT_EQ(src.find("skip.tmp"), std::string::npos);
    }
    EXPECT_EQ(sources.size(), 31u);
}

}  // namespace

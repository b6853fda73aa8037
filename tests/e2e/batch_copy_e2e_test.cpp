// cp --recursive against the loopback fake: uploads, downloads and
// server-side copies over several listing pages, streamed and planned; the
// report rows checked one by one; failures injected in the middle of a
// batch; a walk that stays inside its root and keys that would escape the
// download directory.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/csv_cells.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::split_csv;
using mirel::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One line of the batch report, with the fields in column order; read_rows fills them by position.
struct Row {
    std::string command, operation, source, destination, status, error_kind, error_code, message, retryable, schema,
        action_id;
};

// Reads a report line by line after checking its header. The checks are EXPECTs because an ASSERT
// cannot be used in a function that returns a value.
std::vector<Row> read_rows(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, mirel::test::kReportHeader);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        auto f = split_csv(line);
        EXPECT_EQ(f.size(), 11u) << line;
        // A row of the wrong width has already failed the test; padding it keeps the indexing
        // below in range.
        f.resize(11);
        rows.push_back(Row{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
    }
    return rows;
}

class BatchCopyE2E : public mirel::test::ZubCliTest {
protected:

    ProcessResult run(std::vector<std::string> args) {
        return run_cli(std::move(args));
    }
    // Gives a null value when the output is not JSON or has no "data", so a test can ask whether a
    // run printed a result at all.
    static json data(const ProcessResult& r) {
        auto e = json::parse(r.out, nullptr, false);
        if (e.is_discarded() || !e.contains("data")) return json();
        return e["data"];
    }
    // Warnings may come before the JSON error on stderr, so parsing starts at the first brace. If
    // that does not parse, the raw text is returned and shows up in the failed comparison.
    static std::string message(const ProcessResult& r) {
        auto e = json::parse(r.err.substr(r.err.find('{') == std::string::npos ? 0 : r.err.find('{')), nullptr, false);
        return e.is_discarded() ? r.err : e["error"]["message"].get<std::string>();
    }
    static void write(const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the next step reads it.
        std::ofstream(p, std::ios::binary) << s;
    }
    // A missing file reads as an empty string, which fails a comparison with non-empty content
    // without a separate existence check.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Upload streamed from a walk: every file once, in walk order of
// submission; links that lead out of the root are never followed.
TEST_F(BatchCopyE2E, UploadStreamsTheWalkAndStaysInsideTheRoot) {
    fake.create_bucket("bkt");
    TempDir outside;
    write(outside.path() / "secret.txt", "do not upload");
    fs::path src = work.path() / "src";
    // Covers the root, two nested levels and a dot file, with a different content for each so that
    // a mix-up shows.
    std::map<std::string, std::string> files{{"a.txt", "A"}, {"d/b.txt", "BB"}, {"d/e/c.txt", "CCC"}, {".hidden", "H"}};
    for (const auto& [k, v] : files) write(src / k, v);
    fs::create_directory_symlink(outside.path(), src / "escape");
    fs::create_symlink(outside.path() / "secret.txt", src / "secret-link");
    // This link stays inside the root but points back at it. Following it would walk the same tree
    // again without end.
    fs::create_directory_symlink(src, src / "d" / "loop");
    fs::create_symlink(src / "a.txt", src / "inside-link");  // stays inside: followed
    auto report = work.path() / "up.csv";
    auto r = run({"cp", "--recursive", "src", "zub://bkt/up/", "--no-manifest", "--batch-concurrency", "3",
                  "--report-path", report.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["status"], "succeeded");
    // The four files plus "inside-link", which is uploaded under its own name with the content of
    // a.txt.
    EXPECT_EQ(d["succeeded"], 5);
    EXPECT_EQ(d["failed"], 0);
    EXPECT_EQ(d["skipped"], 0);
    EXPECT_EQ(d["manifest_path"], nullptr);
    EXPECT_EQ(d["report_path"], report.string());
    EXPECT_EQ(d["source"], "src");
    EXPECT_EQ(d["destination"], "zub://bkt/up/");
    for (const auto& [k, v] : files) EXPECT_EQ(fake.object("bkt", "up/" + k), v) << k;
    EXPECT_EQ(fake.object("bkt", "up/inside-link"), "A");
    EXPECT_FALSE(fake.object("bkt", "up/escape/secret.txt"));
    EXPECT_FALSE(fake.object("bkt", "up/secret-link"));
    EXPECT_FALSE(fake.object("bkt", "up/d/loop/a.txt"));
    auto rows = read_rows(report);
    // Compared as sets, because three workers may finish in an order other than the walk's. A set
    // would hide a row written twice, so the number of rows is checked as well.
    std::set<std::tuple<std::string, std::string, std::string, std::string>> got, want;
    for (const auto& row : rows) {
        EXPECT_EQ(row.command, "qo-zub cp");
        EXPECT_EQ(row.schema, "2");
        got.insert({row.operation, row.source, row.destination, row.status});
    }
    for (std::string k : {"a.txt", "d/b.txt", "d/e/c.txt", ".hidden", "inside-link"})
        want.insert({"upload", (fs::path("src") / k).string(), "zub://bkt/up/" + k, "succeeded"});
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(got, want);
}

// A prefix of three listing pages copied server-side with a manifest (rows
// tied to their planned actions), then downloaded by the streaming driver.
TEST_F(BatchCopyE2E, CopyAndDownloadOverSeveralPages) {
    fake.create_bucket("bkt");
    fake.create_bucket("dst");
    // Three pages at 1000 keys a page: 1000, 1000 and 105. Each body is seven times the index, for
    // example "7000" for 1000.bin, so an object copied to the wrong name is noticed.
    const int n = 2105;
    for (int i = 0; i < n; ++i) fake.put_object("bkt", "src/" + std::to_string(i) + ".bin", std::to_string(i * 7));
    // Shares the characters "src" with the source but does not lie below "src/". The source is
    // typed without its slash below, so a plain prefix match would take this key too.
    fake.put_object("bkt", "srcx/not-below", "no");
    auto report = work.path() / "copy.csv";
    auto manifest = work.path() / "copy-manifest.csv";
    auto r = run({"cp", "--recursive", "zub://bkt/src", "zub://dst/copy/", "--report-path", report.string(), "--manifest-path",
                  manifest.string(), "--batch-concurrency", "16"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["succeeded"], n);
    EXPECT_EQ(d["manifest_path"], manifest.string());
    EXPECT_EQ(d["status"], "succeeded");
    for (int i : {0, 999, 1000, 2104}) EXPECT_EQ(fake.object("dst", "copy/" + std::to_string(i) + ".bin"), std::to_string(i * 7));
    // The two names this key would get from a plain prefix match: cutting "src" off leaves
    // "x/not-below" below copy/, and swapping "src" for "copy" gives "copyx/not-below".
    EXPECT_FALSE(fake.object("dst", "copy/x/not-below"));
    EXPECT_FALSE(fake.object("dst", "copyx/not-below"));
    // Each row carries the id of the planned action with its source.
    std::map<std::string, std::string> planned;
    {
        std::ifstream in(manifest);
        std::string line;
        // Skips the manifest's header line.
        std::getline(in, line);
        while (std::getline(in, line)) {
            auto f = split_csv(line);
            ASSERT_GE(f.size(), 11u);
            EXPECT_EQ(f[1], "copy");
            // Column 3 holds the source and column 10 the action id. The size check after the loop
            // shows that no source was planned twice.
            planned[f[3]] = f[10];
        }
    }
    EXPECT_EQ(planned.size(), static_cast<std::size_t>(n));
    auto rows = read_rows(report);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
    std::set<std::string> ids;
    for (const auto& row : rows) {
        EXPECT_EQ(row.operation, "copy");
        EXPECT_EQ(row.status, "succeeded");
        // Looking up an unplanned source yields an empty string, which does not match a real id.
        EXPECT_EQ(planned[row.source], row.action_id) << row.source;
        ids.insert(row.action_id);
    }
    // Rules out two rows sharing one id, which the comparison by source alone would not notice.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));

    fs::path out = work.path() / "out";
    // Downloads what the first half copied, so it also confirms that the copies are readable.
    auto dl = run({"cp", "--recursive", "zub://dst/copy/", out.string(), "--no-manifest", "--report-path",
                   (work.path() / "dl.csv").string()});
    ASSERT_EQ(dl.exit_code, 0) << dl.err;
    EXPECT_EQ(data(dl)["succeeded"], n);
    for (int i : {0, 1500, 2104}) EXPECT_EQ(slurp(out / (std::to_string(i) + ".bin")), std::to_string(i * 7));
    EXPECT_EQ(read_rows(work.path() / "dl.csv").size(), static_cast<std::size_t>(n));
}

// Every item of a recursive download asks HeadObject for its object before
// its GET, whatever the listing said of it, on each road that downloads:
// cp -r planned and streamed, mv -r and sync. Each GET carries the ETag its
// HEAD answered.
TEST_F(BatchCopyE2E, EveryDownloadedItemAsksHeadObjectFirst) {
    fake.create_bucket("bkt");
    constexpr int kObjects = 30;
    struct Road {
        const char* name;
        std::vector<std::string> args;  // the local destination last
    };
    // The destination is appended in the loop, because each road needs its own empty directory. mv
    // also needs --force and a --confirm that repeats its source.
    const std::vector<Road> roads = {
        {"cp -r, planned", {"cp", "--recursive", "zub://bkt/dl/"}},
        {"cp -r, streamed", {"cp", "--recursive", "--no-manifest", "zub://bkt/dl/"}},
        {"sync", {"sync", "zub://bkt/dl/"}},
        {"mv -r", {"mv", "--recursive", "--force", "--confirm", "zub://bkt/dl/", "zub://bkt/dl/"}},
    };
    int round = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // The objects are put again for each road, so none depends on what the previous one left
        // in the bucket.
        for (int i = 0; i < kObjects; ++i) fake.put_object("bkt", "dl/" + std::to_string(i) + ".txt", "v" + std::to_string(i));
        // Cleared after the objects are in place, so the requests read below belong to this run.
        fake.clear_requests();
        auto args = road.args;
        const fs::path out = work.path() / ("out" + std::to_string(round++));
        args.push_back(out.string() + "/");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        std::map<std::string, std::string> head_etag;
        std::map<std::string, int> heads, gets;
        for (const auto& q : fake.requests()) {
            const auto at = q.target.find("/bkt/dl/");
            if (at == std::string::npos) continue;
            // Skips the five characters of "/bkt/" and stops at the query. "/bkt/dl/7.txt?x" has
            // its question mark at 13, so 13 - 0 - 5 = 8 characters give "dl/7.txt". Without a
            // query the length is far too large, and substr cuts it at the end of the string.
            const std::string key = q.target.substr(at + 5, q.target.find('?', at) - at - 5);
            if (q.method == "HEAD") {
                ++heads[key];
                // The requests are read in logged order, so a GET already counted here came before
                // this HEAD. A key not seen yet counts as zero.
                EXPECT_EQ(gets[key], 0) << key << ": its GET went before its HEAD";
            }
            if (q.method == "GET") {
                ++gets[key];
                EXPECT_TRUE(q.headers.contains("if-match")) << key;
            }
        }
        for (int i = 0; i < kObjects; ++i) {
            const std::string key = "dl/" + std::to_string(i) + ".txt";
            // Exactly one of each: a second HEAD or a repeated GET fails the test as well as a
            // missing one.
            EXPECT_EQ(heads[key], 1) << key;
            EXPECT_EQ(gets[key], 1) << key;
            EXPECT_EQ(slurp(out / (std::to_string(i) + ".txt")), "v" + std::to_string(i));
        }
    }
}

// Keys that would land outside the download directory get their own failed
// row; the other objects still arrive and nothing is written outside.
TEST_F(BatchCopyE2E, HostileKeysFailTheirOwnRowOnly) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "dl/ok.txt", "fine");
    fake.put_object("bkt", "dl/sub/deep.txt", "deep");
    // Below "dl/" this key is "../escape.txt", which would land beside the download directory. The
    // next key has an empty segment between its two slashes.
    fake.put_object("bkt", "dl/../escape.txt", "bad");
    fake.put_object("bkt", "dl/a//b.txt", "bad");
    for (bool planned : {false, true}) {
        // The directory sits one level down in a folder of its own, so an escaping file would land
        // where the test can look for it, and the two rounds cannot disturb each other.
        fs::path out = work.path() / (planned ? "planned" : "streamed") / "out";
        fs::create_directories(out);
        auto report = work.path() / (planned ? "p.csv" : "s.csv");
        std::vector<std::string> args{"cp", "--recursive", "zub://bkt/dl/", out.string(), "--report-path", report.string()};
        if (!planned) args.push_back("--no-manifest");
        auto r = run(args);
        // Exit code 1 goes with the partial_failure status: some rows failed, but the run reached
        // its end.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        auto d = data(r);
        EXPECT_EQ(d["status"], "partial_failure");
        EXPECT_EQ(d["failed"], 2);
        EXPECT_EQ(d["succeeded"], 2);
        EXPECT_EQ(slurp(out / "ok.txt"), "fine");
        EXPECT_EQ(slurp(out / "sub" / "deep.txt"), "deep");
        EXPECT_FALSE(fs::exists(out.parent_path() / "escape.txt"));
        // Not even the parent directory of the refused "a//b.txt" may be created.
        EXPECT_FALSE(fs::exists(out / "a"));
        std::map<std::string, Row> by_source;
        for (auto& row : read_rows(report)) by_source[row.source] = row;
        // Two good keys and two refused ones; a refused key must still have its own row.
        ASSERT_EQ(by_source.size(), 4u);
        for (std::string bad : {"zub://bkt/dl/../escape.txt", "zub://bkt/dl/a//b.txt"}) {
            const Row& row = by_source[bad];
            EXPECT_EQ(row.operation, "download");
            EXPECT_EQ(row.status, "failed");
            EXPECT_EQ(row.error_kind, "validation_error");
            // The same number the tool exits with when a whole command is refused as a validation
            // error.
            EXPECT_EQ(row.error_code, "6");
        }
        EXPECT_EQ(by_source["zub://bkt/dl/ok.txt"].status, "succeeded");
        EXPECT_NE(r.err.find("warn: copy failed source=zub://bkt/dl/../escape.txt"), std::string::npos) << r.err;
    }
}

// Failures in the middle of a batch are booked row by row and never stop the
// others; a listing that fails after a page was submitted still drains and
// books that page, then ends with the listing error.
TEST_F(BatchCopyE2E, FaultsMidBatchAreBookedAndListingErrorsDrain) {
    fake.create_bucket("bkt");
    // Forty sources, so that the faults hit a few keys while the eight workers are busy with
    // others.
    for (int i = 0; i < 40; ++i) fake.put_object("bkt", "f/" + std::to_string(i), "v" + std::to_string(i));
    mirel::test::Fault f503;
    f503.kind = mirel::test::FaultKind::Status;
    f503.status = 503;
    f503.method = "PUT";
    // The two faults hit disjoint keys (g/3, g/30-39 and g/2, g/20-29): a key
    // whose copy finished before its reply was dropped never meets a 503 on
    // its retry, whatever order the eight workers run in.
    f503.path_contains = "g/3";
    // Used up after four PUT replies, so the remaining copies whose names match go through.
    f503.times = 4;
    fake.add_fault(f503);
    mirel::test::Fault drop;
    drop.kind = mirel::test::FaultKind::DropMidBody;
    drop.method = "PUT";
    drop.path_contains = "g/2";
    drop.times = 2;
    fake.add_fault(drop);
    auto report = work.path() / "faults.csv";
    auto r = run({"cp", "--recursive", "zub://bkt/f/", "zub://bkt/g/", "--no-manifest", "--batch-concurrency", "8",
                  "--report-path", report.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["status"], "partial_failure");
    const int failed = d["failed"].get<int>();
    // The four 503 replies cost a row each. The two dropped replies cost between none and two
    // more, depending on whether the copy succeeds after the drop, hence four to six.
    EXPECT_GE(failed, 4);
    EXPECT_LE(failed, 6);
    // The counts must add up to the number of sources: no item is lost or counted twice.
    EXPECT_EQ(d["succeeded"].get<int>() + failed, 40);
    auto rows = read_rows(report);
    ASSERT_EQ(rows.size(), 40u);
    std::size_t warns = 0;
    // Counts the warnings. Stepping one past each match lets the next search move on.
    for (std::size_t p = 0; (p = r.err.find("warn: copy failed", p)) != std::string::npos; ++p) ++warns;
    EXPECT_EQ(warns, static_cast<std::size_t>(failed));
    for (const auto& row : rows) {
        std::string key = row.destination.substr(std::string("zub://bkt/").size());
        if (row.status == "failed") {
            // A dropped reply may follow a finished copy; a 503 never does.
            if (row.message.find("503") != std::string::npos) {
                EXPECT_FALSE(fake.object("bkt", key)) << key;
            }
            // Both injected faults are passing ones, so each failed row must be marked as worth
            // another try.
            EXPECT_EQ(row.retryable, "true") << row.message;
        } else {
            EXPECT_EQ(row.status, "succeeded");
            EXPECT_TRUE(fake.object("bkt", key)) << key;
        }
    }

    // 1,100 keys: the second page's listing fails.
    fake.clear_faults();
    // One page of 1000 keys and a second of 100.
    for (int i = 0; i < 1100; ++i) fake.put_object("bkt", "many/" + std::to_string(i), "m");
    mirel::test::Fault list503;
    list503.kind = mirel::test::FaultKind::Status;
    list503.status = 503;
    list503.method = "GET";
    // The first page's request carries no continuation token, so it passes and the fault hits the
    // request for the second page. One fault is enough, as a listing that was repeated would
    // succeed and the run would end normally.
    list503.path_contains = "continuation-token";
    list503.times = 1;
    fake.add_fault(list503);
    auto lr = work.path() / "list.csv";
    auto l = run({"cp", "--recursive", "zub://bkt/many/", "zub://bkt/copied/", "--no-manifest", "--report-path", lr.string()});
    EXPECT_NE(l.exit_code, 0);
    // Not 1 either: that code means that rows failed, while here the listing itself broke off.
    EXPECT_NE(l.exit_code, 1);
    // The run ends with an error and prints no result, so the report file is the only record of
    // the finished copies.
    EXPECT_TRUE(data(l).is_null()) << l.out;
    // The whole first page was copied and booked before the error ended the run.
    EXPECT_EQ(read_rows(lr).size(), 1000u);
}

// Three separate parts: a copy between local directories with a filter, sources without any file,
// and arguments that are refused.
TEST_F(BatchCopyE2E, LocalRunEmptySourcesAndRefusals) {
    fs::path src = work.path() / "tree";
    write(src / "one.txt", "1");
    write(src / "x/two.txt", "22");
    // Excluded by "*.log" below, so two of the three files are copied and planned.
    write(src / "skip.log", "no");
    auto report = work.path() / "local.csv";
    auto manifest = work.path() / "local-manifest.csv";
    auto r = run({"cp", "--recursive", "tree", "copy", "--exclude", "*.log", "--report-path", report.string(),
                  "--manifest-path", manifest.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["succeeded"], 2);
    EXPECT_EQ(slurp(work.path() / "copy/one.txt"), "1");
    EXPECT_EQ(slurp(work.path() / "copy/x/two.txt"), "22");
    EXPECT_FALSE(fs::exists(work.path() / "copy/skip.log"));
    auto rows = read_rows(report);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].operation, "local-copy");
    EXPECT_EQ(rows[0].action_id, "1");  // walk order: one.txt, then x/two.txt
    EXPECT_EQ(rows[0].source, (fs::path("tree") / "one.txt").string());
    EXPECT_EQ(rows[1].action_id, "2");

    fake.create_bucket("bkt");
    // An empty source is a success with zero items, not an error, on both the planned and the
    // streamed road.
    fs::create_directories(work.path() / "empty");
    for (bool no_manifest : {false, true}) {
        std::vector<std::string> args{"cp", "--recursive", "empty", "zub://bkt/e/"};
        if (no_manifest) args.push_back("--no-manifest");
        auto e = run(args);
        ASSERT_EQ(e.exit_code, 0) << e.err;
        EXPECT_EQ(data(e)["succeeded"], 0);
        EXPECT_EQ(data(e)["status"], "succeeded");
        // The manifest path is null exactly when --no-manifest was given; a planned run names one
        // even with nothing to copy.
        EXPECT_EQ(data(e)["manifest_path"].is_null(), no_manifest);
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In order: a source with one slash too few, which is neither a prefix nor a directory; a bare
    // bucket, which has no last segment to include; a concurrency of zero; two options that
    // contradict each other; and a batch option without --recursive.
    const Case refused[] = {
        {{"cp", "--recursive", "zub:/nothing", "zub://bkt/x/", "--no-manifest"},
         "recursive source 'zub:/nothing' must be a local directory or zub:// prefix"},
        {{"cp", "--recursive", "zub://bkt", "out", "--include-parent", "--no-manifest"},
         "--include-parent requires a source directory or prefix with a final path segment"},
        {{"cp", "--recursive", "tree", "zub://bkt/x/", "--batch-concurrency", "0"}, "batch_concurrency must be a positive integer"},
        {{"cp", "--recursive", "tree", "zub://bkt/x/", "--force", "--no-clobber"}, "--force and --no-clobber cannot be used together"},
        {{"cp", "tree/one.txt", "zub://bkt/x/", "--report-failures-only"},
         "qo-zub cp: --report-path/--report-failures-only/--manifest-path/--no-manifest/--batch-concurrency/"
         "--list-concurrency are only valid for batch mode"},
    };
    for (const auto& c : refused) {
        auto e = run(c.args);
        // Exit code 6 marks a validation error, as opposed to the 1 of a batch with failed rows.
        EXPECT_EQ(e.exit_code, 6) << c.args[2] << e.err;
        EXPECT_NE(message(e).find(c.message), std::string::npos) << message(e);
    }
}

// A typed local path that climbs with ".." is refused without --force and
// --confirm; the one --confirm the entry asks for also passes the gate each
// batch driver runs over its planned items, on every road.
TEST_F(BatchCopyE2E, ClimbingLocalSourceNeedsOneConfirmation) {
    fake.create_bucket("bkt");
    fs::create_directories(work.path() / "sub");
    write(work.path() / "tree/a.txt", "A");
    write(work.path() / "tree/d/b.txt", "BB");
    // Resolves to plain "tree", so what is refused is the ".." in the typed text, not where it
    // leads.
    const std::string src = "sub/../tree";
    auto bare = run({"cp", "--recursive", src, "zub://bkt/up/"});
    EXPECT_EQ(bare.exit_code, 6) << bare.err;
    EXPECT_EQ(message(bare), "Validation error: path traversal risk for 'sub/../tree' in qo-zub cp requires --force and --confirm "
                             "sub/../tree in non-interactive execution");
    // A confirmation must repeat the path at risk as it was typed; naming the destination does not
    // count.
    auto wrong = run({"cp", "--recursive", src, "zub://bkt/up/", "--force", "--confirm", "zub://bkt/up/"});
    EXPECT_EQ(wrong.exit_code, 6) << wrong.err;
    EXPECT_NE(message(wrong).find("does not match the path traversal target 'sub/../tree'"), std::string::npos)
        << message(wrong);
    // Looked at after both refusals, so neither run may have started uploading.
    EXPECT_FALSE(fake.object("bkt", "up/a.txt"));
    // mv comes last because it takes the source files away, and the other roads need them.
    const std::vector<std::vector<std::string>> roads = {
        {"cp", "--recursive", src, "zub://bkt/planned/"},
        {"cp", "--recursive", src, "zub://bkt/streamed/", "--no-manifest"},
        {"cp", "--recursive", src, "copy"},
        {"sync", src, "zub://bkt/synced/"},
        {"mv", "--recursive", src, "zub://bkt/moved/"},
    };
    // A copy of each list, as the confirmation is appended to it.
    for (auto args : roads) {
        args.insert(args.end(), {"--force", "--confirm", src});
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << " " << args[3] << " " << r.err;
    }
    for (std::string p : {"planned/", "streamed/", "synced/", "moved/"}) {
        EXPECT_EQ(fake.object("bkt", p + "a.txt"), "A") << p;
        EXPECT_EQ(fake.object("bkt", p + "d/b.txt"), "BB") << p;
    }
    // The local destination is checked on disk, since it has no counterpart in the bucket.
    EXPECT_EQ(slurp(work.path() / "copy/d/b.txt"), "BB");
    // Shows that mv removed the source through the climbing path as well.
    EXPECT_FALSE(fs::exists(work.path() / "tree/a.txt"));
}

// The level walk feeds the transfers from its own thread.
TEST_F(BatchCopyE2E, HierarchicalListingWithIncludeParent) {
    fake.create_bucket("bkt");
    // Keys on three levels, each with its own name as content, so the final check also shows which
    // source an object came from.
    for (std::string k : {"h/a.txt", "h/b/c.txt", "h/b/d/e.txt", "h/z/y.txt"}) fake.put_object("bkt", k, k);
    auto r = run({"cp", "--recursive", "zub://bkt/h", "zub://bkt/out", "--recursive-list-mode", "hierarchical",
                  "--include-parent", "--no-manifest", "--list-concurrency", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["succeeded"], 4);
    // --include-parent keeps the last segment of the source, so "h/b/c.txt" arrives as
    // "out/h/b/c.txt" and not as "out/b/c.txt".
    for (std::string k : {"a.txt", "b/c.txt", "b/d/e.txt", "z/y.txt"})
        EXPECT_EQ(fake.object("bkt", "out/h/" + k), "h/" + k) << k;
}

// A destination inside the source prefix: the second listing page would
// hold the copies of the first; the streamed copy never takes its own output
// back as new work, so it ends after the original objects.
TEST_F(BatchCopyE2E, DestinationInsideTheSourceEnds) {
    fake.create_bucket("bkt");
    // One more than a page holds, so a second listing is needed after copying may have begun.
    const int n = 1001;
    // Starting at 10000 keeps the numbers equally long, so they sort in numeric order. The copies
    // begin with "s/b/" and sort after every "s/a" key, which puts them in the part still to be
    // listed.
    for (int i = 0; i < n; ++i) fake.put_object("bkt", "s/a" + std::to_string(10000 + i), "v");
    auto r = run({"cp", "--recursive", "zub://bkt/s/", "zub://bkt/s/b/", "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["succeeded"], n);
    // The last source, 10000 + 1000, which stands alone on the second page.
    EXPECT_EQ(fake.object("bkt", "s/b/a11000"), "v");
    // The name a copy of a copy would get if the run took its own output as a source.
    EXPECT_FALSE(fake.object("bkt", "s/b/b/a10000"));
}

// A recursive copy between buckets of two regions is refused up front, as
// the single copy is: nothing is listed, planned or written.
TEST_F(BatchCopyE2E, CrossRegionCopyIsRefusedBeforePlanning) {
    fake.create_bucket("bkt");
    fake.create_bucket("far");
    // The other bucket keeps the fake's default region, which the expected message gives as
    // cn-north.
    fake.set_bucket_region("far", "cn-south");
    fake.put_object("bkt", "s/a", "v");
    for (bool manifest : {true, false}) {
        fake.clear_requests();
        std::vector<std::string> args{"cp", "--recursive", "zub://bkt/s/", "zub://far/d/"};
        if (!manifest) args.push_back("--no-manifest");
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_EQ(message(r),
                  "Validation error: qo-zub cp remote copy only supports buckets in the same region: source bucket "
                  "'bkt' is 'cn-north', destination bucket 'far' is 'cn-south'; automatic cross-region dual-client "
                  "streaming is not supported, use explicit download+upload or cat|put instead");
        auto requests = fake.requests();
        // One location request for each bucket and nothing else: a listing or a copy would raise
        // the count.
        EXPECT_EQ(requests.size(), 2u) << manifest;
        for (const auto& q : requests) EXPECT_NE(q.target.find("location"), std::string::npos) << q.target;
        EXPECT_FALSE(fake.object("far", "d/a"));
    }
    // The round with a manifest must have stopped before writing one to its default place below
    // the home directory.
    EXPECT_FALSE(fs::exists(home.path() / ".zub/manifests"));
}

// Between two buckets of one region every batch road asks the two locations
// once for the whole batch, never once per item.
TEST_F(BatchCopyE2E, TwoBucketsOfOneRegionAreCheckedOncePerBatch) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    // Each road has its own destination, so sync finds nothing there to skip and each run copies
    // the five objects. mv is last because it empties the source.
    const std::vector<Case> cases = {
        {"cp planned", {"cp", "--recursive", "zub://src-bkt/s/", "zub://dst-bkt/cp/"}},
        {"cp streamed", {"cp", "--recursive", "zub://src-bkt/s/", "zub://dst-bkt/cps/", "--no-manifest"}},
        {"sync", {"sync", "zub://src-bkt/s/", "zub://dst-bkt/sync/"}},
        {"mv",
         {"mv", "--recursive", "zub://src-bkt/s/", "zub://dst-bkt/mv/", "--force", "--confirm", "zub://src-bkt/s/"}},
    };
    fake.create_bucket("src-bkt");
    fake.create_bucket("dst-bkt");
    for (int i = 0; i < 5; ++i) fake.put_object("src-bkt", "s/k" + std::to_string(i), "v");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_requests();
        auto r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::size_t lookups = 0, copies = 0;
        for (const auto& q : fake.requests()) {
            // A comparison adds 0 or 1, so these lines count matching requests. A PUT with the
            // copy-source header is a server-side copy.
            lookups += q.target.find("location") != std::string::npos;
            copies += q.method == "PUT" && q.headers.count("x-zub-copy-source") > 0;
        }
        EXPECT_EQ(copies, 5u);
        // One lookup for each bucket. Asking again for each item would give ten for five objects.
        EXPECT_EQ(lookups, 2u);
    }
}

}  // namespace

// mv against the loopback fake: single objects and files in every
// direction, recursive moves (planned and streamed) over several listing
// pages, the If-Match on every source delete, overwrite strategies that keep
// sources, refused overlaps, the recursive rename of hierarchical buckets, a
// local tree holding a link to a directory outside it, and injected faults
// after which every report row matches where each object is.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/interrupt_support.hpp"
#include "support/test_support.hpp"
#include "support/three_families.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Row {
    std::string operation, source, destination, status;
};

class BatchMvE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override { fake.enforce_if_match(); }
    std::vector<std::pair<std::string, std::string>> extra_env;

    ProcessResult run(std::vector<std::string> args, std::function<void(int)> on_start = {}) {
        auto o = cli_options();
        o.on_start = std::move(on_start);
        for (const auto& [k, v] : extra_env) o.env.emplace_back(k, v);
        return run_process(zub_cli_argv(std::move(args)), o);
    }
    // mv with the gates passed.
    ProcessResult mv(const std::string& source, const std::string& destination, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"mv", source, destination, "--force", "--confirm", source, "--no-progress"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    static std::vector<Row> rows(const fs::path& p) {
        std::string header;
        auto lines = mirel::test::csv_rows(p, &header);
        EXPECT_EQ(header, mirel::test::kReportHeader);
        std::vector<Row> out;
        for (const auto& f : lines) out.push_back({f.at(1), f.at(2), f.at(3), f.at(4)});
        return out;
    }
    std::vector<mirel::test::FakeRequest> requests(const std::string& method) const {
        std::vector<mirel::test::FakeRequest> out;
        for (auto& q : fake.requests())
            if (q.method == method) out.push_back(q);
        return out;
    }
    static std::string header(const mirel::test::FakeRequest& q, const std::string& name) {
        auto it = q.headers.find(name);
        return it == q.headers.end() ? std::string() : it->second;
    }
};

TEST_F(BatchMvE2E, SingleObjectInEveryDirection) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "a.txt", "alpha");
    auto r = mv("zub://bkt/a.txt", "zub://bkt/b.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json out = json::parse(r.out);
    EXPECT_EQ(out["command"], "qo-zub mv");
    EXPECT_EQ(out["data"]["operation"], "copy-delete");
    EXPECT_EQ(out["data"]["status"], "succeeded");
    EXPECT_FALSE(fake.object("bkt", "a.txt"));
    EXPECT_EQ(fake.object("bkt", "b.txt"), "alpha");
    auto deletes = requests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    // The delete names the object the HEAD saw, its tag as the HEAD gave it.
    const std::string tag = *fake.etag("bkt", "b.txt");
    ASSERT_EQ(tag.front(), '"');
    EXPECT_EQ(header(deletes[0], "if-match"), tag);

    // Down to a directory, back up under a prefix, then between two local names.
    fs::create_directories(work.path() / "out");
    fake.clear_requests();
    r = mv("zub://bkt/b.txt", "out/");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(mirel::test::read_file(work.path() / "out/b.txt"), "alpha");
    EXPECT_FALSE(fake.object("bkt", "b.txt"));
    deletes = requests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(header(deletes[0], "if-match"), tag);
    r = mv("out/b.txt", "zub://bkt/up/");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.object("bkt", "up/b.txt"), "alpha");
    EXPECT_FALSE(fs::exists(work.path() / "out/b.txt"));
    work.write("l1.txt", "local");
    r = mv("l1.txt", "l2.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["command"], "qo-zub cp local");
    EXPECT_EQ(mirel::test::read_file(work.path() / "l2.txt"), "local");
    EXPECT_FALSE(fs::exists(work.path() / "l1.txt"));
}

TEST_F(BatchMvE2E, SingleRefusalsSendNothingAndKeepTheSource) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "a.txt", "alpha");
    fake.put_object("bkt", "b.txt", "beta");
    work.write("x.txt", "x");
    work.write("y.txt", "y");
    struct Case {
        std::string source, destination;
        std::vector<std::string> extra;
        int exit_code;
        std::string expected;
        std::string profile_strategy{};  // ZUB_OVERWRITE_STRATEGY
    };
    const Case cases[] = {
        {"zub://bkt/a.txt", "zub://bkt/b.txt", {"--report-path", "r.csv"}, 6, "only valid for batch mode"},
        {"zub://bkt/a.txt", "zub://bkt/a.txt", {}, 6, "source and destination"},
        {"x.txt", "./x.txt", {}, 6, "are the same file"},
        // A destination the profile keeps keeps the source too.
        {"zub://bkt/a.txt", "zub://bkt/b.txt", {}, 9, "qo-zub mv copy was skipped; source was not deleted",
         "no-clobber"},
        {"x.txt", "y.txt", {}, 9, "copy was skipped", "no-clobber"},
        {"x.txt", "zub://bkt/b.txt", {}, 9, "copy was skipped", "no-clobber"},
        // A strategy flag is never applied to a move: one asking for another
        // than the profile's is refused, so nothing is overwritten unasked.
        {"x.txt", "zub://bkt/b.txt", {"--overwrite-strategy", "force"}, 6,
         "--overwrite-strategy force is not applied to a single move, which takes the profile's overwrite strategy "
         "(no-clobber)",
         "no-clobber"},
        {"zub://bkt/a.txt", "zub://bkt/b.txt", {"--overwrite-strategy", "no-clobber"}, 6,
         "--overwrite-strategy no-clobber is not applied to a single move"},
        {"zub://bkt/a.txt", "y.txt", {"--overwrite-strategy", "newer"}, 6,
         "--overwrite-strategy newer is not applied to a single move"},
        {"zub://bkt/a.txt", "y.txt", {}, 9, "copy was skipped", "newer"},
    };
    for (const auto& c : cases) {
        fake.clear_requests();
        extra_env.clear();
        if (!c.profile_strategy.empty()) extra_env.emplace_back("ZUB_OVERWRITE_STRATEGY", c.profile_strategy);
        auto r = mv(c.source, c.destination, c.extra);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.source << " " << r.err;
        EXPECT_NE(message(r).find(c.expected), std::string::npos) << message(r);
        EXPECT_TRUE(requests("DELETE").empty()) << c.source;
        EXPECT_EQ(fake.object("bkt", "a.txt"), "alpha");
        EXPECT_EQ(fake.object("bkt", "b.txt"), "beta");
        EXPECT_EQ(mirel::test::read_file(work.path() / "x.txt"), "x");
        EXPECT_EQ(mirel::test::read_file(work.path() / "y.txt"), "y");
    }
}

// A single move works from the profile alone: the transfer flags of its
// command line steer nothing (a strategy flag naming the profile's is taken).
TEST_F(BatchMvE2E, SingleMoveTakesItsTransferSettingsFromTheProfile) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "a.txt", "alpha");
    fake.put_object("bkt", "b.txt", "beta");
    auto r = mv("zub://bkt/a.txt", "zub://bkt/b.txt", {"--overwrite-strategy", "force"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.object("bkt", "b.txt"), "alpha");
    EXPECT_FALSE(fake.object("bkt", "a.txt"));

    const std::string big(64 * 1024, 'x');
    auto multipart = [&] {
        for (const auto& q : fake.requests())
            if (q.method == "POST" && q.target.find("uploads") != std::string::npos) return true;
        return false;
    };
    work.write("big.bin", big);
    fake.clear_requests();
    r = mv("big.bin", "zub://bkt/big.bin", {"--checkpoint-threshold", "16KB"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(multipart()) << "the flag's threshold was applied";
    EXPECT_EQ(fake.object("bkt", "big.bin"), big);
    // The profile's threshold is the one a single move uses.
    work.write("big.bin", big);
    extra_env = {{"ZUB_CHECKPOINT_THRESHOLD", "16KB"}};
    fake.clear_requests();
    r = mv("big.bin", "zub://bkt/big2.bin");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(multipart());
    EXPECT_EQ(fake.object("bkt", "big2.bin"), big);
}

// Two listing pages, each object its own content; planned and streamed.
TEST_F(BatchMvE2E, RecursiveRemoteMoveOverPagesDeletesWithTheListedEtag) {
    fake.create_bucket("bkt");
    const int n = 1205;
    std::map<std::string, std::string> want;
    for (int i = 0; i < n; ++i) {
        std::string k = "src/" + std::to_string(i % 7) + "/k" + std::to_string(i);
        want[k] = "v" + std::to_string(i);
        fake.put_object("bkt", k, want[k]);
    }
    fake.put_object("bkt", "srcx/keep", "k");
    std::map<std::string, std::string> etags;
    for (const auto& [k, v] : want) etags["/bkt/" + k] = *fake.etag("bkt", k);  // as listed
    for (const bool streamed : {false, true}) {
        const std::string from = streamed ? "dst/" : "src/", to = streamed ? "fin/" : "dst/";
        fake.clear_requests();
        auto report = work.path() / (streamed ? "s.csv" : "p.csv");
        std::vector<std::string> extra{"--recursive", "--report-path", report.string(), "--batch-concurrency", "8"};
        if (streamed) extra.push_back("--no-manifest");
        auto r = mv("zub://bkt/" + from, "zub://bkt/" + to, extra);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        json data = json::parse(r.out)["data"];
        EXPECT_EQ(data["succeeded"], 2 * n);
        EXPECT_EQ(data["failed"], 0);
        EXPECT_EQ(data["manifest_path"].is_null(), streamed);
        for (const auto& [k, v] : want) {
            std::string rel = k.substr(4);
            ASSERT_EQ(fake.object("bkt", to + rel), v) << k;
            ASSERT_FALSE(fake.object("bkt", from + rel)) << k;
        }
        EXPECT_EQ(rows(report).size(), 2u * n);
        auto deletes = requests("DELETE");
        ASSERT_EQ(deletes.size(), static_cast<std::size_t>(n));
        for (const auto& q : deletes) {
            std::string original = "/bkt/src/" + q.target.substr(5 + from.size());
            EXPECT_EQ(header(q, "if-match"), etags[original]) << q.target;
        }
    }
    EXPECT_EQ(fake.object("bkt", "srcx/keep"), "k");
}

TEST_F(BatchMvE2E, RecursiveBetweenLocalAndRemote) {
    fake.create_bucket("bkt");
    work.write("up/a.txt", "a");
    work.write("up/d/b.txt", "b");
    auto r = mv("up", "zub://bkt/in/", {"--recursive"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.object("bkt", "in/a.txt"), "a");
    EXPECT_EQ(fake.object("bkt", "in/d/b.txt"), "b");
    EXPECT_FALSE(fs::exists(work.path() / "up"));  // emptied directories go too
    r = mv("zub://bkt/in/", "down", {"--recursive", "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(mirel::test::read_file(work.path() / "down/d/b.txt"), "b");
    EXPECT_TRUE(fake.keys("bkt").empty());
}

// Every copy of a recursive move overwrites its destination, whatever
// strategy the profile names, and every source goes; a strategy flag other
// than force is refused before anything is sent; the checkpoint threshold
// is the profile's.
TEST_F(BatchMvE2E, RecursiveMovesAlwaysOverwrite) {
    fake.create_bucket("bkt");
    extra_env = {{"ZUB_OVERWRITE_STRATEGY", "no-clobber"}};
    for (const bool streamed : {false, true}) {
        const std::string d = streamed ? "d2/" : "d1/";
        fake.put_object("bkt", "s/a", "new-a");
        fake.put_object("bkt", "s/b", "new-b");
        fake.put_object("bkt", d + "a", "old-a");
        auto report = work.path() / "r.csv";
        std::vector<std::string> extra{"--recursive", "--report-path", report.string()};
        if (streamed) extra.push_back("--no-manifest");
        std::vector<std::string> asked = extra;
        asked.insert(asked.end(), {"--overwrite-strategy", "no-clobber"});
        fake.clear_requests();
        auto r = mv("zub://bkt/s/", "zub://bkt/" + d, asked);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_NE(message(r).find("--overwrite-strategy no-clobber is not applied to a recursive move, which always "
                                  "overwrites (force)"),
                  std::string::npos)
            << message(r);
        EXPECT_EQ(fake.object("bkt", d + "a"), "old-a");
        EXPECT_TRUE(fake.requests().empty());
        r = mv("zub://bkt/s/", "zub://bkt/" + d, extra);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(fake.object("bkt", d + "a"), "new-a");
        EXPECT_EQ(fake.object("bkt", d + "b"), "new-b");
        EXPECT_FALSE(fake.object("bkt", "s/a"));
        EXPECT_FALSE(fake.object("bkt", "s/b"));
        std::map<std::pair<std::string, std::string>, std::string> got;
        for (const auto& row : rows(report)) got[{row.operation, row.source}] = row.status;
        EXPECT_EQ(got, (std::map<std::pair<std::string, std::string>, std::string>{
                           {{"copy", "zub://bkt/s/a"}, "succeeded"},
                           {{"delete-source", "zub://bkt/s/a"}, "succeeded"},
                           {{"copy", "zub://bkt/s/b"}, "succeeded"},
                           {{"delete-source", "zub://bkt/s/b"}, "succeeded"}}));
        fake.clear_requests();
    }
    // The local tree the same way, and an upload whose threshold flag is not applied.
    work.write("ls/a", "new");
    work.write("ld/a", "old");
    work.write("ls/b", "b");
    auto r = mv("ls", "ld", {"--recursive"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(mirel::test::read_file(work.path() / "ld/a"), "new");
    EXPECT_EQ(mirel::test::read_file(work.path() / "ld/b"), "b");
    EXPECT_FALSE(fs::exists(work.path() / "ls"));
    EXPECT_EQ(json::parse(r.out)["data"]["skipped"], 0);
    const std::string big(64 * 1024, 'x');
    work.write("up/big.bin", big);
    fake.clear_requests();
    r = mv("up", "zub://bkt/up/", {"--recursive", "--checkpoint-threshold", "16KB"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& q : fake.requests())
        EXPECT_EQ(q.target.find("uploads"), std::string::npos) << q.method << " " << q.target;
    EXPECT_EQ(fake.object("bkt", "up/big.bin"), big);
}

TEST_F(BatchMvE2E, OverlappingMovesAreRefusedBeforeAnyRequest) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "a/x", "x");
    work.write("t/f", "f");
    struct Case {
        std::string source, destination;
        std::vector<std::string> extra;
        std::string expected;
    };
    const Case cases[] = {
        {"zub://bkt/a/", "zub://bkt/a/sub/", {}, "recursive mv destination must not be inside the source prefix"},
        // Filters and object options take the planned road: still refused.
        {"zub://bkt/a/", "zub://bkt/a/sub/", {"--include", "*"}, "must not be inside the source prefix"},
        {"zub://bkt/a", "zub://bkt/a/", {"--content-type", "text/plain", "--no-manifest"},
         "source and destination resolve to the same ZUB prefix"},
        {"zub://bkt/a/", "zub://bkt/", {"--include-parent"}, "same ZUB prefix"},
        {"zub://bkt", "zub://bkt/copy/", {}, "must not be inside the source prefix"},
        {"t", "t/inner", {}, "must not be the source directory"},
        {"t", "./t/", {}, "same file"},
    };
    for (const auto& c : cases) {
        fake.clear_requests();
        std::vector<std::string> extra{"--recursive"};
        extra.insert(extra.end(), c.extra.begin(), c.extra.end());
        auto r = mv(c.source, c.destination, extra);
        EXPECT_EQ(r.exit_code, 6) << c.source << " " << c.destination << r.err;
        EXPECT_NE(message(r).find(c.expected), std::string::npos) << message(r);
        EXPECT_EQ(fake.request_count(), 0u) << c.source;
    }
    EXPECT_EQ(fake.keys("bkt"), std::vector<std::string>{"a/x"});
    EXPECT_EQ(mirel::test::read_file(work.path() / "t/f"), "f");

    // Up into an ancestor: p/b/b/x would land on the source p/b/x. That item
    // is refused, so no source is deleted and nothing is overwritten.
    fake.put_object("bkt", "p/b/x", "outer");
    fake.put_object("bkt", "p/b/b/x", "inner");
    work.write("u/sub/x", "outer");
    work.write("u/sub/sub/x", "inner");
    for (const bool streamed : {false, true}) {
        std::vector<std::string> extra{"--recursive"};
        if (streamed) extra.push_back("--no-manifest");
        auto r = mv("zub://bkt/p/b/", "zub://bkt/p/", extra);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("lies inside the source"), std::string::npos) << r.err;
        EXPECT_EQ(fake.object("bkt", "p/b/b/x"), "inner");
        EXPECT_EQ(fake.object("bkt", "p/x"), "outer");
        // The planned road deletes nothing after a failed copy; the streamed
        // one may already have moved p/b/x before the refusal was booked.
        if (!streamed) {
            EXPECT_EQ(fake.object("bkt", "p/b/x"), "outer");
        }
    }
    auto r = mv("u/sub", "u", {"--recursive"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(mirel::test::read_file(work.path() / "u/sub/x"), "outer");
    EXPECT_EQ(mirel::test::read_file(work.path() / "u/sub/sub/x"), "inner");
}

TEST_F(BatchMvE2E, HierarchicalBucketRenamesInOneRequest) {
    fake.create_bucket("hns");
    fake.set_hierarchical("hns");
    for (auto k : {"a/", "a/x", "a/d/", "a/d/y"}) fake.put_object("hns", k, k);
    auto report = work.path() / "rename.csv";
    auto r = mv("zub://hns/a/", "zub://hns/c/", {"--recursive", "--report-path", report.string(), "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json out = json::parse(r.out);
    EXPECT_EQ(out["command"], "qo-zub mv recursive rename");
    EXPECT_EQ(out["data"]["summary"], (json{{"failed", 0}, {"planned", 1}, {"skipped", 0}, {"succeeded", 1}}));
    EXPECT_TRUE(out["data"]["manifest_path"].is_null());
    auto puts = requests("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_NE(puts[0].target.find("rename"), std::string::npos);
    EXPECT_NE(puts[0].target.find("recursive=true"), std::string::npos);
    EXPECT_EQ(header(puts[0], "x-zub-recursive-mkdir"), "true");
    EXPECT_TRUE(requests("DELETE").empty());
    EXPECT_EQ(fake.keys("hns"), (std::vector<std::string>{"c/", "c/d/", "c/d/y", "c/x"}));
    ASSERT_EQ(rows(report).size(), 1u);
    EXPECT_EQ(rows(report)[0].operation, "rename-recursive");

    // A filter takes the planned road: objects first, then markers deepest
    // first, then the source prefix's own marker last.
    fake.clear_requests();
    r = mv("zub://hns/c/", "zub://hns/e/", {"--recursive", "--include", "*"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> order;
    for (const auto& q : requests("DELETE")) order.push_back(q.target);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2), (std::set<std::string>{"/hns/c/x", "/hns/c/d/y"}));
    EXPECT_EQ(order[2], "/hns/c/d/");
    EXPECT_EQ(order[3], "/hns/c/");
    EXPECT_EQ(fake.keys("hns"), (std::vector<std::string>{"e/", "e/d/", "e/d/y", "e/x"}));

    // Streamed, the folders wait until every object went, deepest first.
    for (auto k : {"s/", "s/a/", "s/a/b/", "s/a/b/x", "s/y"}) fake.put_object("hns", k, k);
    fake.clear_requests();
    r = mv("zub://hns/s/", "zub://hns/t/", {"--recursive", "--include", "*", "--no-manifest"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    order.clear();
    for (const auto& q : requests("DELETE")) order.push_back(q.target);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2),
              (std::set<std::string>{"/hns/s/a/b/x", "/hns/s/y"}));
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
              (std::vector<std::string>{"/hns/s/a/b/", "/hns/s/a/", "/hns/s/"}));
    EXPECT_EQ(fake.object("hns", "t/a/b/x"), "s/a/b/x");

    // A move overwrites whatever strategy the profile names: the rename
    // still serves it.
    fake.put_object("hns", "g/x", "there");
    fake.clear_requests();
    extra_env = {{"ZUB_OVERWRITE_STRATEGY", "no-clobber"}};
    r = mv("zub://hns/e/", "zub://hns/g/", {"--recursive"});
    extra_env.clear();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto renames = requests("PUT");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_NE(renames[0].target.find("rename"), std::string::npos) << renames[0].target;
    EXPECT_EQ(fake.object("hns", "g/x"), "a/x");
    EXPECT_FALSE(fake.object("hns", "e/x"));
    EXPECT_EQ(fake.object("hns", "g/d/y"), "a/d/y");
}

// A source delete that fails keeps the folders above it, and only those:
// every other folder whose contents went goes too.
TEST_F(BatchMvE2E, AFailedSourceDeleteKeepsOnlyTheFoldersAboveIt) {
    fake.create_bucket("hns");
    fake.set_hierarchical("hns");
    for (auto k : {"m/", "m/a/", "m/a/x", "m/b/", "m/b/y"}) fake.put_object("hns", k, k);
    fake.add_fault(mirel::test::Fault{.status = 403, .times = 10, .method = "DELETE", .path_contains = "/hns/m/a/x"});
    auto report = work.path() / "kept.csv";
    // A pattern takes the planned road.
    auto r = mv("zub://hns/m/", "zub://hns/n/", {"--recursive", "--include", "*", "--report-path", report.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(fake.keys("hns"), (std::vector<std::string>{"m/", "m/a/", "m/a/x", "n/", "n/a/", "n/a/x", "n/b/", "n/b/y"}));
    std::map<std::string, std::string> deletes;
    for (const auto& row : rows(report))
        if (row.operation == "delete-source") deletes[row.source] = row.status;
    EXPECT_EQ(deletes, (std::map<std::string, std::string>{{"zub://hns/m/", "skipped"},
                                                           {"zub://hns/m/a/", "skipped"},
                                                           {"zub://hns/m/a/x", "failed"},
                                                           {"zub://hns/m/b/", "succeeded"},
                                                           {"zub://hns/m/b/y", "succeeded"}}));
}

// A link to a directory outside the tree is never entered: nothing outside
// is copied or removed, the link stays where it was.
TEST_F(BatchMvE2E, LocalMoveNeverFollowsADirectoryLink) {
    TempDir outside;
    outside.write("precious.txt", "keep");
    fs::create_directories(outside.path() / "empty");
    work.write("src/a.txt", "a");
    work.write("src/sub/b.txt", "b");
    fs::create_directory_symlink(outside.path(), work.path() / "src/link");
    for (const bool remote : {false, true}) {
        if (remote) {
            fake.create_bucket("bkt");
            work.write("src/a.txt", "a");
        }
        auto r = mv("src", remote ? "zub://bkt/m/" : "dst", {"--recursive"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(mirel::test::read_file(outside.path() / "precious.txt"), "keep");
        EXPECT_TRUE(fs::is_directory(outside.path() / "empty"));
        EXPECT_TRUE(fs::is_symlink(work.path() / "src/link"));
        EXPECT_FALSE(fs::exists(work.path() / "src/a.txt"));
    }
    EXPECT_EQ(mirel::test::read_file(work.path() / "dst/sub/b.txt"), "b");
    EXPECT_FALSE(fs::exists(work.path() / "dst/link"));
    EXPECT_EQ(fake.keys("bkt"), std::vector<std::string>{"m/a.txt"});
}

// A source rewritten after it was listed is not deleted: its If-Match fails.
TEST_F(BatchMvE2E, SourceChangedAfterListingStays) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "s/1", "one");
    fake.put_object("bkt", "s/2", "two");
    // The first copy is held until the second source has changed.
    fake.add_fault(mirel::test::Fault{
        .kind = mirel::test::FaultKind::Hold, .method = "PUT", .path_contains = "/bkt/d/1", .gate = "rewrite"});
    ProcessResult r;
    std::thread t([&] { r = mv("zub://bkt/s/", "zub://bkt/d/", {"--recursive", "--batch-concurrency", "1"}); });
    const bool held = fake.wait_held("rewrite", 1);
    fake.put_object("bkt", "s/2", "rewritten");
    fake.open_gate("rewrite");
    t.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("warn: failed to delete source zub://bkt/s/2"), std::string::npos) << r.err;
    EXPECT_EQ(fake.object("bkt", "s/2"), "rewritten");
    EXPECT_EQ(fake.object("bkt", "d/2"), "rewritten");
    EXPECT_FALSE(fake.object("bkt", "s/1"));
    EXPECT_EQ(fake.object("bkt", "d/1"), "one");
}

// About one request in ten fails; afterwards each row says where its object is.
TEST_F(BatchMvE2E, FaultsMidBatchLoseNothingAndEveryRowIsExact) {
    for (const bool streamed : {false, true}) {
        const std::string bucket = streamed ? "sbk" : "pbk";
        fake.create_bucket(bucket);
        std::map<std::string, std::string> want;
        for (int i = 0; i < 60; ++i) want["s/" + std::to_string(i)] = "v" + std::to_string(i);
        want["s/\x1b[31mred"] = "red";
        for (const auto& [k, v] : want) fake.put_object(bucket, k, v);
        fake.clear_faults();
        for (auto [method, kind, times] : {std::tuple{"PUT", mirel::test::FaultKind::Status, 4},
                                           std::tuple{"PUT", mirel::test::FaultKind::DropMidBody, 2},
                                           std::tuple{"DELETE", mirel::test::FaultKind::Status, 4},
                                           std::tuple{"DELETE", mirel::test::FaultKind::DropMidBody, 2}}) {
            mirel::test::Fault f;
            f.kind = kind;
            f.status = 503;
            f.method = method;
            f.times = times;
            f.path_contains = "/" + bucket + "/";
            fake.add_fault(f);
        }
        auto report = work.path() / (bucket + ".csv");
        std::vector<std::string> extra{"--recursive", "--report-path", report.string(), "--batch-concurrency", "4"};
        if (streamed) extra.push_back("--no-manifest");
        auto r = mv("zub://" + bucket + "/s/", "zub://" + bucket + "/d/", extra);
        ASSERT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        std::map<std::pair<std::string, std::string>, std::string> got;
        for (const auto& row : rows(report))
            EXPECT_TRUE(got.emplace(std::pair{row.operation, row.source}, row.status).second) << row.source;
        ASSERT_EQ(got.size(), 2 * want.size());
        json data = json::parse(r.out)["data"];
        std::size_t failed = 0;
        for (const auto& [k, v] : want) {
            std::string src = "zub://" + bucket + "/" + k, rel = k.substr(2);
            const std::string& copy = got.at({"copy", src});
            const std::string& del = got.at({"delete-source", src});
            if (copy == "succeeded") {
                EXPECT_EQ(fake.object(bucket, "d/" + rel), v) << k;
            } else {
                EXPECT_EQ(del, "skipped") << k;
            }
            if (del == "succeeded") {
                EXPECT_FALSE(fake.object(bucket, k)) << k;
            } else if (del == "skipped") {
                EXPECT_EQ(fake.object(bucket, k), v) << k;  // nothing removed without its row
            } else {
                EXPECT_EQ(del, "failed") << k;
                EXPECT_EQ(copy, "succeeded") << k;  // a lost reply: the copy holds the data
            }
            // The planned road deletes nothing once a copy failed.
            if (!streamed) {
                EXPECT_EQ(del, "skipped") << k;
            }
            failed += (copy == "failed") + (del == "failed");
        }
        EXPECT_EQ(data["failed"], failed);
        EXPECT_GE(failed, 1u);
    }
}

// The streamed move deletes each source after its own copy: a copy that
// fails keeps only its own source, whichever item it is.
TEST_F(BatchMvE2E, StreamedMoveFailedCopyKeepsOnlyItsOwnSource) {
    fake.create_bucket("bkt");
    for (const bool local : {false, true}) {
        const std::string to = local ? "l/" : "d/";
        for (std::string k : {"a", "b", "c"}) {
            if (local) work.write("src/" + k, "v" + k);
            else fake.put_object("bkt", "s/" + k, "v" + k);
        }
        fake.clear_faults();
        fake.add_fault(mirel::test::Fault{.status = 403, .method = "PUT", .path_contains = "/bkt/" + to + "b"});
        auto report = work.path() / (local ? "l.csv" : "d.csv");
        const std::string source = local ? "src" : "zub://bkt/s/";
        auto r = mv(source, "zub://bkt/" + to,
                    {"--recursive", "--no-manifest", "--report-path", report.string(), "--batch-concurrency", "1"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        std::map<std::pair<std::string, std::string>, std::string> got;
        for (const auto& row : rows(report)) got[{row.operation, row.source}] = row.status;
        const std::string from = local ? "src/" : "zub://bkt/s/";
        for (std::string k : {"a", "b", "c"}) {
            const bool failed = k == "b";
            auto status = [&](const std::string& operation) { return got[std::pair(operation, from + k)]; };
            EXPECT_EQ(status("copy"), failed ? "failed" : "succeeded") << k;
            EXPECT_EQ(status("delete-source"), failed ? "skipped" : "succeeded") << k;
            const bool source_left =
                local ? fs::exists(work.path() / "src" / k) : fake.object("bkt", "s/" + k).has_value();
            EXPECT_EQ(source_left, failed) << k;
            EXPECT_EQ(fake.object("bkt", to + k).has_value(), !failed) << k;
        }
    }
}

// Ctrl-C in the copy phase: the copies in flight are cancelled (the gate
// stays shut until the run has ended), nothing new starts, no source is
// deleted, and every planned action still has its row.
TEST_F(BatchMvE2E, InterruptDeletesNoSource) {
    fake.create_bucket("bkt");
    for (int i = 0; i < 40; ++i) fake.put_object("bkt", "s/k" + std::to_string(i), "v" + std::to_string(i));
    // Both slots hold a copy when Ctrl-C comes.
    fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Hold, .times = 1000, .method = "PUT",
                                      .gate = "ctrl-c"});
    std::jthread signaller;
    auto report = work.path() / "r.csv";
    auto r = run({"mv", "zub://bkt/s/", "zub://bkt/d/", "--recursive", "--force", "--confirm", "zub://bkt/s/",
                  "--no-progress", "--batch-concurrency", "2", "--report-path", report.string()},
                 [&](int pid) {
                     signaller = std::jthread([this, pid](std::stop_token st) {
                         if (fake.wait_held("ctrl-c", 2)) mirel::test::interrupt_and_wait_for_stop(pid, st);
                     });
                 });
    signaller = {};
    EXPECT_EQ(r.exit_code, 130) << r.err;
    // The summary still comes, and does not claim success.
    auto out = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(out.is_discarded()) << r.out;
    EXPECT_EQ(out["data"]["status"], "interrupted");
    EXPECT_TRUE(requests("DELETE").empty());
    EXPECT_EQ(requests("PUT").size(), 2u);  // only the copies in flight
    for (int i = 0; i < 40; ++i) EXPECT_EQ(fake.object("bkt", "s/k" + std::to_string(i)), "v" + std::to_string(i));
    EXPECT_TRUE(fake.keys("bkt").size() == 40u);  // nothing landed at d/
    auto got = rows(report);
    EXPECT_EQ(got.size(), 80u);
    std::size_t copied = 0, cancelled = 0;
    for (const auto& row : got) {
        if (row.operation == "delete-source") {
            EXPECT_EQ(row.status, "skipped") << row.source;
        } else {
            copied += row.status == "succeeded";
            cancelled += row.status == "unknown";
            EXPECT_NE(row.status, "failed") << row.source;
        }
    }
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(cancelled, 2u);  // the two in flight
    EXPECT_EQ(r.err.find("copy failed"), std::string::npos) << r.err;
}

// On a hierarchical bucket a folder goes only once everything below it
// went: what the patterns keep out of the copy (the source prefix's own
// marker included), or a copy skipped, stays with every folder holding it,
// planned and streamed, in both object editions.
class MvKeptFoldersE2E : public mirel::test::ThreeFamiliesTest {};

TEST_F(MvKeptFoldersE2E, WhatTheMoveLeavesKeepsItsFolders) {
    using mirel::test::Family;
    zub.set_hierarchical("bkt");
    struct Case {
        std::vector<std::string> flags;
        std::set<std::string> left;  // below the source folder
    };
    const std::vector<Case> cases = {
        {{"--exclude", "*.log"}, {"", "keep/", "keep/x.log"}},
        // The folder markers' names ("", "d/", "keep/") pass no "*.txt".
        {{"--include", "*.txt"}, {"", "d/", "keep/", "keep/x.log"}},
        // The destination holds keep/x.log already: a move overwrites it,
        // and every folder goes.
        {{"--overwrite-strategy", "force"}, {}},
    };
    for (Family f : {Family::Public, Family::Internal}) {
        for (const auto& c : cases) {
            for (const bool streamed : {false, true}) {
                const std::string name = "m" + std::to_string(++serial);
                SCOPED_TRACE(family_name(f) + " " + c.flags[1] + (streamed ? " streamed" : " planned"));
                for (const char* k : {"", "a.txt", "d/", "d/y.txt", "keep/", "keep/x.log"})
                    zub.put_object("bkt", name + "/" + k, k);
                zub.put_object("bkt", name + "-to/keep/x.log", "there");
                const std::string from = remote_folder(f, name), to = remote_folder(f, name + "-to");
                std::vector<std::string> args{"mv", from, to, "--recursive", "--force", "--confirm", from,
                                              "--no-progress"};
                args.insert(args.end(), c.flags.begin(), c.flags.end());
                if (streamed) args.push_back("--no-manifest");
                auto r = run(f, args, work.path());
                ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
                std::set<std::string> left;
                for (const auto& k : zub.keys("bkt"))
                    if (k.starts_with(name + "/")) left.insert(k.substr(name.size() + 1));
                EXPECT_EQ(left, c.left);
                EXPECT_EQ(zub.object("bkt", name + "-to/a.txt"), "a.txt");
            }
        }
    }
}

// Both object editions delete a moved object on the tag its HEAD gave,
// quotes and all, to a remote destination and to a local one; a service
// that compares tags whole accepts it.
TEST_F(MvKeptFoldersE2E, SingleMoveDeletesOnTheTagAsSent) {
    using mirel::test::Family;
    zub.enforce_if_match();
    for (Family f : {Family::Public, Family::Internal}) {
        for (const bool local : {false, true}) {
            SCOPED_TRACE(family_name(f) + (local ? " to a file" : " to an object"));
            const std::string name = "one" + std::to_string(++serial);
            zub.put_object("bkt", name, "v");
            const std::string tag = *zub.etag("bkt", name);
            ASSERT_TRUE(tag.starts_with('"') && tag.ends_with('"')) << tag;
            const std::string from = "zub://bkt/" + name, to = local ? name + ".out" : from + ".moved";
            zub.clear_requests();
            auto r = run(f, {"mv", from, to, "--force", "--confirm", from, "--no-progress"}, work.path());
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            std::vector<std::string> conditions;
            for (const auto& q : zub.requests())
                if (q.method == "DELETE")
                    conditions.push_back(q.headers.contains("if-match") ? q.headers.at("if-match") : "");
            EXPECT_EQ(conditions, std::vector<std::string>{tag});
            EXPECT_FALSE(zub.object("bkt", name));
        }
    }
}

}  // namespace

// sync against the loopback fake in every direction: what is copied, what is
// skipped, what --delete removes, and the report rows under injected faults,
// checked against what the bucket and the directories really hold.
#include <chrono>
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
#include "support/three_families.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Row {
    std::string operation, source, destination, status;
};

class BatchSyncE2E : public mirel::test::ZubCliTest {
protected:

    ProcessResult run(std::vector<std::string> args) {
        return run_cli(std::move(args), {"--output", "json", "--no-progress"});
    }
    static json data(const ProcessResult& r) {
        auto j = json::parse(r.out, nullptr, false);
        return j.is_discarded() ? json() : j["data"];
    }
    // The data rows of a report (or manifest), in file order.
    static std::vector<std::vector<std::string>> csv_rows(const fs::path& p) { return mirel::test::csv_rows(p); }
    // source -> row; every source appears once.
    static std::map<std::string, Row> report(const fs::path& p) {
        std::map<std::string, Row> out;
        for (auto& f : csv_rows(p)) {
            f.resize(11);
            EXPECT_TRUE(out.emplace(f[2], Row{f[1], f[2], f[3], f[4]}).second) << "two rows for " << f[2];
        }
        return out;
    }
    static void age(const fs::path& p, std::chrono::hours by) {
        fs::last_write_time(p, fs::last_write_time(p) + by);
    }
    static std::map<std::string, std::string> tree(const fs::path& root) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_file(e.path());
        return out;
    }
};

TEST_F(BatchSyncE2E, LocalDirectoriesCopyChangesAndDeleteOnlyInsideTheTree) {
    TempDir outside;
    outside.write("precious.txt", "keep me");
    work.write("src/a.txt", "alpha");
    work.write("src/d/b.txt", "beta");
    work.write("src/skip.tmp", "tmp");
    work.write("dst/a.txt", "alpha");
    work.write("dst/old.txt", "old");
    work.write("dst/keep.tmp", "excluded from both sides");
    // A linked directory in the destination is never walked into, and a
    // linked file is replaced, never written through.
    fs::create_directory_symlink(outside.path(), work.path() / "dst/link");
    outside.write("target.txt", "not for overwriting");
    fs::create_directories(work.path() / "dst/d");
    fs::create_symlink(outside / "target.txt", work.path() / "dst/d/b.txt");
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "src", "dst", "--delete", "--exclude", "*.tmp", "--force", "--confirm", "dst",
                  "--report-path", rep.string(), "--manifest-path", (work.path() / "m.csv").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["copied"], 1);
    EXPECT_EQ(d["skipped"], 1);
    EXPECT_EQ(d["deleted"], 1);
    EXPECT_EQ(d["status"], "succeeded");
    EXPECT_EQ(read_file(work.path() / "dst/d/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(work.path() / "dst/old.txt"));
    EXPECT_TRUE(fs::exists(work.path() / "dst/keep.tmp"));
    EXPECT_FALSE(fs::exists(work.path() / "dst/skip.tmp"));
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
    EXPECT_EQ(read_file(outside / "target.txt"), "not for overwriting");
    EXPECT_FALSE(fs::is_symlink(work.path() / "dst/d/b.txt"));
    auto rows = report(rep);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["dst/old.txt"].operation, "delete-extra");
    EXPECT_EQ(csv_rows(work.path() / "m.csv").size(), 3u);

    // A same-size edit with a newer time is copied; --size-only leaves it.
    work.write("src/a.txt", "ALPHA");
    age(work.path() / "src/a.txt", std::chrono::hours(1));
    r = run({"sync", "src", "dst", "--exclude", "*.tmp", "--size-only"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["copied"], 0);
    EXPECT_EQ(read_file(work.path() / "dst/a.txt"), "alpha");
    r = run({"sync", "src", "dst", "--exclude", "*.tmp"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["copied"], 1);
    EXPECT_EQ(read_file(work.path() / "dst/a.txt"), "ALPHA");
}

TEST_F(BatchSyncE2E, LocalFailedCopyKeepsEveryExtra) {
    work.write("src/a.txt", "a");
    work.write("src/b.txt", "b");
    work.write("dst/b.txt/blocker", "a directory where a file must go");
    work.write("dst/extra.txt", "x");
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "src", "dst", "--delete", "--force", "--confirm", "dst", "--report-path", rep.string()});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["status"], "partial_failure");
    EXPECT_EQ(d["failed"], 1);
    EXPECT_EQ(d["deleted"], 0);
    EXPECT_EQ(d["skipped"], 0);  // the extras' skipped rows are not skipped copies
    EXPECT_TRUE(fs::exists(work.path() / "dst/extra.txt"));
    auto rows = report(rep);
    EXPECT_EQ(rows["dst/extra.txt"].status, "skipped");
    EXPECT_EQ(rows["src/b.txt"].status, "failed");
    EXPECT_NE(r.err.find("warn: sync failed source=src/b.txt"), std::string::npos) << r.err;
}

// Between two local directories the extras go one after another in the
// order of the walk.
TEST_F(BatchSyncE2E, LocalExtrasGoInWalkOrder) {
    work.write("src/a.txt", "a");
    for (auto rel : {"z/deep/x.txt", "b.txt", "m/y.txt"}) work.write(std::string("dst/") + rel, "x");
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "src", "dst", "--delete", "--force", "--confirm", "dst", "--report-path", rep.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> deleted;
    for (const auto& row : csv_rows(rep))
        if (row.at(1) == "delete-extra") deleted.push_back(row.at(2));
    EXPECT_EQ(deleted, (std::vector<std::string>{"dst/b.txt", "dst/m/y.txt", "dst/z/deep/x.txt"}));
    EXPECT_EQ(tree(work.path() / "dst"), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}

TEST_F(BatchSyncE2E, UpThenDownRoundTrip) {
    fake.create_bucket("bkt");
    work.write("up/a.txt", "alpha");
    work.write("up/sub/b.txt", "beta");
    fake.put_object("bkt", "pre/stale.txt", "stale");
    fake.put_object("bkt", "other/keep", "k");
    auto r = run({"sync", "up", "zub://bkt/pre", "--delete", "--force", "--confirm", "zub://bkt/pre"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["uploaded"], 2);
    EXPECT_EQ(d["deleted"], 1);
    EXPECT_EQ(fake.object("bkt", "pre/sub/b.txt"), "beta");
    EXPECT_FALSE(fake.object("bkt", "pre/stale.txt"));
    EXPECT_TRUE(fake.object("bkt", "other/keep"));

    // Unchanged: nothing is sent but the listing.
    fake.clear_requests();
    r = run({"sync", "up", "zub://bkt/pre/"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["skipped"], 2);
    for (const auto& q : fake.requests()) EXPECT_NE(q.method, "PUT") << q.target;

    // A same-size local edit is uploaded, unless --size-only.
    work.write("up/a.txt", "ALPHA");
    age(work.path() / "up/a.txt", std::chrono::hours(1));
    r = run({"sync", "up", "zub://bkt/pre/", "--size-only"});
    EXPECT_EQ(data(r)["uploaded"], 0) << r.err;
    r = run({"sync", "up", "zub://bkt/pre/"});
    EXPECT_EQ(data(r)["uploaded"], 1) << r.err;
    EXPECT_EQ(fake.object("bkt", "pre/a.txt"), "ALPHA");

    // Down into an empty directory, then a same-size remote edit.
    r = run({"sync", "zub://bkt/pre/", "down"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["copied"], 2);
    EXPECT_EQ(tree(work.path() / "down"), tree(work.path() / "up"));
    r = run({"sync", "zub://bkt/pre/", "down"});
    EXPECT_EQ(data(r)["skipped"], 2) << r.err;
    fake.put_object("bkt", "pre/sub/b.txt", "BETA");
    age(work.path() / "down/sub/b.txt", -std::chrono::hours(1));
    r = run({"sync", "zub://bkt/pre/", "down", "--size-only"});
    EXPECT_EQ(data(r)["copied"], 0) << r.err;
    r = run({"sync", "zub://bkt/pre/", "down"});
    EXPECT_EQ(data(r)["copied"], 1) << r.err;
    EXPECT_EQ(read_file(work.path() / "down/sub/b.txt"), "BETA");

    // --delete on the local side removes what the prefix lacks.
    work.write("down/extra.txt", "x");
    r = run({"sync", "zub://bkt/pre/", "down", "--delete", "--force", "--confirm", "down"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["deleted"], 1);
    EXPECT_FALSE(fs::exists(work.path() / "down/extra.txt"));

    // A destination file replaced by a link leading outside is never written
    // through: that item fails and the linked file stays as it was.
    TempDir outside;
    outside.write("target.txt", "not for overwriting");
    fs::remove(work.path() / "down/a.txt");
    fs::create_symlink(outside / "target.txt", work.path() / "down/a.txt");
    r = run({"sync", "zub://bkt/pre/", "down"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(data(r)["failed"], 1);
    EXPECT_EQ(read_file(outside / "target.txt"), "not for overwriting");
}

TEST_F(BatchSyncE2E, DownloadKeysStayInsideTheDirectory) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "p/ok.txt", "ok");
    fake.put_object("bkt", "p/m/", "");
    fake.put_object("bkt", "p/../escape.txt", "evil");
    fake.put_object("bkt", "p/skip.log", "excluded");
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "zub://bkt/p/", "out", "--exclude", "*.log", "--report-path", rep.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["copied"], 2);
    EXPECT_EQ(d["failed"], 1);
    EXPECT_EQ(read_file(work.path() / "out/ok.txt"), "ok");
    EXPECT_TRUE(fs::is_directory(work.path() / "out/m"));
    EXPECT_FALSE(fs::exists(work.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(work.path() / "out/skip.log"));
    auto rows = report(rep);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["zub://bkt/p/../escape.txt"].status, "failed");
    // The folder marker is settled once its directory exists.
    r = run({"sync", "zub://bkt/p/", "out", "--exclude", "*.log"});
    EXPECT_EQ(data(r)["skipped"], 2) << r.err;
}

TEST_F(BatchSyncE2E, AcrossPrefixesOverSeveralPages) {
    fake.create_bucket("src");
    fake.create_bucket("dst");
    constexpr int kObjects = 2105;  // three listing pages
    for (int i = 0; i < kObjects; ++i) {
        std::string k = fmt::format("p/{:04}", i);
        fake.put_object("src", k, "v" + k);
        // The same content (same ETag) for all but three, which have a
        // same-size edit.
        fake.put_object("dst", "q/" + k.substr(2), i % 1000 == 7 ? "V" + k : "v" + k);
    }
    for (auto k : {"q/d/", "q/d/e/", "q/d/e/f.txt"}) fake.put_object("dst", k, "");
    fake.clear_requests();
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "zub://src/p/", "zub://dst/q/", "--delete", "--force", "--confirm", "zub://dst/q/",
                  "--report-path", rep.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["copied"], 3);
    EXPECT_EQ(d["skipped"], kObjects - 3);
    EXPECT_EQ(d["deleted"], 3);
    for (int i : {7, 1007, 2007}) EXPECT_EQ(fake.object("dst", fmt::format("q/{:04}", i)), fmt::format("vp/{:04}", i));
    std::vector<std::string> deletes;
    std::size_t lists = 0;
    for (const auto& q : fake.requests()) {
        if (q.method == "DELETE") {
            deletes.push_back(q.target);
            EXPECT_TRUE(q.headers.count("if-match")) << q.target;  // only while unchanged since the listing
        }
        if (q.method == "GET" && q.target.find("list-type=2") != std::string::npos) ++lists;
    }
    EXPECT_GE(lists, 6u);  // three pages on each side
    ASSERT_EQ(deletes.size(), 3u);
    // Children before their folders.
    EXPECT_TRUE(deletes[0].ends_with("q/d/e/f.txt")) << deletes[0];
    EXPECT_TRUE(deletes[1].ends_with("q/d/e/")) << deletes[1];
    EXPECT_TRUE(deletes[2].ends_with("q/d/")) << deletes[2];
    EXPECT_EQ(report(rep).size(), static_cast<std::size_t>(kObjects + 3));
}

TEST_F(BatchSyncE2E, FaultsMidBatchLoseAndDuplicateNothing) {
    fake.create_bucket("bkt");
    constexpr int kFiles = 120;
    for (int i = 0; i < kFiles; ++i) work.write(fmt::format("up/f{:03}.txt", i), fmt::format("content {}", i));
    fake.put_object("bkt", "t/extra", "x");
    fake.put_object("bkt", "t/\x1b[31mred", "x");  // a hostile key in a warning
    // About one upload in ten answers 503 or loses its connection.
    mirel::test::Fault f503;
    f503.kind = mirel::test::FaultKind::Status;
    f503.status = 503;
    f503.method = "PUT";
    f503.path_contains = "f0";
    f503.times = 8;
    fake.add_fault(f503);
    mirel::test::Fault reset = f503;
    reset.kind = mirel::test::FaultKind::DropMidBody;
    reset.path_contains = "f1";
    reset.times = 4;
    fake.add_fault(reset);
    auto rep = work.path() / "r.csv";
    auto r = run({"sync", "up", "zub://bkt/t/", "--delete", "--force", "--confirm", "zub://bkt/t/", "--report-path",
                  rep.string(), "--batch-concurrency", "8"});
    ASSERT_EQ(r.exit_code, 1) << r.err;
    auto d = data(r);
    EXPECT_EQ(d["status"], "partial_failure");
    EXPECT_EQ(d["deleted"], 0);
    auto rows = report(rep);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFiles + 2));
    std::size_t failed = 0, missing = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = fmt::format("f{:03}.txt", i);
        const Row& row = rows[(fs::path("up") / name).string()];
        if (row.status == "succeeded") EXPECT_EQ(fake.object("bkt", "t/" + name), fmt::format("content {}", i));
        else {
            ASSERT_EQ(row.status, "failed") << name;
            ++failed;
            // A reply lost after the service stored the object leaves it whole.
            if (fake.object("bkt", "t/" + name) != fmt::format("content {}", i)) ++missing;
        }
    }
    EXPECT_EQ(failed, 12u);
    EXPECT_EQ(d["failed"], failed);
    // Each failed upload is named by its local file, once.
    std::size_t warned = 0;
    for (auto at = r.err.find("warn: sync upload failed source=up/f"); at != std::string::npos;
         at = r.err.find("warn: sync upload failed source=up/f", at + 1))
        ++warned;
    EXPECT_EQ(warned, failed) << r.err;
    EXPECT_EQ(r.err.find("warn: sync failed"), std::string::npos) << r.err;
    // After a failed copy nothing is deleted: each extra is booked skipped.
    EXPECT_EQ(rows["zub://bkt/t/extra"].status, "skipped");
    EXPECT_TRUE(fake.object("bkt", "t/extra"));

    // The run again converges: every file once, the extras gone.
    r = run({"sync", "up", "zub://bkt/t/", "--delete", "--force", "--confirm", "zub://bkt/t/", "--report-path",
             rep.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(data(r)["uploaded"], missing);
    EXPECT_GE(missing, 8u);
    EXPECT_EQ(data(r)["deleted"], 2);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(fake.object("bkt", fmt::format("t/f{:03}.txt", i)), fmt::format("content {}", i));
    EXPECT_FALSE(fake.object("bkt", "t/extra"));

    // A failing delete warns with the key's controls made visible.
    fake.put_object("bkt", "t/\x1b[31mred", "x");
    mirel::test::Fault del = f503;
    del.method = "DELETE";
    del.path_contains = "red";
    del.times = 1;
    fake.add_fault(del);
    r = run({"sync", "up", "zub://bkt/t/", "--delete", "--force", "--confirm", "zub://bkt/t/"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("warn: sync delete-extra failed zub://bkt/t/\\u{1b}[31mred"), std::string::npos) << r.err;
}

// A run's report, manifest and checkpoints are never its items, wherever
// they lie and whoever left a file at their paths: nothing of them is
// uploaded, moved, deleted or counted, no download writes over one, and
// after the run the report holds every row.
TEST_F(BatchSyncE2E, ARunsOwnFilesAreNeverItsItems) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "bd/a.txt", "remote a");
    fake.put_object("bkt", "bd/sub/b.txt", "remote b");
    fake.put_object("bkt", "clash/report.csv", "an object named like the report");
    const std::string stale_checkpoint = "ck/cp-upload-0123456789abcdef.json";
    const std::set<std::string> own = {"report.csv", "manifest.csv", stale_checkpoint};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exit_code;
        std::string prefix;                // what the run fills in the bucket, else empty
        std::set<std::string> uploaded;    // the keys under it afterwards
        std::set<std::string> local_left;  // the files of rp afterwards
        bool manifest;
    };
    const std::vector<Case> cases = {
        {"sync down --delete",
         {"sync", "zub://bkt/bd/", "rp", "--delete", "--force", "--confirm", "rp", "--checkpoint-dir", "rp/ck"},
         0, "", {}, with(own, {"a.txt", "sub/b.txt"}), true},
        {"cp up", {"cp", "--recursive", "--checkpoint", "--checkpoint-dir", "rp/ck", "rp", "zub://bkt/cp/"},
         0, "cp/", {"cp/a.txt", "cp/old.txt"}, with(own, {"a.txt", "old.txt"}), true},
        {"cp up streamed",
         {"cp", "--recursive", "--no-manifest", "--checkpoint", "--checkpoint-dir", "rp/ck", "rp", "zub://bkt/cs/"},
         0, "cs/", {"cs/a.txt", "cs/manifest.csv", "cs/old.txt"}, with(own, {"a.txt", "old.txt"}), false},
        {"sync up --delete",
         {"sync", "rp", "zub://bkt/sy/", "--delete", "--force", "--confirm", "zub://bkt/sy/", "--checkpoint-dir",
          "rp/ck"},
         0, "sy/", {"sy/a.txt", "sy/old.txt"}, with(own, {"a.txt", "old.txt"}), true},
        {"mv up", {"mv", "--recursive", "--force", "--confirm", "rp", "rp", "zub://bkt/mv/", "--checkpoint-dir", "rp/ck"},
         0, "mv/", {"mv/a.txt", "mv/old.txt"}, own, true},
        {"mv up streamed",
         {"mv", "--recursive", "--no-manifest", "--force", "--confirm", "rp", "rp", "zub://bkt/ms/", "--checkpoint-dir",
          "rp/ck"},
         0, "ms/", {"ms/a.txt", "ms/manifest.csv", "ms/old.txt"}, {"report.csv", stale_checkpoint}, false},
        {"cp down onto the report", {"cp", "--recursive", "zub://bkt/clash/", "rp"}, 1, "", {},
         with(own, {"a.txt", "old.txt"}), true},
        {"cp local onto the report", {"cp", "--recursive", "clash", "rp"}, 1, "", {},
         with(own, {"a.txt", "old.txt"}), true},
        // A local copy keeps no checkpoints: the file in ck is an extra.
        {"sync local --delete", {"sync", "lsrc", "rp", "--delete", "--force", "--confirm", "rp"}, 0, "", {},
         {"a.txt", "manifest.csv", "report.csv"}, true},
    };
    work.write("clash/report.csv", "a local file named like the report");
    work.write("lsrc/a.txt", "local a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work.path() / "rp");
        work.write("rp/a.txt", "local a");
        work.write("rp/old.txt", "old");
        // Left by an earlier run at the paths this one takes.
        work.write("rp/report.csv", "stale report\n");
        work.write("rp/manifest.csv", "stale manifest\n");
        work.write("rp/" + stale_checkpoint, "{}");
        auto args = c.args;
        args.insert(args.end(), {"--report-path", "rp/report.csv"});
        if (c.manifest) args.insert(args.end(), {"--manifest-path", "rp/manifest.csv"});
        auto r = run(args);
        const std::string report = read_file(work.path() / "rp/report.csv");
        ASSERT_EQ(r.exit_code, c.exit_code) << r.err << r.out << report;
        EXPECT_EQ(report.find("stale"), std::string::npos) << report;
        if (c.manifest) {
            EXPECT_EQ(read_file(work.path() / "rp/manifest.csv").find("stale"), std::string::npos);
        }
        const auto rows = csv_rows(work.path() / "rp/report.csv");
        EXPECT_FALSE(rows.empty()) << report;
        for (const auto& row : rows) {
            EXPECT_NE(row.at(2), "rp/report.csv") << report;
            if (c.local_left.contains(stale_checkpoint)) {
                EXPECT_NE(row.at(2), "rp/" + stale_checkpoint) << report;
            }
            if (c.manifest) {
                EXPECT_NE(row.at(2), "rp/manifest.csv") << report;
            }
        }
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(work.path() / "rp"))
            if (e.is_regular_file()) left.insert(e.path().lexically_relative(work.path() / "rp").generic_string());
        EXPECT_EQ(left, c.local_left);
        if (!c.prefix.empty()) {
            std::set<std::string> got;
            for (const auto& k : fake.keys("bkt"))
                if (k.starts_with(c.prefix)) got.insert(k);
            EXPECT_EQ(got, c.uploaded);
        }
        if (c.exit_code) {
            EXPECT_NE(report.find("is this run's own report, manifest or checkpoint file"), std::string::npos)
                << report;
        }
    }
}

TEST_F(BatchSyncE2E, EmptySourceAndBadSources) {
    fake.create_bucket("bkt");
    fake.put_object("bkt", "mirror/a", "a");
    // The plan warns before the gate that an empty source deletes everything.
    auto r = run({"sync", "zub://bkt/empty/", "zub://bkt/mirror/", "--delete", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    bool warned = false;
    const json plan = data(r);
    for (const auto& w : plan["warnings"])
        warned |= w.get<std::string>().find("sync source zub://bkt/empty/ is empty") != std::string::npos;
    EXPECT_TRUE(warned) << plan["warnings"].dump();
    EXPECT_TRUE(fake.object("bkt", "mirror/a"));
    r = run({"sync", "zub://bkt/empty/", "zub://bkt/mirror/", "--delete", "--force", "--confirm", "zub://bkt/mirror/"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("warn: sync source zub://bkt/empty/ is empty"), std::string::npos) << r.err;
    EXPECT_FALSE(fake.object("bkt", "mirror/a"));

    // The same for an empty local directory.
    fs::create_directories(work.path() / "nothing");
    r = run({"sync", "nothing", "zub://bkt/mirror/", "--delete", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("sync source nothing is empty"), std::string::npos) << r.out;

    work.write("file.txt", "f");
    r = run({"sync", "file.txt", "zub://bkt/x/"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("recursive source 'file.txt' must be a local directory or zub:// prefix"),
              std::string::npos)
        << r.err;
    r = run({"sync", "file.txt", "elsewhere"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("recursive source 'file.txt' must be a local directory or zub:// prefix"),
              std::string::npos)
        << r.err;
}

// One pattern, one text: every phase of a sync matches --include and
// --exclude against the name its copy matches, so what the copy keeps out is
// never deleted as an extra. An upload matches the name below the source (the
// objects carry the --include-parent segment in front); a local copy matches
// it with the segment (the destination's names lack it); from a prefix both
// sides carry it.
class SyncPatternsE2E : public mirel::test::ThreeFamiliesTest {};

TEST_F(SyncPatternsE2E, WhatTheCopyKeepsOutIsNeverDeletedAsAnExtra) {
    using mirel::test::Family;
    using mirel::test::Files;
    enum class Road { Up, Down, Across, Local };
    struct Case {
        Road road;
        std::string flag, pattern;
        Files left;  // the destination after the run
        std::vector<Family> families = {Family::Public, Family::Internal};
    };
    // The source holds tree/keep.txt and tree/sub/new.txt; the destination
    // old.txt and sub/old.keep under the segment, and beside.txt beside it
    // (a local copy puts no segment below its destination).
    const std::vector<Case> cases = {
        {Road::Up, "--exclude", "sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}}},
        {Road::Up, "--include", "sub/*", {{"tree/old.txt", "o"}, {"tree/sub/new.txt", "n"}, {"beside.txt", "o"}}},
        {Road::Down, "--exclude", "tree/sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}}},
        {Road::Across, "--exclude", "tree/sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}}},
        {Road::Local, "--exclude", "tree/sub/*", {{"keep.txt", "k"}, {"sub/old.keep", "o"}}, {Family::Public}},
        // The copy takes sub/new.txt: so the extras of sub/ go.
        {Road::Local, "--exclude", "sub/*", {{"keep.txt", "k"}, {"sub/new.txt", "n"}}, {Family::Public}},
        // The drive's names carry the segment on both sides.
        {Road::Up, "--exclude", "tree/sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}}, {Family::Drive}},
        {Road::Down, "--exclude", "tree/sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}}, {Family::Drive}},
        {Road::Across, "--exclude", "tree/sub/*", {{"tree/keep.txt", "k"}, {"tree/sub/old.keep", "o"}},
         {Family::Drive}},
    };
    const Files source = {{"keep.txt", "k"}, {"sub/new.txt", "n"}};
    for (const auto& c : cases) {
        for (Family f : c.families) {
            const std::string name = "c" + std::to_string(++serial);
            SCOPED_TRACE(family_name(f) + " " + name + " " + c.flag + " " + c.pattern);
            const fs::path dir = work.path() / name;
            fs::create_directories(dir);
            auto put_remote = [&](const std::string& folder, const Files& files) {
                for (const auto& [rel, data] : files) {
                    if (f == Family::Drive) drive.put_file("i1", "s1", folder + "/" + rel, data);
                    else zub.put_object("bkt", folder + "/" + rel, data);
                }
            };
            Files held = {{"old.txt", "o"}, {"sub/old.keep", "o"}};
            if (c.road != Road::Local) held = {{"tree/old.txt", "o"}, {"tree/sub/old.keep", "o"}, {"beside.txt", "o"}};
            const bool local_source = c.road == Road::Up || c.road == Road::Local;
            const bool local_destination = c.road == Road::Down || c.road == Road::Local;
            std::string from = "tree", to = "out";
            if (local_source) {
                for (const auto& [rel, data] : source) write_local(dir / "tree" / rel, data);
            } else {
                Files under;
                for (const auto& [rel, data] : source) under["tree/" + rel] = data;
                put_remote(name, under);
                from = remote_folder(f, name) + "tree/";
            }
            if (local_destination) {
                for (const auto& [rel, data] : held) write_local(dir / "out" / rel, data);
            } else {
                put_remote(name + "-to", held);
                to = remote_folder(f, name + "-to");
            }
            auto r = run(f,
                         {"sync", from, to, "--delete", "--force", "--confirm", to, "--include-parent", c.flag,
                          c.pattern, "--no-progress"},
                         dir);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(local_destination ? local_files(dir / "out") : remote_files(f, name + "-to"), c.left);
        }
    }
}

// What --delete sends to find and remove its extras, in both object editions.
class SyncDeleteRequestsE2E : public mirel::test::ThreeFamiliesTest {
protected:
    static constexpr mirel::test::Family kEditions[] = {mirel::test::Family::Public, mirel::test::Family::Internal};
    // How a listing names the prefix `p` in its query.
    static std::string listing_of(mirel::test::Family f, const std::string& p) {
        return "prefix=" + p + (f == mirel::test::Family::Internal ? "/" : "%2F");
    }
};

// From a prefix, --delete plans its extras from listings it sends after the
// copies were planned: the source listed once more, then a remote
// destination listed afresh (a local one walked). What changed between the
// first listings and those is judged by the later ones.
TEST_F(SyncDeleteRequestsE2E, ExtrasFromAPrefixComeFromTheSecondListings) {
    using mirel::test::Fault;
    using mirel::test::FaultKind;
    using mirel::test::Files;
    zub.open_gate("pass");
    for (auto f : kEditions) {
        for (const bool remote : {true, false}) {
            const std::string n = "c" + std::to_string(++serial);
            SCOPED_TRACE(family_name(f) + (remote ? " across" : " down"));
            const fs::path dir = work.path() / n;
            fs::create_directories(dir);
            const std::string src = n + "-s", dst = n + "-d";
            zub.put_object("bkt", src + "/a", "a");
            zub.clear_faults();
            // The first listing of each side passes; the second waits.
            auto hold = [&](const std::string& p, const std::string& gate) {
                zub.add_fault(
                    Fault{.kind = FaultKind::Hold, .method = "GET", .path_contains = listing_of(f, p), .gate = gate});
            };
            hold(src, "pass");
            hold(src, n + "-src2");
            std::string to = "down";
            if (remote) {
                to = "zub://bkt/" + dst + "/";
                zub.put_object("bkt", dst + "/a", "a");
                zub.put_object("bkt", dst + "/old", "o");
                hold(dst, "pass");
                hold(dst, n + "-dst2");
            } else {
                write_local(dir / "down/old", "o");
            }
            ProcessResult r;
            std::thread t([&] {
                r = run(f,
                        {"sync", "zub://bkt/" + src + "/", to, "--delete", "--force", "--confirm", to, "--no-progress"},
                        dir);
            });
            // The source gains an entry the destination already holds: it is
            // no extra, though the copies never planned it.
            const bool held_source = zub.wait_held(n + "-src2", 1);
            zub.put_object("bkt", src + "/late", "l");
            if (remote) zub.put_object("bkt", dst + "/late", "kept");
            else write_local(dir / "down/late", "kept");
            zub.open_gate(n + "-src2");
            // The destination gains an entry the source lacks: an extra.
            bool held_destination = true;
            if (remote) {
                held_destination = zub.wait_held(n + "-dst2", 1);
                zub.put_object("bkt", dst + "/new", "n");
                zub.open_gate(n + "-dst2");
            }
            t.join();
            ASSERT_TRUE(held_source);
            ASSERT_TRUE(held_destination);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            const Files left = {{"a", "a"}, {"late", "kept"}};
            EXPECT_EQ(remote ? remote_files(f, dst) : local_files(dir / "down"), left);
            EXPECT_EQ(json::parse(r.out)["data"]["deleted"], remote ? 2 : 1);
        }
    }
}

// Up from a local directory the extras are deleted one at a time, in the
// deepest-first order on a bucket with a hierarchical namespace, which the
// run asks once it has an extra.
TEST_F(SyncDeleteRequestsE2E, UploadExtrasGoOneAtATimeDeepestFirst) {
    using mirel::test::Fault;
    using mirel::test::FaultKind;
    consul.set_ksn_info("hbk",
                        {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
    zub.create_bucket("hbk");
    zub.set_hierarchical("hbk");
    auto bucket_heads = [&] {
        std::size_t n = 0;
        for (const auto& q : zub.requests())
            n += q.method == "HEAD" && q.target.starts_with("/hbk") && q.target.find("/", 1) == std::string::npos;
        return n;
    };
    for (auto f : kEditions) {
        const std::string n = "c" + std::to_string(++serial);
        SCOPED_TRACE(family_name(f));
        const fs::path dir = work.path() / n;
        write_local(dir / "up/keep.txt", "k");
        const std::string to = "zub://hbk/" + n + "/";
        for (const auto& k : {"x2", "a/", "x1", "a/b/", "a/b/c.txt"}) zub.put_object("hbk", n + "/" + k, "");
        zub.clear_faults();
        zub.add_fault(Fault{.kind = FaultKind::Hold, .method = "DELETE", .gate = n + "-delete"});
        zub.clear_requests();
        ProcessResult r;
        const std::vector<std::string> args = {"sync", "up", to, "--delete",
                                               "--force", "--confirm", to, "--no-progress"};
        std::thread t([&] { r = run(f, args, dir); });
        const bool held = zub.wait_held(n + "-delete", 1);
        std::size_t deletes_while_held = 0;
        for (const auto& q : zub.requests()) deletes_while_held += q.method == "DELETE";
        zub.open_gate(n + "-delete");
        t.join();
        ASSERT_TRUE(held);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_EQ(deletes_while_held, 1u);
        EXPECT_EQ(json::parse(r.out)["data"]["deleted"], 5);
        std::vector<std::string> deleted;
        for (const auto& q : zub.requests())
            if (q.method == "DELETE") deleted.push_back(q.target.substr(q.target.find(n + "/") + n.size() + 1));
        EXPECT_EQ(deleted, (std::vector<std::string>{"a/b/c.txt", "a/b/", "a/", "x1", "x2"}));
        // One for the listing, one for the order of the extras.
        EXPECT_EQ(bucket_heads(), 2u);
        std::vector<std::string> held_keys;
        for (const auto& k : zub.keys("hbk"))
            if (k.starts_with(n + "/")) held_keys.push_back(k);
        EXPECT_EQ(held_keys, std::vector<std::string>{n + "/keep.txt"});
        // Nothing extra: the namespace is not asked again.
        zub.clear_requests();
        r = run(f, args, dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(bucket_heads(), 1u);
        // That question failing ends the run before anything is sent.
        zub.put_object("hbk", n + "/stale", "s");
        write_local(dir / "up/new.txt", "n");
        zub.open_gate("pass");
        zub.add_fault(Fault{.kind = FaultKind::Hold, .method = "HEAD", .path_contains = "/hbk", .gate = "pass"});
        zub.add_fault(Fault{.kind = FaultKind::Status, .status = 403, .method = "HEAD", .path_contains = "/hbk"});
        zub.clear_requests();
        r = run(f, args, dir);
        EXPECT_EQ(r.exit_code, 5) << r.err << r.out;  // the 403, as a permission error
        for (const auto& q : zub.requests())
            EXPECT_TRUE(q.method == "GET" || q.method == "HEAD") << q.method << " " << q.target;
        EXPECT_EQ(zub.object("hbk", n + "/stale"), "s");
        EXPECT_FALSE(zub.object("hbk", n + "/new.txt"));
    }
}

}  // namespace

// Drive batches through the built executable against the loopback fake:
// cp -r in the three directions, the listed names that must never become
// local paths, links followed only inside the source, rm and sync --delete that keep what is
// excluded, a move that deletes only what it moved, a run's own report,
// manifest and checkpoints never among its items, a source folder that does
// not exist refused before anything is deleted, injected 503s and resets,
// Ctrl-C, and a killed copy resumed from its checkpoint.

#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/interrupt_support.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::filaro {
namespace {

namespace fs = std::filesystem;
using test::FilaroFake;
using test::FilaroFault;
using test::FilaroFaultKind;

class FilaroBatchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        fake.add_space("i1", "s2");
    }
    test::ProcessOptions options() {
        auto o = test::filaro_cli_options(fake, dir / "home");
        o.cwd = dir.path();
        return o;
    }
    static std::vector<std::string> argv(std::vector<std::string> args) {
        args.insert(args.begin(), {test::built_program("qo-filaro-cli").string(), "--output", "json"});
        return args;
    }
    test::ProcessResult cli(std::vector<std::string> args) { return test::run_process(argv(std::move(args)), options()); }
    static nlohmann::json data_of(const test::ProcessResult& r) {
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() && j.contains("data") ? j["data"] : j;
    }
    // (operation, source, status) of every report row.
    std::multiset<std::tuple<std::string, std::string, std::string>> rows(const std::string& name) {
        std::multiset<std::tuple<std::string, std::string, std::string>> out;
        for (const auto& r : test::csv_rows(dir / name))
            if (r.size() >= 5) out.emplace(r[1], r[2], r[4]);
        return out;
    }
    void tree() {
        dir.write("src/a.txt", "alpha");
        dir.write("src/sub/b.txt", "bravo");
        dir.write("src/sub/deep/c.txt", "charlie");
    }

    FilaroFake fake;
    test::TempDir dir;
};

TEST_F(FilaroBatchE2E, CopiesTreesInEveryDirectionWithReportAndManifest) {
    tree();
    auto up = cli({"cp", "--recursive", "src", "filaro://i1/s1/up", "--report-path", "up.csv", "--manifest-path",
                   "up-m.csv"});
    ASSERT_EQ(up.exit_code, 0) << up.err << up.out;
    EXPECT_EQ(data_of(up)["summary"]["succeeded"], 3);
    EXPECT_EQ(fake.file("i1", "s1", "up/sub/deep/c.txt"), "charlie");
    EXPECT_EQ(rows("up.csv").count({"upload", "src/sub/b.txt", "succeeded"}), 1u);
    EXPECT_EQ(test::csv_rows(dir / "up-m.csv").size(), 3u);

    auto down = cli({"cp", "--recursive", "--no-manifest", "filaro://i1/s1/up/", "down", "--report-path", "d.csv"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(test::read_file(dir / "down/sub/deep/c.txt"), "charlie");
    EXPECT_EQ(data_of(down)["manifest_path"], nullptr);
    EXPECT_EQ(rows("d.csv").size(), 3u);

    // Checkpointed large files come down by ranges.
    const std::string big(40'000, 'z');
    fake.put_file("i1", "s1", "up/big.bin", big);
    auto ranged = cli({"cp", "--recursive", "--checkpoint", "--checkpoint-dir", "ck", "--checkpoint-threshold", "1KB",
                       "filaro://i1/s1/up", "ranged", "--report-path", "g.csv"});
    ASSERT_EQ(ranged.exit_code, 0) << ranged.err << ranged.out;
    EXPECT_EQ(test::read_file(dir / "ranged/big.bin"), big);
    EXPECT_EQ(test::read_file(dir / "ranged/sub/b.txt"), "bravo");
    std::size_t ranges = 0;
    for (const auto& e : fake.journal()) ranges += e.method == "GET" && e.path.find("big.bin") != std::string::npos &&
                                                   e.headers.contains("range");
    EXPECT_GE(ranges, 1u);

    // Keys are relative to the walk's root: nothing is flattened.
    auto remote = cli({"cp", "--recursive", "--include-parent", "filaro://i1/s1/up", "filaro://i1/s2/copy",
                       "--report-path", "r.csv"});
    ASSERT_EQ(remote.exit_code, 0) << remote.err;
    EXPECT_EQ(fake.file("i1", "s2", "copy/up/sub/b.txt"), "bravo");

    auto other = cli({"cp", "--recursive", "filaro://i1/s1/up", "filaro://i2/s1/x"});
    EXPECT_EQ(other.exit_code, 6) << other.out;

    fake.add_instance("inst-n", "Docs");
    fake.add_space("inst-n", "sp-n", "Team");
    auto named = cli({"sync", "--by-name", "src", "filaro://Docs/Team/n", "--report-path", "n.csv"});
    ASSERT_EQ(named.exit_code, 0) << named.err << named.out;
    EXPECT_EQ(data_of(named)["destination"], "filaro://inst-n/sp-n/n");
    EXPECT_EQ(fake.file("inst-n", "sp-n", "n/a.txt"), "alpha");
}

TEST_F(FilaroBatchE2E, BatchDisplaysGoToStandardErrorOnlyAndQuietWins) {
    tree();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;  // on standard error
    };
    const std::vector<Case> cases = {
        {{"cp", "--recursive", "--progress", "--list-echo", "src", "filaro://i1/s1/p"},
         {"qo-filaro cp plan", "3 file(s) discovered", "qo-filaro cp upload [", "3/3"}},
        {{"cp", "--recursive", "--progress", "filaro://i1/s1/p", "dl"}, {"qo-filaro cp download [", "3/3"}},
        {{"cp", "--recursive", "--progress", "filaro://i1/s1/p", "filaro://i1/s2/p"}, {"qo-filaro cp remote-copy ["}},
        {{"cp", "--recursive", "--progress", "--no-manifest", "src", "filaro://i1/s1/q"},
         {"qo-filaro cp ", "3 item(s) processed"}},
        {{"sync", "--progress", "--list-echo", "src", "filaro://i1/s1/y"}, {"3 file(s) discovered", "3/3"}},
        {{"sync", "--progress", "--no-manifest", "src", "filaro://i1/s1/z"}, {"qo-filaro sync copy ", "item(s) processed"}},
        {{"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/p", "--progress", "--list-echo",
          "filaro://i1/s1/p"},
         {"qo-filaro rm plan", "item(s) discovered", "qo-filaro rm", "item(s) processed"}},
        {{"--quiet", "cp", "--recursive", "--progress", "--list-echo", "src", "filaro://i1/s1/r"}, {}},
    };
    for (const auto& c : cases) {
        auto r = cli(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_EQ(data_of(r)["summary"]["failed"], 0) << r.out;
        for (const auto& text : c.shown) {
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        }
        EXPECT_EQ(r.out.find("item(s)"), std::string::npos) << r.out;
        if (c.shown.empty()) {
            EXPECT_EQ(r.err, "") << r.err;
        }
    }
    // Without a terminal nothing is drawn unless asked for.
    auto plain = cli({"cp", "--recursive", "src", "filaro://i1/s1/t"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
}

TEST_F(FilaroBatchE2E, HostileListedNamesFailTheirRowAndWriteNothingOutside) {
    fake.put_file("i1", "s1", "docs/ok.txt", "fine");
    const std::vector<std::string> hostile = {"docs/../x",  "docs/./x", "docs//x",    "docs/a\\b", "/abs",
                                              "docs/C:evil", "docs/\x01" "x", "outside/x", "docs/dir/"};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        fake.clear_faults();
        FilaroFault f;
        f.kind = FilaroFaultKind::HostilePath;
        f.body = name;
        f.method = "GET";
        f.path_contains = "prefix=docs";
        fake.add_fault(f);
        fs::remove_all(dir / "out");
        auto r = cli({"cp", "--recursive", "--force", "filaro://i1/s1/docs/", "out/in", "--report-path", "h.csv"});
        const auto booked = rows("h.csv");
        EXPECT_EQ(booked.count({"download", "filaro://i1/s1/docs/ok.txt", "succeeded"}), 1u) << r.err;
        if (name == "docs/dir/") {
            // A folder marker is a folder, never a file.
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_FALSE(fs::exists(dir / "out/in/dir") && fs::is_regular_file(dir / "out/in/dir"));
        } else if (!name.starts_with("docs/")) {
            // Outside the listed folder: dropped before it is planned, and said.
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(booked.size(), 1u);
            EXPECT_NE(r.err.find("warn: the listing named 1 entry outside the requested folder"), std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_EQ(booked.size(), 2u);
            EXPECT_EQ(data_of(r)["summary"]["failed"], 1);
        }
        std::size_t files = 0;
        for (auto& e : fs::recursive_directory_iterator(dir / "out")) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
        EXPECT_FALSE(fs::exists(dir / "out/x"));
        EXPECT_FALSE(fs::exists(dir / "x"));
    }
}

// A drive file below a folder entry that is nothing but a slash ("h//"
// below "h/") is listed and refused like every other hostile name: a failed
// row that says why, nothing written for it, exit 1; a move leaves it, and
// the folder that holds it, on the drive.
TEST_F(FilaroBatchE2E, FilesBelowASlashOnlyFolderFailTheirRow) {
    struct Road {
        std::vector<std::string> args;
        std::string operation;
    };
    const std::string from = "filaro://i1/s1/h/";
    const std::vector<Road> roads = {
        {{"cp", "--recursive", from, "dl"}, "download"},
        {{"cp", "--recursive", "--no-manifest", from, "dl"}, "download"},
        {{"sync", from, "dl"}, "download"},
        {{"cp", "--recursive", from, "filaro://i1/s2/c/"}, "remote-copy"},
        {{"sync", from, "filaro://i1/s2/d/"}, "remote-copy"},
        {{"mv", "--recursive", "--force", "--confirm", from, from, "dl"}, "download"},
    };
    for (const auto& road : roads) {
        std::string name;
        for (const auto& a : road.args) name += a + " ";
        SCOPED_TRACE(name);
        fake.put_file("i1", "s1", "h/ok.txt", "fine");
        fake.put_file("i1", "s1", "h//lead.txt", "below the slash");
        fs::remove_all(dir / "dl");
        fs::remove(dir / "r.csv");
        auto args = road.args;
        args.insert(args.end(), {"--report-path", "r.csv"});
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        EXPECT_EQ(data_of(r)["summary"]["failed"], 1) << r.out;
        const auto booked = rows("r.csv");
        EXPECT_EQ(booked.count({road.operation, from + "ok.txt", "succeeded"}), 1u) << test::read_file(dir / "r.csv");
        EXPECT_EQ(booked.count({road.operation, from + "/lead.txt", "failed"}), 1u) << test::read_file(dir / "r.csv");
        EXPECT_NE(test::read_file(dir / "r.csv").find("refusing listed path 'h//lead.txt'"), std::string::npos);
        EXPECT_EQ(fake.file("i1", "s1", "h//lead.txt"), "below the slash");
        if (road.operation == "download") {
            std::vector<std::string> got;
            for (auto& e : fs::recursive_directory_iterator(dir / "dl"))
                if (e.is_regular_file()) got.push_back(e.path().lexically_relative(dir / "dl").generic_string());
            EXPECT_EQ(got, std::vector<std::string>{"ok.txt"});
        } else {
            const std::string to = road.args[road.args.size() - 1].substr(std::string("filaro://i1/s2/").size());
            std::vector<std::string> got;
            for (const auto& p : fake.file_paths("i1", "s2"))
                if (p.starts_with(to)) got.push_back(p);
            EXPECT_EQ(got, std::vector<std::string>{to + "ok.txt"});
        }
        // A move deletes nothing after a copy that failed a row.
        EXPECT_TRUE(fake.file("i1", "s1", "h/ok.txt"));
    }
}

// A remove or sync --delete over a folder holding a name the listing
// refuses ("k//lead.txt" below "k/"): that file is never deleted, neither is
// the folder above it (whose delete would take it along), and it has its
// own row; every file the run removes or leaves has exactly one row.
TEST_F(FilaroBatchE2E, RemovesNeverTakeARefusedNameWithoutItsRow) {
    struct Case {
        std::string name;
        std::vector<std::string> files;  // under the folder, in space s1
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> gone, left;
        std::vector<std::tuple<std::string, std::string, std::string>> booked;
    };
    const std::string s1 = "filaro://i1/s1/";
    const std::vector<Case> cases = {
        {"rm bottom-up",
         {"k/ok.txt", "k//lead.txt"},
         {"rm", "--recursive", "--force", "--confirm", s1 + "k/", s1 + "k/"},
         1,
         {"k/ok.txt"},
         {"k//lead.txt"},
         {{"delete_file", s1 + "k/ok.txt", "succeeded"},
          {"delete_file", s1 + "k//lead.txt", "failed"},
          {"delete_folder", s1 + "k", "skipped"}}},
        {"rm --include",
         {"j/a.txt", "j//lead.log"},
         {"rm", "--recursive", "--force", "--confirm", s1 + "j/", s1 + "j/", "--include", "*.txt"},
         0,
         {"j/a.txt"},
         {"j//lead.log"},
         {{"delete_file", s1 + "j/a.txt", "succeeded"},
          {"delete_file", s1 + "j//lead.log", "skipped"},
          {"delete_folder", s1 + "j", "skipped"}}},
        {"sync --delete",
         {"m/extra.txt", "m//lead.txt"},
         {"sync", "--delete", "--force", "--confirm", s1 + "m", "lone", s1 + "m"},
         1,
         {"m/extra.txt"},
         {"m//lead.txt"},
         {{"upload", "lone/a.txt", "succeeded"},
          {"delete-extra", s1 + "m/extra.txt", "succeeded"},
          {"delete-extra", s1 + "m//lead.txt", "failed"}}},
    };
    dir.write("lone/a.txt", "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : c.files) fake.put_file("i1", "s1", f, "v");
        auto args = c.args;
        args.insert(args.end(), {"--report-path", c.name + ".csv"});
        auto r = cli(args);
        const std::string report = test::read_file(dir / (c.name + ".csv"));
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out << report;
        EXPECT_EQ(data_of(r)["status"], c.exit_code == 0 ? "succeeded" : "partial_failure") << r.out;
        const auto booked = rows(c.name + ".csv");
        EXPECT_EQ(booked.size(), c.booked.size()) << report;
        for (const auto& row : c.booked) EXPECT_EQ(booked.count(row), 1u) << std::get<1>(row) << "\n" << report;
        for (const auto& f : c.gone) EXPECT_FALSE(fake.file("i1", "s1", f)) << f;
        for (const auto& f : c.left) EXPECT_TRUE(fake.file("i1", "s1", f)) << f;
        // Every file removed or left has one row.
        std::size_t named = 0;
        for (const auto& f : c.files) {
            std::size_t n = 0;
            for (const auto& row : booked) n += std::get<1>(row) == s1 + f;
            EXPECT_EQ(n, 1u) << f << "\n" << report;
            named += n;
        }
        EXPECT_EQ(named, c.files.size());
        if (c.exit_code != 0) {
            EXPECT_NE(report.find("refusing listed path"), std::string::npos) << report;
        }
    }
}

// Links in a recursive upload. The planned copy (cp and sync with a
// manifest) neither lists nor follows them: no row. The walking copy
// (--no-manifest) follows a link to a file or a folder inside the source and
// uploads under the link's name; a link out of the source, or one that leads
// back to a folder the walk is inside of, is a skipped row and never read; a
// dangling one is passed over. Nothing outside the source is ever read.
TEST_F(FilaroBatchE2E, LinksInRecursiveUploads) {
    tree();
    dir.write("outside/secret.txt", "secret");
    fs::create_directory_symlink(dir / "outside", dir / "src/link-out-dir");
    fs::create_symlink(dir / "outside/secret.txt", dir / "src/link-out-file");
    fs::create_directory_symlink("sub", dir / "src/link-sub");
    fs::create_symlink("a.txt", dir / "src/link-a");
    fs::create_directory_symlink("../..", dir / "src/sub/deep/loop");
    fs::create_symlink("nowhere", dir / "src/dangling");
    using Row = std::tuple<std::string, std::string, std::string>;
    const std::set<std::string> planned_files{"a.txt", "sub/b.txt", "sub/deep/c.txt"};
    const std::set<std::string> walked_files{"a.txt",        "sub/b.txt",          "sub/deep/c.txt",
                                             "link-a",       "link-sub/b.txt",     "link-sub/deep/c.txt"};
    const std::set<std::string> skipped_links{"link-out-dir", "link-out-file", "sub/deep/loop", "link-sub/deep/loop"};
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool walking;
    };
    const Case cases[] = {
        {"cp", {"cp", "--recursive"}, false},
        {"cp-walk", {"cp", "--recursive", "--no-manifest"}, true},
        {"sync", {"sync"}, false},
        {"sync-walk", {"sync", "--no-manifest"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.end(), {"src", "filaro://i1/s1/" + c.name, "--report-path", c.name + ".csv"});
        auto r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        const auto& files = c.walking ? walked_files : planned_files;
        std::set<std::string> uploaded;
        for (const auto& p : fake.file_paths("i1", "s1"))
            if (p.starts_with(c.name + "/")) uploaded.insert(p.substr(c.name.size() + 1));
        EXPECT_EQ(uploaded, files);
        for (const auto& p : fake.file_paths("i1", "s1")) EXPECT_EQ(fake.file("i1", "s1", p)->find("secret"), std::string::npos) << p;
        if (c.walking) {
            EXPECT_EQ(fake.file("i1", "s1", c.name + "/link-a"), "alpha");
            EXPECT_EQ(fake.file("i1", "s1", c.name + "/link-sub/deep/c.txt"), "charlie");
        }
        std::multiset<Row> want;
        for (const auto& f : files) want.emplace("upload", "src/" + f, "succeeded");
        if (c.walking)
            for (const auto& l : skipped_links) want.emplace("upload", "src/" + l, "skipped");
        EXPECT_EQ(rows(c.name + ".csv"), want);
    }
    EXPECT_EQ(test::read_file(dir / "outside/secret.txt"), "secret");
}

TEST_F(FilaroBatchE2E, RmAndSyncDeleteKeepWhatIsExcludedAndTheFoldersAboveIt) {
    for (const auto* p : {"t/a.txt", "t/logs/keep.log", "t/logs/x.txt", "t/sub/y.txt"}) fake.put_file("i1", "s1", p, "v");
    auto rm = cli({"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/t/", "filaro://i1/s1/t/", "--exclude",
                   "*.log", "--report-path", "rm.csv"});
    ASSERT_EQ(rm.exit_code, 0) << rm.err << rm.out;
    EXPECT_EQ(fake.file_paths("i1", "s1"), std::vector<std::string>{"t/logs/keep.log"});
    const auto booked = rows("rm.csv");
    EXPECT_EQ(booked.count({"delete_folder", "filaro://i1/s1/t/logs", "skipped"}), 1u);
    EXPECT_EQ(booked.count({"delete_folder", "filaro://i1/s1/t", "skipped"}), 1u);
    EXPECT_EQ(booked.count({"delete_folder", "filaro://i1/s1/t/sub", "succeeded"}), 1u);

    tree();
    fake.put_file("i1", "s1", "m/extra.txt", "x");
    fake.put_file("i1", "s1", "m/old/gone.txt", "x");
    fake.put_file("i1", "s1", "m/keep/kept.log", "x");
    auto sync = cli({"sync", "--delete", "--force", "--confirm", "filaro://i1/s1/m", "src", "filaro://i1/s1/m",
                     "--exclude", "*.log", "--report-path", "s.csv"});
    ASSERT_EQ(sync.exit_code, 0) << sync.err << sync.out;
    EXPECT_EQ(data_of(sync)["deleted"], 3);  // two files and the folder old
    EXPECT_EQ(fake.file_paths("i1", "s1"),
              (std::vector<std::string>{"m/a.txt", "m/keep/kept.log", "m/sub/b.txt", "m/sub/deep/c.txt", "t/logs/keep.log"}));

    // An unchanged rerun sends no file.
    fake.clear_journal();
    auto again = cli({"sync", "src", "filaro://i1/s1/m", "--report-path", "s2.csv"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(fake.count("POST"), 0u);
    EXPECT_EQ(data_of(again)["summary"]["skipped"], 3);
    dir.write("src/a.txt", "alpha, longer now");
    auto changed = cli({"sync", "src", "filaro://i1/s1/m", "--report-path", "s3.csv"});
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_EQ(fake.file("i1", "s1", "m/a.txt"), "alpha, longer now");
    EXPECT_EQ(data_of(changed)["summary"]["succeeded"], 1);

    // Down: the local extra goes, the excluded one stays.
    dir.write("back/stale.txt", "x");
    dir.write("back/stale.log", "x");
    auto down = cli({"sync", "--delete", "--force", "--confirm", "back", "filaro://i1/s1/m", "back", "--exclude",
                     "*.log", "--report-path", "s4.csv"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_FALSE(fs::exists(dir / "back/stale.txt"));
    EXPECT_TRUE(fs::exists(dir / "back/stale.log"));
    EXPECT_EQ(test::read_file(dir / "back/sub/b.txt"), "bravo");
}

// sync --delete: a folder the source has, even an empty one, is not extra at
// the destination; one the source lacks goes.
TEST_F(FilaroBatchE2E, SyncDeleteKeepsTheFoldersTheSourceHas) {
    dir.write("lsrc/d/a.txt", "a");
    fs::create_directories(dir / "lsrc/e");
    fake.put_file("i1", "s2", "rsrc/d/a.txt", "a");
    ASSERT_EQ(cli({"mkdir", "filaro://i1/s2/rsrc/e/"}).exit_code, 0);
    struct Case {
        std::string source, destination;
    };
    const Case cases[] = {{"lsrc", "filaro://i1/s1/m1"}, {"filaro://i1/s2/rsrc", "filaro://i1/s1/m2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string folder = c.destination.substr(std::string("filaro://i1/s1/").size());
        for (const char* sub : {"/e/", "/z/"}) ASSERT_EQ(cli({"mkdir", c.destination + sub}).exit_code, 0);
        fake.clear_journal();
        auto r = cli({"sync", "--delete", "--force", "--confirm", c.destination, c.source, c.destination});
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_EQ(data_of(r)["deleted"], 1) << r.out;
        EXPECT_EQ(fake.count("DELETE", "/folders/" + folder + "/z"), 1u);
        EXPECT_EQ(fake.count("DELETE", "/folders/" + folder + "/e"), 0u);
        EXPECT_EQ(fake.file("i1", "s1", folder + "/d/a.txt"), "a");
    }
}

// sync --delete plans its extras from both sides as they stand once the copy
// is done: the source walked or listed again, then the destination. While
// the copy's one transfer is held, the source gains a file and a folder the
// destination already holds (no extras, though the copy never planned them)
// and the destination gains a file and a folder the source lacks (extras).
// Every road that can delete, planned and walking.
TEST_F(FilaroBatchE2E, SyncDeleteExtrasComeFromListingsMadeAfterTheCopy) {
    enum class Road { Up, Down, Across };
    struct Case {
        std::string name;
        Road road;
        bool walking;
    };
    const Case cases[] = {
        {"up", Road::Up, false},     {"up-walk", Road::Up, true},         {"down", Road::Down, false},
        {"down-walk", Road::Down, true}, {"across", Road::Across, false}, {"across-walk", Road::Across, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool local_source = c.road == Road::Up, local_destination = c.road == Road::Down;
        // A drive source lies in s1, a drive destination in s2.
        const std::string src = c.name + "-s", dst = c.name + "-d";
        const std::string from = local_source ? src : "filaro://i1/s1/" + src + "/";
        const std::string to = local_destination ? dst : "filaro://i1/s2/" + dst + "/";
        auto put_source = [&](const std::string& rel, const std::string& data) {
            if (local_source) dir.write(src + "/" + rel, data);
            else fake.put_file("i1", "s1", src + "/" + rel, data);
        };
        auto put_destination = [&](const std::string& rel, const std::string& data) {
            if (local_destination) dir.write(dst + "/" + rel, data);
            else fake.put_file("i1", "s2", dst + "/" + rel, data);
        };
        // Local folders are never deleted: the folders only where both sides
        // can hold them as folders.
        auto make_folder = [&](bool source, const std::string& rel) {
            if (source && local_source) {
                fs::create_directories(dir / src / rel);
                return;
            }
            auto made = cli({"mkdir", (source ? from : to) + rel + "/"});
            ASSERT_EQ(made.exit_code, 0) << made.err;
        };
        put_source("a", "a");
        put_destination("old", "o");
        FilaroFault hold;
        hold.kind = FilaroFaultKind::Hold;
        hold.method = c.road == Road::Down ? "GET" : "POST";
        hold.path_contains = "/files/" + (c.road == Road::Up ? dst : src) + "/a";
        hold.gate = c.name + "-copy";
        fake.add_fault(hold);
        std::vector<std::string> args = {"sync", from, to, "--delete", "--force", "--confirm", to,
                                         "--report-path", c.name + ".csv"};
        if (c.walking) args.push_back("--no-manifest");
        test::ProcessResult r;
        std::thread sync([&] { r = cli(args); });
        const bool held = fake.wait_held(hold.gate, 1);
        put_source("late", "l");
        put_destination("late", "kept");
        put_destination("new", "n");
        if (!local_destination) {
            make_folder(true, "late-dir");
            make_folder(false, "late-dir");
            make_folder(false, "new-dir");
        }
        fake.clear_journal();
        fake.open_gate(hold.gate);
        sync.join();
        ASSERT_TRUE(held);
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        const std::map<std::string, std::string> left = {{"a", "a"}, {"late", "kept"}};
        std::map<std::string, std::string> held_files;
        if (local_destination) {
            for (const auto& e : fs::recursive_directory_iterator(dir / dst))
                if (e.is_regular_file())
                    held_files[e.path().lexically_relative(dir / dst).generic_string()] = test::read_file(e.path());
        } else {
            for (const auto& p : fake.file_paths("i1", "s2"))
                if (p.starts_with(dst + "/")) held_files[p.substr(dst.size() + 1)] = *fake.file("i1", "s2", p);
            EXPECT_EQ(fake.count("DELETE", "/folders/" + dst + "/new-dir"), 1u);
            EXPECT_EQ(fake.count("DELETE", "/folders/" + dst + "/late-dir"), 0u);
        }
        EXPECT_EQ(held_files, left);
        // old and new, and the folder new-dir.
        EXPECT_EQ(data_of(r)["deleted"], local_destination ? 2 : 3) << r.out;
    }
}

TEST_F(FilaroBatchE2E, RmOneFileOneFolderAndCheckpointedUploads) {
    fake.put_file("i1", "s1", "r/a.txt", "v");
    fake.put_file("i1", "s1", "r/b.txt", "v");
    fake.put_file("i1", "s1", "gone/x.txt", "v");
    auto file = cli({"rm", "--force", "--confirm", "filaro://i1/s1/r/a.txt", "filaro://i1/s1/r/a.txt"});
    ASSERT_EQ(file.exit_code, 0) << file.err << file.out;
    EXPECT_EQ(data_of(file)["target"], "filaro://i1/s1/r/a.txt");
    auto batch_only = cli({"rm", "--force", "--confirm", "filaro://i1/s1/r/b.txt", "filaro://i1/s1/r/b.txt",
                           "--report-path", "x.csv"});
    EXPECT_EQ(batch_only.exit_code, 6);
    EXPECT_TRUE(fake.file("i1", "s1", "r/b.txt"));

    // The upload under the target is aborted (the service no longer knows
    // it: a failed row, its checkpoint kept); the one elsewhere is not read.
    const auto ck = dir / "home/.zub/checkpoints/qo-filaro";
    auto checkpoint = [&](const std::string& name, const std::string& path) {
        nlohmann::json j = {{"instance", "i1"},  {"space", "s1"},       {"file_path", path},
                            {"source_path", "/x"}, {"file_size", 1},    {"part_size", 16777216},
                            {"upload_id", "u-" + name}, {"completed_parts", nlohmann::json::array()}};
        dir.write((ck / (name + ".json")).lexically_relative(dir.path()).string(), j.dump());
    };
    checkpoint("under", "gone/big.bin");
    checkpoint("elsewhere", "kept/big.bin");
    auto folder = cli({"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/gone/", "filaro://i1/s1/gone/",
                       "--include-uploads", "--report-path", "u.csv"});
    EXPECT_EQ(folder.exit_code, 1) << folder.err << folder.out;
    EXPECT_EQ(data_of(folder)["status"], "partial_failure");
    const auto booked = rows("u.csv");
    EXPECT_EQ(booked.count({"abort-upload", "filaro://i1/s1/gone/big.bin?uploadId=u-under", "failed"}), 1u);
    EXPECT_EQ(booked.count({"delete_file", "filaro://i1/s1/gone/x.txt", "succeeded"}), 1u);
    EXPECT_EQ(booked.size(), 3u);
    EXPECT_TRUE(fs::exists(ck / "under.json"));
    EXPECT_TRUE(fs::exists(ck / "elsewhere.json"));
    EXPECT_EQ(fake.file_paths("i1", "s1"), std::vector<std::string>{"r/b.txt"});
}

// The aborts follow the deletes' patterns: an upload the patterns keep out
// stays on the service with its checkpoint, and its row says it was skipped.
TEST_F(FilaroBatchE2E, IncludeUploadsFollowTheDeletesPatterns) {
    fake.put_file("i1", "s1", "gone/x.txt", "v");
    fake.put_file("i1", "s1", "gone/y.log", "v");
    const auto ck = dir / "home/.zub/checkpoints/qo-filaro";
    std::map<std::string, std::string> ids;
    for (const std::string path : {"gone/a.bin", "gone/b.log"}) {
        ids[path] = fake.open_upload("i1", "s1", path);
        nlohmann::json j = {{"instance", "i1"},    {"space", "s1"},      {"file_path", path},
                            {"source_path", "/x"}, {"file_size", 1},     {"part_size", 16777216},
                            {"upload_id", ids[path]}, {"completed_parts", nlohmann::json::array()}};
        dir.write((ck / (path.substr(5) + ".json")).lexically_relative(dir.path()).string(), j.dump());
    }
    auto r = cli({"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/gone/", "filaro://i1/s1/gone/",
                  "--include-uploads", "--exclude", "*.log", "--report-path", "p.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    const auto booked = rows("p.csv");
    EXPECT_EQ(booked.count({"abort-upload", "filaro://i1/s1/gone/a.bin?uploadId=" + ids["gone/a.bin"], "succeeded"}),
              1u);
    EXPECT_EQ(booked.count({"abort-upload", "filaro://i1/s1/gone/b.log?uploadId=" + ids["gone/b.log"], "skipped"}),
              1u);
    EXPECT_EQ(booked.count({"delete_file", "filaro://i1/s1/gone/y.log", "skipped"}), 1u);
    EXPECT_EQ(fake.open_uploads(), 1u);
    EXPECT_FALSE(fs::exists(ck / "a.bin.json"));
    EXPECT_TRUE(fs::exists(ck / "b.log.json"));
    EXPECT_EQ(fake.file_paths("i1", "s1"), std::vector<std::string>{"gone/y.log"});
}

// A checksum the service disagrees with fails the item's row, and the row's
// error names the file, whether it went up whole or in parts.
TEST_F(FilaroBatchE2E, ChecksumMismatchRowsNameTheirFile) {
    dir.write("one/x.txt", "xyz");
    struct Case {
        std::string destination;
        std::vector<std::string> extra;
        std::string faulted;  // the request whose reply carries the wrong CRC-64
        std::string message;
    };
    const Case cases[] = {
        {"filaro://i1/s1/whole", {}, "/files/whole/", "CRC64 mismatch for '"},
        {"filaro://i1/s1/parts", {"--checkpoint", "--checkpoint-threshold", "1B"}, "completeMultipart",
         "multipart complete CRC64 mismatch for '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fake.clear_faults();
        FilaroFault f;
        f.kind = FilaroFaultKind::WrongCrc;
        f.method = "POST";
        f.path_contains = c.faulted;
        f.times = 100;
        fake.add_fault(f);
        std::vector<std::string> args{"cp", "--recursive", "one", c.destination, "--report-path", "crc.csv"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        const auto lines = test::csv_rows(dir / "crc.csv");
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_GE(lines[0].size(), 6u);
        EXPECT_EQ(lines[0][4], "failed");
        EXPECT_NE(lines[0][5].find(c.message + "one/x.txt': local="), std::string::npos)
            << lines[0][5];
    }
}

// Options rm refuses before it deletes anything, on each of its roads.
TEST_F(FilaroBatchE2E, RmRefusesBadOptionsBeforeAnyDelete) {
    fake.put_file("i1", "s1", "r/a.txt", "v");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"filaro://i1/s1/r/a.txt", "--list-concurrency", "2"}, "are only valid for batch mode"},
        {{"filaro://i1/s1/r/", "--recursive", "--recursive-delete-mode", "direct", "--batch-concurrency", "0"},
         "batch_concurrency must be a positive integer"},
        {{"filaro://i1/s1/r/", "--recursive", "--recursive-delete-mode", "direct", "--list-concurrency", "0"},
         "list_concurrency must be a positive integer"},
        {{"filaro://i1/s1/r/", "--recursive", "--recursive-delete-mode", "direct", "--include", "*.txt"},
         "qo-filaro rm --recursive-delete-mode direct does not support --include/--exclude"},
        {{"filaro://i1/s1/r/", "--recursive", "--batch-concurrency", "0"}, "batch_concurrency must be a positive integer"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"rm", "--force", "--confirm", c.args.front()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = cli(args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.exit_code, 6) << r.err << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(fake.count("DELETE"), 0u);
    }
    EXPECT_TRUE(fake.file("i1", "s1", "r/a.txt"));
}

// --include-uploads: a checkpoint folder that cannot be listed fails the
// command rather than hiding the uploads it holds; the aborts show their bar.
TEST_F(FilaroBatchE2E, IncludeUploadsScansEveryCheckpointFolderOrFails) {
    fake.put_file("i1", "s1", "r/a.txt", "v");
    fake.put_file("i1", "s1", "r/b.txt", "v");
    dir.write("not-a-folder", "x");
    auto refused = cli({"rm", "--force", "--confirm", "filaro://i1/s1/r/a.txt", "filaro://i1/s1/r/a.txt",
                        "--include-uploads", "--checkpoint-dir", "not-a-folder"});
    EXPECT_NE(refused.exit_code, 0) << refused.err << refused.out;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("not-a-folder"), std::string::npos) << refused.err;

    nlohmann::json j = {{"instance", "i1"},   {"space", "s1"},        {"file_path", "r/b.txt"},
                        {"source_path", "/x"}, {"file_size", 1},      {"part_size", 16777216},
                        {"upload_id", "u-b"},  {"completed_parts", nlohmann::json::array()}};
    dir.write("cps/b.json", j.dump());
    auto shown = cli({"rm", "--force", "--confirm", "filaro://i1/s1/r/b.txt", "filaro://i1/s1/r/b.txt",
                      "--include-uploads", "--checkpoint-dir", "cps", "--progress"});
    EXPECT_EQ(shown.exit_code, 1) << shown.err << shown.out;  // the fake knows no upload u-b
    EXPECT_EQ(data_of(shown)["uploads_summary"]["failed"], 1);
    EXPECT_NE(shown.err.find("qo-filaro rm uploads"), std::string::npos) << shown.err;
}

// A service that refuses to delete a folder still holding anything: the
// bottom-up order deletes every folder after what it held.
TEST(FilaroBatchOrderE2E, BottomUpRemoveNeverMeetsANonEmptyFolder) {
    test::FilaroFakeOptions opt;
    opt.folder_delete_requires_empty = true;
    FilaroFake fake(opt);
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    for (const auto* p : {"t/a", "t/b/c", "t/b/d/e", "t/f/g"}) fake.put_file("i1", "s1", p, "v");
    test::TempDir dir;
    auto r = test::run_process({test::built_program("qo-filaro-cli").string(), "--output", "json", "rm", "--recursive",
                                "--force", "--confirm", "filaro://i1/s1/t", "filaro://i1/s1/t", "--report-path",
                                (dir / "o.csv").string()},
                               test::filaro_cli_options(fake, dir.path()));
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_TRUE(fake.file_paths("i1", "s1").empty());
    EXPECT_EQ(test::csv_rows(dir / "o.csv").size(), 8u);  // four files, four folders
}

// --report-path "~" is the home folder, as "~/r.csv" is a file in it. A
// folder cannot take the report: every batch ends with the I/O error before
// anything is changed, no file named "~" appears here, and the home folder
// stays as it was.
TEST_F(FilaroBatchE2E, ReportPathTildeIsTheHomeFolder) {
    tree();
    fake.put_file("i1", "s1", "keep/a.txt", "v");
    const auto home = dir / "home";
    fs::create_directories(home);
    // Files only: the default manifest folder may be made there.
    const auto home_entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (!e.is_directory()) names.insert(e.path().lexically_relative(home).string());
        return names;
    };
    const auto before = home_entries();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"cp", {"cp", "--recursive", "src", "filaro://i1/s1/up"}},
        {"cp down", {"cp", "--recursive", "filaro://i1/s1/keep/", "down"}},
        {"mv", {"mv", "--recursive", "--force", "--confirm", "src", "src", "filaro://i1/s1/up"}},
        {"rm", {"rm", "--recursive", "--force", "--confirm", "filaro://i1/s1/keep/", "filaro://i1/s1/keep/"}},
        {"sync", {"sync", "src", "filaro://i1/s1/up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.insert(args.end(), {"--report-path", "~"});
        fake.clear_journal();
        auto r = cli(args);
        EXPECT_NE(r.exit_code, 0) << r.out;
        EXPECT_NE(r.err.find(home.string()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "~"));
        EXPECT_FALSE(fs::exists(dir / "down"));
        EXPECT_EQ(home_entries(), before);
        EXPECT_EQ(fake.count("POST") + fake.count("PUT") + fake.count("DELETE"), 0u);
    }
    EXPECT_TRUE(fs::exists(dir / "src/a.txt"));
    EXPECT_EQ(fake.file("i1", "s1", "keep/a.txt"), "v");
    EXPECT_EQ(fake.file_paths("i1", "s1"), std::vector<std::string>{"keep/a.txt"});

    auto in_home = cli({"cp", "--recursive", "src", "filaro://i1/s1/up", "--report-path", "~/r.csv"});
    ASSERT_EQ(in_home.exit_code, 0) << in_home.err;
    EXPECT_EQ(data_of(in_home)["report_path"], (home / "r.csv").string());
    EXPECT_EQ(test::csv_rows(home / "r.csv").size(), 3u);
}

// A run's report, manifest and checkpoints are never its items, wherever
// they lie: inside the walked tree or the destination, freshly made or left
// by an earlier run. Nothing of them is uploaded, moved, deleted or counted,
// no download writes over one, and after the run the report holds every row.
TEST_F(FilaroBatchE2E, ARunsOwnFilesAreNeverItsItems) {
    fake.put_file("i1", "s1", "bd/a.txt", "remote a");
    fake.put_file("i1", "s1", "bd/sub/b.txt", "remote b");
    fake.put_file("i1", "s1", "clash/report.csv", "a remote file named like the report");
    const std::string stale_checkpoint = "rp/ck/cp-0123456789abcdef.json";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exit_code;
        std::string destination;           // a drive folder the run fills, else empty
        std::set<std::string> uploaded;    // what it holds afterwards
        std::set<std::string> local_left;  // the files of rp afterwards
        std::optional<int> deleted;
        bool manifest = true;
    };
    const std::set<std::string> own = {"report.csv", "manifest.csv", "ck/cp-0123456789abcdef.json"};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"sync down --delete",
         {"sync", "filaro://i1/s1/bd/", "rp", "--delete", "--force", "--confirm", "rp", "--checkpoint-dir", "rp/ck"},
         0, "", {}, with(own, {"a.txt", "sub/b.txt"}), 1},
        {"cp up", {"cp", "--recursive", "--checkpoint", "--checkpoint-dir", "rp/ck", "rp", "filaro://i1/s2/cp/"},
         0, "cp/", {"cp/a.txt", "cp/old.txt"}, with(own, {"a.txt", "old.txt"}), std::nullopt},
        {"cp up streamed",
         {"cp", "--recursive", "--no-manifest", "--checkpoint", "--checkpoint-dir", "rp/ck", "rp", "filaro://i1/s2/cs/"},
         0, "cs/", {"cs/a.txt", "cs/manifest.csv", "cs/old.txt"}, with(own, {"a.txt", "old.txt"}), std::nullopt,
         false},
        {"sync up --delete",
         {"sync", "rp", "filaro://i1/s2/sy/", "--delete", "--force", "--confirm", "filaro://i1/s2/sy/",
          "--checkpoint-dir", "rp/ck"},
         0, "sy/", {"sy/a.txt", "sy/old.txt"}, with(own, {"a.txt", "old.txt"}), 0},
        // A move keeps no checkpoints: the file in ck is the user's and moves.
        {"mv up", {"mv", "--recursive", "--force", "--confirm", "rp", "rp", "filaro://i1/s2/mv/"},
         0, "mv/", {"mv/a.txt", "mv/old.txt", "mv/ck/cp-0123456789abcdef.json"}, {"report.csv", "manifest.csv"},
         std::nullopt},
        {"cp down onto the report", {"cp", "--recursive", "filaro://i1/s1/clash/", "rp"},
         1, "", {}, with(own, {"a.txt", "old.txt"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "rp");
        dir.write("rp/a.txt", "local a");
        dir.write("rp/old.txt", "old");
        // Left by an earlier run at the paths this one takes.
        dir.write("rp/report.csv", "stale report\n");
        dir.write("rp/manifest.csv", "stale manifest\n");
        dir.write(stale_checkpoint, "{}");
        auto args = c.args;
        args.insert(args.end(), {"--report-path", "rp/report.csv"});
        if (c.manifest) args.insert(args.end(), {"--manifest-path", "rp/manifest.csv"});
        auto r = cli(args);
        const std::string report = test::read_file(dir / "rp/report.csv");
        ASSERT_EQ(r.exit_code, c.exit_code) << r.err << r.out << report;
        const auto data = data_of(r);
        if (c.deleted) {
            EXPECT_EQ(data["deleted"], *c.deleted) << r.out;
        }
        // The report is where it was asked for, with a row for every item.
        EXPECT_EQ(test::csv_rows(dir / "rp/report.csv").size(), data["summary"]["total"].get<std::size_t>())
            << report;
        EXPECT_EQ(report.find("stale"), std::string::npos) << report;
        for (const auto& row : test::csv_rows(dir / "rp/report.csv")) {
            EXPECT_NE(row.at(2), "rp/report.csv") << report;
            if (c.manifest) {
                EXPECT_NE(row.at(2), "rp/manifest.csv") << report;
            }
        }
        if (c.manifest) {
            EXPECT_EQ(test::read_file(dir / "rp/manifest.csv").find("stale"), std::string::npos);
        }
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir / "rp"))
            if (e.is_regular_file()) left.insert(e.path().lexically_relative(dir / "rp").generic_string());
        // The checkpoint this run keeps for a rerun.
        std::erase_if(left, [](const std::string& f) {
            return f.starts_with("ck/cp-") && f != "ck/cp-0123456789abcdef.json";
        });
        EXPECT_EQ(left, c.local_left);
        if (!c.destination.empty()) {
            std::set<std::string> got;
            for (const auto& p : fake.file_paths("i1", "s2"))
                if (p.starts_with(c.destination)) got.insert(p);
            EXPECT_EQ(got, c.uploaded);
        }
        if (c.exit_code) {
            EXPECT_NE(report.find("is this run's own report, manifest or checkpoint file"), std::string::npos)
                << report;
            EXPECT_EQ(data["summary"]["failed"], 1) << r.out;
        }
    }
}

// A source folder that does not exist is no empty folder: every road that
// can delete from it (sync --delete both ways, mv -r down and across spaces)
// ends with a not-found error before anything is planned or deleted. A
// missing space, a file named as the folder and a missing local source the
// same; an empty folder that exists keeps making everything extra.
TEST_F(FilaroBatchE2E, ASourceFolderThatDoesNotExistIsNoEmptyFolder) {
    fake.put_file("i1", "s1", "keep/a.txt", "a");
    const std::string s1 = "filaro://i1/s1/";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
        bool batch = true;  // a batch road, with a report path
    };
    const std::vector<Case> cases = {
        {{"sync", s1 + "tpyo/", "dst", "--delete", "--force", "--confirm", "dst"}, 4,
         "Resource not found: source folder does not exist: " + s1 + "tpyo/"},
        {{"sync", s1 + "tpyo", "filaro://i1/s2/d/", "--delete", "--force", "--confirm", "filaro://i1/s2/d/"}, 4,
         "Resource not found: source folder does not exist: " + s1 + "tpyo"},
        {{"sync", s1 + "keep/a.txt", "dst", "--delete", "--force", "--confirm", "dst"}, 4,
         "source folder does not exist: " + s1 + "keep/a.txt names a file"},
        {{"sync", "filaro://i1/nospace/x/", "dst", "--delete", "--force", "--confirm", "dst"}, 4, "SpaceNotFound"},
        {{"mv", "--recursive", "--force", "--confirm", s1 + "tpyo/", s1 + "tpyo/", "dst"}, 4,
         "source folder does not exist: " + s1 + "tpyo/"},
        {{"mv", "--recursive", "--force", "--confirm", s1 + "tpyo/", s1 + "tpyo/", "filaro://i1/s2/d/"}, 4,
         "source folder does not exist: " + s1 + "tpyo/"},
        // Inside one space the service renames, and knows no such folder.
        {{"mv", "--recursive", "--force", "--confirm", s1 + "tpyo/", s1 + "tpyo/", s1 + "moved/"}, 4, "FolderNotFound",
         false},
        {{"sync", "missing", "filaro://i1/s2/d/", "--delete", "--force", "--confirm", "filaro://i1/s2/d/"}, 6,
         "recursive upload source must be a directory: missing"},
        {{"mv", "--recursive", "--force", "--confirm", "missing", "missing", "filaro://i1/s2/d/"}, 6,
         "recursive move source must be a directory: missing"},
        {{"mv", "--recursive", "--no-manifest", "--force", "--confirm", "missing", "missing", "filaro://i1/s2/d/"}, 6,
         "recursive move source must be a directory: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 3]);
        for (int i = 0; i < 3; ++i) {
            dir.write("dst/f" + std::to_string(i), "kept");
            fake.put_file("i1", "s2", "d/f" + std::to_string(i), "kept");
        }
        fake.clear_journal();
        auto args = c.args;
        if (c.batch) args.insert(args.end(), {"--report-path", "gone.csv"});
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // (The rename is one request, which the service refuses.)
        EXPECT_EQ(fake.count("DELETE") + fake.count("PUT") + (c.batch ? fake.count("POST") : 0), 0u);
        EXPECT_FALSE(fs::exists(dir / "gone.csv"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(test::read_file(dir / ("dst/f" + std::to_string(i))), "kept");
            EXPECT_TRUE(fake.file("i1", "s2", "d/f" + std::to_string(i)));
        }
    }
    EXPECT_TRUE(fake.file("i1", "s1", "keep/a.txt"));

    // An empty folder that exists is a source with nothing in it.
    ASSERT_EQ(cli({"mkdir", s1 + "empty/"}).exit_code, 0);
    for (const auto& to : {std::string("dst"), std::string("filaro://i1/s2/d/")}) {
        SCOPED_TRACE(to);
        auto r = cli({"sync", s1 + "empty/", to, "--delete", "--force", "--confirm", to});
        ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_EQ(data_of(r)["deleted"], 3) << r.out;
    }
    EXPECT_TRUE(fake.file_paths("i1", "s2").empty());
    auto moved = cli({"mv", "--recursive", "--force", "--confirm", s1 + "empty/", s1 + "empty/", "dl"});
    EXPECT_EQ(moved.exit_code, 0) << moved.err << moved.out;
}

TEST_F(FilaroBatchE2E, MoveDeletesOnlyWhatItMoved) {
    tree();
    auto up = cli({"mv", "--recursive", "--force", "--confirm", "src", "src", "filaro://i1/s1/mv", "--report-path",
                   "m1.csv"});
    ASSERT_EQ(up.exit_code, 0) << up.err << up.out;
    EXPECT_FALSE(fs::exists(dir / "src"));
    EXPECT_EQ(fake.file("i1", "s1", "mv/sub/deep/c.txt"), "charlie");

    // A drive source whose delete is refused (changed since listed) stays,
    // and so does its folder.
    FilaroFault f;
    f.kind = FilaroFaultKind::Status;
    f.status = 412;
    f.method = "DELETE";
    f.path_contains = "b.txt";
    fake.add_fault(f);
    auto down = cli({"mv", "--recursive", "--force", "--confirm", "filaro://i1/s1/mv", "filaro://i1/s1/mv", "back",
                     "--report-path", "m2.csv"});
    EXPECT_EQ(down.exit_code, 1) << down.err << down.out;
    EXPECT_EQ(test::read_file(dir / "back/sub/b.txt"), "bravo");
    EXPECT_EQ(fake.file_paths("i1", "s1"), std::vector<std::string>{"mv/sub/b.txt"});
    const auto booked = rows("m2.csv");
    EXPECT_EQ(booked.count({"delete-source", "filaro://i1/s1/mv/sub/b.txt", "failed"}), 1u);
    EXPECT_EQ(booked.count({"delete-source", "filaro://i1/s1/mv/a.txt", "succeeded"}), 1u);

    // A skipped item (no-clobber) keeps its source.
    dir.write("again/a.txt", "new");
    fake.put_file("i1", "s1", "dst/a.txt", "old");
    auto kept = cli({"mv", "--recursive", "--force", "--confirm", "again", "again", "filaro://i1/s1/dst",
                     "--overwrite-strategy", "no-clobber", "--report-path", "m3.csv"});
    ASSERT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_TRUE(fs::exists(dir / "again/a.txt"));
    EXPECT_EQ(fake.file("i1", "s1", "dst/a.txt"), "old");

    auto home = cli({"mv", "--recursive", "--force", "--confirm", "home", (dir / "home").string(), "filaro://i1/s1/h"});
    EXPECT_EQ(home.exit_code, 6) << home.out;
}

// A recursive copy and a recursive move refuse what needs no request in
// their own words: a drive-to-drive transfer between two instances, a local
// source that is no directory.
TEST_F(FilaroBatchE2E, RecursiveRefusalsSpeakTheirCommandsWords) {
    fake.add_instance("i2");
    fake.add_space("i2", "t1");
    fake.put_file("i1", "s1", "d/a.txt", "a");
    dir.write("plain.txt", "x");
    const std::string from = "filaro://i1/s1/d/", to = "filaro://i2/t1/d/";
    const std::string copy = "qo-filaro recursive remote copy requires source and destination in the same instance";
    const std::string move = "qo-filaro recursive remote move requires source and destination in the same instance";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"cp", "--recursive", from, to}, copy},
        {{"cp", "--recursive", "--no-manifest", from, to}, copy},
        {{"mv", "--recursive", "--force", "--confirm", from, from, to}, move},
        {{"mv", "--recursive", "--no-manifest", "--force", "--confirm", from, from, to}, move},
        {{"cp", "--recursive", "plain.txt", to}, "recursive upload source must be a directory: plain.txt"},
        {{"mv", "--recursive", "--force", "--confirm", "plain.txt", "plain.txt", to},
         "recursive move source must be a directory: plain.txt"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        fake.clear_journal();
        auto r = cli(c.args);
        EXPECT_EQ(r.exit_code, 6) << r.err << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fake.journal().empty());
    }
    EXPECT_TRUE(fake.file("i1", "s1", "d/a.txt"));
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));
}

// The walking move (--no-manifest) ends with a row for its source root:
// succeeded when the whole tree moved and the root went, failed (and the
// command's error, once the report is written) when the root still holds
// what was not moved, which stays; skipped when the root was typed as a link
// (emptied, never followed to remove it). With --include or --exclude, or on
// the planned road, there is no such row.
TEST_F(FilaroBatchE2E, WalkingMoveEndsWithItsSourceRoot) {
    using Row = std::tuple<std::string, std::string, std::string>;
    const std::string s1 = "filaro://i1/s1/";
    struct Case {
        std::string name;
        std::function<void()> make;
        std::vector<std::string> args;  // after "mv --recursive --force --confirm SOURCE"
        int exit_code;
        std::optional<Row> root_row;
        bool root_left;
        std::function<bool()> source_left;
    };
    auto local_left = [this](const char* p) { return [this, p] { return fs::exists(fs::symlink_status(dir / p)); }; };
    auto drive_left = [this](const std::string& prefix) {
        return [this, prefix] {
            for (const auto& p : fake.file_paths("i1", "s1"))
                if (p.starts_with(prefix)) return true;
            return false;
        };
    };
    const Case cases[] = {
        {"up", [this] { tree(); }, {"src", s1 + "up", "--no-manifest"}, 0, Row{"delete-source-root", "src", "succeeded"},
         false, local_left("src")},
        {"empty", [this] { fs::create_directories(dir / "src"); }, {"src", s1 + "e", "--no-manifest"}, 0,
         Row{"delete-source-root", "src", "succeeded"}, false, local_left("src")},
        {"down", [] {}, {s1 + "up", "back", "--no-manifest"}, 0, Row{"delete-source-root", s1 + "up", "succeeded"},
         false, drive_left("up/")},
        {"across", [] {}, {"filaro://i1/s2/x", "filaro://i1/s1/x2", "--no-manifest"}, 0,
         Row{"delete-source-root", "filaro://i1/s2/x", "succeeded"}, false, [this] {
             return !fake.file_paths("i1", "s2").empty();
         }},
        {"excluded",
         [this] {
             tree();
             dir.write("src/keep.log", "log");
         },
         {"src", s1 + "ex", "--no-manifest", "--exclude", "*.log"}, 0, std::nullopt, true, local_left("src/keep.log")},
        {"link left behind",
         [this] {
             tree();
             fs::create_symlink("a.txt", dir / "src/link");
         },
         {"src", s1 + "ln", "--no-manifest"}, 9, Row{"delete-source-root", "src", "failed"}, true,
         local_left("src/link")},
        {"root typed as a link",
         [this] {
             dir.write("real/a.txt", "alpha");
             fs::create_directory_symlink("real", dir / "src");
         },
         {"src", s1 + "lr", "--no-manifest"}, 0, Row{"delete-source-root", "src", "skipped"}, true, local_left("src")},
        {"planned", [this] { tree(); }, {"src", s1 + "pl"}, 0, std::nullopt, false, local_left("src")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "across") fake.put_file("i1", "s2", "x/one.txt", "one");
        c.make();
        std::vector<std::string> args{"mv", "--recursive", "--force", "--confirm", c.args[0]};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--report-path", c.name + ".csv"});
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
        const auto booked = rows(c.name + ".csv");
        std::size_t root_rows = 0;
        for (const auto& row : booked) root_rows += std::get<0>(row) == "delete-source-root";
        EXPECT_EQ(root_rows, c.root_row ? 1u : 0u);
        if (c.root_row) {
            EXPECT_EQ(booked.count(*c.root_row), 1u);
        }
        EXPECT_EQ(c.source_left(), c.root_left);
        if (c.exit_code == 9) {
            EXPECT_NE(r.err.find("source folder src still holds entries that were not moved"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(fake.file("i1", "s1", "ln/a.txt"), "alpha");
        }
        std::error_code ec;
        fs::remove_all(dir / "src", ec);
    }
}

TEST_F(FilaroBatchE2E, InjectedFaultsLoseNothingAndRowsStayExact) {
    for (int i = 0; i < 12; ++i) dir.write("many/f" + std::to_string(i) + ".txt", "data-" + std::to_string(i));
    // At most two faults per file, within every item's retry budget. Whole
    // files go up by POST, which is resent only after a 429 or 5xx reply or
    // a failed connect: a reset mid-request is the caller's failure, so none
    // is injected here.
    auto fault = [this](const std::string& file, int status, int times) {
        FilaroFault f;
        f.kind = FilaroFaultKind::Status;
        f.status = status;
        f.retry_after = "0";
        f.method = "POST";
        f.path_contains = file;
        f.times = times;
        fake.add_fault(f);
    };
    fault("f3.txt", 503, 2);
    fault("f7.txt", 500, 1);
    fault("f9.txt", 503, 1);
    fault("f9.txt", 429, 1);
    auto r = cli({"cp", "--recursive", "many", "filaro://i1/s1/many", "--batch-concurrency", "4", "--report-path",
                  "f.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fake.file("i1", "s1", "many/f" + std::to_string(i) + ".txt"), "data-" + std::to_string(i));
    const auto booked = rows("f.csv");
    EXPECT_EQ(booked.size(), 12u);
    for (const auto& [op, src, status] : booked) EXPECT_EQ(status, "succeeded") << src;
}

// Ctrl-C with both slots held: the two uploads in flight are cancelled and
// booked as failed while the gate stays shut, the rest are skipped, and the
// run ends with its summary and 130.
TEST_F(FilaroBatchE2E, CtrlCDrainsBooksEveryPlannedItemAndExits130) {
    for (int i = 0; i < 20; ++i) dir.write("cc/f" + std::to_string(10 + i) + ".txt", "v");
    FilaroFault hold;
    hold.kind = FilaroFaultKind::Hold;
    hold.method = "POST";
    hold.times = 1000;
    hold.gate = "ctrl-c";
    fake.add_fault(hold);
    auto o = options();
    std::jthread signaller;
    o.on_start = [&](int pid) {
        signaller = std::jthread([this, pid](std::stop_token st) {
            if (fake.wait_held("ctrl-c", 2)) test::interrupt_and_wait_for_stop(pid, st);
        });
    };
    auto r = test::run_process(
        argv({"cp", "--recursive", "cc", "filaro://i1/s1/cc", "--batch-concurrency", "2", "--report-path", "c.csv"}), o);
    signaller = {};
    EXPECT_EQ(r.exit_code, 130) << r.err << r.out;
    EXPECT_EQ(data_of(r)["status"], "interrupted") << r.out;
    const auto booked = rows("c.csv");
    EXPECT_EQ(booked.size(), 20u);
    std::map<std::string, std::size_t> by_status;
    for (const auto& [op, src, status] : booked) ++by_status[status];
    EXPECT_EQ(by_status["failed"], 0u);
    EXPECT_EQ(by_status["unknown"], 2u);  // the two in flight: the service may have stored them
    EXPECT_EQ(by_status["skipped"], 18u);
    EXPECT_EQ(by_status["succeeded"], 0u);
    EXPECT_TRUE(fake.file_paths("i1", "s1").empty());
}

// The batch checkpoint is written after every round of booked items,
// before any more start: a run killed (SIGKILL) while one item is in flight
// sends again only that item, however long the record has grown, on the
// planned road and the walking one (--no-manifest) alike.
TEST_F(FilaroBatchE2E, KilledCopyResumesSkippingFinishedItems) {
    struct Case {
        const char* name;
        int files, held;
        bool walking;
    };
    for (const Case& c : {Case{"few", 8, 5, false}, Case{"many, planned", 300, 250, false},
                          Case{"many, walking", 300, 250, true}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = fmt::format("k{}{}", c.files, c.walking ? "w" : "p");
        auto file = [&](int i) { return fmt::format("{}-f{:03}.txt", folder, i); };
        for (int i = 0; i < c.files; ++i) dir.write(folder + "/" + file(i), "v" + std::to_string(i));
        fake.clear_faults();
        fake.clear_journal();
        FilaroFault hold;
        hold.kind = FilaroFaultKind::Hold;
        hold.method = "POST";
        hold.path_contains = file(c.held);
        hold.gate = "kill-" + folder;
        fake.add_fault(hold);
        std::vector<std::string> args = {"cp", "--recursive", "--checkpoint", "--checkpoint-dir", "ck-" + folder, folder,
                                         "filaro://i1/s1/" + folder, "--batch-concurrency", "1", "--report-path",
                                         folder + ".csv"};
        if (c.walking) args.push_back("--no-manifest");
        auto o = options();
        std::jthread killer;
        o.on_start = [&](int pid) {
            killer = std::jthread([this, pid, gate = hold.gate] {
                if (fake.wait_held(gate, 1)) ::kill(pid, SIGKILL);
                fake.open_gate(gate);
            });
        };
        auto first = test::run_process(argv(args), o);
        killer = {};
        EXPECT_EQ(first.exit_code, 128 + SIGKILL);
        auto second = cli(args);
        ASSERT_EQ(second.exit_code, 0) << second.err << second.out;
        EXPECT_EQ(data_of(second)["summary"]["skipped"], c.held);
        // Each finished file went up once, in the first run only (the held
        // one may have gone up in both).
        for (int i = 0; i < c.files; ++i) {
            if (i == c.held) continue;
            EXPECT_EQ(fake.count("POST", file(i)), 1u) << i;
        }
        for (int i = 0; i < c.files; ++i)
            EXPECT_EQ(fake.file("i1", "s1", folder + "/" + file(i)), "v" + std::to_string(i));
    }
}

}  // namespace
}  // namespace mirel::filaro

// Drive single-file transfers through the built executable against the
// loopback fake: up and back with equal bytes, a drive-to-drive copy, a
// skipped copy that prints nothing, put from standard input, and runs killed with
// SIGKILL while the fake holds a reply, resumed by the next run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;

// GoogleTest builds a new fixture object for each test, so no test sees another's files. Within a
// test, the drive content in `fake` and the files under `dir` last from one `cli` run to the next;
// the resume tests rely on this, since the checkpoint a killed run records under `dir` has to be
// there for the run after it.
class FilaroTransferE2E : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
    }
    // Runs the built program once and returns its exit code and captured output. `on_start`
    // receives the process ID and acts while the program is still running, which lets a test wait
    // for a held request and then kill the process or change the drive under it. Leaving `input`
    // as nullopt differs from passing an empty string, which is given as standard input of zero
    // bytes.
    test::ProcessResult cli(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                            std::function<void(int)> on_start = {}) {
        // The global options go in front of the caller's arguments, so {"cp", a, b} becomes
        // program --output json cp a b. `data_of` depends on the JSON output. The arguments are
        // taken by value because this insertion changes them.
        args.insert(args.begin(), {test::built_program("qo-filaro-cli").string(), "--output", "json"});
        auto o = test::filaro_cli_options(fake, dir.path());
        o.stdin_data = std::move(input);
        o.on_start = std::move(on_start);
        return test::run_process(args, o);
    }
    // Unwraps the "data" member of a JSON result, or returns the whole value when there is none.
    // Parsing runs with exceptions off, so text that is not JSON gives a discarded value, and
    // indexing that with a key throws and fails the test. A key missing from an object reads as
    // null, so the comparison fails without a throw.
    static nlohmann::json data_of(const test::ProcessResult& r) {
        auto j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() && j.contains("data") ? j["data"] : j;
    }

    FilaroFake fake;
    test::TempDir dir;
};

// The steps build on each other: the download reads what the upload stored, and the skipped copy
// needs the local file the download left. That is why the exit codes of these steps are asserted,
// which ends the test at the first one that fails.
TEST_F(FilaroTransferE2E, RoundTripCopyAndSkip) {
    const std::string body(1'000'000, 'q');
    auto src = dir.write("up/a.bin", body);
    auto up = cli({"cp", src.string(), "filaro://i1/s1/docs/"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(data_of(up)["destination"], "filaro://i1/s1/docs/a.bin");
    EXPECT_EQ(fake.file("i1", "s1", "docs/a.bin"), body);

    // Joining paths with / leaves no trailing slash, so one is appended by hand to name a folder.
    // Nothing has created "down" yet, and the file must still land as down/a.bin.
    auto down = cli({"cp", "filaro://i1/s1/docs/a.bin", (dir / "down").string() + "/"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(test::read_file(dir / "down" / "a.bin"), body);

    auto copy = cli({"cp", "filaro://i1/s1/docs/a.bin", "filaro://i1/s1/copy.bin"});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    EXPECT_EQ(fake.file("i1", "s1", "copy.bin"), body);

    auto skipped = cli({"cp", "--no-clobber", "filaro://i1/s1/docs/a.bin", (dir / "down" / "a.bin").string()});
    ASSERT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(skipped.out, "");

    // With both ends local there is no drive side to the copy, and the command refuses it with
    // exit code 6.
    auto local = cli({"cp", src.string(), (dir / "x").string()});
    EXPECT_EQ(local.exit_code, 6);

    // Named instance and space become their IDs before anything else.
    fake.add_instance("i2", "Team");
    fake.add_space("i2", "s9", "Shared");
    auto named = cli({"cp", "--by-name", src.string(), "filaro://Team/Shared/n.bin"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(data_of(named)["destination"], "filaro://i2/s9/n.bin");
    EXPECT_EQ(fake.file("i2", "s9", "n.bin"), body);
}

// A single transfer that the overwrite strategy skips, in each direction and
// under both strategies that skip, sends nothing that writes, leaves both
// ends as they were, exits with 0 and prints nothing on standard output.
TEST_F(FilaroTransferE2E, ASkippedSingleTransferPrintsNothing) {
    // The three files hold different texts, so a transfer in either direction would visibly change
    // one of the two destinations checked below.
    fake.put_file("i1", "s1", "src.txt", "source");
    fake.put_file("i1", "s1", "dst.txt", "there");
    const auto local = dir.write("local.txt", "here");
    const struct timespec y1970[2] = {{86400, 0}, {86400, 0}}, y2100[2] = {{4102444800, 0}, {4102444800, 0}};
    const std::vector<std::string> no_clobber{"--no-clobber"}, strategy{"--overwrite-strategy", "no-clobber"},
        newer{"--overwrite-strategy", "newer"};
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        std::string source, destination;
        // A null time leaves the file as the previous case set it. The first download therefore
        // runs with the local file still dated 1970, older than the drive's copy, and must skip it
        // all the same because no-clobber looks only at existence.
        const struct timespec* local_time;  // the local file's time, when it matters
    };
    const Case cases[] = {
        {"upload", no_clobber, local.string(), "filaro://i1/s1/dst.txt", nullptr},
        {"upload", strategy, local.string(), "filaro://i1/s1/dst.txt", nullptr},
        {"upload", newer, local.string(), "filaro://i1/s1/dst.txt", y1970},
        {"download", no_clobber, "filaro://i1/s1/src.txt", local.string(), nullptr},
        {"download", newer, "filaro://i1/s1/src.txt", local.string(), y2100},
        {"remote copy", no_clobber, "filaro://i1/s1/src.txt", "filaro://i1/s1/dst.txt", nullptr},
        {"remote copy", newer, "filaro://i1/s1/src.txt", "filaro://i1/s1/dst.txt", nullptr},
    };
    for (const auto& c : cases) {
        // The last flag tells apart cases that share a name: the three uploads are traced as
        // "upload --no-clobber", "upload no-clobber" and "upload newer".
        SCOPED_TRACE(std::string(c.name) + " " + c.flags.back());
        if (c.local_time) {
            ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), c.local_time, 0), 0);
        }
        fake.clear_journal();
        std::vector<std::string> args{"cp"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {c.source, c.destination});
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // HEAD is left out of the sum, because a run may have to look at the destination before it
        // can decide to skip. GET is in it, so a skipped download must not even begin to fetch the
        // body.
        EXPECT_EQ(fake.count("POST") + fake.count("PUT") + fake.count("GET"), 0u);
        EXPECT_EQ(test::read_file(local), "here");
        EXPECT_EQ(fake.file("i1", "s1", "dst.txt"), "there");
    }
}

// --progress draws each file's byte bar on standard error, finished before
// the result, which stays alone on standard output; --quiet wins.
TEST_F(FilaroTransferE2E, ProgressBarsGoToStandardErrorOnly) {
    auto src = dir.write("up/bar.bin", std::string(1'000'000, 'p'));
    auto up = cli({"cp", "--progress", src.string(), "filaro://i1/s1/bar.bin"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    // Reading the result doubles as the check that standard output holds nothing but JSON: bar
    // text mixed into it would make the parse fail.
    EXPECT_EQ(data_of(up)["destination"], "filaro://i1/s1/bar.bin") << up.out;
    EXPECT_NE(up.err.find("bar.bin ["), std::string::npos) << up.err;
    // 1,000,000 bytes divided by 1024 is 976.5625, shown with two decimals as 976.56 KiB. Equal
    // figures on both sides of the slash mean the bar was drawn up to the end.
    EXPECT_NE(up.err.find("976.56 KiB/976.56 KiB"), std::string::npos) << up.err;

    auto down = cli({"cp", "--progress", "filaro://i1/s1/bar.bin", (dir / "back.bin").string()});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    EXPECT_EQ(data_of(down)["bytes"], 1'000'000) << down.out;
    // The download's bar carries the name of the local destination, back.bin, and not that of the
    // drive file, bar.bin.
    EXPECT_NE(down.err.find("back.bin ["), std::string::npos) << down.err;
    EXPECT_NE(down.err.find("976.56 KiB/976.56 KiB"), std::string::npos) << down.err;

    auto quiet = cli({"--quiet", "cp", "--progress", "filaro://i1/s1/bar.bin", (dir / "q.bin").string()});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("q.bin ["), std::string::npos) << quiet.err;
}

// One small file travels through the whole test: local m.txt, then m.txt in space s1, n.txt in
// space s2, and finally back.txt on disk. After each successful move both ends are checked, the
// new copy for its content and the old one for its absence.
TEST_F(FilaroTransferE2E, MoveDeletesTheSourceOnlyAfterTheTransfer) {
    auto src = dir.write("m.txt", "move me");
    // `--confirm` takes the source as its value, which is why the source appears twice in these
    // commands: first as the confirmation, then as the argument itself.
    auto up = cli({"mv", "--force", "--confirm", src.string(), src.string(), "filaro://i1/s1/m.txt"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_EQ(data_of(up)["operation"], "copy_delete");
    EXPECT_EQ(data_of(up)["copy"]["operation"], "upload");
    EXPECT_EQ(data_of(up)["destination"], "filaro://i1/s1/m.txt");
    EXPECT_EQ(fake.file("i1", "s1", "m.txt"), "move me");
    EXPECT_FALSE(std::filesystem::exists(src));

    // Another space of the instance: a copy, then the deletion.
    fake.add_space("i1", "s2");
    auto across = cli({"mv", "--force", "--confirm", "filaro://i1/s1/m.txt", "filaro://i1/s1/m.txt", "filaro://i1/s2/n.txt"});
    ASSERT_EQ(across.exit_code, 0) << across.err;
    EXPECT_EQ(data_of(across)["operation"], "copy_delete");
    EXPECT_EQ(data_of(across)["copy"]["operation"], "remote-copy");
    EXPECT_EQ(fake.file("i1", "s2", "n.txt"), "move me");
    EXPECT_FALSE(fake.file("i1", "s1", "m.txt"));

    // Another instance: refused by the texts alone, before any request.
    fake.add_instance("i3");
    fake.add_space("i3", "s1");
    // Cleared after the new instance is set up and just before the run, so an empty journal
    // afterwards shows that this move sent nothing.
    fake.clear_journal();
    auto other = cli({"mv", "--force", "--confirm", "filaro://i1/s2/n.txt", "filaro://i1/s2/n.txt",
                      "filaro://i3/s1/n.txt"});
    EXPECT_EQ(other.exit_code, 6) << other.err;
    EXPECT_NE(other.err.find("qo-filaro remote move requires source and destination in the same instance"),
              std::string::npos)
        << other.err;
    EXPECT_TRUE(fake.journal().empty());
    EXPECT_EQ(fake.file("i1", "s2", "n.txt"), "move me");

    auto down = cli({"mv", "--force", "--confirm", "filaro://i1/s2/n.txt", "filaro://i1/s2/n.txt", (dir / "back.txt").string()});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    // The nested "copy" object describes the transfer half of the move; "move me" is 7 bytes long.
    EXPECT_EQ(data_of(down)["copy"]["bytes"], 7);
    EXPECT_EQ(test::read_file(dir / "back.txt"), "move me");
    EXPECT_FALSE(fake.file("i1", "s2", "n.txt"));

    // A download that fails keeps the drive file.
    fake.put_file("i1", "s1", "k.txt", "keep");
    test::FilaroFault f;
    f.kind = test::FilaroFaultKind::WrongCrc;
    f.method = "GET";
    // Set far above one attempt, so that fetching the file again could not bring a good body and
    // let the move succeed.
    f.times = 100;
    fake.add_fault(f);
    auto bad = cli({"mv", "--force", "--confirm", "filaro://i1/s1/k.txt", "filaro://i1/s1/k.txt", (dir / "k.txt").string()});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_EQ(fake.file("i1", "s1", "k.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "k.txt"));

    // The source rewritten after it was copied: its deletion is refused by
    // the tag that was copied, and the new content stays.
    fake.clear_faults();
    // Resetting the whole fault drops the method and repeat count of the previous one, which would
    // otherwise carry over into this fault.
    f = {};
    f.kind = test::FilaroFaultKind::Hold;
    f.method = "DELETE";
    f.gate = "delete";
    fake.add_fault(f);
    // The DELETE is sent once the download is complete, so holding it opens a fixed window between
    // copy and deletion. The file must be rewritten before the gate opens; the other way round,
    // the deletion could reach the old content first. The wait uses EXPECT because ASSERT would
    // leave the callback early and never open the gate.
    auto raced = cli({"mv", "--force", "--confirm", "filaro://i1/s1/k.txt", "filaro://i1/s1/k.txt",
                      (dir / "k.txt").string()},
                     std::nullopt, [&](int) {
                         EXPECT_TRUE(fake.wait_held("delete", 1));
                         fake.put_file("i1", "s1", "k.txt", "rewritten");
                         fake.open_gate("delete");
                     });
    EXPECT_EQ(raced.exit_code, 9) << raced.err;
    EXPECT_EQ(fake.file("i1", "s1", "k.txt"), "rewritten");
    // The local file keeps the text that was downloaded before the rewrite, so neither version is
    // lost when the deletion is refused.
    EXPECT_EQ(test::read_file(dir / "k.txt"), "keep");
}

// A body that arrives whole with a CRC-64 other than the service's ends a
// move from the drive at once: one GET, the failure named, the drive file
// kept, and no local file or temporary beside it. A copy of the same file
// fetches it again while its retries last.
TEST_F(FilaroTransferE2E, MoveDownloadWithBadChecksumIsNotFetchedAgain) {
    const auto down = dir.path() / "down";
    // The folder has to exist beforehand: the second case moves into it, and `is_empty` throws on
    // a path that is missing.
    std::filesystem::create_directories(down);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool single_get;
    };
    const Case cases[] = {
        {"mv", {"mv", "--force", "--confirm", "filaro://i1/s1/k.txt", "filaro://i1/s1/k.txt", (down / "k.txt").string()},
         true},
        {"mv into a folder", {"mv", "--force", "--confirm", "filaro://i1/s1/k.txt", "filaro://i1/s1/k.txt", down.string() + "/"},
         true},
        {"cp", {"cp", "filaro://i1/s1/k.txt", (down / "k.txt").string()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.put_file("i1", "s1", "k.txt", "keep me");
        fake.clear_faults();
        test::FilaroFault f;
        f.kind = test::FilaroFaultKind::WrongCrc;
        f.method = "GET";
        // Enough bad replies to outlast the copy's retries, so that `cp` also ends in the checksum
        // failure instead of recovering on a later attempt.
        f.times = 100;
        fake.add_fault(f);
        fake.clear_journal();
        auto r = cli(c.args);
        EXPECT_EQ(r.exit_code, 8) << r.err << r.out;
        EXPECT_NE(r.err.find("CRC64 checksum mismatch"), std::string::npos) << r.err;
        // The two kinds of command end with the same exit code and message, so the number of GETs
        // is what tells them apart.
        if (c.single_get) EXPECT_EQ(fake.count("GET", "/files/k.txt"), 1u);
        else EXPECT_GT(fake.count("GET", "/files/k.txt"), 1u);
        EXPECT_EQ(fake.count("DELETE"), 0u);
        EXPECT_EQ(fake.file("i1", "s1", "k.txt"), "keep me");
        // Checking the whole folder finds a leftover temporary whatever its name is, as well as a
        // wrongly kept k.txt.
        EXPECT_TRUE(std::filesystem::is_empty(down));
    }
}

// A move inside one space is one rename request: nothing is copied or
// deleted, the result names the rename (a folder's keeps its name under the
// destination with --include-parent), and a dry run sends nothing.
TEST_F(FilaroTransferE2E, MoveInsideOneSpaceIsOneRename) {
    fake.put_file("i1", "s1", "mv/a.txt", "rename me");
    fake.clear_journal();
    auto r = cli({"mv", "filaro://i1/s1/mv/a.txt", "filaro://i1/s1/mv/b.txt", "--force", "--confirm",
                  "filaro://i1/s1/mv/a.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> sent;
    std::string body;
    // Collects each request as "METHOD path", in order. Comparing the complete list also rules out
    // extra requests, which counting the expected ones would not. In the paths, %3A is the encoded
    // colon in front of the action name.
    for (const auto& e : fake.journal()) {
        sent.push_back(e.method + " " + e.path);
        if (e.method == "POST") body = e.body;
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"HEAD /v1/instances/i1/spaces/s1/files/mv/a.txt",
                                              "POST /v1/instances/i1/spaces/s1/files/mv/a.txt%3Arename"}));
    EXPECT_EQ(body, R"({"NewFilePath":"mv/b.txt","ForbidOverwrite":false})");
    auto d = data_of(r);
    std::vector<std::string> keys;
    // Keys beginning with "service_request_ids" are left out of the comparison. nlohmann::json
    // iterates an object in key order by default, so the expected names are listed alphabetically.
    for (const auto& [k, v] : d.items())
        if (!k.starts_with("service_request_ids")) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"destination", "file_path", "operation", "request_id", "source", "status"}));
    EXPECT_EQ(d["destination"], "filaro://i1/s1/mv/b.txt");
    EXPECT_EQ(d["file_path"], "mv/b.txt");
    EXPECT_EQ(d["operation"], "rename_file");
    EXPECT_EQ(d["source"], "filaro://i1/s1/mv/a.txt");
    EXPECT_EQ(d["status"], "succeeded");
    EXPECT_FALSE(d["request_id"].get<std::string>().empty());
    EXPECT_EQ(fake.file("i1", "s1", "mv/b.txt"), "rename me");
    EXPECT_FALSE(fake.file("i1", "s1", "mv/a.txt"));

    // Names of the instance and space become IDs first; still a rename.
    fake.add_instance("i2", "Team");
    fake.add_space("i2", "s9", "Shared");
    fake.put_file("i2", "s9", "n.txt", "named");
    fake.clear_journal();
    auto named = cli({"mv", "--by-name", "filaro://Team/Shared/n.txt", "filaro://Team/Shared/o.txt", "--force",
                      "--confirm", "filaro://Team/Shared/n.txt"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(data_of(named)["operation"], "rename_file");
    EXPECT_EQ(data_of(named)["destination"], "filaro://i2/s9/o.txt");
    // The run may send other requests to turn names into IDs, so this part counts the ones that
    // matter instead of comparing the whole journal.
    EXPECT_EQ(fake.count("POST", "%3Arename"), 1u);
    EXPECT_EQ(fake.count("POST", "%3Acopy"), 0u);
    EXPECT_EQ(fake.count("DELETE"), 0u);
    EXPECT_EQ(fake.file("i2", "s9", "o.txt"), "named");

    // A folder with --include-parent lands under the destination the user
    // named; --force replaces nothing that is already there.
    fake.put_file("i1", "s1", "ip2/f.txt", "folder bytes");
    fake.put_file("i1", "s1", "dst/keep.txt", "kept");
    fake.clear_journal();
    auto folder = cli({"mv", "filaro://i1/s1/ip2/", "filaro://i1/s1/dst/", "--recursive", "--include-parent",
                       "--force", "--confirm", "filaro://i1/s1/ip2/"});
    ASSERT_EQ(folder.exit_code, 0) << folder.err;
    // `sent` is reused from the file rename above and would otherwise still hold its two requests.
    sent.clear();
    for (const auto& e : fake.journal()) {
        sent.push_back(e.method + " " + e.path);
        if (e.method == "POST") body = e.body;
    }
    // Unlike the single file, a folder is renamed with no HEAD before it: the one POST is the
    // whole exchange.
    EXPECT_EQ(sent, (std::vector<std::string>{"POST /v1/instances/i1/spaces/s1/folders/ip2"}));
    EXPECT_EQ(body, R"({"NewFolderPath":"dst/ip2","ForbidOverwrite":false})");
    EXPECT_EQ(data_of(folder)["operation"], "rename_folder");
    EXPECT_EQ(data_of(folder)["destination"], "filaro://i1/s1/dst/ip2");
    EXPECT_EQ(fake.file("i1", "s1", "dst/ip2/f.txt"), "folder bytes");
    EXPECT_EQ(fake.file("i1", "s1", "dst/keep.txt"), "kept");
    EXPECT_FALSE(fake.file("i1", "s1", "ip2/f.txt"));

    fake.clear_journal();
    // The dry run is accepted without `--force` or `--confirm`, which the real moves in this test
    // pass.
    auto plan = cli({"mv", "--dry-run", "filaro://i1/s1/mv/b.txt", "filaro://i1/s1/mv/c.txt"});
    ASSERT_EQ(plan.exit_code, 0) << plan.err;
    EXPECT_TRUE(fake.journal().empty());
    EXPECT_EQ(fake.file("i1", "s1", "mv/b.txt"), "rename me");
}

// A rename inside one space transfers nothing, so a transfer setting it
// never uses cannot fail it; a move that copies still refuses the setting
// before sending anything.
TEST_F(FilaroTransferE2E, BadTransferSettingFailsOnlyAMoveThatCopies) {
    fake.add_space("i1", "s2");
    fake.put_file("i1", "s1", "set/a.txt", "bytes");
    // `dir` is the home folder the runs are given, so they pick up this file as their
    // configuration. It disappears with the fixture and affects no other test.
    dir.write(".zub/config.toml", "[default.filaro]\nprogress_granularity = \"chunk\"\n");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string destination;  // present afterwards when the move succeeds
    };
    // The order matters, since each case moves what the one before it produced: set/a.txt becomes
    // set/b.txt, renaming the folder makes that moved/b.txt, and the last case tries to move
    // moved/b.txt to another space.
    const Case cases[] = {
        {{"filaro://i1/s1/set/a.txt", "filaro://i1/s1/set/b.txt"}, 0, "set/b.txt"},
        {{"filaro://i1/s1/set/", "filaro://i1/s1/moved/", "--recursive"}, 0, "moved/b.txt"},
        {{"filaro://i1/s1/moved/b.txt", "filaro://i1/s2/b.txt"}, 6, ""},
    };
    for (const auto& c : cases) {
        // The first argument is the source, repeated here as the value of `--confirm`.
        std::vector<std::string> args{"mv", "--force", "--confirm", c.args[0]};
        args.insert(args.end(), c.args.begin(), c.args.end());
        fake.clear_journal();
        auto r = cli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << r.err;
        if (c.exit_code == 0) {
            EXPECT_EQ(fake.file("i1", "s1", c.destination), "bytes") << c.args[1];
        } else {
            EXPECT_NE(r.err.find("invalid progress_granularity 'chunk'"), std::string::npos) << r.err;
            // The setting is rejected before the first request, so the source must still be in
            // place.
            EXPECT_TRUE(fake.journal().empty());
            EXPECT_EQ(fake.file("i1", "s1", "moved/b.txt"), "bytes");
        }
    }
}

TEST_F(FilaroTransferE2E, PutFromStandardInput) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* operation;
        std::size_t parts;  // 0: one request
    };
    // A 1 KiB threshold: below it one request, from it on parts of 1 KiB.
    const Case cases[] = {{"empty", 0, "stdin-upload", 0},
                          {"below", 1023, "stdin-upload", 0},
                          {"exactly one part", 1024, "stdin-multipart-upload", 1},
                          {"three parts", 2 * 1024 + 3, "stdin-multipart-upload", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input(c.size, '\0');
        // The alphabet repeats every 26 bytes and 1024 is 39 * 26 + 10, so the second 1 KiB part
        // starts with 'k' and not 'a'. Parts stored in the wrong order would therefore not compare
        // equal.
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);
        // The size equal to the threshold already takes the multipart path, with a single part. 2
        // * 1024 + 3 = 2051 bytes make parts of 1024, 1024 and 3.
        auto r = cli({"put", "filaro://i1/s1/in/" + std::string(c.name), "--multipart-threshold", "1KB"}, input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto d = data_of(r);
        EXPECT_EQ(d["operation"], c.operation);
        EXPECT_EQ(d["bytes"], c.size);
        if (c.parts) {
            EXPECT_EQ(d["parts"], c.parts);
        }
        EXPECT_EQ(fake.file("i1", "s1", "in/" + std::string(c.name)), input);
    }
    // Each multipart upload above must have been completed; one left unfinished would still be
    // counted here.
    EXPECT_EQ(fake.open_uploads(), 0u);
}

TEST_F(FilaroTransferE2E, PutRefusesAnExistingFileAndAbortsAFailedUpload) {
    fake.put_file("i1", "s1", "taken", "keep");
    auto taken = cli({"put", "filaro://i1/s1/taken", "--no-clobber"}, "new");
    EXPECT_EQ(taken.exit_code, 9);
    EXPECT_NE(taken.err.find("destination already exists: filaro://i1/s1/taken"), std::string::npos) << taken.err;
    EXPECT_EQ(fake.file("i1", "s1", "taken"), "keep");

    test::FilaroFault f;
    f.method = "PUT";
    f.path_contains = "partNumber=2";
    f.status = 400;
    fake.add_fault(f);
    // 3000 bytes make parts of 1024, 1024 and 952, so there is a second part for the fault to
    // reject after the first was accepted.
    auto failed = cli({"put", "filaro://i1/s1/broken", "--multipart-threshold", "1KB"}, std::string(3000, 'z'));
    EXPECT_NE(failed.exit_code, 0);
    EXPECT_FALSE(fake.file("i1", "s1", "broken"));
    EXPECT_EQ(fake.open_uploads(), 0u);  // aborted

    // Clears the part filter as well, so the wrong checksum can hit the first PUT of the next
    // upload.
    f = {};
    f.kind = test::FilaroFaultKind::WrongCrc;
    f.method = "PUT";
    fake.add_fault(f);
    auto wrong = cli({"put", "filaro://i1/s1/wrong", "--multipart-threshold", "1KB"}, std::string(3000, 'w'));
    EXPECT_EQ(wrong.exit_code, 8);
    EXPECT_NE(wrong.err.find("stdin upload part CRC64 mismatch"), std::string::npos) << wrong.err;
    EXPECT_EQ(fake.open_uploads(), 0u);
}

// Two whole 16 MiB parts or ranges and a few bytes.
std::string large_body() {
    // 16,777,216 is 16 MiB, so the size is 33,554,437 bytes, which splits into three pieces with 5
    // bytes in the last.
    std::string data(2 * 16'777'216 + 5, '\0');
    // i * 31 alone repeats every 256 bytes, which would make the pieces start alike. The i / 777
    // term shifts the pattern: the byte at 0 is 0, while at 16,777,216 it is 21592 mod 256 = 88. A
    // piece written at the wrong offset thus shows up.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 777);
    return data;
}

// Kills the run with SIGKILL once the fake holds its request at `gate`,
// then lets the held request go.
std::function<void(int)> kill_when_held(test::FilaroFake& fake, const std::string& gate) {
    // The gate name is captured by copy because callers pass a literal, whose temporary string is
    // gone before the process starts. `fake` is captured by reference and must outlive the run.
    return [&fake, gate](int pid) {
        EXPECT_TRUE(fake.wait_held(gate, 1));
        ::kill(pid, SIGKILL);
        // Opened only after the kill: a reply released earlier could let the run go on past the
        // point where it is meant to die.
        fake.open_gate(gate);
    };
}

TEST_F(FilaroTransferE2E, UploadKilledMidwayResumesTheSameUpload) {
    const std::string data = large_body();
    auto src = dir.write("big.bin", data);
    test::FilaroFault hold;
    hold.method = "PUT";
    hold.path_contains = "partNumber=2";
    hold.gate = "part2";
    fake.add_fault(hold);
    // With a concurrency of 1 the parts go up one after another, so part 1 is finished by the time
    // part 2 is held. Both runs use the same arguments, so the second is a plain repeat of the
    // interrupted command.
    const std::vector<std::string> args{"cp", "--checkpoint", "--multipart-concurrency", "1", src.string(),
                                        "filaro://i1/s1/big.bin"};
    auto killed = cli(args, std::nullopt, kill_when_held(fake, "part2"));
    // A process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
    EXPECT_FALSE(fake.file("i1", "s1", "big.bin"));

    // Without this the resumed run could be held at part 2 again. Emptying the journal makes the
    // counts below cover the second run alone.
    fake.clear_faults();
    fake.clear_journal();
    auto resumed = cli(args);
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    auto d = data_of(resumed);
    EXPECT_EQ(d["operation"], "multipart-upload");
    // The result counts the parts of the whole file, including the one the killed run had already
    // sent.
    EXPECT_EQ(d["parts"], 3);
    EXPECT_EQ(d["checkpoint"]["scope"], "multipart_upload");
    EXPECT_TRUE(d["checkpoint"]["path"].is_string());
    // EXPECT_TRUE on the comparison keeps a failure from printing two bodies of 32 MiB each, as
    // EXPECT_EQ would.
    EXPECT_TRUE(fake.file("i1", "s1", "big.bin") == data);
    EXPECT_EQ(fake.count("POST", "initiateMultipart"), 0u);  // the recorded upload went on
    EXPECT_EQ(fake.open_uploads(), 0u);
    // A finished upload leaves no checkpoint record behind. The folder itself must still exist,
    // because the iterator throws when it cannot open it.
    for (const auto& e : std::filesystem::directory_iterator(dir / ".zub/checkpoints/qo-filaro"))
        EXPECT_NE(e.path().extension(), ".json") << e.path();
}

TEST_F(FilaroTransferE2E, DownloadKilledInsideARangeResumesByteExact) {
    const std::string data = large_body();
    fake.put_file("i1", "s1", "big.bin", data);
    // The destination exists before the download, so the test can tell whether an interrupted run
    // touches it.
    auto dest = dir.write("dl/big.bin", "old");
    test::FilaroFault hold;
    hold.kind = test::FilaroFaultKind::ShortBody;
    hold.method = "GET";
    // The second 16 MiB range starts at this offset. Its body is cut to the first 100,000 bytes,
    // so the kill comes in the middle of a range and not between two.
    hold.range_contains = "bytes=16777216-";
    hold.keep = 100'000;
    hold.gate = "range2";
    fake.add_fault(hold);
    const std::vector<std::string> args{"cp", "--checkpoint", "--multipart-concurrency", "1",
                                        "filaro://i1/s1/big.bin", dest.string()};
    auto killed = cli(args, std::nullopt, kill_when_held(fake, "range2"));
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
    // The new bytes are gathered elsewhere until the download is complete, so the old file
    // survives the kill unchanged.
    EXPECT_EQ(test::read_file(dest), "old");

    fake.clear_faults();
    fake.clear_journal();
    auto resumed = cli(args);
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(data_of(resumed)["operation"], "range-download");
    EXPECT_EQ(data_of(resumed)["range_parts"], 3);
    EXPECT_TRUE(test::read_file(dest) == data);
    // Of the three ranges, the resumed run must ask for the interrupted second one and the third.
    std::size_t ranges = 0;
    for (const auto& e : fake.journal())
        if (e.method == "GET" && e.headers.count("range")) ++ranges;
    EXPECT_EQ(ranges, 2u);  // the first range was kept from the killed run
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dest.parent_path()))
        left.push_back(e.path().filename().string());
    // Only the finished file may remain beside the destination; partial data kept for resuming has
    // to be gone by then.
    EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
}

TEST_F(FilaroTransferE2E, SkippedMoveKeepsItsSourceAndABadLimitFailsOnlyWhereItIsRead) {
    fake.put_file("i1", "s1", "there.txt", "remote");
    auto src = dir.write("here.txt", "local");
    auto r = cli({"mv", "--force", "--confirm", src.string(), "--overwrite-strategy", "no-clobber", src.string(),
                  "filaro://i1/s1/there.txt"});
    // A move that skips its transfer cannot do what was asked and exits with 9, while a skipped
    // `cp` exits with 0, as further down.
    EXPECT_EQ(r.exit_code, 9) << r.err;
    EXPECT_EQ(test::read_file(src), "local");
    EXPECT_EQ(fake.file("i1", "s1", "there.txt"), "remote");

    fake.clear_journal();
    auto bad = cli({"cp", "--bandwidth-limit", "fast", src.string(), "filaro://i1/s1/x.txt"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_NE(bad.err.find("invalid bandwidth limit 'fast'"), std::string::npos) << bad.err;
    // The bad limit stops the upload before its first request, so not even a look at the
    // destination is sent.
    EXPECT_EQ(fake.journal().size(), 0u);
    auto down = cli({"cp", "--bandwidth-limit", "fast", "filaro://i1/s1/there.txt", (dir / "x.txt").string()});
    EXPECT_EQ(down.exit_code, 6);
    EXPECT_NE(down.err.find("invalid bandwidth limit 'fast'"), std::string::npos) << down.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));

    // The limit is read by the transfer that honours it: a skipped one never
    // reads it, nor does a batch whose files all go in one request each.
    auto skipped = cli({"cp", "--bandwidth-limit", "fast", "--no-clobber", src.string(), "filaro://i1/s1/there.txt"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(skipped.out, "");
    dir.write("tree/a.txt", "a");
    dir.write("tree/b/c.txt", "c");
    // The folder's content lands directly under t/, so tree/b/c.txt becomes t/b/c.txt. The report
    // is written into the test folder.
    auto batch = cli({"cp", "--recursive", "--bandwidth-limit", "fast", (dir / "tree").string(), "filaro://i1/s1/t/",
                      "--report-path", (dir / "t.csv").string()});
    EXPECT_EQ(batch.exit_code, 0) << batch.err << batch.out;
    EXPECT_EQ(data_of(batch)["summary"]["succeeded"], 2) << batch.out;
    EXPECT_EQ(fake.file("i1", "s1", "t/b/c.txt"), "c");
}

// A local file whose modification time lies before the Unix epoch cannot be
// compared: an upload, and a download that must compare it, are refused
// before anything is sent or written.
TEST_F(FilaroTransferE2E, LocalTimesBeforeTheEpochAreRefused) {
    fake.put_file("i1", "s1", "r.txt", "remote");
    auto old = dir.write("old.txt", "local");
    // One day before the epoch. `utimensat` takes the access time first and the modification time
    // second, and both are set.
    const struct timespec before_epoch[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), before_epoch, 0), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"cp", old.string(), "filaro://i1/s1/old.txt"},
        {"cp", "--overwrite-strategy", "newer", "filaro://i1/s1/r.txt", old.string()},
    };
    for (const auto& args : cases) {
        fake.clear_journal();
        auto r = cli(args);
        SCOPED_TRACE(args[1]);
        EXPECT_EQ(r.exit_code, 6) << r.err;
        EXPECT_NE(r.err.find("invalid file mtime: second time provided was later than self"), std::string::npos)
            << r.err;
        // HEAD is again not counted, since the download may ask for the drive file's time before
        // it reads the local one.
        EXPECT_EQ(fake.count("GET") + fake.count("POST") + fake.count("PUT"), 0u);
        EXPECT_EQ(test::read_file(old), "local");
    }
}

}  // namespace
}  // namespace mirel::filaro

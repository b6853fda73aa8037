// cp and put of single objects run as a user would, against the loopback
// fake: a multipart upload killed with SIGKILL and run again, a download
// that meets a wrong CRC-64, a round trip through put and cp.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

extern char** environ;

using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937_64 g(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = g();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class TransferE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override { fake.create_bucket("bkt"); }
    std::vector<std::pair<std::string, std::optional<std::string>>> env() {
        return zub_cli_options({fake.endpoint(), home.path(), work.path(), "1"}).env;
    }
    std::vector<std::string> argv(std::vector<std::string> args) { return zub_cli_argv(std::move(args)); }
    ProcessResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        ProcessOptions o;
        o.env = env();
        o.cwd = work.path();
        o.stdin_data = std::move(stdin_data);
        return run_process(argv(std::move(args)), o);
    }
    // Starts the program without waiting for it (output discarded).
    pid_t spawn(std::vector<std::string> args) {
        std::vector<std::string> envs;
        auto overrides = env();
        for (char** p = environ; *p; ++p) {
            std::string kv = *p;
            std::string name = kv.substr(0, kv.find('='));
            bool replaced = false;
            for (const auto& [n, v] : overrides) replaced = replaced || n == name;
            if (!replaced) envs.push_back(kv);
        }
        for (const auto& [n, v] : overrides)
            if (v) envs.push_back(n + "=" + *v);
        auto av = argv(std::move(args));
        std::vector<char*> a, e;
        for (auto& s : av) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envs) e.push_back(s.data());
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, work.path().c_str());
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    // Once part 2 waits at `gate` (parts go one at a time, and each is
    // booked in the checkpoint before the next starts), kills the run with
    // SIGKILL and reaps it; whether part 2 was held and part 1 recorded.
    bool kill_once_part_two_is_held(pid_t pid, const std::string& gate) {
        const bool held = fake.wait_held(gate, 1);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::path dir = home.path() / ".zub/checkpoints/qo-zub";
        bool saved = false;
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            for (const auto& e : fs::directory_iterator(dir, ec))
                saved = saved || (e.path().extension() == ".json" &&
                                  slurp(e.path()).find("\"part_number\": 1") != std::string::npos);
        return held && saved;
    }
    std::size_t count(std::string_view method, std::string_view part) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == method && r.target.find(part) != std::string::npos) ++n;
        return n;
    }
};

// A multipart upload killed with SIGKILL after part 1 leaves its checkpoint
// and its lock file: the same command is refused, naming the lock, until the
// lock is deleted by hand; then it resumes the same upload, sending only
// what the service does not hold. The checkpoint records no part's CRC-64,
// so a part edited in place meanwhile (size and modification time kept) is
// not sent again, and the whole object's CRC-64 then tells the run that the
// object does not match the file.
TEST_F(TransferE2E, KilledMultipartUploadResumesOnceItsLockIsDeleted) {
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        std::string data = random_bytes(20971520 * 2 + 4096, edited ? 14 : 11);
        const std::string original = data;
        const std::string name = edited ? "edited.bin" : "big.bin";
        fs::path src = work.write(name, data);
        // Part 2 is held in the fake, so the run is killed after part 1 was saved.
        const std::string gate = "part-2-" + name;
        fake.add_fault(mirel::test::Fault{
            .kind = mirel::test::FaultKind::Hold, .method = "PUT", .path_contains = "partNumber=2", .gate = gate});
        const std::vector<std::string> args{"cp", name, "zub://bkt/" + name, "--checkpoint",
                                            "--multipart-concurrency", "1"};
        ASSERT_TRUE(kill_once_part_two_is_held(spawn(args), gate));
        EXPECT_FALSE(fake.object("bkt", name));
        if (edited) {
            struct stat st {};
            ASSERT_EQ(::stat(src.c_str(), &st), 0);
            data[12345] ^= 0x42;
            int fd = ::open(src.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, &data[12345], 1, 12345), 1);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::futimens(fd, times), 0);
            ::close(fd);
        }
        fake.clear_faults();
        fake.clear_requests();
        const fs::path dir = home.path() / ".zub/checkpoints/qo-zub";
        std::vector<fs::path> locks;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".lock") locks.push_back(e.path());
        ASSERT_EQ(locks.size(), 1u);
        auto locked = run(args);
        EXPECT_EQ(locked.exit_code, 9) << locked.err;
        EXPECT_EQ(mirel::test::error_message(locked), "Conflict: checkpoint is locked: " + locks[0].string());
        EXPECT_TRUE(fake.requests().empty());
        fs::remove(locks[0]);
        auto r = run(args);
        fake.open_gate(gate);  // the dead run's part 2 is let go only after the rerun
        EXPECT_EQ(count("PUT", "partNumber=1"), 0u);  // recorded and held by the service
        EXPECT_EQ(count("POST", "uploads"), 0u);       // the same upload
        auto stored = fake.object("bkt", name);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(*stored == original);
        if (edited) {
            EXPECT_EQ(r.exit_code, 8) << r.err;
            EXPECT_NE(mirel::test::error_message(r).find("uploaded object CRC64 mismatch"), std::string::npos) << r.err;
        } else {
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        EXPECT_TRUE(fs::is_empty(dir));  // checkpoint and lock gone
    }
}

// A multipart upload's checkpoint lies in the folder its dry run plans:
// --checkpoint-dir as given; otherwise the profile's checkpoint_dir (as
// `config init` writes it: the built-in default) with the edition's own
// subfolder, also when the profile names none.
TEST_F(TransferE2E, CheckpointGoesWhereTheDryRunPlansIt) {
    struct Case {
        const char* name;
        std::string config;  // empty: no configuration file
        std::vector<std::string> flags;
        std::string planned;
    };
    const std::vector<Case> cases = {
        {"no configuration", "", {}, "~/.zub/checkpoints/qo-zub"},
        {"the default written out", "[default.qo-zub]\ncheckpoint_dir = \"~/.zub/checkpoints\"\n", {},
         "~/.zub/checkpoints/qo-zub"},
        {"the default with a slash", "[default.qo-zub]\ncheckpoint_dir = \"~/.zub/checkpoints/\"\n", {},
         "~/.zub/checkpoints/qo-zub"},
        {"a folder of the profile", "[default.qo-zub]\ncheckpoint_dir = \"~/mine\"\n", {}, "~/mine"},
        {"--checkpoint-dir", "[default.qo-zub]\ncheckpoint_dir = \"~/mine\"\n", {"--checkpoint-dir", "flagged"},
         "flagged"},
    };
    const std::string data = random_bytes(20971520 + 4096, 21);
    work.write("cp.bin", data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home.path() / ".zub");
        fs::remove_all(home.path() / "mine");
        fs::remove_all(work.path() / "flagged");
        if (!c.config.empty()) home.write(".zub/config.toml", c.config);
        std::vector<std::string> args{"cp", "cp.bin", "zub://bkt/cp.bin", "--checkpoint", "--multipart-concurrency", "1"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto plan_args = args;
        plan_args.push_back("--dry-run");
        auto plan = run(plan_args);
        ASSERT_EQ(plan.exit_code, 0) << plan.err;
        EXPECT_EQ(json::parse(plan.out)["data"]["checkpoint"]["directory"], c.planned) << plan.out;
        fake.clear_faults();
        fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Status, .status = 403, .times = 10,
                                          .method = "PUT", .path_contains = "partNumber=2"});
        auto r = run(args);
        EXPECT_NE(r.exit_code, 0);
        const fs::path folder = c.planned.starts_with("~/") ? home.path() / c.planned.substr(2) : work.path() / c.planned;
        std::size_t kept = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            kept += e.path().filename().string().starts_with("cp-upload-") && e.path().extension() == ".json";
        EXPECT_EQ(kept, 1u) << folder;
        fake.clear_faults();
    }
}

// A recursive download killed with SIGKILL: every file already renamed into
// place is whole (each was synced before its rename), and the next run
// leaves no temporary behind. Files are published by the batch's publisher
// after their workers moved on, so the run is killed in two states: once
// every served file is under its name, and at once, with served files
// perhaps still waiting as temporaries.
TEST_F(TransferE2E, KilledRecursiveDownloadPublishesOnlyWholeFiles) {
    constexpr int kObjects = 24;
    constexpr int kConcurrency = 4;
    constexpr int kServed = 8;
    // A small body is kept in memory until the run writes it; a larger one
    // goes into its temporary as it arrives.
    for (const std::size_t size : {std::size_t{4096}, std::size_t{70000}})
    for (bool wait_for_publication : {true, false}) {
        SCOPED_TRACE(std::to_string(size) + (wait_for_publication ? ": killed once the served files are published"
                                                                   : ": killed at once"));
        const bool held_in_files = size > (64u << 10);
        auto body = [size](int i) { return random_bytes(size, 100 + static_cast<unsigned>(i)); };
        for (int i = 0; i < kObjects; ++i) fake.put_object("bkt", "t/k" + std::to_string(i), body(i));
        // Gates stay open once opened: each round holds at its own.
        const std::string round = std::to_string(size) + (wait_for_publication ? "a" : "b");
        const std::string served = "served-" + round;
        const std::string held = "held-" + round;
        fake.clear_faults();
        const fs::path down = work.path() / "down";
        fs::remove_all(down);
        // The first downloads are served; every later one is held. Once every
        // slot holds one, the served ones are published or waiting to be, and
        // the held ones sit as temporaries.
        fake.open_gate(served);
        fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Hold, .times = kServed, .method = "GET",
                                          .path_contains = "/bkt/t/k", .gate = served});
        fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Hold, .times = kObjects, .method = "GET",
                                          .path_contains = "/bkt/t/k", .gate = held});
        const std::vector<std::string> args{"cp", "--recursive", "zub://bkt/t/", "down/", "--no-manifest",
                                            "--batch-concurrency", std::to_string(kConcurrency)};
        auto names = [&](bool temporaries) {
            std::size_t n = 0;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(down, ec))
                n += (e.path().filename().string().find(".zub-partial-") != std::string::npos) == temporaries;
            return n;
        };
        pid_t pid = spawn(args);
        const bool reached = fake.wait_held(held, kConcurrency);
        // The publisher's progress shows only on disk: waited for, bounded.
        for (int i = 0; wait_for_publication && reached && names(false) < kServed && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(reached);
        // Killed at once, while small bodies are still in memory, the run
        // may not have made its folder yet: then it holds nothing.
        auto listing = [&] {
            std::error_code ec;
            std::vector<fs::directory_entry> out;
            for (const auto& e : fs::directory_iterator(down, ec)) out.push_back(e);
            EXPECT_TRUE(!ec || (!wait_for_publication && !held_in_files)) << ec.message();
            return out;
        };
        auto check_published = [&](bool temporaries_allowed) -> std::size_t {
            std::size_t temporaries = 0;
            for (const auto& e : listing()) {
                const std::string name = e.path().filename().string();
                if (name.find(".zub-partial-") != std::string::npos) {
                    ++temporaries;
                    continue;
                }
                EXPECT_TRUE(name.starts_with("k")) << name;
                if (name.starts_with("k")) {
                    EXPECT_TRUE(slurp(e.path()) == body(std::stoi(name.substr(1)))) << name;
                }
            }
            if (!temporaries_allowed) {
                EXPECT_EQ(temporaries, 0u);
            }
            return temporaries;
        };
        const std::size_t temporaries = check_published(true);
        const std::size_t in_files = held_in_files ? kConcurrency : 0;  // the held downloads'
        const auto entries = static_cast<long>(listing().size());
        if (wait_for_publication) {
            EXPECT_EQ(temporaries, in_files);
            EXPECT_EQ(entries, static_cast<long>(kServed + in_files));
        } else {
            EXPECT_GE(temporaries, in_files);
            EXPECT_LE(temporaries, static_cast<std::size_t>(kServed + in_files));
            // A served file is under its name, a temporary or not yet written.
            EXPECT_LE(entries, static_cast<long>(kServed + in_files));
            if (held_in_files) {
                // Written as it came: each served file is under its name or
                // still a temporary, never lost.
                EXPECT_EQ(entries, static_cast<long>(kServed + in_files));
            }
        }
        fake.clear_faults();
        fake.open_gate(held);
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        check_published(false);
        EXPECT_EQ(std::distance(fs::directory_iterator(down), fs::directory_iterator()), kObjects);
    }
}

// A folder of a recursive download replaced by a link out of the
// destination between two of its files (the run resolves each folder once,
// and queues items ahead): nothing is written outside, the files after the
// swap fail, and the file before it stays whole where it was written.
TEST_F(TransferE2E, FolderSwappedForALinkMidDownloadWritesNothingOutside) {
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "planned");
        fake.clear_faults();
        const std::string tag = streamed ? "s" : "p";
        for (int i = 0; i < 3; ++i) fake.put_object("bkt", tag + "/a/k" + std::to_string(i), "body " + std::to_string(i));
        const std::string gate = "swap-" + tag;
        fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Hold, .times = 1, .method = "GET",
                                          .path_contains = "/bkt/" + tag + "/a/k1", .gate = gate});
        mirel::test::TempDir outside;
        const fs::path down = work.path() / ("down-" + tag);
        const fs::path report = work.path() / ("report-" + tag + ".csv");
        std::vector<std::string> args{"cp", "--recursive", "zub://bkt/" + tag + "/", down.filename().string() + "/",
                                      "--batch-concurrency", "1", "--report-path", report.string()};
        if (streamed) args.push_back("--no-manifest");
        pid_t pid = spawn(args);
        const bool held = fake.wait_held(gate, 1);
        // k0 is published by the batch's publisher after its worker moved
        // on to k1: waited for on disk, bounded.
        for (int i = 0; held && !fs::exists(down / "a" / "k0") && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fs::rename(down / "a", down / "a.old");
        fs::create_directory_symlink(outside.path(), down / "a");
        fake.open_gate(gate);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(held);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        EXPECT_TRUE(fs::is_empty(outside.path()));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(down / "a.old")) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"k0"});
        EXPECT_EQ(slurp(down / "a.old" / "k0"), "body 0");
        std::map<std::string, std::string> status_of;
        for (const auto& row : mirel::test::csv_rows(report)) {
            ASSERT_GE(row.size(), 5u);
            status_of[fs::path(row[2]).filename().string()] = row[4];
        }
        EXPECT_EQ(status_of, (std::map<std::string, std::string>{{"k0", "succeeded"}, {"k1", "failed"}, {"k2", "failed"}}));
    }
}

TEST_F(TransferE2E, WrongCrcLeavesTheOldFileAndPutCpRoundTrip) {
    const std::string data = random_bytes(300000, 12);
    auto put = run({"put", "zub://bkt/obj"}, data);
    ASSERT_EQ(put.exit_code, 0) << put.err;
    EXPECT_EQ(json::parse(put.out)["data"]["operation"], "stdin-upload");
    work.write("out.bin", "precious");
    fake.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::WrongCrc, .times = 100, .method = "HEAD"});
    auto bad = run({"cp", "zub://bkt/obj", "out.bin"});
    EXPECT_EQ(bad.exit_code, 8) << bad.err;
    EXPECT_NE(bad.err.find("CRC64 mismatch"), std::string::npos);
    EXPECT_EQ(slurp(work.path() / "out.bin"), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
    fake.clear_faults();
    auto good = run({"cp", "zub://bkt/obj", "out.bin"});
    ASSERT_EQ(good.exit_code, 0) << good.err;
    EXPECT_TRUE(slurp(work.path() / "out.bin") == data);
    // Fetched in ranges without --checkpoint, it still reads as one whole GET.
    auto ranged = run({"cp", "zub://bkt/obj", "ranged.bin", "--checkpoint-threshold", "100KB"});
    ASSERT_EQ(ranged.exit_code, 0) << ranged.err;
    EXPECT_TRUE(slurp(work.path() / "ranged.bin") == data);
    auto shown = json::parse(ranged.out)["data"]["response"];
    EXPECT_EQ(shown["status_code"], 200) << ranged.out;
    EXPECT_FALSE(shown["headers"].contains("content-range")) << ranged.out;
    EXPECT_EQ(shown["headers"]["content-length"], std::to_string(data.size())) << ranged.out;
    fs::remove(work.path() / "ranged.bin");
    auto up = run({"cp", "out.bin", "zub://bkt/dir/"});
    ASSERT_EQ(up.exit_code, 0) << up.err;
    EXPECT_TRUE(fake.object("bkt", "dir/out.bin") == data);
    auto copy = run({"cp", "zub://bkt/dir/out.bin", "zub://bkt/copy.bin"});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    EXPECT_TRUE(fake.object("bkt", "copy.bin") == data);

    // A single transfer prints one cp item result: the operation, both ends
    // as resolved and the service reply under "response".
    struct Shown {
        const ProcessResult& r;
        std::string operation, source, destination;
    };
    for (const Shown& c : {Shown{good, "download", "zub://bkt/obj", "out.bin"},
                           Shown{up, "upload", "out.bin", "zub://bkt/dir/out.bin"},
                           Shown{copy, "copy", "zub://bkt/dir/out.bin", "zub://bkt/copy.bin"}}) {
        auto env = json::parse(c.r.out);
        EXPECT_EQ(env["command"], "qo-zub cp") << c.operation;
        EXPECT_EQ(env["status_code"], 200) << c.operation;
        const auto& d = env["data"];
        EXPECT_EQ(d["operation"], c.operation);
        EXPECT_EQ(d["source"], c.source);
        EXPECT_EQ(d["destination"], c.destination);
        EXPECT_EQ(d["status"], "succeeded") << c.operation;
        EXPECT_EQ(d["response"]["status_code"], 200) << c.operation;
    }
}

TEST_F(TransferE2E, ServerSideCopyRefusesBucketsOfAnotherRegion) {
    fake.create_bucket("near");
    fake.create_bucket("far");
    fake.set_bucket_region("far", "cn-south");
    fake.put_object("bkt", "src", "payload");
    auto near = run({"cp", "zub://bkt/src", "zub://near/dst"});
    ASSERT_EQ(near.exit_code, 0) << near.err;
    EXPECT_EQ(fake.object("near", "dst"), "payload");
    fake.clear_requests();
    auto far = run({"cp", "zub://bkt/src", "zub://far/dst"});
    EXPECT_EQ(far.exit_code, 6) << far.err;
    EXPECT_NE(far.err.find("remote copy only supports buckets in the same region: source bucket 'bkt' is "
                           "'cn-north', destination bucket 'far' is 'cn-south'"),
              std::string::npos)
        << far.err;
    EXPECT_FALSE(fake.object("far", "dst"));
    for (const auto& r : fake.requests()) EXPECT_NE(r.method, "PUT") << r.target;
}

// The result echoes the service's ETag and CRC-64 whatever the case of
// their header names (the fake spells "ETag").
TEST_F(TransferE2E, PutResultCarriesTheReplyEtagAndCrc) {
    struct Case {
        std::size_t size;
        const char* operation;
        int parts;  // 0: single request
    };
    for (const Case& c : {Case{700, "stdin-upload", 0}, Case{2500, "stdin-multipart-upload", 3}}) {
        const std::string data = random_bytes(c.size, 13);
        auto put = run({"put", "zub://bkt/p", "--multipart-threshold", "1KB"}, data);
        ASSERT_EQ(put.exit_code, 0) << put.err;
        auto d = json::parse(put.out)["data"];
        EXPECT_EQ(d["operation"], c.operation);
        ASSERT_EQ(fake.object("bkt", "p"), data);
        const std::uint64_t crc = mirel::test::fake_crc64(data);
        char etag[40];
        std::snprintf(etag, sizeof etag, "\"%016llx%016llx\"", static_cast<unsigned long long>(crc),
                      static_cast<unsigned long long>(c.size));
        EXPECT_EQ(d["etag"], etag) << c.size;
        EXPECT_EQ(d["crc64"], std::to_string(crc)) << c.size;
        EXPECT_EQ(d["bytes"], c.size);
        if (c.parts) {
            EXPECT_EQ(d["parts"], c.parts);
            EXPECT_TRUE(d["upload_id"].is_string());
        } else {
            EXPECT_FALSE(d.contains("parts"));
        }
    }
}

}  // namespace

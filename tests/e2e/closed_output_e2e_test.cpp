// A reader that closes standard output early (`... | head -c 16`). Each
// family's listings and long results stop at once, cancel the request in
// flight, leave nothing behind, say nothing and end with 141, whether the
// shell left SIGPIPE at its default or ignored it: the reader has what it
// wanted. A body streamed to standard output (cat, a download to "-") ends
// with the I/O error of its write instead: the reader took part of a file.
// Standard output on a full disk stays an I/O error.
//
// Every output here is far larger than a pipe's buffer, so the writer meets
// the closed pipe whatever the order of events; a short one meets a pipe that
// had no reader from the start. The download's reply is held halfway at a
// gate that stays shut while the run lasts: a run that waited for the rest
// fails by the runner's time limit instead of passing by luck.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace {

namespace fs = std::filesystem;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;

constexpr const char* kGate = "closed-output";
constexpr std::size_t kBig = 4u << 20;
constexpr int kRows = 1500;
constexpr std::size_t kHead = 16;

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    return s;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().string());
    return out;
}

class ClosedOutputE2E : public ::testing::Test {
protected:
    ClosedOutputE2E() {
        zub.create_bucket("bkt");
        drive.add_instance("i");
        drive.add_space("i", "s");
        zub.put_object("bkt", "big.bin", big);
        drive.put_file("i", "s", "big.bin", big);
        for (int i = 0; i < kRows; ++i) {
            const std::string name = fmt::format("many/k{:05}", i);
            zub.put_object("bkt", name, "x");
            drive.put_file("i", "s", name, "x");
        }
        zub.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::StallMidBody,
                                         .times = 1000,
                                         .method = "GET",
                                         .path_contains = "big.bin",
                                         .gate = kGate});
        mirel::test::FilaroFault f;
        f.kind = mirel::test::FilaroFaultKind::ShortBody;
        f.times = 1000;
        f.method = "GET";
        f.path_contains = "big.bin";
        f.gate = kGate;
        drive.add_fault(f);
    }

    ProcessResult run(bool in_drive, std::vector<std::string> args, ProcessOptions extra) {
        zub.clear_requests();
        drive.clear_journal();
        // Retries at their defaults: a download tried again would show.
        ProcessOptions o = in_drive ? mirel::test::filaro_cli_options(drive, home.path())
                                    : mirel::test::zub_cli_options({zub.endpoint(), home.path(), work.path(), {}});
        o.cwd = work.path();
        o.env.emplace_back("TMPDIR", tmp.path().string());
        o.close_stdout_after = extra.close_stdout_after;
        o.stdout_file = extra.stdout_file;
        o.sigpipe_ignored = extra.sigpipe_ignored;
        args.insert(args.begin(), mirel::test::built_program(in_drive ? "qo-filaro-cli" : "qo-zub-cli").string());
        return run_process(args, o);
    }

    // The held file's GETs since the run began.
    std::size_t big_gets(bool in_drive) const {
        if (in_drive) return drive.count("GET", "big.bin");
        std::size_t n = 0;
        for (const auto& q : zub.requests()) n += q.method == "GET" && q.target.find("big.bin") != std::string::npos;
        return n;
    }

    const std::string big = pattern(kBig);
    mirel::test::ZubFake zub{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                         .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::FilaroFake drive;
    TempDir home, work, tmp;
};

struct Case {
    std::string name;
    bool drive;
    std::vector<std::string> args;
    std::size_t read;  // bytes the reader takes before it closes; 0: no reader at all
    bool held = false;  // the download of big.bin, held halfway
    // A body on its way to standard output: the reader took only part of a
    // file, so the command ends with the write's I/O error (a closed pipe
    // exits 8) and its error envelope instead of quietly.
    bool body = false;
};

TEST_F(ClosedOutputE2E, AReaderThatClosesEarlyStopsTheRunAtOnce) {
    const std::vector<Case> cases = {
        {"qo-zub cat", false, {"cat", "zub://bkt/big.bin"}, kHead, true, true},
        {"qo-zub download to standard output", false, {"object", "download", "zub://bkt/big.bin", "--body", "-"}, kHead,
         true, true},
        {"qo-zub cat, no reader", false, {"cat", "zub://bkt/many/k00000"}, 0, false, true},
        {"qo-zub ls", false, {"ls", "zub://bkt/many/"}, kHead},
        {"qo-zub ls, table", false, {"ls", "zub://bkt/many/", "--output", "table"}, kHead},
        {"qo-zub find", false, {"find", "zub://bkt/many/"}, kHead},
        {"qo-zub find, csv", false, {"find", "zub://bkt/many/", "--output", "csv"}, kHead},
        {"qo-zub du", false, {"du", "zub://bkt/many/"}, 0},
        {"qo-zub completion", false, {"completion", "bash"}, 0},
        {"qo-zub help", false, {"--help"}, 0},
        {"qo-filaro cat", true, {"cat", "filaro://i/s/big.bin"}, kHead, true, true},
        {"qo-filaro cat, no reader", true, {"cat", "filaro://i/s/many/k00000"}, 0, false, true},
        {"qo-filaro ls", true, {"ls", "filaro://i/s/many/"}, kHead},
        {"qo-filaro find", true, {"find", "filaro://i/s/many/"}, kHead},
        {"qo-filaro find, table", true, {"--output", "table", "find", "filaro://i/s/many/"}, kHead},
        {"qo-filaro du", true, {"du", "filaro://i/s/many/"}, 0},
        {"qo-filaro completion", true, {"completion", "bash"}, 0},
        {"qo-filaro help", true, {"--help"}, 0},
    };
    for (const auto& c : cases) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(c.name + (ignored ? ", SIGPIPE ignored by the parent" : ", SIGPIPE at its default"));
            auto r = run(c.drive, c.args, {.close_stdout_after = c.read, .sigpipe_ignored = ignored});
            // Ended by its own exit, after the clean-up, not killed mid-write.
            EXPECT_EQ(r.signal, 0);
            if (c.body) {
                EXPECT_EQ(r.exit_code, 8) << r.err;
                EXPECT_EQ(mirel::test::error_message(r), "IO error: failed to write output: Broken pipe (os error 32)")
                    << r.err;
            } else {
                EXPECT_EQ(r.exit_code, 141) << r.err;
                EXPECT_EQ(r.err, "");
            }
            EXPECT_EQ(r.out.size(), c.read);
            if (c.held) {
                EXPECT_EQ(r.out, big.substr(0, kHead));
                EXPECT_EQ(big_gets(c.drive), 1u);  // cancelled, never tried again
            }
            EXPECT_EQ(entries(work.path()), std::vector<std::string>{});
            EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{});
        }
    }
}

// A write that fails for another reason is reported as before: the full
// disk's I/O error, with its exit code.
TEST_F(ClosedOutputE2E, StandardOutputOnAFullDiskKeepsItsIoError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct FullCase {
        std::string name;
        bool drive;
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const std::vector<FullCase> cases = {
        {"qo-zub cat", false, {"cat", "zub://bkt/many/k00000"}, 1,
         "IO error: failed to write output: No space left on device (os error 28)"},
        {"qo-zub ls", false, {"ls", "zub://bkt/many/"}, 1,
         "IO error: failed to write output: No space left on device (os error 28)"},
        {"qo-filaro cat", true, {"cat", "filaro://i/s/many/k00000"}, 1,
         "IO error: failed to write output: No space left on device (os error 28)"},
        {"qo-filaro ls", true, {"ls", "filaro://i/s/many/"}, 1,
         "IO error: failed to write output: No space left on device (os error 28)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run(c.drive, c.args, {.stdout_file = fs::path("/dev/full")});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(mirel::test::error_message(r).find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace

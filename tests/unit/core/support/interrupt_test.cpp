// Ctrl-C turns into a stop request on the process-wide token; the handler
// only fires once, so a second Ctrl-C would end the process as usual.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "core/support/interrupt.hpp"

namespace {

using namespace std::chrono_literals;
namespace support = mirel::support;

TEST(InterruptTest, SigintRequestsStopOnceAndRestoresTheDefault) {
    auto token = support::interrupt_token();
    ASSERT_FALSE(token.stop_requested());
    ASSERT_FALSE(support::interrupted());
    ASSERT_EQ(::raise(SIGINT), 0);
    // The watcher thread turns the byte into the request; wait for it, bounded.
    for (int i = 0; i < 2000 && !token.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(support::interrupted());
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A sleep on a stop ends when the stop comes, before or during the sleep,
// from another thread; without one it sleeps its time.
TEST(InterruptTest, SleepEndsOnTheStop) {
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "stopped before" : "stopped while asleep");
        std::stop_source s;
        if (before) s.request_stop();
        std::jthread stopper;
        if (!before) stopper = std::jthread([&s] { s.request_stop(); });
        EXPECT_FALSE(support::sleep_unless_stopped(std::chrono::hours(1), s.get_token()));
    }
    EXPECT_TRUE(support::sleep_unless_stopped(0ms, std::stop_source{}.get_token()));
    EXPECT_TRUE(support::sleep_unless_stopped(1ms, std::stop_source{}.get_token()));
}

// After Ctrl-C every wait wakes at once, except inside a shield (the
// clean-up of a stopped run); the closing line says what stopped and
// whether a later run resumes it.
TEST(InterruptTest, AfterTheStopWaitsWakeAndTheLineSaysWhatStopped) {
    support::request_interrupt();
    EXPECT_FALSE(support::pause_unless_interrupted(std::chrono::hours(1)));
    EXPECT_FALSE(support::interrupt_shielded());
    {
        support::InterruptShield shield;
        EXPECT_TRUE(support::interrupt_shielded());
        EXPECT_TRUE(support::pause_unless_interrupted(1ms));
    }
    EXPECT_FALSE(support::interrupt_shielded());

    EXPECT_EQ(support::interrupt_line(),
              "warn: interrupted; the requests in flight were cancelled, nothing new was started");
    support::note_interrupted_transfer("download", "zub://b/k\x1b[2J", "./d.bin");
    EXPECT_EQ(support::interrupt_line(),
              "warn: interrupted; download of zub://b/k\\u{1b}[2J to ./d.bin stopped; nothing of it was kept");
    support::note_resume_state_kept(1);
    EXPECT_EQ(support::interrupt_line(),
              "warn: interrupted; download of zub://b/k\\u{1b}[2J to ./d.bin stopped; its checkpoint was kept: the "
              "same command with --checkpoint resumes it");
}

// How the closing line of a stopped single transfer ends: only a run that
// knows the service kept nothing says so. A write cut in flight may still
// have been carried out; a cut request that began an upload may have left
// one no reply named; an upload given up on the service settles its cut
// requests. A recursive copy's line says how a later run picks up. Each case
// runs in a process of its own: the notes are the process's.
TEST(InterruptDeathTest, TheClosingLineSaysWhatIsKnownOfTheStoppedWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string head = "warn: interrupted; upload of a.bin to zub://b/k stopped; ";
    const std::string unknown = "the request in flight was cancelled: whether the service carried it out is unknown";
    const std::string unnamed =
        "the request that begins its multipart upload was cancelled in flight: the service may hold an upload of "
        "it that no reply named";
    const std::string batch = "warn: interrupted; the requests in flight were cancelled, nothing new was started";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string line;
    };
    const auto noted = [] { support::note_interrupted_transfer("upload", "a.bin", "zub://b/k"); };
    const std::vector<Case> cases = {
        {"a read cut",
         [&] {
             support::note_request_cut_in_flight("GET");
             support::note_request_cut_in_flight("HEAD");
             noted();
         },
         head + "nothing of it was kept"},
        {"a write cut",
         [&] {
             support::note_request_cut_in_flight("PUT");
             noted();
         },
         head + unknown},
        {"the upload's beginning cut",
         [&] {
             support::note_request_cut_in_flight("POST");
             support::note_upload_begin_failed();
             noted();
         },
         head + unnamed},
        {"the beginning refused after another thread's write was cut",
         [&] {
             std::thread([] { support::note_request_cut_in_flight("PUT"); }).join();
             support::note_upload_begin_failed();
             noted();
         },
         head + unknown},
        {"the upload given up on the service",
         [&] {
             support::note_request_cut_in_flight("PUT");
             support::clean_up_on_service("aborting", "multipart upload u of zub://b/k", [] { return mirel::Result<void>{}; });
             noted();
         },
         head + "nothing of it was kept"},
        {"a checkpoint kept",
         [&] {
             support::note_request_cut_in_flight("PUT");
             support::note_resume_state_kept(2);
             noted();
         },
         head + "its checkpoint was kept: the same command with --checkpoint resumes it"},
        {"a checkpoint kept before any part was finished",
         [&] {
             support::note_request_cut_in_flight("PUT");
             support::note_resume_state_kept(0);
             noted();
         },
         head + "its checkpoint was kept, but no part was finished yet: the same command with --checkpoint sends "
                "every part again"},
        {"a copy resumed by sync",
         [&] {
             support::note_copy_resumes_by_sync(
                 {"qo-zub sync", "my dir", "zub://b/p/", {{"--include-parent"}, {"--include", "*.log"}}, {}, {}});
         },
         batch + "; `qo-zub sync 'my dir' zub://b/p/ --include-parent --include '*.log'` copies what is still missing"},
        {"a copy resumed by its checkpoint", [] { support::note_copy_resumes_by_checkpoint(); },
         batch + "; the checkpoint records what was done: the same command with --checkpoint resumes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                support::request_interrupt();
                c.run();
                const std::string line = support::interrupt_line();
                if (line != c.line) std::fprintf(stderr, "line: %s\n", line.c_str());
                std::exit(line == c.line ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A process started with Ctrl-C ignored (a background job) keeps ignoring it.
TEST(InterruptDeathTest, IgnoredAtStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            (void)support::interrupt_token();
            struct sigaction now {};
            ::sigaction(SIGINT, nullptr, &now);
            std::exit(now.sa_handler == SIG_IGN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only standard output closed by its reader stops the run: a broken
// connection on another descriptor, or a full disk, stays that write's own
// error. The stop is the Ctrl-C stop, marked, and its error is a
// cancellation nothing retries.
TEST(InterruptDeathTest, OnlyAClosedStandardOutputStopsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool other = support::stop_if_output_closed(STDOUT_FILENO, ENOSPC) ||
                               support::stop_if_output_closed(STDOUT_FILENO, EIO) ||
                               support::stop_if_output_closed(STDERR_FILENO, EPIPE) ||
                               support::stop_if_output_closed(7, EPIPE) || support::interrupted() ||
                               support::output_closed();
            const bool closed = support::stop_if_output_closed(STDOUT_FILENO, EPIPE) && support::output_closed() &&
                                support::observed_interrupt_token().stop_requested() &&
                                support::output_closed_error().cancelled();
            std::exit(!other && closed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A wait for input ends at the stop, whether the stop comes while it waits
// or came before; until then it reads as read(2) does.
TEST(InterruptDeathTest, AReadOfAnIdlePipeEndsAtTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int fds[2];
            if (::pipe(fds) != 0) std::exit(2);
            char buf[8];
            bool ok = ::write(fds[1], "ab", 2) == 2 && support::read_unless_interrupted(fds[0], buf, sizeof buf) == 2;
            // The writer stays open and silent: only the stop ends this wait.
            std::jthread stopper([] { support::request_interrupt(); });
            errno = 0;
            ok = ok && support::read_unless_interrupted(fds[0], buf, sizeof buf) == -1 && errno == ECANCELED;
            stopper.join();
            ok = ok && ::write(fds[1], "c", 1) == 1 &&
                 support::read_unless_interrupted(fds[0], buf, sizeof buf) == -1 && errno == ECANCELED &&
                 support::interrupted_error().cancelled();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Before Ctrl-C a clean-up is an ordinary request and says nothing. After
// it, one line says what is cleaned up, the request runs shielded with a
// deadline a few seconds ahead, and a failure names what was left.
TEST(InterruptDeathTest, ACleanUpAfterTheStopIsSaidBoundedAndNamesWhatItLeft) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = true;
            support::clean_up_on_service("aborting", "upload u0 of zub://b/k", [&]() -> mirel::Result<void> {
                ok = ok && !support::cleanup_deadline() && !support::interrupt_shielded();
                return mirel::fail(mirel::CliError::validation("refused"));
            });
            support::request_interrupt();
            for (bool succeeds : {true, false}) {
                support::clean_up_on_service("aborting", "upload u1 of zub://b/k\x1b", [&]() -> mirel::Result<void> {
                    const auto now = std::chrono::steady_clock::now();
                    auto d = support::cleanup_deadline();
                    ok = ok && d && *d > now && *d <= now + support::kCleanupDeadline &&
                         support::interrupt_shielded() && !support::cleanup_cancel_token().stop_requested();
                    if (succeeds) return {};
                    return mirel::fail(mirel::CliError::validation("refused"));
                });
            }
            ok = ok && !support::cleanup_deadline() && !support::interrupt_shielded();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^warn: cleaning up after Ctrl-C: aborting upload u1 of zub://b/k\\\\u\\{1b\\}\n"
        "warn: cleaning up after Ctrl-C: aborting upload u1 of zub://b/k\\\\u\\{1b\\}\n"
        "warn: clean-up failed \\(Validation error: refused\\): upload u1 of zub://b/k\\\\u\\{1b\\} is left on the "
        "service; remove it later\n$");
}

// An abort that finds no upload left nothing on the service. After the
// completion was cut in flight that is because the service (most likely)
// completed the object; the closing line says so and nothing claims the
// upload is left.
TEST(InterruptDeathTest, AnAbortThatFindsNoUploadNeverSaysItIsLeft) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            support::note_request_cut_in_flight("POST");
            support::note_upload_completion_failed();
            support::request_interrupt();
            support::clean_up_on_service("aborting", "multipart upload u of zub://b/k", [] {
                return mirel::Result<void>(mirel::fail(mirel::CliError::resource_not_found("NoSuchUpload")));
            });
            support::note_interrupted_transfer("upload", "f", "zub://b/k");
            std::fputs((support::interrupt_line() + "\n").c_str(), stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^warn: cleaning up after Ctrl-C: aborting multipart upload u of zub://b/k\n"
        "warn: interrupted; upload of f to zub://b/k stopped; the request that completes its multipart upload was "
        "cancelled in flight and the service no longer holds the upload: it completed the object, or nothing of it "
        "is left\n$");
}

// A single delete or rename names itself only when its request was cut in
// flight: one that never went out changed nothing.
TEST(InterruptDeathTest, ASingleRequestNamesItselfOnlyWhenItWasCut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            support::request_interrupt();
            support::note_interrupted_request("delete", "zub://b/k");
            std::fputs((support::interrupt_line() + "\n").c_str(), stderr);
            support::note_request_cut_in_flight("DELETE");
            std::fputs((support::interrupt_line() + "\n").c_str(), stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^warn: interrupted; the requests in flight were cancelled, nothing new was started\n"
        "warn: interrupted; delete of zub://b/k stopped; the request in flight was cancelled: whether the service "
        "carried it out is unknown\n$");
}

}  // namespace

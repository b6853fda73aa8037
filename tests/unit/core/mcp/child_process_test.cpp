#include "core/mcp/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <unistd.h>

namespace mirel::mcp {
namespace {

using namespace std::chrono_literals;

// The argv reaches the child word for word: shell syntax in a value is data.
TEST(ChildProcess, ArgvIsNotInterpretedByAShell) {
    std::vector<std::string> argv = {"printf", "%s|", "a b", "$(id)", "; rm -rf /", "'\"", "-n"};
    auto r = run_child("/usr/bin/printf", argv, {});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, "a b|$(id)|; rm -rf /|'\"|-n|");
}

TEST(ChildProcess, ExitCodeStreamsAndEmptyStdin) {
    auto r = run_child("/bin/sh", {"sh", "-c", "cat; echo out; echo err >&2; exit 3"}, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_EQ(r->out, "out\n");  // cat read end of input at once
    EXPECT_EQ(r->err, "err\n");
    EXPECT_FALSE(r->timed_out);
}

// The caller's environment reaches the child, with the names `env` sets
// replaced rather than repeated.
TEST(ChildProcess, EnvironmentIsTheCallersWithTheGivenNamesSet) {
    ::setenv("MIREL_CHILD_TEST_KEPT", "kept", 1);
    ::setenv("MIREL_CHILD_TEST_SET", "old", 1);
    auto r = run_child("/bin/sh", {"sh", "-c", "env | grep '^MIREL_CHILD_TEST_' | sort"}, {}, {},
                       {"MIREL_CHILD_TEST_SET=new", "MIREL_CHILD_TEST_ADDED=1"});
    ::unsetenv("MIREL_CHILD_TEST_KEPT");
    ::unsetenv("MIREL_CHILD_TEST_SET");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, "MIREL_CHILD_TEST_ADDED=1\nMIREL_CHILD_TEST_KEPT=kept\nMIREL_CHILD_TEST_SET=new\n");
}

TEST(ChildProcess, InheritsNoDescriptorBeyondTheStandardThree) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);  // not close-on-exec
    auto r = run_child("/bin/sh", {"sh", "-c", "ls /proc/$$/fd"}, {});
    close(p[0]);
    close(p[1]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "0\n1\n2\n");
}

TEST(ChildProcess, OutputIsBoundedButDrained) {
    ChildLimits lim;
    lim.max_output_bytes = 1000;
    auto r = run_child("/bin/sh", {"sh", "-c", "head -c 3000000 /dev/zero; echo done >&2"}, lim);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out.size(), 1000u);
    EXPECT_TRUE(r->out_truncated);
    EXPECT_EQ(r->err, "done\n");
}

TEST(ChildProcess, DeadlineEndsTheWholeGroupAndReaps) {
    ChildLimits lim;
    lim.deadline = 200ms;
    lim.kill_grace = 200ms;
    // A grandchild that ignores SIGTERM and holds the pipes open.
    auto r = run_child("/bin/sh", {"sh", "-c", "trap '' TERM; sleep 30 & sleep 30; wait"}, lim);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());

    // SIGTERM comes first: a child that notes it and carries on is killed after the grace.
    auto noted = run_child("/bin/sh", {"sh", "-c", "trap 'echo term' TERM; while :; do sleep 1 & wait; done"}, lim);
    ASSERT_TRUE(noted);
    EXPECT_TRUE(noted->timed_out);
    EXPECT_FALSE(noted->exit_code.has_value());
    EXPECT_EQ(noted->out.substr(0, 5), "term\n");
}

TEST(ChildProcess, StopRequestEndsTheChild) {
    std::stop_source src;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        src.request_stop();
    });
    auto r = run_child("/bin/sleep", {"sleep", "30"}, {}, src.get_token());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->stopped);
}

TEST(ChildProcess, MissingProgramIsAnIoError) {
    auto r = run_child("/nonexistent/prog", {"prog"}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoKind::NotFound);
}

}  // namespace
}  // namespace mirel::mcp

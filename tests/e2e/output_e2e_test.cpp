// A failed write of the result (closed pipe, full device) is an error with a
// non-zero exit status, never a silent success or a death by SIGPIPE.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::read_file;
using mirel::test::TempDir;

namespace {

enum class Sink { ClosedPipe, FullDevice };

struct Outcome {
    bool exited = false;  // false: killed by a signal
    int code = -1;
    std::string err;
};

// Runs the program with stdout on the sink and stderr in a file.
Outcome run_with_stdout(Sink sink, const std::vector<std::string>& args, const TempDir& home) {
    int out_fd = -1;
    if (sink == Sink::ClosedPipe) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        close(fds[0]);  // no reader anywhere, before the child exists
        out_fd = fds[1];
    } else {
        out_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    const std::string err_path = (home.path() / "stderr.txt").string();
    std::vector<std::string> argv{built_program("qo-zub-cli").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("ZUB_CONFIG_PATH");
        unsetenv("ZUB_OUTPUT");
        unsetenv("ZUB_PROFILE");
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(out_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.err = read_file(err_path);
    return o;
}

TEST(OutputE2E, FailedResultWriteIsAnErrorExit) {
    TempDir home;
    // config show needs a configuration to show.
    home.write(".zub/config.toml", "[default]\nregion = \"cn-east\"\n");
    const std::vector<std::vector<std::string>> commands = {
        {"--describe"},
        {"config", "show"},
        {"config", "show", "-o", "yaml"},
        // Help and version texts take the same checked road.
        {"--version"},
        {"--help"},
        {"cp", "--help"},
        {"cp", "-h", "--language", "zh"},
    };
    for (Sink sink : {Sink::ClosedPipe, Sink::FullDevice}) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args.front() + " " + args.back() + (sink == Sink::ClosedPipe ? " closed pipe" : " /dev/full"));
            auto o = run_with_stdout(sink, args, home);
            ASSERT_TRUE(o.exited) << "killed by a signal";
            EXPECT_NE(o.code, 0);
            EXPECT_NE(o.err.find("failed to write output"), std::string::npos) << o.err;
        }
    }
}

}  // namespace

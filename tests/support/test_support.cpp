/*
 * Gives tests temporary directories, guards that restore the environment and working directory,
 * and a way to run a program and capture its output. The guards change state of the whole process,
 * so they also reach children started by run_process, whose own overrides are applied in the child
 * alone. run_process forks, feeds standard input, then polls both output pipes until they close or
 * the deadline passes, and last reaps the child.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef MIREL_BINARY_DIR
#define MIREL_BINARY_DIR "."
#endif

namespace mirel::test {

namespace fs = std::filesystem;

// create_directory returns false for a name that exists already, so a directory is never shared;
// up to 100 random names are tried.
TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = fs::temp_directory_path() / ("mirel-test-" + std::to_string(rd()) + std::to_string(::getpid()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create temp dir");
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken permissions away from the directory, which would stop the removal.
    // Errors go to ec, as a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& rel, const std::string& content) const {
    auto p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
    return p;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The old directory is stored before the change, which is what the destructor goes back to.
ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied into a string, because the setenv below may invalidate the pointer from getenv.
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

EnvGuard::~EnvGuard() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe)) throw std::runtime_error("pipe");
    // No reader from the start: closed before the child could hold it open.
    if (opts.close_stdout_after == 0u) {
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Ctrl-C and a closed pipe reach the program as under a terminal's
        // shell: default dispositions, not blocked, whatever the test runner
        // set (SIGPIPE ignored only when asked).
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, opts.sigpipe_ignored ? SIG_IGN : SIG_DFL);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, SIGINT);
        sigaddset(&unblock, SIGPIPE);
        ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The child must drop its copy of the write end of in_pipe, or its own standard input
        // would never reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        // The file takes the place of the pipe on descriptor 1, so the parent soon reads end of
        // file there and out stays empty.
        if (opts.stdout_file) {
            int out = ::open(opts.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(127);
            ::dup2(out, 1);
            ::close(out);
        }
        if (opts.stdin_file || !opts.stdin_data) {
            int in = ::open(opts.stdin_file ? opts.stdin_file->c_str() : "/dev/null", O_RDONLY);
            if (in < 0) _exit(127);
            ::dup2(in, 0);
            ::close(in);
        }
        for (auto& [k, v] : opts.env) {
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
        // Comes before execv, so a relative argv[0] is looked up from the new directory.
        if (opts.cwd && ::chdir(opts.cwd->c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, writing to a child that has closed its input fails and ends the loop
    // instead of killing the test process.
    if (opts.stdin_data && !opts.stdin_file) {
        const std::string& d = *opts.stdin_data;
        size_t off = 0;
        // Small inputs only; large ones would need interleaved polling.
        while (off < d.size()) {
            ssize_t n = ::write(in_pipe[1], d.data() + off, d.size() - off);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
    }
    // Closing the write end is what gives the child its end of file.
    if (!opts.keep_stdin_open) ::close(in_pipe[1]);
    // Runs after the input is written and before the deadline is set, so its own time does not
    // count towards the time-out.
    if (opts.on_start) opts.on_start(pid);
    ProcessResult r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeout_seconds);
    // One when standard output was closed before the fork; poll skips the entry whose descriptor
    // is -1.
    int open_fds = out_pipe[0] >= 0 ? 2 : 1;
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        int pr = ::poll(fds, 2, static_cast<int>(left.count()));
        if (pr < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is read too, since the read that returns 0 is what closes the pipe here.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A reader that closes early takes no more than it wants.
            std::size_t want = sizeof buf;
            // With a limit of 10 and 7 bytes received, at most 3 more are read, so out never
            // exceeds the limit.
            if (i == 0 && opts.close_stdout_after) want = std::min(want, *opts.close_stdout_after - r.out.size());
            ssize_t n = ::read(fds[i].fd, buf, want);
            if (n > 0) (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            const bool enough = i == 0 && opts.close_stdout_after && r.out.size() >= *opts.close_stdout_after;
            // Closing at the limit leaves the pipe without a reader, so the child's next write
            // meets a broken pipe.
            if (n <= 0 || enough) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Pipes are still open here when the loop ended early, as after the time-out.
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Closed only after the child was reaped, so it saw no end of input while it ran.
    if (opts.keep_stdin_open) ::close(in_pipe[1]);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) {
        // A child killed at the deadline gives signal 9 and exit code 137.
        r.signal = WTERMSIG(status);
        r.exit_code = 128 + r.signal;
    }
    return r;
}

fs::path built_program(const std::string& name) { return fs::path(MIREL_BINARY_DIR) / name; }

}  // namespace mirel::test

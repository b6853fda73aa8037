/*
 * Starts a program on a pseudo-terminal and collects what it writes while the test goes on. The
 * constructor forks the child and starts a thread that appends what the terminal receives to seen_
 * under mu_ and signals grew_; screen and wait_for read that shared text. wait reaps the child,
 * joins the thread and only then closes the master side, since the thread reads from it until the
 * end. terminal_lines works on the finished text alone.
 */
#include "support/pty_process.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace mirel::test {

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const ProcessOptions& opts, unsigned short columns) {
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls run.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        auto eq = kv.find('=');
        // Only the first = splits, so A=b=c gives the name A and the value b=c.
        if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    for (const auto& [k, v] : opts.env) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    // Set after the overrides, so opts.env cannot change it.
    env["TERM"] = "xterm";
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // The pointers lead into env_strings, which must not grow from here on: a reallocation would
    // leave them dangling.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string cwd = opts.cwd ? opts.cwd->string() : std::string();

    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = columns;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
        // A terminal's Ctrl-C and the like reach the program as they would.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // A failed chdir ends in 127, like a failed execve, so both look the same to the caller.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    reader_ = std::thread([this] {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // EIO once the program and its children closed the terminal
            std::lock_guard l(mu_);
            seen_.append(buf, static_cast<std::size_t>(n));
            grew_.notify_all();
        }
        // closed_ changes under the lock, so wait_for cannot miss it between its check and its
        // sleep.
        std::lock_guard l(mu_);
        closed_ = true;
        grew_.notify_all();
    });
}

// The kill comes first because wait has no time limit of its own.
PtyProcess::~PtyProcess() {
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

std::string PtyProcess::screen() const {
    std::lock_guard l(mu_);
    return seen_;
}

void PtyProcess::type(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(master_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyProcess::resize(unsigned short columns) {
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the terminal tells the program with SIGWINCH
}

// Searches everything received since the start, so text that came before the call counts at once.
// The second find tells a match from a wake-up by closed_ or the time limit.
bool PtyProcess::wait_for(std::string_view text) {
    std::unique_lock l(mu_);
    return grew_.wait_for(l, std::chrono::seconds(60),
                          [&] { return seen_.find(text) != std::string::npos || closed_; }) &&
           seen_.find(text) != std::string::npos;
}

// The reader keeps draining the terminal during waitpid, so a child with much output is not stuck
// on a full buffer. A second call returns the stored result.
ProcessResult PtyProcess::wait() {
    if (waited_) return result_;
    waited_ = true;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reader_.join();
    ::close(master_);
    result_.out = screen();
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result_.exit_code = 128 + WTERMSIG(status);
    return result_;
}

ProcessResult run_in_pty(const std::vector<std::string>& argv, const ProcessOptions& opts, unsigned short columns) {
    PtyProcess p(argv, opts, columns);
    return p.wait();
}

std::vector<std::string> terminal_lines(const std::string& screen) {
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const char c = screen[i];
        // A control sequence (colour, line clearing) shows nothing itself.
        if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            // The scan stops on the final byte and the loop's own ++i passes it: in ESC[31mred, i
            // goes from 0 to 2, stops at the m at 4 and goes on at 5.
            i += 2;
            while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
            continue;
        }
        // In ab CR LF the CR stores ab, and the LF then finds an empty line and stores nothing.
        if (c == '\n' || c == '\r') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace mirel::test

#include "core/mcp/child_process.hpp"
#include "core/support/fd_io.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mirel::mcp {

namespace {

using Clock = std::chrono::steady_clock;

using Fd = fdio::UniqueFd;

struct Stream {
    Fd fd;
    std::string* sink;
    bool* truncated;
};

// Drains what is readable now; false at end of stream.
bool drain(Stream& s, std::size_t cap) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(s.fd.fd, buf, sizeof buf);
        if (n > 0) {
            std::size_t room = s.sink->size() < cap ? cap - s.sink->size() : 0;
            std::size_t take = std::min(room, static_cast<std::size_t>(n));
            s.sink->append(buf, take);
            if (take < static_cast<std::size_t>(n)) *s.truncated = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of stream or a read error: nothing more comes
    }
}

int wait_exit(pid_t pid, std::optional<int>& code) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid && WIFEXITED(status)) code = WEXITSTATUS(status);
    return status;
}

// Polls `fd` (or sleeps in short steps without one) until it is readable or
// `until` passes; true when readable.
bool wait_readable(int fd, pid_t pid, Clock::time_point until) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            if (r > 0) return true;
        } else {
            int status;
            if (::waitpid(pid, &status, WNOHANG | WNOWAIT) == pid) return true;
            ::usleep(20000);
        }
    }
}

}  // namespace

std::expected<ChildOutcome, IoError> run_child(const std::string& path, const std::vector<std::string>& argv,
                                               const ChildLimits& limits, std::stop_token stop,
                                               const std::vector<std::string>& env) {
    ChildOutcome out;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(IoError::from_errno(errno));
    Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(IoError::from_errno(errno));
    Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&fa, err_w.fd, 2);
    // Nothing else of the server (listening socket, client connections) may
    // reach the child, whatever flags those descriptors were made with.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own process group, so the deadline can end whatever the child starts;
    // default signal handling and an empty mask whatever the server uses.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // The caller's environment, but for the names `env` sets.
    std::vector<char*> cenv;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        const auto name = kv.substr(0, kv.find('=') + 1);
        bool replaced = false;
        for (const auto& set : env)
            if (std::string_view(set).substr(0, set.find('=') + 1) == name) replaced = true;
        if (!replaced) cenv.push_back(*e);
    }
    for (const auto& set : env) cenv.push_back(const_cast<char*>(set.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    out_w.reset();
    err_w.reset();
    if (rc != 0) return std::unexpected(IoError::from_errno(rc));

    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::stop_callback on_stop(stop, [&] {
        std::uint64_t one = 1;
        if (wake.fd >= 0) [[maybe_unused]] auto n = ::write(wake.fd, &one, sizeof one);
    });
    for (int fd : {out_r.fd, err_r.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    Stream streams[2] = {{std::move(out_r), &out.out, &out.out_truncated},
                         {std::move(err_r), &out.err, &out.err_truncated}};
    const auto deadline = Clock::now() + limits.deadline;
    bool exited = false;
    bool end_group = false;
    while (!exited) {
        pollfd fds[4];
        int n = 0, idx_stream[2] = {-1, -1}, idx_pid = -1, idx_wake = -1;
        for (int i = 0; i < 2; ++i)
            if (streams[i].fd.fd >= 0) idx_stream[i] = n, fds[n++] = {streams[i].fd.fd, POLLIN, 0};
        if (pidfd.fd >= 0 && idx_stream[0] < 0 && idx_stream[1] < 0) idx_pid = n, fds[n++] = {pidfd.fd, POLLIN, 0};
        if (wake.fd >= 0) idx_wake = n, fds[n++] = {wake.fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            out.timed_out = end_group = true;
            break;
        }
        // Without a process descriptor, look at the child now and then once
        // both streams have closed.
        int timeout = static_cast<int>(std::min<long long>(left, (pidfd.fd < 0 && idx_stream[0] < 0 && idx_stream[1] < 0) ? 50 : 60000));
        int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
        if (r < 0 && errno != EINTR) break;
        if (stop.stop_requested()) {
            out.stopped = end_group = true;
            break;
        }
        for (int i = 0; i < 2; ++i)
            if (idx_stream[i] >= 0 && fds[idx_stream[i]].revents != 0)
                if (!drain(streams[i], limits.max_output_bytes)) streams[i].fd.reset();
        if (streams[0].fd.fd < 0 && streams[1].fd.fd < 0) {
            if (idx_pid >= 0 && fds[idx_pid].revents != 0) exited = true;
            if (pidfd.fd < 0) {
                int status;
                if (::waitpid(pid, &status, WNOHANG | WNOWAIT) == pid) exited = true;
            }
        }
        (void)idx_wake;
    }
    if (end_group) {
        ::kill(-pid, SIGTERM);
        wait_readable(pidfd.fd, pid, Clock::now() + limits.kill_grace);
        // The unreaped leader keeps the group id reserved, so this reaches
        // only the child's own group, whatever of it is still alive.
        ::kill(-pid, SIGKILL);
        // Whatever is left in the pipes still belongs to the outcome.
        for (auto& s : streams)
            if (s.fd.fd >= 0) drain(s, limits.max_output_bytes);
    }
    wait_exit(pid, out.exit_code);
    return out;
}

}  // namespace mirel::mcp

#include "core/support/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/support/utf8.hpp"

namespace mirel::support {

namespace {

std::stop_source& source() {
    static std::stop_source s;
    return s;
}

int g_pipe[2] = {-1, -1};

void on_interrupt_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void install() {
    struct sigaction now {};
    // Ignored from the start (a background job): Ctrl-C is not for us.
    if (::sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    // The watcher lives as long as the process; it only waits on the pipe.
    std::thread([] {
        char byte;
        for (;;) {
            ssize_t n = ::read(g_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            source().request_stop();
        }
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = on_interrupt_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &sa, nullptr);
}

std::atomic<bool> g_output_closed{false};

thread_local int t_shield_depth = 0;

struct Note {
    std::mutex mu;
    std::optional<std::string> what;
    std::atomic<bool> kept{false};
};

Note& note() {
    static Note n;
    return n;
}

}  // namespace

std::stop_token interrupt_token() {
    static std::once_flag once;
    std::call_once(once, install);
    return source().get_token();
}

std::stop_token observed_interrupt_token() { return source().get_token(); }

bool interrupted() { return source().stop_requested(); }

void request_interrupt() { source().request_stop(); }

bool sleep_unless_stopped(std::chrono::milliseconds d, std::stop_token stop) {
    if (d.count() <= 0) return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    cv.wait_for(l, stop, d, [] { return false; });
    return !stop.stop_requested();
}

bool pause_unless_interrupted(std::chrono::milliseconds d) {
    if (interrupt_shielded()) {
        if (d.count() > 0) std::this_thread::sleep_for(d);
        return true;
    }
    return sleep_unless_stopped(d, observed_interrupt_token());
}

InterruptShield::InterruptShield() { ++t_shield_depth; }
InterruptShield::~InterruptShield() { --t_shield_depth; }
bool interrupt_shielded() { return t_shield_depth > 0; }

void note_interrupted_transfer(std::string_view operation, std::string_view source_text,
                               std::string_view destination) {
    std::lock_guard l(note().mu);
    note().what = std::string(operation) + " of " + utf8::escape_controls(source_text) + " to " +
                  utf8::escape_controls(destination);
}

void note_resume_state_kept() { note().kept = true; }

std::string interrupt_line() {
    std::lock_guard l(note().mu);
    if (!note().what) return "warn: interrupted; the requests in flight were cancelled, nothing new was started";
    return "warn: interrupted; " + *note().what + " stopped; " +
           (note().kept ? "its checkpoint was kept: the same command with --checkpoint resumes it"
                        : "nothing of it was kept");
}

bool stop_if_output_closed(int fd, int err) {
    if (fd != STDOUT_FILENO || err != EPIPE) return false;
    // Marked first: whoever sees the stop also sees why.
    g_output_closed = true;
    source().request_stop();
    return true;
}

bool output_closed() { return g_output_closed; }

CliError output_closed_error() {
    HttpError e = HttpError::interrupted();
    e.message = "stopped: standard output was closed by its reader";
    return CliError::http(std::move(e));
}

}  // namespace mirel::support

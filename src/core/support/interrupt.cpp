#include "core/support/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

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

}  // namespace

std::stop_token interrupt_token() {
    static std::once_flag once;
    std::call_once(once, install);
    return source().get_token();
}

bool interrupted() { return source().stop_requested(); }

void request_interrupt() { source().request_stop(); }

}  // namespace mirel::support

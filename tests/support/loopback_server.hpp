#pragma once
// Loopback servers that take connections as a real service under load does.
// A client opens many connections at once; a shallow accept queue (the
// packaged HTTP library listens with 5) overflows, the kernel falls back to
// SYN cookies and drops a handshake's last segment, and the request body
// that follows is answered with a reset although the client did nothing
// wrong. So every listener here gets the deepest queue the system allows,
// each connection its own thread, and time-outs longer than a busy
// machine's pauses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace mirel::test {

// A TCP socket listening on 127.0.0.1:port (0: a free one) with the deep
// queue; `port` receives the bound port. -1 when it cannot listen.
inline int listen_loopback(int& port, int type = SOCK_STREAM | SOCK_CLOEXEC) {
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Each connection gets a thread of its own for as long as it lives, as a
// service's event loop would serve it: a fixed pool would leave a client's
// next connection unserved while kept-alive ones hold every thread.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(state_->mu);
            ++state_->running;
        }
        std::thread([state = state_, fn = std::move(fn)]() mutable {
            fn();
            fn = nullptr;
            std::lock_guard lock(state->mu);
            if (--state->running == 0) state->idle.notify_all();
        }).detach();
    }
    void shutdown() override {
        std::unique_lock lock(state_->mu);
        state_->idle.wait(lock, [&] { return state_->running == 0; });
    }

private:
    struct State {
        std::mutex mu;
        std::condition_variable idle;
        std::size_t running = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Sets `s` up as a service under load and binds it to 127.0.0.1:port (0: a
// free one) with the deep queue. Returns the bound port, or -1.
inline int serve_on_loopback(httplib::Server& s, int port = 0) {
    // A kept-alive connection the server closes while idle is reset under
    // the client's next request; the library's 5 s of idling, reading or
    // writing pass on a busy machine between two items of one run.
    s.set_keep_alive_max_count(1000);
    s.set_keep_alive_timeout(300);
    s.set_read_timeout(120);
    s.set_write_timeout(120);
    // A reply goes out as several small writes (head, then body); with Nagle
    // the later ones wait for the client's delayed acknowledgement.
    s.set_tcp_nodelay(true);
    s.new_task_queue = [] { return new ThreadPerConnection; };
    // The library listens before it hands the socket back, so the socket is
    // caught as it is made and listened on again, which deepens its queue.
    auto fd = std::make_shared<int>(-1);
    s.set_socket_options([fd](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *fd = sock;
    });
    int bound = port > 0 ? (s.bind_to_port("127.0.0.1", port) ? port : -1) : s.bind_to_any_port("127.0.0.1");
    if (bound <= 0 || *fd < 0 || ::listen(*fd, SOMAXCONN) != 0) return -1;
    return bound;
}

}  // namespace mirel::test

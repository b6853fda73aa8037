// The loopback SSE transport: GET /sse opens one MCP session as an event
// stream, POST /message?sessionId=… delivers one client message to it. Every
// request passes the Host, Origin and bearer guard first.
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <httplib.h>

#include "core/mcp/http_security.hpp"
#include "core/mcp/transport.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"

namespace mirel::mcp {

namespace {

constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr std::size_t kMaxBody = 4u << 20;
// Answers waiting for a client that does not read its stream; past this the
// session is ended rather than held in memory.
constexpr std::size_t kMaxQueued = 64u << 20;

struct SseStream {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> queue;
    std::size_t queued_bytes = 0;
    bool closed = false;
    std::mutex message_mu;  // one client message at a time into the session
    std::unique_ptr<McpSession> session;

    void push(const std::string& m) {
        {
            std::lock_guard lk(mu);
            if (closed) return;
            queued_bytes += m.size();
            if (queued_bytes > kMaxQueued) {
                closed = true;
                queue.clear();
            } else {
                queue.push_back(m);
            }
        }
        cv.notify_all();
    }
    void end() {
        {
            std::lock_guard lk(mu);
            closed = true;
        }
        cv.notify_all();
    }
};

class Hub {
public:
    Hub(const McpServer& server, std::size_t max_sessions) : server_(server), max_sessions_(max_sessions) {}

    std::shared_ptr<SseStream> open(std::string& id) {
        std::lock_guard lk(mu_);
        if (shutting_down_ || streams_.size() >= max_sessions_) return nullptr;
        id = crypto::hex_encode(crypto::random_bytes(16));
        auto s = std::make_shared<SseStream>();
        std::weak_ptr<SseStream> weak = s;
        s->session = std::make_unique<McpSession>(server_, [weak](const std::string& m) {
            if (auto p = weak.lock()) p->push(m);
        });
        streams_[id] = s;
        return s;
    }

    std::shared_ptr<SseStream> find(const std::string& id) {
        std::lock_guard lk(mu_);
        auto it = streams_.find(id);
        return it == streams_.end() ? nullptr : it->second;
    }

    void release(const std::string& id) {
        std::shared_ptr<SseStream> s;
        {
            std::lock_guard lk(mu_);
            auto it = streams_.find(id);
            if (it == streams_.end()) return;
            s = it->second;
            streams_.erase(it);
        }
        s->end();
        s->session->close();
    }

    // Ends every session (their calls are stopped) and every open stream.
    void shutdown() {
        std::map<std::string, std::shared_ptr<SseStream>> all;
        {
            std::lock_guard lk(mu_);
            shutting_down_ = true;
            all.swap(streams_);
        }
        for (auto& [id, s] : all) s->end();
        for (auto& [id, s] : all) s->session->close();
    }

private:
    const McpServer& server_;
    std::size_t max_sessions_;
    std::mutex mu_;
    bool shutting_down_ = false;
    std::map<std::string, std::shared_ptr<SseStream>> streams_;
};

std::string sse_event(std::string_view event, std::string_view data) {
    return fmt::format("event: {}\ndata: {}\n\n", event, data);
}

// A listening socket on 127.0.0.1:port (0: any free port), non-blocking.
// Address reuse only: SO_REUSEPORT would let a second server share the port
// instead of failing to bind.
std::expected<int, IoError> listen_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        int err = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(err));
    }
    return fd;
}

std::expected<std::uint16_t, IoError> local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::unexpected(IoError::from_errno(errno));
    return ntohs(a.sin_port);
}

// Waits until `fd` is ready for `events` or `timeout_ms` passes.
bool wait_fd(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// One accepted connection as the HTTP library reads it: the bytes the front
// already took off the socket come first, then the socket itself.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string early, int timeout_ms)
        : fd_(fd), early_(std::move(early)), timeout_ms_(timeout_ms) {}

    bool is_readable() const override { return used_ < early_.size() || wait_fd(fd_, POLLIN, timeout_ms_); }
    bool is_writable() const override { return wait_fd(fd_, POLLOUT, timeout_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (used_ < early_.size()) {
            std::size_t n = std::min(size, early_.size() - used_);
            std::memcpy(ptr, early_.data() + used_, n);
            used_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            if (!wait_fd(fd_, POLLIN, timeout_ms_)) return -1;
            ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n;
        }
    }
    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (!wait_fd(fd_, POLLOUT, timeout_ms_)) return -1;
            ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    ::socket_t socket() const override { return fd_; }

private:
    void address(bool local, std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int r = local ? ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        if (r != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(a.sin_port);
    }

    int fd_;
    std::string early_;
    std::size_t used_ = 0;
    int timeout_ms_;
};

// The HTTP library's routing and handlers, fed with connections whose request
// the front has already read.
class GuardedHttpServer : public httplib::Server {
public:
    // One request per connection; the connection is closed afterwards.
    void serve_connection(int fd, std::string early) {
        {
            ConnectionStream stream(fd, std::move(early), kIoTimeoutMs);
            bool closed = false;
            process_request(stream, true, closed, nullptr);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // Event streams run while this is set; clearing it ends them.
    void set_serving(int listen_fd) { svr_sock_ = listen_fd; }
    void set_stopping() { svr_sock_ = INVALID_SOCKET; }

    static constexpr int kIoTimeoutMs = 5000;
};

// How far a request must have come before a worker takes it: the complete
// head and, when it is small, the complete body.
constexpr std::size_t kMaxHead = 64u << 10;
constexpr std::size_t kMaxEarlyBody = 64u << 10;
// Connections still sending their head; past this the oldest is dropped.
constexpr std::size_t kMaxPending = 512;

enum class Early { NeedMore, Ready, Refuse };

// Whether the bytes received so far hold a request a worker can take.
Early early_request_state(std::string_view buf) {
    std::size_t end = buf.find("\r\n\r\n");
    std::size_t sep = 4;
    if (auto lf = buf.find("\n\n"); lf != std::string_view::npos && (end == std::string_view::npos || lf < end)) {
        end = lf;
        sep = 2;
    }
    if (end == std::string_view::npos) return buf.size() > kMaxHead ? Early::Refuse : Early::NeedMore;
    if (end > kMaxHead) return Early::Refuse;
    // A small declared body is awaited here too; a large one is left to the
    // worker, which reads it under its own time limit.
    std::string_view head = buf.substr(0, end);
    std::size_t pos = 0;
    while (pos < head.size()) {
        std::size_t nl = head.find('\n', pos);
        std::string_view line = head.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? head.size() : nl + 1;
        constexpr std::string_view kName = "content-length:";
        if (line.size() < kName.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < kName.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) match = false;
        if (!match) continue;
        std::size_t length = 0;
        bool digits = false;
        for (char c : line.substr(kName.size())) {
            if (c >= '0' && c <= '9') {
                digits = true;
                length = length * 10 + static_cast<std::size_t>(c - '0');
                if (length > kMaxEarlyBody) return Early::Ready;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return Early::Ready;  // the library answers a malformed length
            }
        }
        if (digits && buf.size() < end + sep + length) return Early::NeedMore;
    }
    return Early::Ready;
}

// Accepts connections and holds each one, without a worker, until its request
// head has arrived; a connection that does not complete its head within the
// deadline is closed. Idle or slow connections therefore never occupy the
// workers that answer complete requests.
class ConnectionFront {
public:
    ConnectionFront(int listen_fd, std::chrono::milliseconds head_deadline, std::size_t workers,
                    GuardedHttpServer& server)
        : listen_fd_(listen_fd), head_deadline_(head_deadline), server_(server), pool_(workers) {}

    ~ConnectionFront() {
        for (auto& p : pending_) ::close(p.fd);
        pool_.shutdown();
    }

    // Runs until `wake_fd` or `interrupt_fd` (ignored when negative) becomes readable.
    void run(int wake_fd, int interrupt_fd) {
        std::vector<pollfd> fds;
        char buf[16384];
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            int timeout = -1;
            if (!pending_.empty()) {
                auto first = std::min_element(pending_.begin(), pending_.end(),
                                              [](const Pending& a, const Pending& b) { return a.deadline < b.deadline; });
                auto left = std::chrono::ceil<std::chrono::milliseconds>(first->deadline - now).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
            }
            fds.clear();
            fds.push_back({wake_fd, POLLIN, 0});
            fds.push_back({interrupt_fd, POLLIN, 0});
            fds.push_back({listen_fd_, POLLIN, 0});
            for (const auto& p : pending_) fds.push_back({p.fd, POLLIN, 0});
            int r = ::poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno != EINTR) return;
            if (r < 0) continue;
            if (fds[0].revents || fds[1].revents) return;
            std::vector<Pending> still;
            still.reserve(pending_.size());
            const auto after = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                Pending& p = pending_[i];
                Early state = Early::NeedMore;
                if (r > 0 && fds[i + 3].revents) {
                    ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        p.data.append(buf, static_cast<std::size_t>(n));
                        state = early_request_state(p.data);
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        state = Early::Refuse;
                    }
                }
                if (state == Early::NeedMore && after >= p.deadline) state = Early::Refuse;
                if (state == Early::NeedMore) {
                    still.push_back(std::move(p));
                } else if (state == Early::Ready) {
                    dispatch(p.fd, std::move(p.data));
                } else {
                    ::close(p.fd);
                }
            }
            pending_.swap(still);
            if (r > 0 && fds[2].revents) accept_all(after);
        }
    }

private:
    struct Pending {
        int fd;
        std::string data;
        std::chrono::steady_clock::time_point deadline;
    };

    void accept_all(std::chrono::steady_clock::time_point now) {
        for (;;) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            if (pending_.size() >= kMaxPending) {
                ::close(pending_.front().fd);
                pending_.erase(pending_.begin());
            }
            pending_.push_back({fd, {}, now + head_deadline_});
        }
    }

    void dispatch(int fd, std::string data) {
        pool_.enqueue([this, fd, data = std::move(data)]() mutable { server_.serve_connection(fd, std::move(data)); });
    }

    int listen_fd_;
    std::chrono::milliseconds head_deadline_;
    GuardedHttpServer& server_;
    httplib::ThreadPool pool_;
    std::vector<Pending> pending_;
};

// Ctrl-C and SIGTERM while the server runs: the handler only writes a byte
// into a pipe that the serving thread polls.
int g_interrupt_fd = -1;
extern "C" void on_interrupt(int) {
    int saved = errno;
    char b = 1;
    if (g_interrupt_fd >= 0) [[maybe_unused]] auto n = ::write(g_interrupt_fd, &b, 1);
    errno = saved;
}

class InterruptWatch {
public:
    std::expected<void, IoError> install() {
        int p[2];
        if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(IoError::from_errno(errno));
        read_fd_ = p[0];
        write_fd_ = p[1];
        g_interrupt_fd = write_fd_;
        struct sigaction sa {};
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(SIGINT, &sa, &old_int_) != 0 || ::sigaction(SIGTERM, &sa, &old_term_) != 0)
            return std::unexpected(IoError::from_errno(errno));
        installed_ = true;
        return {};
    }
    int fd() const { return read_fd_; }
    ~InterruptWatch() {
        if (installed_) {
            ::sigaction(SIGINT, &old_int_, nullptr);
            ::sigaction(SIGTERM, &old_term_, nullptr);
        }
        g_interrupt_fd = -1;
        if (read_fd_ >= 0) ::close(read_fd_);
        if (write_fd_ >= 0) ::close(write_fd_);
    }

private:
    int read_fd_ = -1, write_fd_ = -1;
    bool installed_ = false;
    struct sigaction old_int_ {}, old_term_ {};
};

}  // namespace

std::expected<void, IoError> mcp_sse_loopback_only(std::string_view host) {
    in_addr a{};
    std::string h(host);
    if (::inet_pton(AF_INET, h.c_str(), &a) == 1 && a.s_addr == htonl(INADDR_LOOPBACK)) return {};
    return std::unexpected(IoError{IoKind::InvalidInput, "MCP SSE only supports 127.0.0.1"});
}

std::string sse_banner(std::uint16_t port, std::string_view token) {
    return fmt::format("MCP SSE listening on http://127.0.0.1:{}/sse\nAuthorization: Bearer {}\n", port, token);
}

std::expected<void, IoError> serve_mcp_sse(const McpServer& server, std::string_view host, std::uint16_t port,
                                           const SseServeOptions& options) {
    if (auto r = mcp_sse_loopback_only(host); !r) return r;

    auto listener = listen_loopback(port);
    if (!listener) return std::unexpected(listener.error());
    const int listen_fd = *listener;
    struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } close_listener{listen_fd};
    auto bound = local_port(listen_fd);
    if (!bound) return std::unexpected(bound.error());
    const std::uint16_t bound_port = *bound;

    GuardedHttpServer svr;
    svr.set_payload_max_length(kMaxBody);

    std::string token = new_bearer_token();
    const McpHttpSecurityState state = security_state_for(token, bound_port);
    Hub hub(server, options.max_sessions);

    svr.set_pre_routing_handler([state](const httplib::Request& req, httplib::Response& res) {
        HeaderList headers(req.headers.begin(), req.headers.end());
        if (auto rej = check_mcp_http_request(state, headers)) {
            auto r = mcp_http_rejection(*rej);
            res.status = r.status;
            if (r.www_authenticate) res.set_header("www-authenticate", "Bearer");
            res.set_content(std::string(r.body), std::string(kRejectionContentType));
            return httplib::Server::HandlerResponse::Handled;
        }
        // Nothing behind the guard sees the credential. The server owns the
        // request object; the guard is handed a read-only view of it.
        const_cast<httplib::Request&>(req).headers.erase("authorization");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    svr.Get("/sse", [&hub](const httplib::Request&, httplib::Response& res) {
        std::string id;
        auto stream = hub.open(id);
        if (!stream) {
            res.status = 503;
            res.set_content("too many open event streams", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        auto first = std::make_shared<bool>(true);
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream, id, first](std::size_t, httplib::DataSink& sink) {
                if (*first) {
                    *first = false;
                    std::string e = sse_event("endpoint", "/message?sessionId=" + id);
                    return sink.write(e.data(), e.size());
                }
                std::deque<std::string> batch;
                {
                    std::unique_lock lk(stream->mu);
                    stream->cv.wait_for(lk, kKeepAlive, [&] { return stream->closed || !stream->queue.empty(); });
                    if (stream->closed) return false;
                    batch.swap(stream->queue);
                    stream->queued_bytes = 0;
                }
                if (batch.empty()) return sink.write(":ping\n\n", 7);
                for (const auto& m : batch) {
                    std::string e = sse_event("message", m);
                    if (!sink.write(e.data(), e.size())) return false;
                }
                return true;
            },
            [&hub, id](bool) { hub.release(id); });
    });

    svr.Post("/message", [&hub](const httplib::Request& req, httplib::Response& res) {
        auto stream = req.has_param("sessionId") ? hub.find(req.get_param_value("sessionId")) : nullptr;
        if (!stream) {
            res.status = 404;
            res.set_content("session not found", "text/plain; charset=utf-8");
            return;
        }
        bool ok;
        {
            std::lock_guard lk(stream->message_mu);
            ok = stream->session->on_message(req.body);
        }
        if (!ok) {
            // The handshake failed: that session ends, nothing else does.
            stream->end();
            res.status = 400;
            res.set_content(stream->session->failure().value_or("bad message"), "text/plain; charset=utf-8");
            return;
        }
        res.status = 202;
        res.set_content("Accepted", "text/plain; charset=utf-8");
    });

    InterruptWatch interrupt;
    if (options.watch_interrupt)
        if (auto r = interrupt.install(); !r) return r;

    // The banner is the token's one appearance; afterwards only its digest
    // exists. A standard error that is not open loses the banner, nothing more.
    {
        std::string banner = sse_banner(bound_port, token);
        bool ok = fdio::write_all(options.banner_fd, banner);
        int err = errno;
        std::fill(banner.begin(), banner.end(), '\0');
        std::fill(token.begin(), token.end(), '\0');
        token.clear();
        if (!ok && err != EBADF) return std::unexpected(IoError::from_errno(err));
    }

    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return std::unexpected(IoError::from_errno(errno));
    struct CloseWake {
        int fd;
        ~CloseWake() { ::close(fd); }
    } close_wake{wake};
    auto signal_wake = [wake] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    };
    std::stop_callback on_stop(options.stop, signal_wake);

    svr.set_serving(listen_fd);
    {
        ConnectionFront front(listen_fd, options.head_deadline, options.max_sessions + 8, svr);
        if (options.on_listening) options.on_listening(bound_port);
        front.run(wake, interrupt.fd());
        // Sessions first (no further message reaches a client), then the
        // event streams end, then the workers finish what they hold.
        hub.shutdown();
        svr.set_stopping();
    }
    return {};
}

}  // namespace mirel::mcp

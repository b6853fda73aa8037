// The loopback SSE transport: GET /sse opens one MCP session as an event
// stream, POST /message?sessionId=… delivers one client message to it. Every
// request passes the Host, Origin and bearer guard first.
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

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

// The operating system's reason a bind on 127.0.0.1:port fails, found by
// trying it once more the way the HTTP server does.
IoError bind_error(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return IoError::from_errno(errno);
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int err = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) err = errno;
    else if (::listen(fd, 1) != 0) err = errno;
    ::close(fd);
    if (err) return IoError::from_errno(err);
    return IoError{IoKind::Other, fmt::format("cannot listen on 127.0.0.1:{}", port)};
}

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

    httplib::Server svr;
    const std::size_t threads = options.max_sessions + 8;
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    svr.set_payload_max_length(kMaxBody);
    svr.set_keep_alive_timeout(2);
    // Address reuse only: the library's default also sets SO_REUSEPORT, which
    // would let a second server share the port instead of failing to bind.
    svr.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    svr.set_read_timeout(5);

    int bound = port;
    if (port == 0) bound = svr.bind_to_any_port("127.0.0.1");
    else if (!svr.bind_to_port("127.0.0.1", port)) bound = -1;
    if (bound <= 0) return std::unexpected(bind_error(port));
    const auto bound_port = static_cast<std::uint16_t>(bound);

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
    auto signal_wake = [wake] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    };
    std::stop_callback on_stop(options.stop, signal_wake);
    std::atomic<bool> listen_ok{true}, runner_done{false};
    std::thread runner([&] {
        listen_ok = svr.listen_after_bind();
        runner_done = true;
        signal_wake();
    });
    // The library's stop() does nothing until its accept loop runs.
    while (!svr.is_running() && !runner_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (options.on_listening) options.on_listening(bound_port);

    for (;;) {
        pollfd fds[2] = {{wake, POLLIN, 0}, {interrupt.fd(), POLLIN, 0}};
        int n = interrupt.fd() >= 0 ? 2 : 1;
        int r = ::poll(fds, static_cast<nfds_t>(n), -1);
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    // Sessions first (no further message reaches a client), then the event
    // streams end, then the listener stops and the connections drain.
    const bool ended_by_itself = runner_done;
    hub.shutdown();
    while (!runner_done) {
        svr.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.join();
    ::close(wake);
    if (ended_by_itself && !listen_ok) return std::unexpected(IoError{IoKind::Other, "the HTTP server stopped unexpectedly"});
    return {};
}

}  // namespace mirel::mcp

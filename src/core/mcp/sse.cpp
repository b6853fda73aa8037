// The loopback SSE transport: GET /sse opens one MCP session as an event
// stream, POST /message?sessionId=… delivers one client message to it. Every
// request passes the Host, Origin and bearer guard first.
#include <cerrno>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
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

constexpr std::size_t kMaxBody = 4u << 20;
// A large reply goes onto the event stream in slices of this size, so that
// writing it copies no more than one slice at a time.
constexpr std::size_t kWriteSlice = 64u << 10;

// Client messages that may wait for one session.
constexpr std::size_t kMaxInboxMessages = 256;
constexpr std::size_t kMaxInboxBytes = 16u << 20;

// The connection the current worker thread serves; the event stream handler
// keeps it to notice a client that goes away while nothing is sent.
thread_local int t_connection_fd = -1;

void raise_to(std::atomic<std::size_t>& peak, std::size_t v) {
    std::size_t cur = peak.load();
    while (cur < v && !peak.compare_exchange_weak(cur, v)) {
    }
}

// One line for the server's log; dropped rather than waited for when the log
// cannot take it now, so that no session stalls on a full log.
void log_line(int fd, const std::string& line) {
    pollfd p{fd, POLLOUT, 0};
    if (fd < 0 || ::poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return;
    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
}

struct StreamLimits {
    std::size_t max_messages;
    std::size_t max_bytes;
    int log_fd;
};

// Whether a session holding `own` bytes may take `add` more when all open
// sessions together hold `total` of the `cap` they share: always within the
// total, and past it only within the session's share of it.
bool within_share(std::size_t own, std::size_t add, std::size_t total, std::size_t cap, std::size_t sessions) {
    if (total + add <= cap) return true;
    return own + add <= cap / std::max<std::size_t>(sessions, 1);
}

class SseStream;

// What the sessions of one server hold together: the replies their clients
// have not taken (with the one being written), and the client messages
// waiting to be handled. One lock covers every stream's replies, so that a
// reply which would pass the total can close the stream holding the most.
struct SharedHold {
    // Bytes held under one bound, shown in the counters as they change.
    struct Tally {
        const std::size_t cap;
        std::atomic<std::size_t>& now;
        std::atomic<std::size_t>& peak;
        std::size_t bytes = 0;
        void add(std::size_t n) {
            bytes += n;
            now = bytes;
            raise_to(peak, bytes);
        }
        void drop(std::size_t n) {
            bytes -= n;
            now = bytes;
        }
    };

    SharedHold(std::size_t reply_cap, std::size_t waiting_cap, std::shared_ptr<SseCounters> c)
        : counters(std::move(c)), replies{reply_cap, counters->unread_bytes, counters->peak_total_unread_bytes},
          waiting{waiting_cap, counters->waiting_bytes, counters->peak_total_waiting_bytes} {}

    std::mutex mu;
    const std::shared_ptr<SseCounters> counters;
    Tally replies;
    Tally waiting;
    std::vector<SseStream*> open;  // streams not yet ended
};

std::string share_closed_line(std::size_t replies, std::size_t bytes, const SharedHold& hold) {
    return fmt::format("MCP SSE session closed: its client left {} replies ({} bytes) unread, more than its share "
                       "of what all sessions may hold ({} bytes among {} sessions)\n",
                       replies, bytes, hold.replies.cap, hold.open.size());
}

// One event stream: the replies its client has not yet taken, and the
// connection that carries them.
class SseStream {
public:
    enum class Wait { Woken, Idle, PeerGone };

    SseStream(int conn_fd, StreamLimits limits, std::shared_ptr<SharedHold> hold)
        : conn_fd_(conn_fd), limits_(limits), hold_(std::move(hold)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~SseStream() {
        stop_inbox();
        std::lock_guard lk(hold_->mu);
        if (!closed_) detach_locked();
    }

    std::mutex message_mu;  // handshake messages, one at a time into the session
    std::atomic<bool> ready{false};  // handshake done: messages go through the inbox
    std::unique_ptr<McpSession> session;

    bool usable() const { return wake_.fd >= 0; }

    // Counts the stream among the open ones that share the server's bounds.
    void attach() {
        std::lock_guard lk(hold_->mu);
        hold_->open.push_back(this);
    }

    // Client messages after the handshake wait here and are handed to the
    // session in order by the stream's own thread, so that a message that has
    // to wait (for a free call slot) holds no HTTP worker.
    enum class Deliver { Queued, Full, Closed };
    Deliver deliver(std::string body) {
        {
            std::lock_guard lk(in_mu_);
            if (in_closed_) return Deliver::Closed;
            if (!inbox_.empty() && (inbox_.size() >= kMaxInboxMessages || inbox_bytes_ + body.size() > kMaxInboxBytes))
                return Deliver::Full;
            {
                std::lock_guard hl(hold_->mu);
                auto& waiting = hold_->waiting;
                if (!within_share(inbox_bytes_, body.size(), waiting.bytes, waiting.cap, hold_->open.size()))
                    return Deliver::Full;
                waiting.add(body.size());
            }
            inbox_bytes_ += body.size();
            inbox_.push_back(std::move(body));
            if (!inbox_thread_.joinable()) inbox_thread_ = std::thread([this] { run_inbox(); });
        }
        in_cv_.notify_one();
        return Deliver::Queued;
    }

    // Drops what waits and ends the inbox thread; after the session is closed,
    // so that a message waiting for a call slot is let go.
    void stop_inbox() {
        std::thread t;
        std::deque<std::string> dropped;
        {
            std::lock_guard lk(in_mu_);
            in_closed_ = true;
            dropped.swap(inbox_);
            {
                std::lock_guard hl(hold_->mu);
                hold_->waiting.drop(inbox_bytes_);
            }
            inbox_bytes_ = 0;
            t = std::move(inbox_thread_);
        }
        in_cv_.notify_all();
        if (!t.joinable()) return;
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }

    // Queues one reply. A client that leaves too much unread loses its
    // session rather than the server holding it all; so does one that holds
    // more than its share when all sessions together would pass their bound.
    void push(std::string m) {
        std::string logged;
        std::vector<std::deque<std::string>> freed;
        {
            std::lock_guard lk(hold_->mu);
            if (closed_) return;
            if (!queue_.empty() &&
                (queue_.size() >= limits_.max_messages || queued_bytes_ + m.size() > limits_.max_bytes)) {
                logged = fmt::format("MCP SSE session closed: its client left {} replies ({} bytes) unread, more "
                                     "than a session may hold ({} replies or {} bytes)\n",
                                     queue_.size() + 1, queued_bytes_ + m.size(), limits_.max_messages,
                                     limits_.max_bytes);
                freed.push_back(close_locked(true));
            } else if (!make_room_locked(m.size(), logged, freed)) {
                logged += share_closed_line(queue_.size() + (writing_ > 0) + 1, held() + m.size(), *hold_);
                freed.push_back(close_locked(true));
            } else {
                const std::size_t size = m.size();
                queue_.push_back(std::move(m));
                queued_bytes_ += size;
                hold_->replies.add(size);
                raise_to(hold_->counters->peak_unread_messages, queue_.size());
                raise_to(hold_->counters->peak_unread_bytes, queued_bytes_);
            }
            signal();
        }
        freed.clear();
        if (!logged.empty()) log_line(limits_.log_fd, logged);
    }

    // Ends the stream and its connection; idempotent.
    void end() {
        std::deque<std::string> freed;
        std::lock_guard lk(hold_->mu);
        if (closed_) return;
        freed = close_locked(false);
    }

    bool closed() {
        std::lock_guard lk(hold_->mu);
        return closed_;
    }

    // The oldest unread reply, or nothing (the stream ended, or none waits).
    // A reply taken still counts as held until written() says it has left.
    enum class Take { Got, Empty, Closed };
    Take take(std::string& out) {
        std::lock_guard lk(hold_->mu);
        if (closed_) return Take::Closed;
        if (queue_.empty()) return Take::Empty;
        out = std::move(queue_.front());
        queue_.pop_front();
        queued_bytes_ -= out.size();
        hold_->replies.drop(writing_);
        writing_ = out.size();
        return Take::Got;
    }

    // The reply last taken has been written, or its write failed.
    void written() {
        std::lock_guard lk(hold_->mu);
        if (closed_) return;
        hold_->replies.drop(writing_);
        writing_ = 0;
    }

    // Waits until something is queued or the stream ends (Woken), until
    // `deadline` (Idle), or until the client closes its connection.
    Wait wait(std::chrono::steady_clock::time_point deadline) {
        char scrap[4096];
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            int timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
            pollfd p[2] = {{wake_.fd, POLLIN, 0}, {conn_fd_, POLLIN | POLLRDHUP, 0}};
            int r = ::poll(p, 2, timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return Wait::PeerGone;
            if (p[1].revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return Wait::PeerGone;
            if (p[1].revents & POLLIN) {
                // Nothing is expected from the client on an event stream; what
                // it sends is dropped, and its end of input means it left.
                ssize_t n = ::recv(conn_fd_, scrap, sizeof scrap, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    return Wait::PeerGone;
            }
            if (p[0].revents & POLLIN) {
                std::uint64_t v;
                [[maybe_unused]] auto n = ::read(wake_.fd, &v, sizeof v);
                return Wait::Woken;
            }
            if (r == 0 && std::chrono::steady_clock::now() >= deadline) return Wait::Idle;
        }
    }

private:
    void run_inbox() {
        for (;;) {
            std::string m;
            {
                std::unique_lock lk(in_mu_);
                in_cv_.wait(lk, [&] { return in_closed_ || !inbox_.empty(); });
                if (in_closed_) return;
                m = std::move(inbox_.front());
                inbox_.pop_front();
                inbox_bytes_ -= m.size();
                std::lock_guard hl(hold_->mu);
                hold_->waiting.drop(m.size());
            }
            // Past the handshake a message cannot fail the session; one
            // whose stream has ended starts nothing more.
            if (!closed()) session->on_message(m);
        }
    }

    std::size_t held() const { return queued_bytes_ + writing_; }

    // Room for `add` more bytes of replies within the total: false when this
    // stream would pass its share; otherwise the streams holding the most are
    // closed until the reply fits.
    bool make_room_locked(std::size_t add, std::string& logged, std::vector<std::deque<std::string>>& freed) {
        auto& replies = hold_->replies;
        if (within_share(held(), add, replies.bytes, replies.cap, hold_->open.size())) {
            while (replies.bytes + add > replies.cap) {
                SseStream* most = nullptr;
                for (SseStream* s : hold_->open)
                    if (s != this && (!most || s->held() > most->held())) most = s;
                if (!most || most->held() == 0) return false;
                logged += share_closed_line(most->queue_.size() + (most->writing_ > 0), most->held(), *hold_);
                freed.push_back(most->close_locked(true));
            }
            return true;
        }
        return false;
    }

    // The stream no longer counts among the open ones, nor what it held.
    void detach_locked() {
        closed_ = true;
        hold_->replies.drop(held());
        queued_bytes_ = 0;
        writing_ = 0;
        std::erase(hold_->open, this);
    }

    // Ends the stream and hands back its replies, to be freed once the lock
    // is let go.
    std::deque<std::string> close_locked(bool for_unread) {
        detach_locked();
        if (for_unread) ++hold_->counters->closed_unread;
        std::deque<std::string> taken;
        taken.swap(queue_);
        // Also ends a write blocked on a client that does not read. The
        // connection stays open until the stream's handler has let go of it.
        ::shutdown(conn_fd_, SHUT_RDWR);
        signal();
        return taken;
    }
    void signal() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_.fd, &one, sizeof one);
    }

    const int conn_fd_;
    const StreamLimits limits_;
    const std::shared_ptr<SharedHold> hold_;
    fdio::UniqueFd wake_;
    // Under hold_->mu.
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    std::size_t writing_ = 0;
    bool closed_ = false;

    std::mutex in_mu_;
    std::condition_variable in_cv_;
    std::deque<std::string> inbox_;
    std::size_t inbox_bytes_ = 0;
    bool in_closed_ = false;
    std::thread inbox_thread_;
};

// Replies are large and short-lived, made and freed on many threads, each of
// which may have an arena of its own. Fixed thresholds give a large reply
// memory of its own, returned when it is freed, and keep an arena from
// holding on to its free top; trimming returns the free pages in between.
void fix_allocator_thresholds() {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}
void give_back_freed_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

class Hub {
public:
    Hub(const McpServer& server, const SseServeOptions& options)
        : server_(server), max_sessions_(options.max_sessions),
          limits_{std::max<std::size_t>(options.max_unread_messages, 1), options.max_unread_bytes, options.log_fd},
          counters_(options.counters ? options.counters : std::make_shared<SseCounters>()),
          hold_(std::make_shared<SharedHold>(options.max_unread_total_bytes, options.max_waiting_total_bytes,
                                             counters_)) {}

    std::shared_ptr<SseStream> open(int conn_fd, std::string& id) {
        std::lock_guard lk(mu_);
        if (shutting_down_ || streams_.size() >= max_sessions_) return nullptr;
        auto s = std::make_shared<SseStream>(conn_fd, limits_, hold_);
        if (!s->usable()) return nullptr;
        s->attach();
        id = crypto::hex_encode(crypto::random_bytes(16));
        std::weak_ptr<SseStream> weak = s;
        s->session = std::make_unique<McpSession>(server_, [weak](std::string m) {
            if (auto p = weak.lock()) p->push(std::move(m));
        });
        streams_[id] = s;
        counters_->open_streams = streams_.size();
        return s;
    }

    std::shared_ptr<SseStream> find(const std::string& id) {
        std::lock_guard lk(mu_);
        auto it = streams_.find(id);
        return it == streams_.end() ? nullptr : it->second;
    }

    // The stream's slot is free as soon as this returns; its session's calls
    // are stopped afterwards, and what they held is given back.
    void release(const std::string& id) {
        std::shared_ptr<SseStream> s;
        {
            std::lock_guard lk(mu_);
            auto it = streams_.find(id);
            if (it == streams_.end()) return;
            s = it->second;
            streams_.erase(it);
            counters_->open_streams = streams_.size();
        }
        s->end();
        s->session->close();
        s->stop_inbox();
        give_back_freed_memory();
    }

    // Ends every session (their calls are stopped) and every open stream.
    void shutdown() {
        std::map<std::string, std::shared_ptr<SseStream>> all;
        {
            std::lock_guard lk(mu_);
            shutting_down_ = true;
            all.swap(streams_);
            counters_->open_streams = 0;
        }
        for (auto& [id, s] : all) s->end();
        for (auto& [id, s] : all) {
            s->session->close();
            s->stop_inbox();
        }
    }

private:
    const McpServer& server_;
    std::size_t max_sessions_;
    StreamLimits limits_;
    std::shared_ptr<SseCounters> counters_;
    std::shared_ptr<SharedHold> hold_;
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
    explicit GuardedHttpServer(std::chrono::milliseconds io_timeout)
        : io_timeout_ms_(static_cast<int>(std::clamp<long long>(io_timeout.count(), 1, INT_MAX))) {}

    // One request per connection; the connection is closed afterwards.
    void serve_connection(int fd, std::string early) {
        {
            ConnectionStream stream(fd, std::move(early), io_timeout_ms_);
            bool closed = false;
            t_connection_fd = fd;
            process_request(stream, true, closed, nullptr);
            t_connection_fd = -1;
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // Event streams run while this is set; clearing it ends them.
    void set_serving(int listen_fd) { svr_sock_ = listen_fd; }
    void set_stopping() { svr_sock_ = INVALID_SOCKET; }

private:
    int io_timeout_ms_;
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
    fix_allocator_thresholds();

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

    GuardedHttpServer svr(options.io_timeout);
    svr.set_payload_max_length(kMaxBody);

    std::string token = new_bearer_token();
    const McpHttpSecurityState state = security_state_for(token, bound_port);
    Hub hub(server, options);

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

    const auto keep_alive = std::max(options.keep_alive, std::chrono::milliseconds(1));
    svr.Get("/sse", [&hub, keep_alive](const httplib::Request&, httplib::Response& res) {
        std::string id;
        auto stream = t_connection_fd >= 0 ? hub.open(t_connection_fd, id) : nullptr;
        if (!stream) {
            res.status = 503;
            res.set_content("too many open event streams", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        auto first = std::make_shared<bool>(true);
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream, id, first, keep_alive](std::size_t, httplib::DataSink& sink) {
                if (*first) {
                    *first = false;
                    std::string e = sse_event("endpoint", "/message?sessionId=" + id);
                    return sink.write(e.data(), e.size());
                }
                const auto deadline = std::chrono::steady_clock::now() + keep_alive;
                std::string m;
                for (;;) {
                    auto got = stream->take(m);
                    if (got == SseStream::Take::Closed) return false;
                    if (got == SseStream::Take::Got) break;
                    auto w = stream->wait(deadline);
                    if (w == SseStream::Wait::PeerGone) return false;
                    if (w == SseStream::Wait::Idle) return sink.write(":ping\n\n", 7);
                }
                // The reply counts as held until it has left, however that ends.
                struct Written {
                    SseStream& s;
                    ~Written() { s.written(); }
                } written{*stream};
                std::string e = sse_event("message", m);
                std::string().swap(m);
                for (std::size_t at = 0; at < e.size(); at += kWriteSlice)
                    if (!sink.write(e.data() + at, std::min(kWriteSlice, e.size() - at))) return false;
                return true;
            },
            // The slot is given back the moment the connection is done with,
            // before the connection itself is closed.
            [&hub, stream, id](bool) {
                stream->end();
                hub.release(id);
            });
    });

    svr.Post("/message", [&hub](const httplib::Request& req, httplib::Response& res) {
        auto stream = req.has_param("sessionId") ? hub.find(req.get_param_value("sessionId")) : nullptr;
        auto not_found = [&res] {
            res.status = 404;
            res.set_content("session not found", "text/plain; charset=utf-8");
        };
        if (!stream || stream->closed()) return not_found();
        if (!stream->ready) {
            std::unique_lock lk(stream->message_mu);
            if (!stream->session->ready()) {
                bool ok = stream->session->on_message(req.body);
                if (stream->session->ready()) stream->ready = true;
                lk.unlock();
                if (!ok) {
                    // The handshake failed: that session ends, nothing else does.
                    stream->end();
                    res.status = 400;
                    res.set_content(stream->session->failure().value_or("bad message"), "text/plain; charset=utf-8");
                    return;
                }
                res.status = 202;
                res.set_content("Accepted", "text/plain; charset=utf-8");
                return;
            }
        }
        switch (stream->deliver(req.body)) {
            case SseStream::Deliver::Closed: return not_found();
            case SseStream::Deliver::Full:
                res.status = 503;
                res.set_content("too many messages waiting for this session", "text/plain; charset=utf-8");
                return;
            case SseStream::Deliver::Queued: break;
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

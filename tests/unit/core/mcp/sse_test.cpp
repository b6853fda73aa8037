// The SSE transport served in-process on a free loopback port, spoken to over
// raw sockets so that every header is under the test's control.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/mcp/transport.hpp"

namespace mirel::mcp {
namespace {

using nlohmann::json;

class NullExecutor : public McpToolExecutor {
public:
    McpToolResult call(const std::string& name, const json&, std::stop_token stop) override {
        if (name == "slow") {
            // Runs until the session asks it to stop, like a long child.
            std::mutex mu;
            std::condition_variable_any cv;
            std::unique_lock lk(mu);
            cv.wait(lk, stop, [] { return false; });
            return std::unexpected(std::string("stopped"));
        }
        return McpToolOutcome{json{{"tool", name}}, false};
    }
};

// A receive buffer, when given, is set before connecting.
int connect_to(std::uint16_t port, int timeout_s = 10, int rcvbuf = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{timeout_s, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

// Reads until `until` appears (or the peer closes); what was read.
std::string read_until(int fd, std::string& buf, std::string_view until) {
    char tmp[4096];
    while (buf.find(until) == std::string::npos) {
        ssize_t n = read(fd, tmp, sizeof tmp);
        if (n <= 0) break;
        buf.append(tmp, static_cast<std::size_t>(n));
    }
    auto at = buf.find(until);
    if (at == std::string::npos) return std::exchange(buf, {});
    std::string head = buf.substr(0, at + until.size());
    buf.erase(0, at + until.size());
    return head;
}

std::string request(std::uint16_t port, const std::string& text) {
    int fd = connect_to(port);
    if (fd < 0) return {};
    send_all(fd, text);
    std::string buf;
    std::string all = read_until(fd, buf, "\x01never");
    close(fd);
    return all;
}

struct Running {
    std::shared_ptr<NullExecutor> ex = std::make_shared<NullExecutor>();
    // "big" makes every tool list a large reply.
    McpServer server{"mirel-cli", "1.0.2",
                     {{.name = "qo_zub_ls", .description = "List", .read_only = true},
                      {.name = "slow", .description = "x"},
                      {.name = "big", .description = std::string(256 * 1024, 'd')}},
                     ex};
    std::stop_source stop;
    int banner[2]{-1, -1};
    std::promise<std::uint16_t> port_p;
    std::future<std::expected<void, IoError>> done;
    std::uint16_t port = 0;
    std::string token;

    explicit Running(std::chrono::milliseconds head_deadline = std::chrono::seconds(10),
                     const std::function<void(SseServeOptions&)>& tune = {}) {
        EXPECT_EQ(pipe(banner), 0);
        SseServeOptions o;
        o.head_deadline = head_deadline;
        if (tune) tune(o);
        o.stop = stop.get_token();
        o.watch_interrupt = false;
        o.banner_fd = banner[1];
        o.on_listening = [this](std::uint16_t p) { port_p.set_value(p); };
        done = std::async(std::launch::async, [this, o] { return serve_mcp_sse(server, "127.0.0.1", 0, o); });
        port = port_p.get_future().get();
        char buf[512];
        ssize_t n = read(banner[0], buf, sizeof buf);
        std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_TRUE(text.starts_with("MCP SSE listening on http://127.0.0.1:" + std::to_string(port) + "/sse\n"));
        auto at = text.find("Authorization: Bearer ");
        if (at != std::string::npos) token = text.substr(at + 22, 43);
    }
    ~Running() {
        stop.request_stop();
        if (done.valid()) done.wait();
        close(banner[0]);
        close(banner[1]);
    }
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
    std::string auth() const { return "Authorization: Bearer " + token + "\r\n"; }
};

TEST(McpSse, RejectionsTable) {
    Running s;
    ASSERT_EQ(s.token.size(), 43u);
    const std::string p = std::to_string(s.port);
    struct Case {
        std::string what;
        std::string head;  // request line and headers, without the final blank line
        int status;
        std::string body;
        bool www;
    };
    const std::vector<Case> cases = {
        {"no host", "GET /sse HTTP/1.1\r\n" + s.auth(), 400, "missing Host header", false},
        {"host no port", "GET /sse HTTP/1.1\r\nHost: 127.0.0.1\r\n" + s.auth(), 400, "malformed Host header", false},
        {"wrong host", "GET /sse HTTP/1.1\r\nHost: evil.example:" + p + "\r\n", 403, "Host is not allowed", false},
        {"wrong port", "GET /sse HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + s.auth(), 403, "Host is not allowed", false},
        {"wrong origin", "GET /sse HTTP/1.1\r\n" + s.host() + "Origin: http://evil.example\r\n" + s.auth(), 403,
         "Origin is not allowed", false},
        {"no token", "GET /sse HTTP/1.1\r\n" + s.host(), 401, "Bearer credential required", true},
        {"wrong token", "GET /sse HTTP/1.1\r\n" + s.host() + "Authorization: Bearer " + std::string(43, 'A') + "\r\n",
         401, "Bearer credential required", true},
        {"token in url only", "GET /sse?token=" + s.token + " HTTP/1.1\r\n" + s.host(), 401,
         "Bearer credential required", true},
        {"message without token",
         "POST /message?sessionId=x HTTP/1.1\r\n" + s.host() + "Content-Length: 2\r\n", 401,
         "Bearer credential required", true},
        {"root path rejected", "GET / HTTP/1.1\r\n" + s.host(), 401, "Bearer credential required", true},
        {"root path passes to not found", "GET / HTTP/1.1\r\n" + s.host() + s.auth(), 404, "", false},
        {"unknown session", "POST /message?sessionId=nope HTTP/1.1\r\n" + s.host() + s.auth() + "Content-Length: 2\r\n",
         404, "session not found", false},
    };
    for (const auto& c : cases) {
        std::string body = c.head.starts_with("POST") ? "{}" : "";
        std::string resp = request(s.port, c.head + "Connection: close\r\n\r\n" + body);
        EXPECT_TRUE(resp.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.what << "\n" << resp;
        if (!c.body.empty()) {
            EXPECT_TRUE(resp.ends_with("\r\n\r\n" + c.body)) << c.what << "\n" << resp;
        }
        bool has_www = resp.find("www-authenticate: Bearer") != std::string::npos ||
                       resp.find("WWW-Authenticate: Bearer") != std::string::npos;
        EXPECT_EQ(has_www, c.www) << c.what;
        if (c.status != 404 && c.status != 200) {
            EXPECT_NE(resp.find("text/plain; charset=utf-8"), std::string::npos) << c.what;
        }
    }
}

TEST(McpSse, SessionOverEventStreamAndShutdownClosesIt) {
    Running s;
    int sse = connect_to(s.port);
    ASSERT_GE(sse, 0);
    send_all(sse, "GET /sse HTTP/1.1\r\n" + s.host() + s.auth() + "\r\n");
    std::string buf;
    std::string head = read_until(sse, buf, "\n\n");
    ASSERT_NE(head.find("text/event-stream"), std::string::npos) << head;
    auto at = head.find("data: /message?sessionId=");
    ASSERT_NE(at, std::string::npos) << head;
    std::string path = head.substr(at + 6, head.find('\n', at) - at - 6);

    auto post = [&](const std::string& body) {
        return request(s.port, "POST " + path + " HTTP/1.1\r\n" + s.host() + s.auth() +
                                   "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    auto next_message = [&]() {
        std::string ev = read_until(sse, buf, "\n\n");
        auto d = ev.find("event: message\ndata: ");
        EXPECT_NE(d, std::string::npos) << ev;
        if (d == std::string::npos) return json();
        std::string data = ev.substr(d + 21);
        return json::parse(data.substr(0, data.find('\n')));
    };
    EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})")
                    .starts_with("HTTP/1.1 202"));
    EXPECT_EQ(next_message()["result"]["protocolVersion"], "2024-11-05");
    EXPECT_TRUE(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").starts_with("HTTP/1.1 202"));
    EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"qo_zub_ls"}})")
                    .starts_with("HTTP/1.1 202"));
    EXPECT_EQ(next_message()["result"]["structuredContent"]["tool"], "qo_zub_ls");
    // A call still running at shutdown is asked to stop; shutdown does not wait it out.
    EXPECT_TRUE(post(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"slow"}})")
                    .starts_with("HTTP/1.1 202"));

    // Shutdown ends the open event stream and the run, promptly.
    s.stop.request_stop();
    ASSERT_EQ(s.done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(s.done.get().has_value());
    std::string rest = read_until(sse, buf, "\x01never");
    EXPECT_EQ(rest.find("event: message"), std::string::npos);
    close(sse);
    EXPECT_LT(connect_to(s.port), 0);  // nothing listens any more
}

// True when the server has closed `fd` (end of stream or reset), false when
// the read timed out with the connection still open.
bool closed_by_server(int fd) {
    char c;
    ssize_t n = read(fd, &c, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

bool still_open(int fd) {
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Connections that never finish their request head hold no worker: with far
// more of them open than there are workers, authenticated requests are still
// answered, while the idle ones are still open.
TEST(McpSse, IdleHalfHeadsDoNotHoldUpOtherRequests) {
    Running s(std::chrono::hours(1));
    std::vector<int> idle;
    for (int i = 0; i < 150; ++i) {
        int fd = connect_to(s.port);
        ASSERT_GE(fd, 0);
        send_all(fd, "POST /message?sessionId=x HTTP/1.1\r\n" + s.host());
        idle.push_back(fd);
    }
    for (int i = 0; i < 3; ++i) {
        std::string resp = request(s.port, "GET / HTTP/1.1\r\n" + s.host() + s.auth() + "Connection: close\r\n\r\n");
        EXPECT_TRUE(resp.starts_with("HTTP/1.1 404")) << resp;
    }
    // A head and its small body in separate writes are taken together.
    int split = connect_to(s.port);
    send_all(split, "POST /message?sessionId=nope HTTP/1.1\r\n" + s.host() + s.auth() + "Content-Length: 2\r\n\r\n");
    send_all(split, "{}");
    std::string buf;
    EXPECT_TRUE(read_until(split, buf, "\x01never").starts_with("HTTP/1.1 404"));
    close(split);
    for (int fd : idle) {
        EXPECT_TRUE(still_open(fd));
        close(fd);
    }
}

TEST(McpSse, UnfinishedOrOversizedHeadIsClosed) {
    Running s(std::chrono::milliseconds(100));
    int slow = connect_to(s.port);
    ASSERT_GE(slow, 0);
    send_all(slow, "GET /sse HTTP/1.1\r\n" + s.host());
    EXPECT_TRUE(closed_by_server(slow));
    close(slow);

    int big = connect_to(s.port);
    ASSERT_GE(big, 0);
    send_all(big, "GET /sse HTTP/1.1\r\nX-Filler: " + std::string(70 * 1024, 'a'));
    EXPECT_TRUE(closed_by_server(big));
    close(big);

    // The server goes on answering.
    std::string resp = request(s.port, "GET / HTTP/1.1\r\n" + s.host() + s.auth() + "Connection: close\r\n\r\n");
    EXPECT_TRUE(resp.starts_with("HTTP/1.1 404")) << resp;
}

// Waits for state the server reports; the limit only keeps a broken server
// from hanging the run and is far beyond what the state needs.
bool eventually(const std::function<bool()>& ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Opens an event stream and reads up to its endpoint event; the socket and
// the session's message path.
std::pair<int, std::string> open_stream(const Running& s, int rcvbuf = 0) {
    int fd = connect_to(s.port, 30, rcvbuf);
    if (fd < 0) return {-1, {}};
    std::string get = "GET /sse HTTP/1.1\r\n" + s.host() + s.auth() + "\r\n";
    if (write(fd, get.data(), get.size()) != static_cast<ssize_t>(get.size())) return {fd, {}};
    // Byte by byte, so that nothing after the endpoint event is taken off the
    // socket; a refused stream is read to its end.
    std::string head;
    char c;
    while (!(head.find("event: endpoint") != std::string::npos && head.ends_with("\n\n")) && read(fd, &c, 1) == 1)
        head.push_back(c);
    if (head.starts_with("HTTP/1.1 503") && head.ends_with("too many open event streams")) return {fd, "503"};
    auto at = head.find("data: /message?sessionId=");
    if (at == std::string::npos) return {fd, {}};
    return {fd, head.substr(at + 6, head.find('\n', at) - at - 6)};
}

std::string post_to(const Running& s, const std::string& path, const std::string& body) {
    return request(s.port, "POST " + path + " HTTP/1.1\r\n" + s.host() + s.auth() +
                               "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
}

void handshake(const Running& s, const std::string& path) {
    const std::string init =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})";
    EXPECT_TRUE(post_to(s, path, init).starts_with("HTTP/1.1 202"));
    EXPECT_TRUE(post_to(s, path, R"({"jsonrpc":"2.0","method":"notifications/initialized"})")
                    .starts_with("HTTP/1.1 202"));
}

// However a client leaves its event stream, its slot is free for the next
// client at once, with no keep-alive or other timer needed to notice.
TEST(McpSse, StreamSlotOfALeavingClientIsFreeAtOnce) {
    auto counters = std::make_shared<SseCounters>();
    Running s(std::chrono::seconds(10), [&](SseServeOptions& o) {
        o.max_sessions = 4;
        o.keep_alive = std::chrono::hours(1);
        o.io_timeout = std::chrono::hours(1);
        o.counters = counters;
    });
    struct Leave {
        std::string what;
        std::function<void(int fd, const std::string& path)> go;
    };
    const std::vector<Leave> ways = {
        {"close", [](int fd, const std::string&) { close(fd); }},
        {"reset",
         [](int fd, const std::string&) {
             linger l{1, 0};
             setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
             close(fd);
         }},
        {"end of output", [](int fd, const std::string&) { shutdown(fd, SHUT_WR); }},
        {"stray bytes, then close",
         [](int fd, const std::string&) {
             send_all(fd, std::string(10000, 'x'));
             close(fd);
         }},
        {"close with a call running",
         [&s](int fd, const std::string& path) {
             handshake(s, path);
             EXPECT_TRUE(post_to(s, path, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"slow"}})")
                             .starts_with("HTTP/1.1 202"));
             close(fd);
         }},
    };
    for (const auto& way : ways) {
        std::vector<std::pair<int, std::string>> open;
        for (int i = 0; i < 4; ++i) {
            open.push_back(open_stream(s));
            ASSERT_FALSE(open.back().second.empty()) << way.what << " stream " << i;
            ASSERT_NE(open.back().second, "503") << way.what << " stream " << i;
        }
        EXPECT_EQ(counters->open_streams.load(), 4u) << way.what;
        auto refused = open_stream(s);
        EXPECT_EQ(refused.second, "503") << way.what;
        close(refused.first);

        way.go(open[0].first, open[0].second);
        ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 3; })) << way.what;
        EXPECT_TRUE(post_to(s, open[0].second, "{}").starts_with("HTTP/1.1 404")) << way.what;
        auto next = open_stream(s);
        EXPECT_TRUE(next.second.starts_with("/message?sessionId=")) << way.what << ": " << next.second;
        open[0] = next;
        for (auto& [fd, path] : open) close(fd);
        ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 0; })) << way.what;
    }
}

// A client that never reads its event stream while it posts requests: the
// replies it leaves unread stay within the bound, the session is closed when
// it would pass it, and the server's log says why.
TEST(McpSse, SessionLeavingRepliesUnreadIsClosedAtTheBound) {
    struct Bound {
        std::string what;
        std::size_t messages;
        std::size_t bytes;
    };
    const std::vector<Bound> bounds = {
        {"message count", 8, 64u << 20},
        {"bytes", 10'000, 1u << 20},
    };
    for (const auto& b : bounds) {
        auto counters = std::make_shared<SseCounters>();
        int log[2];
        ASSERT_EQ(pipe2(log, O_NONBLOCK), 0);
        {
            Running s(std::chrono::seconds(10), [&](SseServeOptions& o) {
                o.max_unread_messages = b.messages;
                o.max_unread_bytes = b.bytes;
                // Neither a keep-alive nor a write timeout ends the stalled
                // stream: only the bound can.
                o.keep_alive = std::chrono::hours(1);
                o.io_timeout = std::chrono::hours(1);
                o.log_fd = log[1];
                o.counters = counters;
            });
            // A client that reads gets every reply, far more than the bound.
            {
                auto [fd, path] = open_stream(s);
                ASSERT_FALSE(path.empty()) << b.what;
                handshake(s, path);
                std::string buf;
                for (int i = 0; i < 20; ++i) {
                    std::string list =
                        R"({"jsonrpc":"2.0","id":)" + std::to_string(100 + i) + R"(,"method":"tools/list"})";
                    ASSERT_TRUE(post_to(s, path, list).starts_with("HTTP/1.1 202")) << b.what;
                    std::string want = "\"id\":" + std::to_string(100 + i) + ",";
                    std::string got = read_until(fd, buf, want);
                    ASSERT_NE(got.find(want), std::string::npos) << b.what << " reply " << i;
                }
                close(fd);
                ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 0; })) << b.what;
                EXPECT_EQ(counters->closed_unread.load(), 0u) << b.what;
            }
            counters->peak_unread_messages = 0;
            counters->peak_unread_bytes = 0;

            auto [fd, path] = open_stream(s, 4096);
            ASSERT_FALSE(path.empty()) << b.what;
            handshake(s, path);
            int accepted = 0;
            bool gone = false;
            // A refused request (too many waiting to be handled) is sent again.
            eventually([&] {
                std::string resp = post_to(s, path, R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
                if (resp.starts_with("HTTP/1.1 404")) gone = true;
                else if (resp.starts_with("HTTP/1.1 202")) ++accepted;
                else if (!resp.starts_with("HTTP/1.1 503")) ADD_FAILURE() << b.what << ": " << resp;
                return gone || accepted >= 1000;
            });
            ASSERT_TRUE(gone) << b.what << ": still open after " << accepted << " unread replies";
            EXPECT_EQ(counters->closed_unread.load(), 1u) << b.what;
            EXPECT_LE(counters->peak_unread_messages.load(), b.messages) << b.what;
            EXPECT_LE(counters->peak_unread_bytes.load(), b.bytes) << b.what;
            EXPECT_GT(counters->peak_unread_messages.load(), 0u) << b.what;
            ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 0; })) << b.what;
            // The client finds its stream ended once it reads what was sent.
            std::string left;
            std::string rest = read_until(fd, left, "\x01never");
            EXPECT_EQ(rest.find("\r\n0\r\n\r\n"), std::string::npos) << b.what;  // cut, not finished
            close(fd);

            // Other clients are served as before.
            auto [fd2, path2] = open_stream(s);
            EXPECT_TRUE(path2.starts_with("/message?sessionId=")) << b.what;
            close(fd2);
        }
        char text[1024] = {};
        ssize_t n = read(log[0], text, sizeof text - 1);
        std::string logged(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_TRUE(logged.starts_with("MCP SSE session closed: its client left ")) << b.what << ": " << logged;
        const std::string why =
            fmt::format("more than a session may hold ({} replies or {} bytes)\n", b.messages, b.bytes);
        EXPECT_NE(logged.find(why), std::string::npos)
            << b.what << ": " << logged;
        close(log[0]);
        close(log[1]);
    }
}

// Reads what the server logged, once it has stopped; one entry per line.
std::vector<std::string> logged_lines(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// Many clients that never read their event streams, beside one that does:
// together they never hold more than the shared bound, each that holds more
// than its share is closed and logged, the reading client is served
// throughout, and what they held is given back once they are gone.
TEST(McpSse, SessionsLeavingRepliesUnreadShareOneBound) {
    constexpr std::size_t kTotal = 4u << 20;
    constexpr int kHogs = 6;
    auto counters = std::make_shared<SseCounters>();
    int log[2];
    ASSERT_EQ(pipe2(log, O_NONBLOCK), 0);
    {
        Running s(std::chrono::seconds(10), [&](SseServeOptions& o) {
            // Only the shared bound can close a session here.
            o.max_unread_messages = 100'000;
            o.max_unread_bytes = 1u << 30;
            o.max_unread_total_bytes = kTotal;
            o.keep_alive = std::chrono::hours(1);
            o.io_timeout = std::chrono::hours(1);
            o.log_fd = log[1];
            o.counters = counters;
        });
        // Each reply (the tool list) is about 260 KB. The reader holds at
        // most two at once, less than its smallest share (the bound over all
        // seven sessions), and so never the most either.
        auto [reader, reader_path] = open_stream(s);
        ASSERT_FALSE(reader_path.empty());
        handshake(s, reader_path);
        std::string rbuf;
        ASSERT_NE(read_until(reader, rbuf, "\"id\":1,").find("\"id\":1,"), std::string::npos);
        struct Hog {
            int fd;
            std::string path;
            bool gone = false;
        };
        std::vector<Hog> hogs;
        for (int i = 0; i < kHogs; ++i) {
            auto [fd, path] = open_stream(s, 4096);
            ASSERT_FALSE(path.empty()) << i;
            handshake(s, path);
            hogs.push_back({fd, path});
        }
        int round = 0;
        for (; round < 200; ++round) {
            bool any = false;
            for (auto& h : hogs) {
                if (h.gone) continue;
                any = true;
                std::string resp = post_to(s, h.path, R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
                if (resp.starts_with("HTTP/1.1 404")) h.gone = true;
                else if (!resp.starts_with("HTTP/1.1 202") && !resp.starts_with("HTTP/1.1 503"))
                    ADD_FAILURE() << resp;
            }
            if (!any) break;
            const std::string id = std::to_string(1000 + round);
            ASSERT_TRUE(post_to(s, reader_path, R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/list"})")
                            .starts_with("HTTP/1.1 202"))
                << round;
            ASSERT_NE(read_until(reader, rbuf, "\"id\":" + id + ",").find("\"id\":" + id + ","), std::string::npos)
                << round;
        }
        for (const auto& h : hogs) EXPECT_TRUE(h.gone) << h.path << " still open after " << round << " rounds";
        EXPECT_EQ(counters->closed_unread.load(), static_cast<std::size_t>(kHogs));
        EXPECT_LE(counters->peak_total_unread_bytes.load(), kTotal);
        EXPECT_GT(counters->peak_total_unread_bytes.load(), kTotal / 2);
        ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 1; }));
        // The reader goes on as before.
        ASSERT_TRUE(post_to(s, reader_path, R"({"jsonrpc":"2.0","id":5,"method":"ping"})").starts_with("HTTP/1.1 202"));
        EXPECT_NE(read_until(reader, rbuf, "\"id\":5,").find("\"id\":5,"), std::string::npos);
        EXPECT_TRUE(eventually([&] { return counters->unread_bytes.load() == 0; }));
        for (auto& h : hogs) close(h.fd);
        close(reader);
        // A closed stream is counted before its session lets go of what it held.
        ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 0; }));
        EXPECT_TRUE(eventually([&] { return counters->unread_bytes.load() == 0; }));
        EXPECT_TRUE(eventually([&] { return counters->waiting_bytes.load() == 0; }));
    }
    auto lines = logged_lines(log[0]);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHogs));
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("MCP SSE session closed: its client left ")) << line;
        EXPECT_NE(line.find(" bytes) unread, more than its share of what all sessions may hold (4194304 bytes among "),
                  std::string::npos)
            << line;
    }
    close(log[0]);
    close(log[1]);
}

// Client messages waiting for busy sessions share one bound too: past it, a
// session holding more than its share is refused further messages, while one
// within its share is still taken; nothing is held once they are gone.
TEST(McpSse, MessagesWaitingInAllSessionsShareOneBound) {
    constexpr std::size_t kTotal = 1u << 20;
    auto counters = std::make_shared<SseCounters>();
    Running s(std::chrono::seconds(10), [&](SseServeOptions& o) {
        o.max_waiting_total_bytes = kTotal;
        o.keep_alive = std::chrono::hours(1);
        o.io_timeout = std::chrono::hours(1);
        o.counters = counters;
    });
    // Four sessions open: a share is a quarter of the bound.
    std::vector<std::pair<int, std::string>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(open_stream(s));
        ASSERT_FALSE(open.back().second.empty()) << i;
    }
    const std::string slow = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"slow"}})";
    const std::string padded = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"slow",)"
                               R"("arguments":{"pad":")" + std::string(100'000, 'p') + R"("}}})";
    // Padded messages a busy session takes before it is refused.
    auto fill = [&](const std::string& path) {
        handshake(s, path);
        // Every call slot taken, and one call waiting for a slot: what is sent
        // next stays waiting.
        for (int i = 0; i < 9; ++i) EXPECT_TRUE(post_to(s, path, slow).starts_with("HTTP/1.1 202"));
        int taken = 0;
        for (int i = 0; i < 100; ++i) {
            std::string resp = post_to(s, path, padded);
            if (resp.starts_with("HTTP/1.1 503")) {
                EXPECT_TRUE(resp.ends_with("\r\n\r\ntoo many messages waiting for this session")) << resp;
                return taken;
            }
            EXPECT_TRUE(resp.starts_with("HTTP/1.1 202")) << resp;
            ++taken;
        }
        return taken;
    };
    // The first fills the bound, far below what a session alone may hold.
    EXPECT_EQ(fill(open[0].second), static_cast<int>(kTotal / padded.size()));
    EXPECT_LE(counters->peak_total_waiting_bytes.load(), kTotal);
    // The second is past the bound at once, yet gets its share.
    EXPECT_EQ(fill(open[1].second), static_cast<int>(kTotal / 4 / padded.size()));
    EXPECT_LE(counters->peak_total_waiting_bytes.load(), kTotal + kTotal / 4);
    for (auto& [fd, path] : open) close(fd);
    ASSERT_TRUE(eventually([&] { return counters->open_streams.load() == 0; }));
    EXPECT_TRUE(eventually([&] { return counters->waiting_bytes.load() == 0; }));
    EXPECT_TRUE(eventually([&] { return counters->unread_bytes.load() == 0; }));
}

// Calls beyond those a session runs at once wait inside the session, not in
// the HTTP workers: every message is answered at once, other clients are
// served, and only a session's own backlog of waiting messages is bounded.
TEST(McpSse, WaitingCallsHoldNoWorker) {
    auto counters = std::make_shared<SseCounters>();
    Running s(std::chrono::seconds(10), [&](SseServeOptions& o) { o.counters = counters; });
    auto [fd, path] = open_stream(s);
    ASSERT_FALSE(path.empty());
    handshake(s, path);
    const std::string slow = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"slow"}})";
    // Far more than there are workers, sent all at once before any answer is read.
    std::vector<int> posts;
    for (int i = 0; i < 100; ++i) {
        int p = connect_to(s.port);
        ASSERT_GE(p, 0);
        send_all(p, "POST " + path + " HTTP/1.1\r\n" + s.host() + s.auth() +
                        "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(slow.size()) + "\r\n\r\n" + slow);
        posts.push_back(p);
    }
    for (int p : posts) {
        std::string buf;
        EXPECT_TRUE(read_until(p, buf, "\x01never").starts_with("HTTP/1.1 202"));
        close(p);
    }
    // Another client gets its own session and its answers meanwhile.
    auto [other, other_path] = open_stream(s);
    ASSERT_TRUE(other_path.starts_with("/message?sessionId="));
    handshake(s, other_path);
    std::string buf;
    ASSERT_NE(read_until(other, buf, "\"id\":1,").find("\"id\":1,"), std::string::npos);
    EXPECT_TRUE(post_to(s, other_path, R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"qo_zub_ls"}})")
                    .starts_with("HTTP/1.1 202"));
    EXPECT_NE(read_until(other, buf, "\"id\":5,").find("\"id\":5,"), std::string::npos);
    // The first session's waiting messages are bounded.
    int refused = 0;
    for (int i = 0; i < 400 && refused == 0; ++i) {
        std::string resp = post_to(s, path, slow);
        if (resp.starts_with("HTTP/1.1 503")) {
            ++refused;
            EXPECT_TRUE(resp.ends_with("\r\n\r\ntoo many messages waiting for this session")) << resp;
        } else {
            EXPECT_TRUE(resp.starts_with("HTTP/1.1 202")) << resp;
        }
    }
    EXPECT_EQ(refused, 1);
    // Leaving ends the calls and frees both slots.
    close(fd);
    close(other);
    EXPECT_TRUE(eventually([&] { return counters->open_streams.load() == 0; }));
}

TEST(McpSse, OnlyIpv4LoopbackAndBusyPortIsAnIoError) {
    for (std::string h : {"::1", "127.0.0.2", "0.0.0.0", "localhost"}) {
        auto r = mcp_sse_loopback_only(h);
        ASSERT_FALSE(r) << h;
        EXPECT_EQ(r.error().kind, IoKind::InvalidInput);
        EXPECT_EQ(r.error().message, "MCP SSE only supports 127.0.0.1");
    }
    Running s;
    int devnull[2];
    ASSERT_EQ(pipe(devnull), 0);
    SseServeOptions o;
    o.watch_interrupt = false;
    o.banner_fd = devnull[1];
    auto r = serve_mcp_sse(s.server, "127.0.0.1", s.port, o);
    close(devnull[1]);
    char c;
    EXPECT_EQ(read(devnull[0], &c, 1), 0);  // no banner
    close(devnull[0]);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoKind::Other);  // address in use
}

}  // namespace
}  // namespace mirel::mcp

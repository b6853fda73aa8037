// The SSE transport served in-process on a free loopback port, spoken to over
// raw sockets so that every header is under the test's control.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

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

int connect_to(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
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
    McpServer server{"mirel-cli", "1.0.2",
                     {{.name = "qo_zub_ls", .description = "List", .read_only = true}, {.name = "slow", .description = "x"}},
                     ex};
    std::stop_source stop;
    int banner[2]{-1, -1};
    std::promise<std::uint16_t> port_p;
    std::future<std::expected<void, IoError>> done;
    std::uint16_t port = 0;
    std::string token;

    explicit Running(std::chrono::milliseconds head_deadline = std::chrono::seconds(10)) {
        EXPECT_EQ(pipe(banner), 0);
        SseServeOptions o;
        o.head_deadline = head_deadline;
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

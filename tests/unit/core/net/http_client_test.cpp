#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/net/http_client.hpp"
#include "core/net/retry.hpp"
#include "core/net/throttle.hpp"
#include "core/support/interrupt.hpp"
#include "unit/core/net/keep_alive_peer.hpp"
#include "support/loopback_server.hpp"
#include "support/paced_bucket.hpp"

namespace mirel::net {
namespace {

// A tiny local server: a redirect, an echo of the request head and body.
class LocalServer {
public:
    LocalServer() {
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/target");
        });
        server_.Get("/target", [](const httplib::Request&, httplib::Response& res) { res.set_content("moved", "text/plain"); });
        server_.Get(".*/seen", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu);
            targets.push_back(req.target);
            peers.insert(req.remote_port);
            res.status = 204;
        });
        server_.Put("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++puts;
            res.set_content(req.body, "application/octet-stream");
        });
        // What a request carried, as the server saw it.
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            Seen s{req.method, {}, req.body};
            for (const char* h : {"x-step", "user-agent", "content-length", "transfer-encoding", "range"})
                if (req.has_header(h)) s.headers[h] = req.get_header_value(h);
            std::lock_guard lock(mu);
            seen.push_back(std::move(s));
            res.set_content("recorded", "text/plain");
        };
        server_.Get("/record", record);
        server_.Put("/record", record);
        server_.Post("/record", record);
        server_.Delete("/record", record);
        // Answers only once the test lets it.
        server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mu);
            hold_cv.wait(lock, [&] { return hold_released; });
            res.set_content("held", "text/plain");
        });
        // Answers a while after the request came, never sooner.
        server_.Get("/pause", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            res.set_content("late", "text/plain");
        });
        port_ = test::serve_on_loopback(server_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::atomic<int> puts{0};
    std::mutex mu;
    std::vector<std::string> targets;
    std::set<int> peers;  // client ports seen: one per connection
    struct Seen {
        std::string method;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    std::vector<Seen> seen;
    std::condition_variable hold_cv;
    bool hold_released = false;
    void release_hold() {
        std::lock_guard lock(mu);
        hold_released = true;
        hold_cv.notify_all();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A hand-written peer for answers no library server gives: folded header
// lines, a head whose body never comes, a body that stalls. Each connection
// reads the request head, then runs `script` on the socket; the peer holds
// the connection open until the test ends.
class RawServer {
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& stop)>;
    explicit RawServer(Script script) : script_(std::move(script)) {
        fd_ = test::listen_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int connections() const { return connections_; }

    static void send_text(int fd, std::string_view s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Sleeps in small steps; false when the test is over.
    static bool pause(std::chrono::milliseconds d, const std::atomic<bool>& stop) {
        auto end = std::chrono::steady_clock::now() + d;
        while (!stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stop;
    }

private:
    void serve() {
        std::vector<std::thread> peers;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            peers.emplace_back([this, c] {
                std::string head;
                char buf[4096];
                while (head.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = ::recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    head.append(buf, static_cast<std::size_t>(n));
                }
                script_(c, stop_);
                pause(std::chrono::hours(1), stop_);
                ::close(c);
            });
        }
        for (auto& t : peers) t.join();
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST(HttpClientTest, RejectsHeaderInjectionBeforeSending) {
    LocalServer srv;
    HttpClient client;
    for (auto h : HeaderList{{"x-a", "v\r\nx-b: 1"}, {"x-a", "v\n"}, {"x-a", std::string("a\0b", 3)}, {"bad name", "v"},
                             {"", "v"}, {"a:b", "v"}}) {
        auto r = client.send(HttpRequest{"PUT", srv.url("/echo"), {h}, std::string("x")});
        ASSERT_FALSE(r);
        EXPECT_TRUE(is_build_error(r.error()));
    }
    EXPECT_EQ(srv.puts, 0);
    EXPECT_TRUE(client.send(HttpRequest{"PUT", srv.url("/echo"), {{"x-a", "tab\tok"}}, std::string("x")}));
}

// Field names are tokens, byte by byte: every byte of the token set passes,
// every other byte (separators, controls, spaces, bytes above 127) fails.
TEST(HttpClientTest, HeaderTokenByteTable) {
    const std::string token_bytes =
        "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool in = token_bytes.find(c) != std::string::npos;
        EXPECT_EQ(is_header_token(std::string("x") + c + "y"), in) << b;
    }
    EXPECT_FALSE(is_header_token(""));
    EXPECT_TRUE(is_header_token("x-zub-content-sha256"));
}

TEST(HttpClientTest, DoesNotFollowRedirects) {
    LocalServer srv;
    HttpClient client;
    auto r = client.send(HttpRequest{"GET", srv.url("/redirect"), {}, {}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
}

TEST(HttpClientTest, FileRangeAndCallbackBodies) {
    LocalServer srv;
    HttpClient client(HttpClientOptions{.no_proxy = true});
    char tmpl[] = "/tmp/mirel-http-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    close(fd);
    auto r = client.send(HttpRequest{"PUT", srv.url("/echo"), {}, FileRangeBody{tmpl, 2, 5}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "23456");
    unlink(tmpl);

    std::string streamed;
    BodySink sink{[&](const ResponseHead& head, std::string_view chunk) {
                      EXPECT_EQ(head.status, 200);
                      streamed.append(chunk);
                      return true;
                  },
                  nullptr};
    int calls = 0;
    CallbackBody cb{[&](char* buf, std::size_t) -> std::ptrdiff_t {
                        if (calls++) return 0;
                        std::memcpy(buf, "abc", 3);
                        return 3;
                    },
                    nullptr, std::nullopt};
    auto s = client.send(HttpRequest{"PUT", srv.url("/echo"), {}, cb}, sink);
    ASSERT_TRUE(s);
    EXPECT_EQ(streamed, "abc");
    EXPECT_TRUE(s->body.empty());
}

TEST(HttpClientTest, MissingFileIsABuildError) {
    HttpClient client;
    auto r = client.send(HttpRequest{"PUT", "http://127.0.0.1:1/x", {}, FileRangeBody{"/nonexistent/file", 0, {}}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(is_build_error(r.error()));
}

// Sixteen senders sharing one client keep reusing their connections rather
// than opening one per request.
TEST(HttpClientTest, ConcurrentRequestsReuseConnections) {
    LocalServer srv;
    HttpClient client(HttpClientOptions{.no_proxy = true});
    std::vector<std::thread> senders;
    std::atomic<int> ok{0};
    for (int t = 0; t < 16; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (auto r = client.send(HttpRequest{"GET", srv.url("/seen"), {}, {}}); r && r->status == 204) ++ok;
        });
    for (auto& t : senders) t.join();
    EXPECT_EQ(ok, 320);
    std::lock_guard lock(srv.mu);
    EXPECT_LE(srv.peers.size(), 32u) << "connections";
}

HttpClientOptions no_proxy_options() {
    HttpClientOptions o;
    o.no_proxy = true;
    return o;
}

HttpRequest put(std::string url, std::string body) {
    HttpRequest r;
    r.method = "PUT";
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

using test::PacedBucket;

// A bandwidth limit holds every body byte, sent and received, to its rate:
// 5,000 bytes up and 5,000 back at 1,000 B/s wait about ten seconds of the
// injected clock, a capacity at a time.
TEST(HttpClientTest, BandwidthLimitPacesBothBodies) {
    LocalServer srv;
    HttpClient client(no_proxy_options());
    PacedBucket paced(1000);
    auto& bucket = paced.bucket;
    const auto& slept = paced.slept;
    const std::string body(5000, 'b');
    HttpRequest req = put(srv.url("/echo"), body);
    req.bandwidth = bucket;
    auto r = client.send(req);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, body);
    EXPECT_GE(slept, std::chrono::milliseconds(9900));
    EXPECT_LE(slept, std::chrono::milliseconds(10100));

    // A stop asked for while waiting ends the send at once.
    int asked = 0;
    HttpRequest stopped = put(srv.url("/echo"), std::string(20'000, 's'));
    stopped.bandwidth = bucket;
    stopped.stop = [&] { return ++asked > 5; };
    auto s = client.send(stopped);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, "request stopped by the caller");
}

// A watched body goes out in small pieces, each told once it passed the
// limit, so a bar can move while one large body is sent.
TEST(HttpClientTest, BodyProgressIsToldPieceByPiece) {
    LocalServer srv;
    HttpClient client(no_proxy_options());
    PacedBucket paced(80'000);
    const std::string body(300'000, 'p');
    struct Case {
        const char* name;
        std::shared_ptr<TokenBucket> bandwidth;
        std::uint64_t largest_piece;
    };
    const Case cases[] = {{"watched", nullptr, 65'536}, {"watched and limited", paced.bucket, 10'000}};
    for (const auto& c : cases) {
        std::vector<std::uint64_t> told;
        HttpRequest req = put(srv.url("/echo"), body);
        req.bandwidth = c.bandwidth;
        req.on_body_sent = [&](std::uint64_t sent) { told.push_back(sent); };
        auto r = client.send(req);
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_FALSE(told.empty()) << c.name;
        EXPECT_EQ(told.back(), body.size()) << c.name;
        EXPECT_GE(told.size(), body.size() / c.largest_piece) << c.name;
        std::uint64_t before = 0;
        for (auto t : told) {
            EXPECT_GT(t, before) << c.name;
            EXPECT_LE(t - before, c.largest_piece) << c.name;
            before = t;
        }
    }
}

// A send made from inside another send's body callback on the same thread
// runs on a handle of its own.
TEST(HttpClientTest, NestedSendFromACallback) {
    LocalServer srv;
    HttpClient client(no_proxy_options());
    std::string inner;
    BodySink sink;
    sink.on_data = [&](const ResponseHead&, std::string_view) {
        if (inner.empty())
            if (auto r = client.send(put(srv.url("/echo"), "in"))) inner = r->body;
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        inner.clear();
        auto r = client.send(put(srv.url("/echo"), "out"), sink);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(inner, "in");
    }
}

// A thread keeps one handle between its sends: nothing one request set (a
// body, HEAD, the share of a client that is gone now) carries over to the
// next, and a client may go while the thread lives on.
TEST(HttpClientTest, KeptHandleCarriesNothingBetweenRequests) {
    LocalServer srv;
    for (int round = 0; round < 3; ++round) {
        HttpClient client(no_proxy_options());
        auto up = client.send(put(srv.url("/echo"), "abc"));
        ASSERT_TRUE(up) << up.error().message;
        EXPECT_EQ(up->body, "abc");
        auto head = client.send(HttpRequest{"HEAD", srv.url("/target"), {}, {}});
        ASSERT_TRUE(head) << head.error().message;
        EXPECT_EQ(head->status, 200);
        EXPECT_TRUE(head->body.empty());
        auto get = client.send(HttpRequest{"GET", srv.url("/target"), {}, {}});
        ASSERT_TRUE(get) << get.error().message;
        EXPECT_EQ(get->body, "moved");
    }
    EXPECT_EQ(srv.puts.load(), 3);
}

// One thread sends in turn requests that each set something of their own
// on the thread's kept handle (method, body, headers, user agent, a range, a
// time-out, a HEAD): each request goes out exactly as asked, with nothing
// left over from the one before.
TEST(HttpClientTest, EachRequestOnAKeptHandleCarriesOnlyItsOwnSettings) {
    LocalServer srv;
    struct Step {
        std::string name;
        HttpClientOptions options;
        HttpRequest request;
        // What the server saw; empty method: the request is not recorded.
        std::string method;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    auto with_agent = [] {
        auto o = no_proxy_options();
        o.user_agent = "agent-a";
        return o;
    };
    const std::vector<Step> steps = {
        {"put with body, header and agent", with_agent(),
         HttpRequest{"PUT", srv.url("/record"), {{"x-step", "1"}, {"range", "bytes=0-1"}}, std::string("abc")}, "PUT",
         {{"x-step", "1"}, {"user-agent", "agent-a"}, {"content-length", "3"}, {"range", "bytes=0-1"}}, "abc"},
        {"plain get", no_proxy_options(), HttpRequest{"GET", srv.url("/record"), {}, {}}, "GET", {}, ""},
        {"delete", no_proxy_options(), HttpRequest{"DELETE", srv.url("/record"), {{"x-step", "3"}}, {}}, "DELETE",
         {{"x-step", "3"}}, ""},
        {"get after a custom method", no_proxy_options(), HttpRequest{"GET", srv.url("/record"), {}, {}}, "GET", {}, ""},
        {"post with body", no_proxy_options(), HttpRequest{"POST", srv.url("/record"), {}, std::string("xyz")}, "POST",
         {{"content-length", "3"}}, "xyz"},
        {"get after a body", with_agent(), HttpRequest{"GET", srv.url("/record"), {{"x-step", "6"}}, {}}, "GET",
         {{"x-step", "6"}, {"user-agent", "agent-a"}}, ""},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        HttpClient client(st.options);
        {
            std::lock_guard lock(srv.mu);
            srv.seen.clear();
        }
        auto r = client.send(st.request);
        ASSERT_TRUE(r) << r.error().message;
        std::lock_guard lock(srv.mu);
        ASSERT_EQ(srv.seen.size(), 1u);
        EXPECT_EQ(srv.seen[0].method, st.method);
        EXPECT_EQ(srv.seen[0].headers, st.headers);
        EXPECT_EQ(srv.seen[0].body, st.body);
    }
    // A HEAD, then a GET: the GET has its body.
    HttpClient plain(no_proxy_options());
    auto head = plain.send(HttpRequest{"HEAD", srv.url("/target"), {}, {}});
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_TRUE(head->body.empty());
    auto get = plain.send(HttpRequest{"GET", srv.url("/target"), {}, {}});
    ASSERT_TRUE(get) << get.error().message;
    EXPECT_EQ(get->body, "moved");
    // A client whose whole exchange may take 1 ms gives up on a reply held
    // until after it returned; the next client, without a limit, waits for a
    // reply that comes 200 ms after its request.
    auto hasty_options = no_proxy_options();
    hasty_options.request_timeout = std::chrono::milliseconds(1);
    HttpClient hasty(hasty_options);
    auto gave_up = hasty.send(HttpRequest{"GET", srv.url("/hold"), {}, {}});
    srv.release_hold();
    ASSERT_FALSE(gave_up);
    EXPECT_TRUE(gave_up.error().timeout) << gave_up.error().message;
    auto late = plain.send(HttpRequest{"GET", srv.url("/pause"), {}, {}});
    ASSERT_TRUE(late) << late.error().message;
    EXPECT_EQ(late->body, "late");
}

TEST(HttpClientTest, PathWithDotSegmentsIsSentAsWritten) {
    LocalServer srv;
    HttpClient client(HttpClientOptions{.no_proxy = true});
    for (std::string path : {"/b/x/../y/seen", "/b/./a/seen", "/b/../../other/seen", "/b/a/./../seen", "/./../seen"}) {
        auto r = client.send(HttpRequest{"GET", srv.url(path) + "?q=1", {}, {}});
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 204) << path;
        std::lock_guard lock(srv.mu);
        EXPECT_EQ(srv.targets.back(), path + "?q=1");
    }
}

// A request on a kept-alive connection that the peer closes after reading it
// goes out once: the client never sends it again by itself, whatever the
// method or body, and the failure says the reply never came. A fresh
// connection closed the same way fails alike. Whether to try again is the
// caller's rule alone, which repeats what may repeat and nothing else.
TEST(HttpClientTest, RequestReadThenDroppedIsSentOnceAndFailsWhileReceiving) {
    struct Case {
        const char* method;
        int body;  // 0 none, 1 bytes, 2 file range, 3 callback that cannot rewind
        int drop_at;  // 2: on the reused connection; 1: on a fresh one
        bool reset;
        bool refuse_after = false;  // a new connection is refused after the drop
    };
    std::vector<Case> cases;
    for (const char* m : {"GET", "HEAD", "POST", "PUT", "DELETE"})
        for (int drop_at : {2, 1})
            for (bool reset : {false, true}) cases.push_back({m, 0, drop_at, reset});
    for (int body : {1, 2, 3})
        for (const char* m : {"POST", "PUT"}) cases.push_back({m, body, 2, false});
    // Even where nothing answers any more, the request is not taken for one
    // that never left: no failure to connect, which is tried again for POST.
    for (const char* m : {"POST", "GET"}) cases.push_back({m, 1, 2, false, true});

    char tmpl[] = "/tmp/mirel-http-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    close(fd);
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} body {} drop at {} reset {} refuse after {}", c.method, c.body, c.drop_at,
                                 c.reset, c.refuse_after));
        test::KeepAlivePeer srv(c.drop_at, c.reset, c.refuse_after);
        HttpClient client(HttpClientOptions{.no_proxy = true});
        if (c.drop_at == 2) {
            auto warm = client.send(HttpRequest{"GET", srv.url("/warm"), {}, {}});
            ASSERT_TRUE(warm) << warm.error().message;
            ASSERT_EQ(warm->body, "ok");
        }
        RequestBody body;
        int reads = 0;
        if (c.body == 1) body = std::string("payload");
        if (c.body == 2) body = FileRangeBody{tmpl, 0, 10};
        if (c.body == 3)
            body = CallbackBody{[&](char* buf, std::size_t) -> std::ptrdiff_t {
                                    if (reads++) return 0;
                                    std::memcpy(buf, "abc", 3);
                                    return 3;
                                },
                                nullptr, 3};
        auto r = client.send(HttpRequest{c.method, srv.url("/x"), {}, std::move(body)});
        EXPECT_EQ(srv.count(std::string(c.method) + " /x"), 1);
        if (r) {
            ADD_FAILURE() << "answered " << r->status;
            continue;
        }
        const HttpError& e = r.error();
        EXPECT_TRUE(is_receive_error(e)) << e.message;
        EXPECT_FALSE(e.connect || e.timeout || e.cancelled || e.status || is_build_error(e)) << e.message;
        EXPECT_TRUE(e.message.starts_with("error receiving response for url (" + srv.url("/x") + "): "))
            << e.message;
        // The shared rules: tried again for a method that may repeat, never for POST.
        EXPECT_EQ(is_retryable_send_error(e, method_is_idempotent(c.method)), std::string_view(c.method) != "POST");
        EXPECT_EQ(is_retryable_send_error(e, false), false);
    }
    unlink(tmpl);
}

TEST(HttpClientTest, FoldedHeaderLinesNeverBecomeHeaderNames) {
    RawServer srv([](int fd, const std::atomic<bool>&) {
        RawServer::send_text(fd,
                             "HTTP/1.1 200 OK\r\n"
                             "x-a: one\r\n"
                             "  two \r\n"
                             "\tthree\r\n"
                             "bad name: v\r\n"  // not a token: dropped, with its continuation
                             " x-evil: 1\r\n"
                             "x-b: b\r\n"
                             "Content-Length: 2\r\n\r\nok");
    });
    HttpClient client(HttpClientOptions{.no_proxy = true});
    auto r = client.send(HttpRequest{"GET", srv.url(), {}, {}});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, "ok");
    EXPECT_EQ(r->headers, (HeaderList{{"x-a", "one two three"}, {"x-b", "b"}, {"content-length", "2"}}));
}

// A peer that goes silent is cut off after the read time-out, whether it
// never answers or stops after a first piece.
TEST(HttpClientTest, ReadTimeOutEndsASilentPeer) {
    using namespace std::chrono_literals;
    const RawServer::Script scripts[] = {
        [](int, const std::atomic<bool>&) {},
        [](int fd, const std::atomic<bool>&) { RawServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"); },
    };
    for (const auto& script : scripts) {
        RawServer srv(script);
        HttpClient client(HttpClientOptions{.read_timeout = 300ms, .no_proxy = true});
        auto r = client.send(HttpRequest{"GET", srv.url(), {}, {}});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().timeout) << r.error().message;
    }
}

// The client's clock is held by the test and moves 200 ms per piece the client
// takes; the peer sends each piece only once the one before was taken. Twelve
// pieces span 2.4 s of the client's time, never 300 ms of silence: the
// time-out bounds each wait, not the whole exchange.
TEST(HttpClientTest, ReadTimeOutBoundsEachWaitNotTheWhole) {
    using namespace std::chrono_literals;
    constexpr std::size_t kPieces = 12;
    std::mutex mu;
    std::condition_variable cv;
    std::size_t taken = 0;
    auto now = std::chrono::steady_clock::time_point{};
    RawServer srv([&](int fd, const std::atomic<bool>& stop) {
        RawServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
        for (std::size_t i = 0; i < kPieces; ++i) {
            RawServer::send_text(fd, "x");
            std::unique_lock lock(mu);
            // Woken by each piece taken; the short wait only notices the end of the test.
            while (taken <= i && !stop) cv.wait_for(lock, 10ms);
            if (taken <= i) return;
        }
    });
    HttpClientOptions options{.read_timeout = 300ms, .no_proxy = true};
    options.clock = [&] {
        std::lock_guard lock(mu);
        return now;
    };
    HttpClient client(options);
    std::string body;
    BodySink sink;
    sink.on_data = [&](const ResponseHead&, std::string_view chunk) {
        body += chunk;
        std::lock_guard lock(mu);
        taken += chunk.size();
        now += 200ms;
        cv.notify_all();
        return true;
    };
    auto r = client.send(HttpRequest{"GET", srv.url(), {}, {}}, sink);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(body, std::string(kPieces, 'x'));
    std::lock_guard lock(mu);
    EXPECT_EQ(now - std::chrono::steady_clock::time_point{}, kPieces * 200ms);
}

// The peer announces 20,000,000 bytes and never sends them: the answer is
// decided from the head alone. Without that, each send below would wait for
// the whole (long) read time-out.
TEST(HttpClientTest, BodyRefusedFromTheHeadIsNotWaitedFor) {
    using namespace std::chrono_literals;
    RawServer srv([](int fd, const std::atomic<bool>&) {
        RawServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\nConnection: close\r\nx-id: 7\r\n\r\n");
    });
    HttpClient client(HttpClientOptions{.read_timeout = 600s, .no_proxy = true, .max_body_bytes = 1000});

    BodySink refuse;
    refuse.keep_body = [](const ResponseHead& head) { return head.status != 200; };
    auto skipped = client.send(HttpRequest{"GET", srv.url(), {}, {}}, refuse);
    ASSERT_TRUE(skipped) << skipped.error().message;
    EXPECT_TRUE(skipped->body_skipped);
    EXPECT_EQ(skipped->header("x-id"), "7");

    // A HEAD answer has no body whatever its length says.
    auto head = client.send(HttpRequest{"HEAD", srv.url(), {}, {}}, refuse);
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_FALSE(head->body_skipped);

    auto capped = client.send(HttpRequest{"GET", srv.url(), {}, {}});
    ASSERT_FALSE(capped);
    EXPECT_NE(capped.error().message.find("the body exceeds 1000 bytes"), std::string::npos);
}

// A cancel ends a send wherever it waits: for the head, halfway through a
// body, or on the bandwidth limit of an upload. The stop comes once the peer
// has the request, so the send is already waiting; the peer never answers
// further, so only the cancel can end it.
TEST(HttpClientTest, CancelEndsASendWhereverItWaits) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::string method;
        RawServer::Script script;
        std::shared_ptr<TokenBucket> limit;
    };
    std::mutex mu;
    std::condition_variable cv;
    bool reached = false;
    auto reach = [&] {
        std::lock_guard l(mu);
        reached = true;
        cv.notify_all();
    };
    const std::vector<Case> cases = {
        {"waiting for the head", "GET", [&](int, const std::atomic<bool>&) { reach(); }, nullptr},
        {"halfway through the body", "GET",
         [&](int fd, const std::atomic<bool>&) {
             RawServer::send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde");
             reach();
         },
         nullptr},
        {"on the bandwidth limit", "PUT", [&](int, const std::atomic<bool>&) { reach(); }, TokenBucket::create(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reached = false;
        RawServer srv(c.script);
        std::stop_source cancel;
        HttpClient client(HttpClientOptions{.no_proxy = true, .cancel = cancel.get_token()});
        std::jthread stopper([&] {
            std::unique_lock l(mu);
            cv.wait(l, [&] { return reached; });
            cancel.request_stop();
        });
        HttpRequest req{c.method, srv.url(), {}, {}};
        if (c.method == "PUT") req.body = std::string(64 * 1024, 'u');
        req.bandwidth = c.limit;
        std::string body;
        BodySink sink;
        sink.on_data = [&](const ResponseHead&, std::string_view chunk) {
            body += chunk;
            return true;
        };
        auto r = client.send(req, sink);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().cancelled) << r.error().message;
        EXPECT_FALSE(is_build_error(r.error()));
    }
}

// Once cancelled, a send is refused before it connects; a shielded thread
// (the clean-up after Ctrl-C) is still served.
TEST(HttpClientTest, CancelledClientRefusesNewSendsOutsideAShield) {
    LocalServer srv;
    std::stop_source cancel;
    cancel.request_stop();
    HttpClient client(HttpClientOptions{.no_proxy = true, .cancel = cancel.get_token()});
    auto refused = client.send(HttpRequest{"GET", srv.url("/a/seen"), {}, {}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().cancelled);
    {
        std::lock_guard lock(srv.mu);
        EXPECT_TRUE(srv.targets.empty());
    }
    support::InterruptShield shield;
    auto served = client.send(HttpRequest{"GET", srv.url("/b/seen"), {}, {}});
    ASSERT_TRUE(served) << served.error().message;
    EXPECT_EQ(served->status, 204);
}

// A port nothing listens on refuses the connection: the failure says so,
// with the address it went to and never the path or a user part.
TEST(HttpClientTest, RefusedConnectionIsMarkedUnreachableWithItsOrigin) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    ::close(fd);
    HttpClient client(HttpClientOptions{.no_proxy = true});
    for (const std::string& url : {"http://127.0.0.1:" + port + "/bkt/key?x=1",
                                  "http://user:secret@127.0.0.1:" + port + "/p#f"}) {
        auto r = client.send(HttpRequest{"GET", url, {}, {}});
        ASSERT_FALSE(r) << url;
        EXPECT_TRUE(r.error().connect) << url;
        EXPECT_EQ(r.error().unreachable, HttpError::Unreachable::ConnectionRefused) << url;
        EXPECT_EQ(r.error().origin, "http://127.0.0.1:" + port) << url;
    }
}

TEST(HttpClientTest, InMemoryBodyCapStopsAnUnannouncedBody) {
    RawServer srv([](int fd, const std::atomic<bool>&) {
        RawServer::send_text(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        std::string piece(4096, 'z');
        for (int i = 0; i < 4; ++i) RawServer::send_text(fd, piece);
    });
    HttpClient client(HttpClientOptions{.no_proxy = true, .max_body_bytes = 10000});
    auto r = client.send(HttpRequest{"GET", srv.url(), {}, {}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("the body exceeds 10000 bytes"), std::string::npos);
}

}  // namespace
}  // namespace mirel::net

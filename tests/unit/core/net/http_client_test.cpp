#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "core/net/http_client.hpp"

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
        server_.Put("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++puts;
            res.set_content(req.body, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::atomic<int> puts{0};

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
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

}  // namespace
}  // namespace mirel::net

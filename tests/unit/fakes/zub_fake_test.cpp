// The object fake speaks as a service does where other clients depend on it:
// Last-Modified headers as HTTP dates, "Expect: 100-continue" answered in any
// letter case, and the version 1 listing paged by marker. Gates hold a
// request until the test opens them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <regex>
#include <string>

#include "fakes/zub/zub_fake.hpp"

namespace mirel::test {
namespace {

ZubFakeOptions unsigned_fake() { return ZubFakeOptions{.verify_signatures = false}; }

TEST(ZubFakeSpeech, LastModifiedIsAnHttpDate) {
    ZubFake fake(unsigned_fake());
    fake.put_object("b", "k", "abc");
    httplib::Client c("127.0.0.1", fake.port());
    auto head = c.Head("/b/k");
    ASSERT_TRUE(head);
    // IMF-fixdate, as RFC 7231 gives it: "Sun, 06 Nov 1994 08:49:37 GMT".
    static const std::regex kImf(
        R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");
    EXPECT_TRUE(std::regex_match(head->get_header_value("Last-Modified"), kImf))
        << head->get_header_value("Last-Modified");
    // Listings keep ISO 8601.
    auto list = c.Get("/b?list-type=2");
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::regex_search(list->body, std::regex(R"(<LastModified>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
        << list->body;
}

TEST(ZubFakeSpeech, VersionOneListingPagesByMarker) {
    ZubFake fake(unsigned_fake());
    for (const char* k : {"a", "b", "c", "d", "e"}) fake.put_object("b", k, "");
    httplib::Client c("127.0.0.1", fake.port());
    auto first = c.Get("/b?max-keys=2");
    ASSERT_TRUE(first);
    EXPECT_NE(first->body.find("<IsTruncated>true</IsTruncated>"), std::string::npos);
    EXPECT_NE(first->body.find("<NextMarker>b</NextMarker>"), std::string::npos) << first->body;
    EXPECT_EQ(first->body.find("<KeyCount>"), std::string::npos);
    auto next = c.Get("/b?max-keys=2&marker=b");
    ASSERT_TRUE(next);
    EXPECT_NE(next->body.find("<Marker>b</Marker>"), std::string::npos) << next->body;
    EXPECT_NE(next->body.find("<Key>c</Key>"), std::string::npos);
    EXPECT_NE(next->body.find("<Key>d</Key>"), std::string::npos);
    EXPECT_EQ(next->body.find("<Key>b</Key>"), std::string::npos);
    auto last = c.Get("/b?max-keys=2&marker=d");
    ASSERT_TRUE(last);
    EXPECT_NE(last->body.find("<IsTruncated>false</IsTruncated>"), std::string::npos);
    EXPECT_NE(last->body.find("<Key>e</Key>"), std::string::npos);
}

// Sends a PUT head with `expect` and waits for the interim answer before any
// body byte, as a client that honours the header does.
std::string interim_answer(int port, const std::string& expect) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "no connection";
    std::string head = "PUT /b/k HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nExpect: " + expect + "\r\n\r\n";
    (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string got;
    pollfd p{fd, POLLIN, 0};
    // A safety net only: the answer is due before the body is sent.
    if (::poll(&p, 1, 20000) == 1) {
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return got;
}

TEST(ZubFakeSpeech, ExpectContinueIsAnsweredInAnyLetterCase) {
    ZubFake fake(unsigned_fake());
    fake.create_bucket("b");
    for (const char* spelling : {"100-continue", "100-Continue", "100-CONTINUE"}) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(interim_answer(fake.port(), spelling).starts_with("HTTP/1.1 100 Continue\r\n"));
    }
}

TEST(ZubFakeGate, HoldsMatchingRequestsUntilOpened) {
    ZubFake fake(unsigned_fake());
    fake.put_object("b", "k", "abc");
    fake.add_fault(Fault{.kind = FaultKind::Hold, .times = 2, .method = "GET", .gate = "g"});
    auto get = [&] {
        httplib::Client c("127.0.0.1", fake.port());
        auto r = c.Get("/b/k");
        return r ? r->body : std::string("no reply");
    };
    auto one = std::async(std::launch::async, get);
    auto two = std::async(std::launch::async, get);
    ASSERT_TRUE(fake.wait_held("g", 2));
    EXPECT_EQ(fake.held_at("g"), 2u);
    // A request the fault does not match is not held.
    httplib::Client c("127.0.0.1", fake.port());
    EXPECT_TRUE(c.Head("/b/k"));
    fake.open_gate("g");
    EXPECT_EQ(one.get(), "abc");
    EXPECT_EQ(two.get(), "abc");
    EXPECT_EQ(fake.held_at("g"), 0u);
    EXPECT_TRUE(fake.wait_for_requests("GET", "/b/k", 2));
}

}  // namespace
}  // namespace mirel::test

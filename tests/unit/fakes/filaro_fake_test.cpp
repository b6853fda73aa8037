// The drive fake's own checks: its signature code against vectors computed
// by hand (with a separate HMAC tool) from the protocol's rules, its
// refusal of tampered requests, its CRC-64, its token rotation and its
// connection reset. Client behaviour is tested with the client.

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <future>
#include <string>

#include "fakes/filaro/filaro_fake.hpp"

namespace mirel::test {
namespace {

// Last line of both canonical requests below, whatever their method: no payload is passed in, so
// it is the same constant each time.
const std::string kPayloadHash = "438d4109ef0d676b8c2c7ed13cdfcb418e494d53b843d4634ce3b1085f07bb96";

TEST(FilaroFakeSignature, CanonicalRequestAndSignatureMatchHandDerivedVector) {
    // Path decoded then encoded again (blank %20, colon %3A); query pairs
    // decoded ("+" is a blank), sorted by name then value, "/" signed as
    // %2F; only host, x-date and x-zqd-* signed, values with their blank
    // runs collapsed; Content-Type not signed.
    FilaroCanonical c = filaro_fake_canonical(
        "POST", "/v1/instances/i1/spaces/s1/files/dir/a%20b.txt%3Acopy?z=2&a=b+c&a=%2Fx",
        {{"Host", "127.0.0.1:8080"},
         {"X-Date", "20240102T030405Z"},
         {"X-Zqd-Meta-Color", "  red   blue "},
         {"Content-Type", "application/json"},
         {"x-zqd-copy-source-if-match", "\"etag\""}});
    // Names are lowered and sorted, so x-zqd-copy-source-if-match comes before x-zqd-meta-color
    // although it was given last.
    EXPECT_EQ(c.signed_headers, "host;x-date;x-zqd-copy-source-if-match;x-zqd-meta-color");
    // Order of the lines: method, path, query, one line per signed header, an empty line, the list
    // of names, the payload hash. The list repeats signed_headers.
    EXPECT_EQ(c.request,
              "POST\n/v1/instances/i1/spaces/s1/files/dir/a%20b.txt%3Acopy\na=%2Fx&a=b%20c&z=2\n"
              "host:127.0.0.1:8080\nx-date:20240102T030405Z\nx-zqd-copy-source-if-match:\"etag\"\n"
              "x-zqd-meta-color:red blue\n\nhost;x-date;x-zqd-copy-source-if-match;x-zqd-meta-color\n" +
                  kPayloadHash);
    EXPECT_EQ(filaro_fake_signature("filaro-fake-secret", "20240102T030405Z", "cn-north", c.request),
              "7b12cf1429a31adc3197141d689b1876738ab9e3e98817f205f9c6ddc5677205");
}

TEST(FilaroFakeSignature, EmptyQueryLeavesAnEmptyLine) {
    // The empty target is signed as "/". A value with a control byte is signed as empty, but its
    // header name stays in the list; the absent Host is not added.
    FilaroCanonical c = filaro_fake_canonical("GET", "", {{"x-date", "20240102T030405Z"}, {"x-zqd-bin", "a\x01"}});
    EXPECT_EQ(c.request, "GET\n/\n\nx-date:20240102T030405Z\nx-zqd-bin:\n\nx-date;x-zqd-bin\n" + kPayloadHash);
}

// A request signed with the vector below, then changed one way or another.
struct Mutation {
    const char* name;
    // Edits the headers and the target in place just before the request is sent.
    std::function<void(httplib::Headers&, std::string& target)> change;
    int status;
};

TEST(FilaroFakeSignature, AcceptsTheVectorAndRefusesEachChange) {
    FilaroFakeOptions opt;
    opt.max_clock_skew = std::chrono::seconds{0};  // the vector has a fixed date
    FilaroFake fake(opt);
    // Space s2 is never added, yet the row that asks for it expects the same 403 as the other
    // broken signatures.
    fake.add_space("i1", "s1");
    // Valid only for the Host, x-date and target set in the loop below and the fake's initial
    // keys. Changing one of them calls for a new value.
    const std::string sig = "665515d6b615c1fdf298f5188af0b2082d167a51ec2abf6fe3bfe7aab850e293";
    auto auth = [](const std::string& s, const std::string& names = "host;x-date") {
        return "HMAC-SHA256 Credential=AKFILARO/20240102/cn-north/zub/request, SignedHeaders=" + names +
               ", Signature=" + s;
    };
    // 401 is for a request without Authorization, 403 for one whose Authorization does not fit. A
    // header outside SignedHeaders is tolerated when it is User-Agent, but not when its name
    // starts with x-zqd-.
    const Mutation cases[] = {
        {"as signed", [](auto&, auto&) {}, 200},
        {"unsigned header is free", [](auto& h, auto&) { h.emplace("User-Agent", "other"); }, 200},
        {"signature", [&](auto& h, auto&) { h.find("Authorization")->second = auth(std::string(64, '0')); }, 403},
        {"query value", [](auto&, auto& t) { t.replace(t.find("limit=5"), 7, "limit=6"); }, 403},
        {"path", [](auto&, auto& t) { t.replace(t.find("s1"), 2, "s2"); }, 403},
        {"host", [](auto& h, auto&) { h.find("Host")->second = "127.0.0.1:8081"; }, 403},
        {"x-date", [](auto& h, auto&) { h.find("x-date")->second = "20240102T030406Z"; }, 403},
        {"extra x-zqd header", [](auto& h, auto&) { h.emplace("x-zqd-meta-a", "b"); }, 403},
        {"access key", [&](auto& h, auto&) {
             auto& v = h.find("Authorization")->second;
             v.replace(v.find("AKFILARO"), 8, "AKOTHER1");
         }, 403},
        {"no authorization", [](auto& h, auto&) { h.erase("Authorization"); }, 401},
    };
    httplib::Client cli(fake.endpoint());
    cli.set_url_encode(false);  // the target goes as written
    for (const auto& m : cases) {
        // Host is given by hand because the vector was signed for port 8080, whatever port the
        // fake listens on. Headers and target are built anew for each row, so no change leaks into
        // the next one.
        httplib::Headers h{{"Host", "127.0.0.1:8080"}, {"x-date", "20240102T030405Z"}, {"Authorization", auth(sig)}};
        std::string target = "/v1/instances/i1/spaces/s1/files?prefix=a+b&delimiter=%2F&limit=5";
        m.change(h, target);
        auto res = cli.Get(target, h);
        ASSERT_TRUE(res) << m.name;
        EXPECT_EQ(res->status, m.status) << m.name << ": " << res->body;
    }
    // Same access key, new secret: the unchanged request that got 200 above must now fail, which
    // shows that the running fake uses the new keys at once.
    fake.set_keys("AKFILARO", "another-secret");
    httplib::Headers h{{"Host", "127.0.0.1:8080"}, {"x-date", "20240102T030405Z"}, {"Authorization", auth(sig)}};
    auto res = cli.Get("/v1/instances/i1/spaces/s1/files?prefix=a+b&delimiter=%2F&limit=5", h);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_NE(res->body.find("SignatureDoesNotMatch"), std::string::npos);
}

TEST(FilaroFakeCrc, KnownAnswer) {
    // The digits 1 to 9 are the customary check input for CRCs; the expected value is the one
    // known for CRC-64/XZ.
    EXPECT_EQ(filaro_fake_crc64("123456789"), 0x995DC9BBDF1939FAull);
    EXPECT_EQ(filaro_fake_crc64(""), 0u);
}

TEST(FilaroFakeTokens, RefreshRotatesBothTokensOnce) {
    FilaroFake fake;
    fake.add_space("i1", "s1");
    FilaroTokens t = fake.issue_tokens("i1");
    // Two clients, since the drive calls and the token calls go to separate endpoints of the same
    // fake.
    httplib::Client drive(fake.endpoint()), auth(fake.auth_endpoint());
    auto list = [&](const std::string& token) {
        return drive.Get("/v1/instances/i1/spaces", {{"Authorization", "Bearer " + token}})->status;
    };
    EXPECT_EQ(list(t.access_token), 200);
    // A good token for another instance gives 403; a token no longer valid gives 401 further down.
    EXPECT_EQ(drive.Get("/v1/instances/i2", {{"Authorization", "Bearer " + t.access_token}})->status, 403);
    // Sends the refresh token issued at the start on each call, so the second call presents one
    // that is already spent.
    auto refresh = [&] {
        return auth.Post("/v1/oauth/token", "grant_type=refresh_token&refresh_token=" + t.refresh_token + "&client_id=c",
                         "application/x-www-form-urlencoded");
    };
    auto first = refresh();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body;
    auto second = refresh();
    EXPECT_EQ(second->status, 400);
    EXPECT_NE(second->body.find("\"invalid_grant\""), std::string::npos);
    // The first refresh also ended the old access token, which listed spaces with 200 before.
    EXPECT_EQ(list(t.access_token), 401);
    // The refused refresh counts too, which is why the held one below is waited for as call number
    // 3.
    EXPECT_EQ(fake.refresh_calls(), 2u);

    // A held refresh answers only after its release.
    fake.hold_refresh();
    // Runs on its own thread with its own client, because the Post blocks until the release.
    auto held = std::async(std::launch::async, [&] {
        httplib::Client other(fake.auth_endpoint());
        return other.Post("/v1/oauth/token", "grant_type=refresh_token&refresh_token=x&client_id=c",
                          "application/x-www-form-urlencoded");
    });
    // Without this wait, the timeout checked next could merely mean that the request had not yet
    // reached the fake.
    ASSERT_TRUE(fake.wait_refresh_calls(3, std::chrono::seconds(10)));
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    fake.release_refresh();
    // The token "x" was never issued, so the released call ends in the ordinary refusal.
    EXPECT_EQ(held.get()->status, 400);
}

TEST(FilaroFakeFaults, ResetAnswersNothingAndDoesNothing) {
    FilaroFakeOptions opt;
    // The plain posts below carry no Authorization, so signature checks have to be off.
    opt.verify_signatures = false;
    FilaroFake fake(opt);
    fake.add_space("i1", "s1");
    FilaroFault reset;
    reset.kind = FilaroFaultKind::Reset;
    reset.method = "POST";
    fake.add_fault(reset);
    httplib::Client cli(fake.endpoint());
    auto res = cli.Post("/v1/instances/i1/spaces/s1/files/a.txt", "data", "application/octet-stream");
    // No response object at all, as opposed to an error status; and with after_work unset the file
    // must not exist either.
    EXPECT_FALSE(res);
    EXPECT_FALSE(fake.file("i1", "s1", "a.txt"));
    // The fault is used up by one request, so the same post now succeeds.
    res = cli.Post("/v1/instances/i1/spaces/s1/files/a.txt", "data", "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The request that was reset is counted as well.
    EXPECT_EQ(fake.count("POST", "a.txt"), 2u);
}

// A fault for reused connections passes by the request that opens a
// connection and takes the next one on it: carried out, then no reply.
TEST(FilaroFakeFaults, ReusedConnectionResetTakesOnlyALaterRequest) {
    FilaroFakeOptions opt;
    opt.verify_signatures = false;
    FilaroFake fake(opt);
    fake.add_space("i1", "s1");
    FilaroFault reset;
    reset.kind = FilaroFaultKind::Reset;
    reset.method = "POST";
    // The work is done before the connection drops, so b.txt is stored although its client gets no
    // reply.
    reset.after_work = true;
    reset.reused_connection = true;
    fake.add_fault(reset);
    httplib::Client cli(fake.endpoint());
    // Needed for the second post to travel on the connection the first one opened; otherwise the
    // fault would find no reused connection.
    cli.set_keep_alive(true);
    auto res = cli.Post("/v1/instances/i1/spaces/s1/files/a.txt", "data", "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    res = cli.Post("/v1/instances/i1/spaces/s1/files/b.txt", "data", "application/octet-stream");
    EXPECT_FALSE(res);
    EXPECT_EQ(fake.file("i1", "s1", "b.txt"), "data");
    // A fresh connection's first request is never taken.
    httplib::Client other(fake.endpoint());
    // Added again because the first one was spent on b.txt.
    fake.add_fault(reset);
    res = other.Post("/v1/instances/i1/spaces/s1/files/c.txt", "data", "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace mirel::test

/*
 * Checks how the zub client signs, sends, retries and interprets requests, mostly by running real
 * HTTP exchanges against a local fake service. A test usually seeds objects or queues faults in
 * the fake, builds a client, sends, then compares the reply with what the fake received and which
 * back-offs were asked for. Sending and judging are separate steps: send_with_retry hands back a
 * response whatever its status, and check_response or the execute_ functions turn a bad status
 * into a CliError. The fixture's fake, request tracker and list of waits are shared by all clients
 * within one test, so tests that count over several steps clear them in between.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/support/crypto.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "unit/core/net/keep_alive_peer.hpp"
#include "zub/client/send.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::FaultKind;

// Finds no variable at all, so settings on the machine running the tests cannot reach a client
// through this lookup.
EnvLookup no_env() {
    return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

// GoogleTest builds a new fixture for each test, so objects, faults, request counts and waits
// never carry over from one test to the next.
class SendTest : public ::testing::Test {
protected:
    void SetUp() override { fake.create_bucket("photos"); }

    // The default of 3 retries allows up to four sends. The sleeper notes each back-off instead of
    // sleeping, which keeps the tests fast and makes the delays comparable. It captures this, so
    // the client must not outlive the fixture. The fixed wall clock makes waits computed from a
    // Retry-After date exact.
    ZubClient client(std::uint32_t retries = 3, std::string secret = "fake-secret") {
        Profile p;
        p.endpoint = fake.endpoint();
        p.region = "cn-north";
        p.access_key_id = "AKFAKE";
        p.secret_access_key = std::move(secret);
        p.max_retry_count = retries;
        auto c = ZubClient::create(p, "zub", false, tracker, nullptr, no_env());
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so do not
        // compile in a function that returns a client.
        EXPECT_TRUE(c);
        c->set_sleeper([this](std::chrono::milliseconds d) { waits.push_back(d); });
        c->set_wall_clock([] { return Clock::from_time_t(1704164645); });
        return std::move(*c);
    }

    // Unwraps the result unchecked, so it is only for arguments known to build a request. Query,
    // headers and body start out empty; tests that need headers or a body set them on the returned
    // request before sending.
    ZubRequest object_req(const ZubClient& c, std::string method, std::string key = "k.txt") {
        return *object_request(c, method, "photos", key, {}, {}, std::nullopt);
    }

    test::ZubFake fake;
    std::shared_ptr<RequestTracker> tracker = RequestTracker::create();
    std::vector<std::chrono::milliseconds> waits;
};

TEST_F(SendTest, SignedRequestPassesTheFakesCheckAndRecordsTheId) {
    fake.put_object("photos", "dir/a b.txt", "hello");
    auto c = client();
    // The space in the key makes this cover path encoding too: the signature only matches if
    // client and fake agree on the encoded form.
    auto req = object_req(c, "GET", "dir/a b.txt");
    req.headers["host"] = "attacker.example";       // replaced by the URL's host
    req.headers["x-zub-date"] = "19700101T000000Z";  // the signer's value wins
    auto r = send_with_retry(c, req);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.bytes, "hello");
    auto snap = tracker->snapshot();
    ASSERT_EQ(snap.ids.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(snap.ids[0].rfind("fake-", 0), 0u);
    auto seen = fake.requests().back();
    EXPECT_EQ(seen.headers.at("user-agent"), "mirel-cli/v1.0.2");
    EXPECT_NE(seen.headers.at("x-zub-date"), "19700101T000000Z");
}

TEST_F(SendTest, WrongSecretIsRefusedAndMappedToPermissionDenied) {
    auto c = client(3, "wrong");
    auto r = send_with_retry(c, object_req(c, "GET"));
    // A refusal is still a completed exchange, so the Result holds a response here; the error
    // appears only once check_response has looked at the status.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    auto checked = check_response(c, std::move(*r));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().variant(), CliError::Variant::PermissionDenied);
    EXPECT_EQ(checked.error().message().rfind("HTTP 403 [SignatureDoesNotMatch] signature mismatch (RequestId: fake-", 0),
              0u);
}

// One row of the retry table: what the service answers, how many retries are allowed, and what
// must follow. In each row there is one wait fewer than there are sends, since a wait happens only
// between two sends. A 408 is repeated for PUT but not for POST, while 429, 501 and 503 are
// repeated for POST or GET alike; 404 and 409 end after one send.
struct RetryCase {
    std::string method;
    int status;
    // Whole seconds or an HTTP date. Surrounding blanks and a plus sign are accepted, so " +30 "
    // gives 30000ms; "1.5" and "-5" are not usable and leave the normal 200ms. "1200" is held to
    // the ceiling of 600000ms. A date ten seconds past the fixed clock gives 10000ms, and one
    // already past gives 0ms. With status 408 the value is ignored.
    std::string retry_after;
    std::uint32_t retries;
    std::size_t sends;
    // Without a usable Retry-After the delay starts at 200ms and doubles: the row with six retries
    // ends at 200 * 2^5 = 6400ms.
    std::vector<std::chrono::milliseconds> waits;
};

// Joins the fixture with the parameter interface, so each row runs with its own fake and an empty
// list of waits.
class RetryTableTest : public SendTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTableTest, SendsAndWaits) {
    const auto& tc = GetParam();
    fake.put_object("photos", "k.txt", "x");
    // The final 100 is how many requests the fault answers. It outlasts the longest row (7 sends),
    // so the last reply still carries the fault's status rather than the 200 the stored object
    // would give.
    fake.add_fault(Fault{FaultKind::Status, tc.status, tc.retry_after, 0ms, "", 100});
    auto c = client(tc.retries);
    auto r = send_with_retry(c, object_req(c, tc.method));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->status, tc.status);
    EXPECT_EQ(fake.request_count(), tc.sends);
    EXPECT_EQ(waits, tc.waits);
}

// The wall clock is fixed at 2024-01-02T03:04:05Z.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RetryTableTest,
    ::testing::Values(RetryCase{"GET", 503, "", 3, 4, {200ms, 400ms, 800ms}},
                      RetryCase{"GET", 503, "", 0, 1, {}},
                      RetryCase{"GET", 503, "", 6, 7, {200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms}},
                      RetryCase{"PUT", 408, "", 1, 2, {200ms}},
                      RetryCase{"POST", 408, "", 3, 1, {}},
                      RetryCase{"POST", 503, "", 1, 2, {200ms}},
                      RetryCase{"POST", 429, "2", 1, 2, {2000ms}},
                      RetryCase{"GET", 501, "120", 1, 2, {120000ms}},
                      RetryCase{"GET", 503, "1200", 1, 2, {600000ms}},
                      RetryCase{"GET", 503, " +30 ", 1, 2, {30000ms}},
                      RetryCase{"GET", 503, "1.5", 1, 2, {200ms}},
                      RetryCase{"GET", 503, "-5", 1, 2, {200ms}},
                      RetryCase{"GET", 503, "Tue, 02 Jan 2024 03:04:15 GMT", 1, 2, {10000ms}},
                      RetryCase{"GET", 503, "Tue, 02 Jan 2024 03:00:00 GMT", 1, 2, {0ms}},
                      RetryCase{"GET", 408, "30", 1, 2, {200ms}},
                      RetryCase{"GET", 404, "", 3, 1, {}},
                      RetryCase{"PUT", 409, "", 3, 1, {}}));

// When no connection is made the service cannot have acted on the request, so even a POST may be
// repeated, unlike a POST that is dropped after being read.
TEST_F(SendTest, ConnectionFailuresRetryForEveryMethod) {
    Profile p;
    p.endpoint = "http://127.0.0.1:1";  // nothing listens there
    p.region = "cn-north";
    p.access_key_id = "AKFAKE";
    p.secret_access_key = "x";
    // Built by hand because client() would point at the running fake.
    auto c = ZubClient::create(p, "zub", false, tracker, nullptr, no_env());
    ASSERT_TRUE(c);
    c->set_sleeper([this](std::chrono::milliseconds d) { waits.push_back(d); });
    for (std::string method : {"GET", "POST"}) {
        // The list belongs to the fixture, so without this the second method would also see the
        // first one's waits.
        waits.clear();
        auto r = send_with_retry(*c, ZubRequest{method, "http://127.0.0.1:1/photos", "/photos", {}, {}, std::nullopt});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), CliError::Variant::Http);
        ASSERT_TRUE(r.error().http_error());
        EXPECT_TRUE(r.error().http_error()->connect);
        EXPECT_EQ(waits, (std::vector{200ms, 400ms, 800ms})) << method;
    }
    // The tracker notes that requests were attempted even though no reply, and so no request id,
    // ever came back.
    EXPECT_TRUE(tracker->snapshot().observed);
}

// A request the service reads on a kept-alive connection and then drops
// without a reply goes out as often as the retry rules say: a POST (the
// multipart completion here), which the service may have carried out, once,
// ending with the HTTP error; every other method once more, on a fresh
// connection, after the back-off.
TEST_F(SendTest, RequestDroppedOnAReusedConnectionIsSentAsTheRulesSay) {
    for (std::string method : {"POST", "GET", "HEAD", "PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        test::KeepAlivePeer peer(2, false);
        Profile p;
        p.endpoint = peer.url("");
        p.region = "cn-north";
        p.access_key_id = "AKFAKE";
        p.secret_access_key = "x";
        auto c = ZubClient::create(p, "zub", false, tracker, nullptr, no_env());
        ASSERT_TRUE(c);
        waits.clear();
        c->set_sleeper([this](std::chrono::milliseconds d) { waits.push_back(d); });
        // Opens the connection that the next request reuses. It asks for a different key, so it
        // does not add to the count taken for k.txt below.
        auto warm = execute_object_request(*c, "warm", "GET", "photos", "warm", {}, {}, std::nullopt);
        ASSERT_TRUE(warm) << warm.error().display();
        StrMap query;
        OptBody body;
        if (method == "POST") {
            query["uploadId"] = "u-1";
            body = "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"e\"</ETag></Part>"
                   "</CompleteMultipartUpload>";
        }
        if (method == "PUT") body = "data";
        auto r = execute_object_request(*c, "step", method, "photos", "k.txt", query, {}, body);
        // The peer counts by method and target together, so the query string must be part of the
        // POST's line.
        const std::string line = method + (method == "POST" ? " /photos/k.txt?uploadId=u-1" : " /photos/k.txt");
        if (method == "POST") {
            EXPECT_EQ(peer.count(line), 1);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().variant(), CliError::Variant::Http);
            ASSERT_TRUE(r.error().http_error());
            // The failure must be recognised as one while waiting for the reply, not while
            // connecting: a connection failure would have been retried for POST as well.
            EXPECT_TRUE(net::is_receive_error(*r.error().http_error())) << r.error().display();
            EXPECT_EQ(r.error().exit_code(), 1);  // no status, neither time-out nor connection failure
            EXPECT_TRUE(waits.empty());
        } else {
            EXPECT_EQ(peer.count(line), 2);
            EXPECT_TRUE(r) << r.error().display();
            // One back-off at the first step of 200ms, then the second send succeeds.
            EXPECT_EQ(waits, (std::vector{200ms}));
        }
    }
}

TEST_F(SendTest, InjectedHeaderIsRefusedBeforeAnythingIsSent) {
    auto c = client();
    // Line breaks or a NUL in a value, and a space or colon in a name, must all be refused. The
    // NUL case passes its length of 3 because a plain C string would end at the NUL and leave a
    // valid "v".
    for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"x-zub-meta-a", "v\r\nx-evil: 1"}, {"x-zub-meta-b", "v\nx"}, {"x-zub-meta-c", std::string("v\0x", 3)},
             {"bad name", "v"}, {"x:y", "v"}}) {
        auto req = object_req(c, "PUT");
        req.headers[name] = value;
        req.body = "data";
        auto r = send_with_retry(c, req);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().variant(), CliError::Variant::Http);
    }
    // Checked after the loop, so it covers all five headers: none reached the fake, and none was
    // treated as a failure worth retrying.
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(SendTest, BrokenBodyIsRetriedForGet) {
    fake.put_object("photos", "k.txt", std::string(100000, 'z'));
    // Breaks the first GET partway through its body. The good status has already arrived by then,
    // yet the attempt counts as failed, so the second request must deliver all 100000 bytes rather
    // than a joined or shortened body.
    fake.add_fault(Fault{FaultKind::DropMidBody, 200, "", 0ms, "", 1, "GET"});
    auto c = client();
    auto r = send_with_retry(c, object_req(c, "GET"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->body.bytes.size(), 100000u);
    EXPECT_EQ(fake.request_count(), 2u);
}

TEST_F(SendTest, InMemoryBodiesStopAtTheLimit) {
    fake.put_object("photos", "k.txt", std::string(100, 'x'));
    auto c = client();
    // The 100-byte object exceeds the limit of 16. That is not an error: the response succeeds
    // with its body marked as not read and left empty, with no partial bytes.
    auto announced = send_with_retry(c, object_req(c, "GET"), ReadOptions{16, nullptr});
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->body.state, InlineBody::State::NotRead);
    EXPECT_TRUE(announced->body.bytes.empty());
    // The limit is inclusive: 100 bytes under a limit of 100 are read in full.
    auto whole = send_with_retry(c, object_req(c, "GET"), ReadOptions{100, nullptr});
    EXPECT_EQ(whole->body.state, InlineBody::State::Complete);
    EXPECT_EQ(whole->body.bytes.size(), 100u);
}

// Feeds hand-made responses to check_response, so nothing is sent. An integer or string under
// "code" is used first, then "Code"; 1.5 is neither, so "Slow" is taken. An empty "code" still
// counts and prints as []. A code without a message leaves two spaces before the RequestId. When
// neither is found at the top level, as with the nested "Error" object, the status line and the
// raw body stand in.
TEST_F(SendTest, CheckResponseTexts) {
    auto c = client();
    // An empty id means no request-id header at all, rather than a header with an empty value.
    auto make = [](std::uint16_t status, std::string body, std::string id) {
        ZubResponse r;
        r.status = status;
        if (!id.empty()) r.headers.emplace_back("x-zub-request-id", id);
        r.body.bytes = std::move(body);
        return r;
    };
    // The variant follows from the status, and text is the complete message, so spacing and cut
    // marks count. In the cut Message, 4095 letters plus a two-byte character make 4097 bytes;
    // cutting at 4096 would split that character, so only 4095 are kept. The 300-character request
    // id is dropped and prints as empty.
    struct Case {
        std::uint16_t status;
        std::string body;
        std::string id;
        CliError::Variant variant;
        std::string text;
    } cases[] = {
        {404, R"({"Code":"NoSuchKey","Message":"Key missing"})", "abc", CliError::Variant::ResourceNotFound,
         "HTTP 404 [NoSuchKey] Key missing (RequestId: abc)"},
        {400, R"({"code":40401})", "", CliError::Variant::ValidationError, "HTTP 400 [40401]  (RequestId: )"},
        {409, R"({"code":"","message":"m"})", "", CliError::Variant::Conflict, "HTTP 409 [] m (RequestId: )"},
        {500, R"({"Error":{"Code":"X"}})", "", CliError::Variant::TransferFailed,
         R"(HTTP 500 [500 Internal Server Error] {"Error":{"Code":"X"}} (RequestId: ))"},
        {304, "", "", CliError::Variant::Unknown, "HTTP 304 [304 Not Modified]  (RequestId: )"},
        {429, R"({"code":1.5,"Code":"Slow"})", "", CliError::Variant::RateLimited, "HTTP 429 [Slow]  (RequestId: )"},
        {401, "<Error/>", std::string(300, 'i'), CliError::Variant::AuthFailed,
         "HTTP 401 [401 Unauthorized] <Error/> (RequestId: )"},
        // Integers past the signed 64-bit range are passed over, not wrapped.
        {404, R"({"code":9223372036854775808,"Code":"X"})", "", CliError::Variant::ResourceNotFound,
         "HTTP 404 [X]  (RequestId: )"},
        {404, R"({"code":18446744073709551615,"Code":"X"})", "", CliError::Variant::ResourceNotFound,
         "HTTP 404 [X]  (RequestId: )"},
        {404, R"({"code":9223372036854775807,"Code":"X"})", "", CliError::Variant::ResourceNotFound,
         "HTTP 404 [9223372036854775807]  (RequestId: )"},
        {404, R"({"code":-9223372036854775808,"Code":"X"})", "", CliError::Variant::ResourceNotFound,
         "HTTP 404 [-9223372036854775808]  (RequestId: )"},
        // A long body or message is cut at 4 KiB, on a character boundary.
        {500, std::string(10000, 'e'), "", CliError::Variant::TransferFailed,
         "HTTP 500 [500 Internal Server Error] " + std::string(4096, 'e') + "... [cut: 10000 bytes in all] (RequestId: )"},
        {400, R"({"Code":"C","Message":")" + std::string(4095, 'm') + "\u00e9" + R"("})", "",
         CliError::Variant::ValidationError,
         "HTTP 400 [C] " + std::string(4095, 'm') + "... [cut: 4097 bytes in all] (RequestId: )"},
        // A body nested past the bound is not decoded: the status line and the text.
        {500, R"({"Code":"X","a":)" + std::string(200, '[') + std::string(200, ']') + "}", "",
         CliError::Variant::TransferFailed,
         R"(HTTP 500 [500 Internal Server Error] {"Code":"X","a":)" + std::string(200, '[') + std::string(200, ']') +
             "} (RequestId: )"},
    };
    for (auto& tc : cases) {
        auto r = check_response(c, make(tc.status, tc.body, tc.id));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), tc.variant) << tc.text;
        EXPECT_EQ(r.error().message(), tc.text);
    }
    EXPECT_TRUE(check_response(c, make(204, "", "")));
    // Only the first case carries an id that is accepted. Responses without one, and the overlong
    // one, must not replace it.
    EXPECT_EQ(tracker->snapshot().last_published_request_id, "abc");
}

TEST_F(SendTest, ReplayableFileBodyIsSentAgainFromTheStart) {
    test::TempDir dir;
    // The distinct ending makes a body that is cut short or sent from the wrong offset differ from
    // the original.
    std::string content(200000, 'q');
    content += "tail";
    auto path = dir.write("up.bin", content);
    // Fails only the first PUT, so the upload can succeed only by being sent a second time.
    fake.add_fault(Fault{FaultKind::Status, 500, "", 0ms, "", 1, "PUT"});
    auto c = client();
    ReplayableObjectRequest req{"qo-zub object upload", "PUT", "photos", "big.bin", {}, {}, signer_sha256_hex(content)};
    // The factory opens a body for each attempt, starting at offset 0 and running to the end of
    // the file. The hash in the request was computed beforehand over the whole content, so a
    // second attempt that continued where the first stopped would not match it.
    auto env = execute_object_replayable_streaming_request(c, req, file_range_body_factory(path.string(), 0, std::nullopt));
    ASSERT_TRUE(env) << env.error().display();
    EXPECT_EQ(fake.object("photos", "big.bin"), content);
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body_size, content.size());
    EXPECT_EQ(seen[1].body_size, content.size());
    EXPECT_EQ(seen[1].headers.at("x-zub-content-sha256"), signer_sha256_hex(content));
}

TEST_F(SendTest, OneShotStreamIsSentOnce) {
    fake.add_fault(Fault{FaultKind::Status, 500, "", 0ms, "", 1, "PUT"});
    auto c = client();
    std::string data = "from stdin";
    std::size_t pos = 0;
    // Copies at most len bytes and returns the number copied, which becomes 0 once pos reaches the
    // end. Since pos only moves forward, a second pass would yield nothing; such a body cannot be
    // replayed.
    net::CallbackBody body{[&](char* buf, std::size_t len) -> std::ptrdiff_t {
                               std::size_t n = std::min(len, data.size() - pos);
                               std::memcpy(buf, data.data() + pos, n);
                               pos += n;
                               return static_cast<std::ptrdiff_t>(n);
                           },
                           nullptr, std::nullopt};
    auto env = execute_object_streaming_request(c, "qo-zub put", "PUT", "photos", "s.txt", {},
                                                {{"content-length", std::to_string(data.size())}},
                                                signer_sha256_hex(data), net::RequestBody{body});
    ASSERT_FALSE(env);
    EXPECT_EQ(env.error().variant(), CliError::Variant::TransferFailed);
    // A 500 on a PUT would normally be retried, and the client allows 3 retries, but the consumed
    // stream rules that out, so the first failure is final.
    EXPECT_EQ(fake.request_count(), 1u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(SendTest, InternalEditionSendsV1SignedRequestsToTheDiscoveredAddress) {
    // The endpoint is left unset on purpose: the address comes from the lookup given to create.
    Profile p;
    p.region = "cn-north";
    p.access_key_id = "AKFAKE";
    p.secret_access_key = "fake-secret";
    p.ksn = "photo.store";
    std::string addr = "127.0.0.1:" + std::to_string(fake.port());
    // Captures addr by value, so the lookup stays valid for as long as the client keeps it.
    auto c = ZubClient::create(p, "zub", true, tracker, nullptr, [addr](std::string_view n) -> std::optional<std::string> {
        if (n == "TEST_ZUBAPI_ADDR") return addr;
        return std::nullopt;
    });
    ASSERT_TRUE(c) << c.error().display();
    auto put = object_request(*c, "PUT", "photos", "a b/c.txt", {}, {}, std::string("0123456789"));
    ASSERT_TRUE(put);
    // The built request still holds a placeholder address. The real one is put in when sending, as
    // shown by the object arriving in the fake.
    EXPECT_TRUE(put->url.starts_with(kDiscoveryPlaceholderBase));
    auto r = send_with_retry(*c, *put);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->status, 200) << r->body.bytes;
    EXPECT_EQ(fake.object("photos", "a b/c.txt"), "0123456789");
    // Range bounds are inclusive and count from 0, so bytes=2-4 of "0123456789" is "234", answered
    // with 206.
    auto get = object_request(*c, "GET", "photos", "a b/c.txt", {}, {{"Range", "bytes=2-4"}}, std::nullopt);
    auto g = send_with_retry(*c, *get);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->status, 206);
    EXPECT_EQ(g->body.bytes, "234");
    EXPECT_TRUE(fake.requests().back().headers.contains("x-zub-signature"));
}

// Counts lookups; the keys are those the fake expects.
class CountingSource : public UnifiedCredentialSource {
public:
    // Counts before it can fail, so failed lookups are included in calls.
    Result<UnifiedKeys> retrieve() override {
        ++calls;
        if (fail_next) return fail(CliError::config_missing("[CliConfigNoProfiles] unified login credentials are unavailable"));
        return UnifiedKeys{"AKFAKE", "fake-secret", "", ""};
    }
    int calls = 0;
    // Stays in force until a test clears it; retrieve() does not reset it, despite the name.
    bool fail_next = false;
};

TEST_F(SendTest, UnifiedLoginLooksKeysUpPerAttempt) {
    Profile p;
    p.endpoint = fake.endpoint();
    p.region = "cn-north";
    auto source = std::make_shared<CountingSource>();
    auto c = ZubClient::with_unified_credentials(p, "zub", tracker, source, no_env());
    ASSERT_TRUE(c) << c.error().display();
    c->set_sleeper([](std::chrono::milliseconds) {});
    // Two 503 replies, then the real answer: three attempts, and so three key lookups. Looking
    // keys up once per call to send_with_retry would give a count of 1.
    fake.add_fault(Fault{FaultKind::Status, 503, "", 0ms, "", 2});
    auto r = send_with_retry(*c, object_req(*c, "GET"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);  // signed with the looked-up keys, the object is just missing
    EXPECT_EQ(source->calls, 3);
    source->fail_next = true;
    // Empties the fake's record, so the zero below speaks only of the send with the failing
    // lookup. That send ends with the lookup's own error, before any request goes out.
    fake.clear_requests();
    auto f = send_with_retry(*c, object_req(*c, "GET"));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().variant(), CliError::Variant::ConfigMissing);
    EXPECT_EQ(fake.request_count(), 0u);
}

// Keys holding "." or ".." segments are stored, read, listed by their exact
// name and deleted; the request line carries the path exactly as signed, and
// so does a presigned URL.
TEST_F(SendTest, KeysWithDotSegmentsKeepTheirPath) {
    auto c = client();
    // Normalising would turn "x/../y.txt" into "y.txt" and "./a.txt" into "a.txt"; the two checks
    // after the loop make sure no such objects appeared.
    for (std::string key : {"x/../y.txt", "./a.txt", "../other/k", "a/./b/../c", "dir/.", ".."}) {
        std::string data = "data of " + key;
        fake.clear_requests();
        auto put = execute_object_request(c, "qo-zub put", "PUT", "photos", key, {}, {}, data);
        ASSERT_TRUE(put) << key << ": " << put.error().display();
        EXPECT_EQ(fake.requests().back().target, "/photos/" + key);
        EXPECT_EQ(fake.object("photos", key), data) << key;

        auto got = send_object_request(c, "GET", "photos", key, {}, {}, std::nullopt);
        ASSERT_TRUE(got) << key;
        EXPECT_EQ(got->status, 200) << key << ": " << got->body.bytes;
        EXPECT_EQ(got->body.bytes, data);

        auto path = c.object_path("photos", key);
        auto base = c.object_endpoint("photos", key);
        ASSERT_TRUE(path && base);
        auto signer = c.resolve_signer();
        ASSERT_TRUE(signer);
        // The path is signed separately from the URL it is sent under, so this passes only if both
        // encode the key alike. The request goes straight to the HTTP layer because the signature
        // is already in the query and needs no signing headers.
        auto q = presign_query(*signer, "GET", *path, {}, {{"host", "127.0.0.1"}}, 300);
        auto presigned = c.http().send(net::HttpRequest{"GET", *base + "?" + c.encode_query_string(q), {}, {}});
        ASSERT_TRUE(presigned) << key;
        EXPECT_EQ(presigned->status, 200) << key << ": " << presigned->body;
        EXPECT_EQ(presigned->body, data);

        auto del = execute_object_request(c, "qo-zub rm", "DELETE", "photos", key, {}, {}, std::nullopt);
        ASSERT_TRUE(del) << key << ": " << del.error().display();
        EXPECT_FALSE(fake.object("photos", key)) << key;
    }
    EXPECT_FALSE(fake.object("photos", "y.txt"));
    EXPECT_FALSE(fake.object("photos", "a.txt"));
}

// The fake announces 20,000,000 bytes and holds the connection without
// sending them (for a minute, or until it stops): the answer is decided from
// the head, without waiting for the body or the read time-out.
TEST_F(SendTest, AnnouncedOversizedBodyIsDecidedFromTheHead) {
    auto c = client();
    fake.add_fault(Fault{.kind = FaultKind::HeadOnly, .status = 200, .delay = 60s, .announce = 20'000'000});
    auto env = execute_object_request(c, "qo-zub object get", "GET", "photos", "k.txt", {}, {}, std::nullopt);
    // Too large a body is not a failure for this command: it succeeds and reports that the body
    // was omitted.
    ASSERT_TRUE(env) << env.error().display();
    auto data = to_value(*env)["data"];
    EXPECT_EQ(data["body_format"], "body_omitted");
    // 10485760 is 10 MiB, which the announced 20,000,000 bytes exceed. There is no bytes_read
    // because reading never began.
    EXPECT_EQ(data["body"]["limit_bytes"], 10485760);
    EXPECT_FALSE(data["body"].contains("bytes_read"));

    // A retryable status backs off at once and sends again.
    fake.put_object("photos", "k.txt", "fine");
    fake.clear_requests();
    fake.add_fault(Fault{.kind = FaultKind::HeadOnly, .status = 503, .delay = 60s, .announce = 20'000'000});
    auto r = send_with_retry(c, object_req(c, "GET"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->body.bytes, "fine");
    EXPECT_EQ(fake.request_count(), 2u);
    // The waits were not cleared after the first half, so a single entry also shows that the
    // oversized reply caused no back-off.
    EXPECT_EQ(waits, (std::vector{200ms}));
}

// An error body that breaks off is empty text; the status alone decides.
TEST_F(SendTest, BrokenErrorBodyLeavesTheStatusToDecide) {
    auto c = client();
    // The 200 given here does not set the reply's status: the object is missing, so the fake
    // answers 404 and only the body is cut short. A broken body under a successful status is
    // retried, but under a 404 it must not be.
    fake.add_fault(Fault{FaultKind::TruncatedBody, 200, "", 0ms, "", 1, "GET"});
    auto env = execute_object_request(c, "qo-zub object get", "GET", "photos", "missing.txt", {}, {}, std::nullopt);
    ASSERT_FALSE(env);
    EXPECT_EQ(env.error().variant(), CliError::Variant::ResourceNotFound);
    EXPECT_EQ(env.error().exit_code(), 4);
    // The two spaces stand around an empty message. The id ends in 1 because this is the first
    // request this fake has handled.
    EXPECT_EQ(env.error().message(), "HTTP 404 [404 Not Found]  (RequestId: fake-1)");
    EXPECT_EQ(fake.request_count(), 1u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(SendTest, DecodedReplyOverTheMemoryLimitIsNotRetried) {
    // One byte over the limit, to test the boundary itself. The 60s delay means a client that
    // waited for the body would stall noticeably.
    fake.add_fault(Fault{.kind = FaultKind::HeadOnly, .status = 200, .delay = 60s, .announce = kDecodeBodyLimit + 1});
    auto c = client();
    // Accepts any body, so the error can only come from the size limit and not from decoding.
    Decoder<std::size_t> size_of = [](std::string_view body) -> Result<std::size_t> { return body.size(); };
    auto r = send_object_request_decoded<std::size_t>(c, "GET", "photos", "big.bin", {}, {}, std::nullopt, size_of);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::TransferFailed);
    EXPECT_EQ(fake.request_count(), 1u);
    EXPECT_TRUE(waits.empty());
}

// The fake reads large bodies on its own path and folds its CRC by
// carry-less multiplication: what it reports must be the CRC of exactly the
// bytes sent, across the sizes where either changes road.
TEST_F(SendTest, FakeReportsTheCrcOfWhatWasSent) {
    auto c = client();
    // Sizes sit just below, on and above 128 and 65536, then at odd lengths up to several MiB, to
    // leave uneven remainders. Size 0 covers the empty body.
    for (std::size_t size : {0u, 1u, 127u, 128u, 129u, 65535u, 65536u, 200003u, (2u << 20) + 13u, (5u << 20) + 64u}) {
        std::string body(size, '\0');
        // A fixed, repeatable pattern in which neighbouring bytes differ (index 0 gives 0, index 1
        // gives 187), so moved or swapped blocks would change the checksum, which a constant fill
        // would hide.
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
        auto r = send_object_request(c, "PUT", "photos", "crc.bin", {}, {}, body);
        ASSERT_TRUE(r) << size;
        EXPECT_EQ(r->status, 200) << size;
        // The header carries the checksum as decimal text, hence to_string on the locally computed
        // value.
        EXPECT_EQ(r->header("x-zub-hash-crc64ecma"), std::to_string(crypto::crc64(body))) << size;
        EXPECT_EQ(fake.object("photos", "crc.bin"), body) << size;
    }
}

}  // namespace
}  // namespace mirel::zub

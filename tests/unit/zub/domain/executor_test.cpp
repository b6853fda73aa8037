/*
 * Drives the request executors beneath the named operations. The execute calls wrap a reply in a
 * raw envelope, while the send calls return the reply itself, a decoded value or the result of a
 * caller's consumer. Faults spoil chosen replies, and the request count shows whether another
 * attempt was made: a GET is repeated after a broken body or a failed decode, a POST is not. Bad
 * bucket names and empty keys are refused before a request goes out.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::FaultKind;

class ExecutorTest : public ::testing::Test {
protected:
    // The bucket is made directly on the fake, so request counts in the tests start at zero.
    void SetUp() override { fake.create_bucket("photos"); }
    // The callback just stores the duration it is given and does not sleep. It captures this, so a
    // client must not outlive the fixture.
    ZubClient client(std::uint32_t retries = 3) {
        return test::fake_zub_client(fake.endpoint(), retries,
                                     [this](std::chrono::milliseconds d) { waits.push_back(d); });
    }
    nlohmann::json data(const Envelope& e) { return to_value(e).at("data"); }

    test::ZubFake fake;
    std::vector<std::chrono::milliseconds> waits;
};

TEST_F(ExecutorTest, RawObjectRoundTrip) {
    auto c = client();
    // The blank in the key has to be encoded the same way by each method, or the later GET and
    // HEAD would miss the object.
    auto put = execute_object_request(c, "qo-zub object put", "PUT", "photos", "a b.json", {},
                                      {{"content-type", "application/json"}}, std::string(R"({"BucketName":"x"})"));
    ASSERT_TRUE(put) << put.error().display();
    EXPECT_EQ(put->command, "qo-zub object put");
    EXPECT_TRUE(put->request_id->starts_with("fake-"));
    auto get = execute_object_request(c, "qo-zub object get", "GET", "photos", "a b.json", {}, {}, std::nullopt);
    ASSERT_TRUE(get) << get.error().display();
    auto d = data(*get);
    EXPECT_EQ(d["status_code"], 200);
    EXPECT_EQ(d["body_format"], "json");
    // The object was stored with BucketName; the conversion to snake case happens when the reply
    // is shown.
    EXPECT_EQ(d["body"]["bucket_name"], "x");
    // HEAD has no response body, so the member is absent and not null.
    auto head = execute_object_request(c, "h", "HEAD", "photos", "a b.json", {}, {}, std::nullopt);
    ASSERT_TRUE(head);
    EXPECT_FALSE(data(*head).contains("body"));
    // An error status becomes a CliError; it is not wrapped as an envelope with status_code 404.
    auto missing = execute_object_request(c, "g", "GET", "photos", "nope", {}, {}, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().variant(), CliError::Variant::ResourceNotFound);
}

TEST_F(ExecutorTest, RawBodyLimitAndXml) {
    // One object is a byte over the inline limit of 10485760, the other exactly at it, so the two
    // calls fall on either side of the boundary.
    fake.put_object("photos", "big", std::string(10 * 1024 * 1024 + 1, 'b'));
    fake.put_object("photos", "exact", std::string(10 * 1024 * 1024, 'e'));
    auto c = client();
    auto big = execute_object_request(c, "g", "GET", "photos", "big", {}, {}, std::nullopt);
    ASSERT_TRUE(big);
    EXPECT_EQ(data(*big)["body_format"], "body_omitted");
    EXPECT_FALSE(data(*big)["body"].contains("bytes_read"));  // announced length: not read at all
    auto exact = execute_object_request(c, "g", "GET", "photos", "exact", {}, {}, std::nullopt);
    EXPECT_EQ(data(*exact)["body_format"], "text");
    auto list = execute_bucket_request(c, "qo-zub object list", "GET", "photos", {{"list-type", "2"}}, {}, std::nullopt);
    ASSERT_TRUE(list) << list.error().display();
    EXPECT_EQ(data(*list)["body_format"], "xml");
}

TEST_F(ExecutorTest, EndpointJoinAndInvalidBucket) {
    auto c = client();
    // The slashes at the end of the endpoint and at the start of the path join into one. An empty
    // query value keeps its equals sign.
    auto r = execute_endpoint_request(c, "x", "GET", fake.endpoint() + "///", "/photos", {{"location", ""}}, {},
                                      std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(fake.requests().back().target, "/photos?location=");
    auto bad = execute_bucket_request(c, "x", "GET", "Bad_Bucket", {}, {}, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::ValidationError);
    // The count is still that of the first request, so the bad bucket name was stopped on the
    // client side.
    EXPECT_EQ(fake.request_count(), 1u);
}

// An object request without a key would address the bucket itself (a
// DELETE there is DeleteBucket): no executor sends it, whatever the method.
TEST_F(ExecutorTest, AnEmptyKeyIsNeverSent) {
    auto c = client();
    for (const char* method : {"DELETE", "GET", "HEAD", "PUT", "POST"}) {
        SCOPED_TRACE(method);
        auto raw = execute_object_request(c, "x", method, "photos", "", {}, {}, std::nullopt);
        ASSERT_FALSE(raw);
        EXPECT_EQ(raw.error().variant(), CliError::Variant::ValidationError);
        EXPECT_EQ(raw.error().message(),
                  std::string("refusing to send ") + method +
                      " for an empty object key: zub://photos/ is the bucket itself, not an object");
        // The lower-level calls are checked too, because a caller can use them without the
        // envelope wrapper.
        EXPECT_FALSE(send_object_request(c, method, "photos", "", {}, {}, std::nullopt));
        EXPECT_FALSE(object_request(c, method, "photos", "", {}, {}, std::nullopt));
    }
    // Refusal alone would not prove the rule; the zero count shows that no method reached the
    // service.
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(fake.bucket_exists("photos"));
    // A key of blanks is a key.
    fake.put_object("photos", "   ", "x");
    ASSERT_TRUE(execute_object_request(c, "x", "DELETE", "photos", "   ", {}, {}, std::nullopt));
    EXPECT_FALSE(fake.object("photos", "   "));
}

TEST_F(ExecutorTest, DecodeRetry) {
    auto c = client();
    // Accepts exactly "42", so the queued reply bodies decide when decoding succeeds.
    Decoder<int> decoder = [](std::string_view body) -> Result<int> {
        if (body == "42") return 42;
        return fail(CliError::unknown("cannot decode: " + std::string(body)));
    };
    // Faults are used up in the order they were added: the first attempt gets garbage, the second
    // gets 42.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, "garbage", 1, "GET"});
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, "42", 1, "GET"});
    auto ok = send_bucket_request_decoded<int>(c, "GET", "photos", {}, {}, std::nullopt, decoder);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->value, 42);
    EXPECT_EQ(fake.request_count(), 2u);

    fake.clear_requests();
    // Ten faults cover all four attempts, the first and three repeats. The decoder's last error
    // then comes back unchanged.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, "bad", 10, "GET"});
    auto never = send_bucket_request_decoded<int>(c, "GET", "photos", {}, {}, std::nullopt, decoder);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().display(), "Unknown error: cannot decode: bad");
    EXPECT_EQ(fake.request_count(), 4u);

    // The unused faults and the old requests have to go before POST is counted.
    fake.clear_faults();
    fake.clear_requests();
    // A POST may already have taken effect on the service, so a failed decode must not send it
    // again: one request, although retries are allowed.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, "bad", 10, "POST"});
    auto post = send_bucket_request_decoded<int>(c, "POST", "photos", {{"x", ""}}, {}, std::nullopt, decoder);
    ASSERT_FALSE(post);
    EXPECT_EQ(post.error().message(), "cannot decode: bad");
    EXPECT_EQ(fake.request_count(), 1u);
}

TEST_F(ExecutorTest, ConsumerFailuresFollowTheMethod) {
    fake.put_object("photos", "k", std::string(50000, 'k'));
    auto c = client();
    // The body ends early on the first reply, and the second request brings the whole object.
    fake.add_fault(Fault{FaultKind::TruncatedBody, 200, "", 0ms, "", 1, "GET"});
    auto get = execute_object_request(c, "g", "GET", "photos", "k", {}, {}, std::nullopt);
    ASSERT_TRUE(get) << get.error().display();
    EXPECT_EQ(fake.request_count(), 2u);

    std::string streamed;
    // Chunks are appended as they arrive, so bytes from an attempt that breaks off are already in
    // the string when the next one starts.
    ReadOptions read{kDecodeBodyLimit, [&](const net::ResponseHead&, std::string_view chunk) -> Result<void> {
                         streamed.append(chunk);
                         return {};
                     }};
    // Runs after the body has been streamed: an error status becomes a failure, otherwise the
    // streamed size is the result.
    std::function<Result<std::size_t>(ZubResponse &&)> consumer = [&](ZubResponse&& r) -> Result<std::size_t> {
        auto checked = check_response(c, std::move(r));
        if (!checked) return fail(checked.error());
        return streamed.size();
    };
    fake.add_fault(Fault{FaultKind::DropMidBody, 200, "", 0ms, "", 1, "GET"});
    streamed.clear();
    auto n = send_object_request_with_consumer<std::size_t>(c, {"GET", "photos", "k", {}, {}, std::nullopt}, read,
                                                            [&](ZubResponse&& r) {
                                                                // Drops what a broken attempt left in front and
                                                                // keeps the last 50000 bytes. If 20000 bytes came
                                                                // before the drop, the string holds 70000 and the
                                                                // first 20000 are erased.
                                                                streamed.erase(0, streamed.size() - 50000);
                                                                return consumer(std::move(r));
                                                            });
    ASSERT_TRUE(n) << n.error().display();
    EXPECT_EQ(*n, 50000u);
}

TEST_F(ExecutorTest, WrongCrcIsVisibleToTheCaller) {
    fake.put_object("photos", "k", "data");
    fake.add_fault(Fault{FaultKind::WrongCrc, 200, "", 0ms, "", 1, "GET"});
    auto c = client();
    // The send succeeds despite the wrong checksum header, so comparing the checksum is up to the
    // caller.
    auto r = send_object_request(c, "GET", "photos", "k", {}, {}, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("x-zub-hash-crc64ecma"), "12345");
    // Makes sure that 12345 is not by chance the true checksum of the data, which would empty the
    // test of meaning.
    EXPECT_NE(std::to_string(test::fake_crc64("data")), "12345");
}

}  // namespace
}  // namespace mirel::zub

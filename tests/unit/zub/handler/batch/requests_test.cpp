// One page of a prefix listing and the delete guarded by If-Match, against
// the loopback fake with scripted replies.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/requests.hpp"

namespace mirel::zub {
namespace {

using test::Fault;
using test::FaultKind;

// Runs the page listing and the guarded deletes through a client connected to the loopback server,
// then checks both the returned value and the request the server recorded. A body queued with
// reply stands in for the answer to a listing; otherwise the fake answers from its stored objects.
// Each test picks its own retry count when it makes the client, and reads the latest request with
// back() right after the call it checks.
class BatchRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { fake.create_bucket("bkt"); }
    ZubClient client(std::uint32_t retries) { return test::fake_zub_client(fake.endpoint(), retries); }
    void reply(std::string body, int times = 1) {
        fake.add_fault(Fault{.kind = FaultKind::Body, .status = 200, .body = std::move(body), .times = times,
                             .method = "GET", .path_contains = "list-type"});
    }
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::ZubFake fake;
};

TEST_F(BatchRequestsTest, PageTokensTruncationAndQuery) {
    auto c = client(3);
    fake.put_object("bkt", "a", "1");
    auto plain = list_objects_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(plain->objects.size(), 1u);
    EXPECT_FALSE(plain->is_truncated);
    EXPECT_FALSE(plain->next_continuation_token);
    auto reqs = fake.requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().target, "/bkt?list-type=2&max-keys=1000");

    // Three lenient readings in one reply: the flag in capitals counts as true, NextMarker serves
    // as the token when NextContinuationToken is absent, and the digits stay text.
    reply("<R><IsTruncated>TRUE</IsTruncated><NextMarker>123</NextMarker><Contents><Key>k</Key></Contents></R>");
    auto t = list_objects_page(c, "bkt", std::string(""), std::nullopt, std::nullopt);
    ASSERT_TRUE(t) << t.error().display();
    EXPECT_TRUE(t->is_truncated);
    EXPECT_EQ(t->next_continuation_token, "123");
    ASSERT_EQ(t->objects.size(), 1u);  // a single object, not a list
    EXPECT_EQ(t->objects[0].key, "k");

    // A token on a final page is dropped, so a caller that loops while it has a token does not ask
    // for another page.
    reply("<R><IsTruncated>false</IsTruncated><NextContinuationToken>x</NextContinuationToken></R>");
    auto nt = list_objects_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(nt);
    EXPECT_FALSE(nt->next_continuation_token);

    // With more keys announced but no way to reach them, the page is an error; returning k alone
    // would pass off a partial listing as usable.
    reply("<R><IsTruncated>true</IsTruncated><Contents><Key>k</Key></Contents></R>");
    auto missing = list_objects_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().exit_code(), 6);
    EXPECT_EQ(std::string(missing.error().message()),
              "truncated ListObjects JSON response is missing a continuation token");
}

TEST_F(BatchRequestsTest, UndecodableRepliesAreRetriedWithinTheBudget) {
    fake.put_object("bkt", "a", "1");
    // Only the first attempt gets this body, so the retry reaches the stored object.
    reply("not a listing <", 1);
    auto c = client(3);
    auto ok = list_objects_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(ok->objects.size(), 1u);

    fake.clear_requests();
    // More bad replies than the client can use up: one attempt and three retries make the four
    // requests counted below.
    reply("not a listing <", 10);
    auto bad = list_objects_page(c, "bkt", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(fake.request_count(), 4u);
    EXPECT_NE(std::string(bad.error().message()).find("ListObjects response"), std::string::npos)
        << bad.error().display();
}

TEST_F(BatchRequestsTest, ConditionalDeleteHeadersAndPreconditionFailure) {
    auto c = client(0);
    fake.put_object("bkt", "k", "v");
    ASSERT_TRUE(delete_object_if_match(c, "qo-zub mv delete-source", "bkt", "k", std::nullopt));
    EXPECT_FALSE(fake.requests().back().headers.contains("if-match"));
    // The delete above removed the object, so it is stored again.
    fake.put_object("bkt", "k", "v");
    // The quotes are part of the etag and must reach the header unchanged.
    ASSERT_TRUE(delete_object_if_match(c, "qo-zub mv delete-source", "bkt", "k", std::string("\"e1\"")));
    EXPECT_EQ(fake.requests().back().headers["if-match"], "\"e1\"");

    fake.put_object("bkt", "k", "v");
    fake.add_fault(Fault{.kind = FaultKind::Status, .status = 412, .method = "DELETE"});
    TransferItem item;
    item.source = *high_level::make_endpoint("zub://bkt/k");
    item.etag = "\"old\"";
    auto r = mv_delete_source(&c, item);
    ASSERT_FALSE(r);
    // The 412 comes back as a conflict, and the source object survives.
    EXPECT_EQ(r.error().exit_code(), 9);
    EXPECT_EQ(fake.requests().back().headers["if-match"], "\"old\"");
    EXPECT_TRUE(fake.object("bkt", "k"));
}

}  // namespace
}  // namespace mirel::zub

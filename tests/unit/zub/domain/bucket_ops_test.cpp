/*
 * Runs the bucket operations against a fake service owned by the fixture. An operation sends its
 * request through the client and returns an envelope or a CliError; the tests read the envelope's
 * data and the fake's record of requests. Faults queued on the fake replace its replies, which
 * shows where an undecodable body leads to another attempt and where it is passed on as text.
 * Faults and recorded requests persist within a test, so counts are right only if both are cleared
 * between steps.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/domain/bucket_ops.hpp"

namespace mirel::zub {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::FaultKind;

class BucketOpsTest : public ::testing::Test {
protected:
    // The number counts repeats after the first attempt: with 2, a reply that stays bad is
    // requested three times.
    ZubClient client(std::uint32_t retries = 3) { return test::fake_zub_client(fake.endpoint(), retries); }
    // at() throws when the envelope has no data member, so a wrong shape fails the test at once.
    static nlohmann::json data(const Envelope& e) { return to_value(e).at("data"); }
    test::ZubFake fake;
};

TEST_F(BucketOpsTest, LifeCycle) {
    auto c = client();
    CreateBucketRequest req{.bucket = "photos"};
    // An explicit false sends no lock header, just as if the field were unset; the check on the
    // headers below relies on it.
    req.bucket_object_lock_enabled = false;
    auto created = create_bucket(c, req);
    ASSERT_TRUE(created) << created.error().display();
    EXPECT_EQ(created->command, "qo-zub bucket create");
    EXPECT_EQ(data(*created)["location"], "/photos");
    EXPECT_FALSE(fake.requests().back().headers.contains("x-zub-bucket-object-lock-enabled"));
    EXPECT_TRUE(fake.bucket_exists("photos"));

    // The bucket exists by now, so the call fails. The fake still records the request, which lets
    // the optional headers be checked on it.
    auto again = create_bucket(c, CreateBucketRequest{.bucket = "photos", .storage_class = "COLD",
                                                      .bucket_object_lock_enabled = true});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().variant(), CliError::Variant::Conflict);
    EXPECT_EQ(fake.requests().back().headers.at("x-zub-bucket-object-lock-enabled"), "true");
    EXPECT_EQ(fake.requests().back().headers.at("x-zub-storage-class"), "COLD");

    auto head = head_bucket(c, "photos");
    ASSERT_TRUE(head);
    EXPECT_EQ(data(*head)["region"], "cn-north");
    EXPECT_EQ(data(*head)["storage_class"], "STANDARD");
    // A value the reply does not carry is left out of the output instead of being written as
    // empty.
    EXPECT_FALSE(data(*head).contains("bucket_type"));
    EXPECT_TRUE(head->request_id->starts_with("fake-"));

    // Three bytes are stored so that StorageSize has a known value, 3. Stat and info keep the
    // service's own member names, unlike the snake case of head.
    fake.put_object("photos", "a", "123");
    auto stat = get_bucket_stat(c, "photos");
    ASSERT_TRUE(stat);
    EXPECT_EQ(data(*stat)["StorageSize"], 3);
    auto info = get_bucket_info(c, "photos");
    EXPECT_EQ(data(*info)["Bucket"], "photos");

    // The bucket still holds an object, so deletion is refused as a conflict. A bucket that was
    // not created gives ResourceNotFound instead.
    auto busy = delete_bucket(c, "photos");
    EXPECT_EQ(busy.error().variant(), CliError::Variant::Conflict);
    fake.put_object("photos", "a", "");
    auto del = delete_bucket(c, "other");
    EXPECT_EQ(del.error().variant(), CliError::Variant::ResourceNotFound);
    auto missing = head_bucket(c, "nothere");
    EXPECT_EQ(missing.error().variant(), CliError::Variant::ResourceNotFound);
}

TEST_F(BucketOpsTest, ListAndLocation) {
    // Buckets are made directly on the fake and add nothing to its request count.
    fake.create_bucket("aaa");
    fake.create_bucket("bbb");
    fake.create_bucket("ccc");
    auto c = client();
    auto list = list_buckets(c, std::string("proj"), std::nullopt);
    ASSERT_TRUE(list) << list.error().display();
    auto v = to_value(*list);
    // The total counts the buckets in this reply, which must agree with the array size below.
    EXPECT_EQ(v["pagination"]["total_returned"], 3);
    EXPECT_EQ(v["data"]["buckets"].size(), 3u);
    EXPECT_EQ(v["data"]["owner"]["id"], "fake-owner");
    EXPECT_EQ(fake.requests().back().headers.at("x-zub-project-name"), "proj");

    auto loc = get_bucket_location(c, "aaa");
    ASSERT_TRUE(loc) << loc.error().display();
    EXPECT_EQ(to_value(*loc)["data"]["Region"], "cn-north");
}

TEST_F(BucketOpsTest, DecodeRetryOfListBuckets) {
    auto c = client(2);
    // The body is valid JSON but lacks Owner, so decoding is what fails. Ten faults outlast the
    // three attempts, so no good reply can end the loop.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, R"({"Buckets":[]})", 10, "GET"});
    auto never = list_buckets(c, std::nullopt, std::nullopt);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().variant(), CliError::Variant::Unknown);
    EXPECT_TRUE(never.error().message().starts_with("Failed to parse ListBuckets response: "));
    EXPECT_TRUE(never.error().message().ends_with(R"( -- body: {"Buckets":[]})"));
    EXPECT_EQ(fake.request_count(), 3u);

    // Some of the ten faults are left over and would spoil the next call; the old requests would
    // distort its count.
    fake.clear_faults();
    fake.clear_requests();
    // One bad reply followed by the normal one gives two requests and a success.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, "not json", 1, "GET"});
    auto ok = list_buckets(c, std::nullopt, std::nullopt);
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(fake.request_count(), 2u);

    fake.create_bucket("aaa");
    // IntranetEndpoint is missing. This operation leaves the body out of its message, whereas the
    // bucket listing quotes it.
    fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, R"({"Region":"r","ExtranetEndpoint":"e"})", 10, "GET"});
    auto loc = get_bucket_location(c, "aaa");
    ASSERT_FALSE(loc);
    EXPECT_TRUE(loc.error().message().starts_with("Failed to parse GetBucketLocation response: "));
    EXPECT_EQ(loc.error().message().find("-- body"), std::string::npos);
}

TEST_F(BucketOpsTest, StatBodyThatIsNotJsonIsText) {
    fake.create_bucket("aaa");
    auto c = client();
    // Not JSON, and JSON nested past the bound.
    for (std::string body : {std::string("{} trailing"), std::string(100000, '[') + std::string(100000, ']')}) {
        // One fault per body is enough because this call does not repeat: two bodies give exactly
        // two requests, and the text becomes the data unchanged.
        fake.add_fault(Fault{FaultKind::Body, 200, "", 0ms, body, 1, "GET"});
        auto stat = get_bucket_stat(c, "aaa");
        ASSERT_TRUE(stat);
        EXPECT_EQ(data(*stat), body);
    }
    EXPECT_EQ(fake.request_count(), 2u);
}

}  // namespace
}  // namespace mirel::zub

// The concurrent parts of one multipart upload against the loopback fake:
// a transient 503 replays the part's file range, a failure keeps every part
// that finished in the checkpoint so a later run sends only the rest, and a
// reply without an ETag fails the part.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::FaultKind;

class PartUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.create_bucket("bkt");
        ctx.quiet_item_output = true;
        ctx.checkpoint = true;
        ctx.checkpoint_threshold = 1;
        ctx.checkpoint_dir = (dir / "cp").string();
        ctx.multipart_concurrency = 3;
        std::mt19937 gen(7);
        data.resize(kPart * 3 + 11);
        for (auto& c : data) c = static_cast<char>(gen());
        src = dir.write("f.bin", data);
    }
    ZubClient client(std::uint32_t retries) { return test::fake_zub_client(fake.endpoint(), retries); }
    std::size_t count(std::string_view part) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == "PUT" && r.target.find(part) != std::string::npos) ++n;
        return n;
    }

    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    test::ZubFake fake;
    test::TempDir dir;
    GlobalArgs g;
    TransferItemContext ctx;
    const std::uint64_t kPart = 20971520;
    std::string data;
    fs::path src;
};

TEST_F(PartUploadTest, TransientStatusReplaysTheRange) {
    fake.add_fault(Fault{.kind = FaultKind::Status, .status = 503, .method = "PUT", .path_contains = "partNumber=4"});
    auto c = client(3);
    auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
    EXPECT_EQ(count("partNumber=4"), 2u);  // the short last part, sent again whole
    EXPECT_EQ(count("partNumber=1"), 1u);
}

TEST_F(PartUploadTest, FailedPartKeepsFinishedPartsForTheNextRun) {
    fake.add_fault(Fault{.kind = FaultKind::Status, .status = 503, .method = "PUT", .path_contains = "partNumber=2"});
    auto none = client(0);
    auto r = upload_file_object(ctx, g, none, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_FALSE(r);
    EXPECT_EQ(count("partNumber=2"), 1u);  // no retry budget: not sent again
    EXPECT_FALSE(fake.object("bkt", "f.bin"));
    // Parts 1 and 3 were in flight beside part 2; they are not sent again.
    fake.clear_requests();
    auto c = client(0);
    auto again = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
    EXPECT_EQ(count("partNumber=1"), 0u);
    EXPECT_EQ(count("partNumber=2"), 1u);
    EXPECT_EQ(count("partNumber=3"), 0u);
    EXPECT_LE(count("partNumber=4"), 1u);  // it may have started once part 1 was done
}

TEST_F(PartUploadTest, ReplyWithoutEtagFailsThePart) {
    fake.add_fault(Fault{.kind = FaultKind::Body, .status = 200, .body = "", .times = 10, .method = "PUT",
                         .path_contains = "partNumber=1"});
    auto c = client(0);
    auto r = upload_file_object(ctx, g, c, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
    ASSERT_FALSE(r);
    EXPECT_EQ(std::string(r.error().message()), "UploadPart response missing ETag");
}

}  // namespace
}  // namespace mirel::zub::transfer

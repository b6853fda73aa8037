// --bandwidth-limit on every road of a transfer against the loopback fake:
// one bucket on the client paces the single PUT and GET, the parts of an
// upload and the ranges of a download alike. Time is the bucket's injected
// clock, advanced only by its injected sleeps.
#include <mutex>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/net/throttle.hpp"
#include "support/paced_bucket.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_fake_client.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whole uploads and downloads run against a local fake server while a bucket with a fake clock
// records how long it would have slept. Each case builds its own server, directory, client and
// bucket, so no saved tokens or checkpoints carry over, and the limiter is attached before the
// transfer starts. The elapsed time is then compared with body size divided by rate. A second test
// turns limit texts into a bucket, no bucket or an error, without any transfer. Random bodies come
// from a fixed seed, so runs repeat.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

using test::PacedBucket;

TEST(BandwidthLimitTest, EveryTransferRoadIsPaced) {
    constexpr std::uint64_t kPart = 20971520;
    struct Case {
        const char* name;
        bool upload;
        bool checkpoint;  // parts up, ranges down
        std::size_t size;
        std::uint64_t rate;
    };
    // The single cases need 300,000 / 100,000 = 3 seconds. The other two are a few bytes over
    // kPart, which is 20 MiB, so at 4 MiB per second they need just over 5 seconds and do not fit
    // in one part of that size.
    const Case cases[] = {
        {"single put", true, false, 300'000, 100'000},
        {"multipart upload", true, true, kPart + 5, 4 << 20},
        {"single get", false, false, 300'000, 100'000},
        {"ranged download", false, true, kPart + 11, 4 << 20},
    };
    test::EnvGuard edition{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ZubFake fake;
        fake.create_bucket("bkt");
        test::TempDir dir;
        GlobalArgs g;
        TransferItemContext ctx;
        ctx.quiet_item_output = true;
        ctx.checkpoint = c.checkpoint;
        // The threshold forces the road: 1 is below both larger sizes, and the maximum value is
        // out of reach for the single requests.
        ctx.checkpoint_threshold = c.checkpoint ? 1 : UINT64_MAX;
        ctx.checkpoint_dir = (dir / "cp").string();
        // Two workers draw on one bucket. If each had its own, the transfer would take about half
        // the time and fail the check below.
        ctx.multipart_concurrency = 2;
        const std::string data = random_bytes(c.size, 7);
        auto client = test::fake_zub_client(fake.endpoint(), 0);
        PacedBucket paced(c.rate);
        // The limiter belongs to the client and not to a request, which is how parts and ranges
        // come to share it.
        client.set_bandwidth_limiter(paced.bucket);
        if (c.upload) {
            fs::path src = dir.write("f.bin", data);
            auto r = upload_file_object(ctx, g, client, src.string(), *high_level::parse_zub_uri("zub://bkt/f.bin", false));
            ASSERT_TRUE(r) << r.error().display();
            // Comparing inside EXPECT_TRUE avoids printing two bodies of 20 MiB when they differ.
            EXPECT_TRUE(fake.object("bkt", "f.bin") == data);
        } else {
            fake.put_object("bkt", "f.bin", data);
            fs::path dest = dir / "out.bin";
            auto r = download_object_to_file(ctx, g, client, *high_level::parse_zub_uri("zub://bkt/f.bin", false), dest.string());
            ASSERT_TRUE(r) << r.error().display();
        }
        // The body bytes alone take size / rate seconds; one byte per
        // refill comes free, nothing more.
        const auto floor = std::chrono::milliseconds(c.size * 1000 / c.rate) * 98 / 100;
        // Integer milliseconds with a 2% margin: the single cases need 3000 * 98 / 100 = 2940 ms,
        // the larger ones 4900 ms. This is a lower bound only.
        EXPECT_GE(paced.slept, floor);
    }
}

TEST(BandwidthLimitTest, LimitTexts) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::uint64_t> capacity;  // none: no limiter
        bool ok;
    };
    // Units count in 1024s, so 10MB is 10 << 20 = 10,485,760 bytes, and a space before the unit is
    // accepted. No text and "0" both mean no limiter, but an empty text is an error.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true}, {"10MB", 10ull << 20, true}, {"512", 512, true},
        {"1 KiB", 1024, true},             {"0", std::nullopt, true},     {"fast", std::nullopt, false},
        {"-1MB", std::nullopt, false},      {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto r = new_bandwidth_limiter(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text.value_or("(none)");
        if (!c.ok) {
            // Each refused case has a text, so the dereference holds; an absent limit is valid and
            // does not get here.
            EXPECT_EQ(r.error().message(),
                      fmt::format("invalid bandwidth limit '{}': expected <number>[B|KB|MB|GB|TB]", *c.text));
            continue;
        }
        // Success can still carry a null pointer, meaning unlimited, which is mapped to an empty
        // optional before comparing.
        EXPECT_EQ(*r ? std::optional<std::uint64_t>((*r)->capacity()) : std::nullopt, c.capacity);
    }
}

}  // namespace
}  // namespace mirel::zub::transfer

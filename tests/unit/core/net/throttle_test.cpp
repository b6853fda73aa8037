#include <vector>

#include <gtest/gtest.h>

#include "core/net/throttle.hpp"

namespace mirel::net {
namespace {

using namespace std::chrono_literals;

// The bucket charges every call, also one that had to wait.
TEST(TokenBucketTest, Acquire) {
    auto t0 = TokenBucket::Clock::now();
    auto now = t0;
    TokenBucket b(1000, [&] { return now; });
    EXPECT_EQ(b.acquire(500), 499ms);  // starts empty; every call refills one byte
    EXPECT_EQ(b.acquire(0), std::nullopt);
    // The 500 bytes are owed: the next call right away waits for them too.
    EXPECT_EQ(b.acquire(500), 998ms);
    now += 2000ms;  // the debt is paid, the bucket fills up to its capacity
    EXPECT_EQ(b.acquire(5000), std::nullopt);  // at most one capacity is asked for
    EXPECT_EQ(b.acquire(2), 10ms);             // shortest wait
    TokenBucket unlimited(0);
    EXPECT_EQ(unlimited.acquire(1 << 20), std::nullopt);

    // Ten callers of 1000 bytes each at 1000 B/s: the waits add up to ten seconds.
    now += 10000ms;
    TokenBucket r(1000, [&] { return now; });
    std::chrono::milliseconds total{0};
    for (int i = 0; i < 10; ++i) {
        auto w = r.acquire(1000);
        if (w) {
            total += *w;
            now += *w;
        }
    }
    EXPECT_GE(total, 9900ms);
    EXPECT_LE(total, 10000ms);
}

// pass() charges a long run a capacity at a time and sleeps off each debt:
// 10,000 bytes at 1000 B/s take ten seconds of (fake) sleeping.
TEST(TokenBucketTest, PassSleepsOffLongRuns) {
    auto now = TokenBucket::Clock::now();
    std::chrono::milliseconds slept{0};
    int sleeps = 0;
    TokenBucket b(1000, [&] { return now; }, [&](std::chrono::milliseconds d) {
        slept += d;
        ++sleeps;
        now += d;
    });
    EXPECT_TRUE(b.pass(10'000));
    EXPECT_GE(slept, 9900ms);
    EXPECT_LE(slept, 10'100ms);
    EXPECT_GE(sleeps, 50);  // in slices of at most 200 ms

    // A stop is seen between slices.
    int asked = 0;
    EXPECT_FALSE(b.pass(5000, [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);

    TokenBucket unlimited(0, [&] { return now; }, [&](std::chrono::milliseconds) { ADD_FAILURE(); });
    EXPECT_TRUE(unlimited.pass(1 << 30));
}

// A body meter charges and reports each byte once, however often the body
// is sent, a small piece at a time, and tops the count up when the body is
// done.
TEST(BodyMeterTest, PacesAndCountsEachByteOnce) {
    auto now = TokenBucket::Clock::now();
    std::vector<std::chrono::milliseconds> waits;
    auto sleep = [&](std::chrono::milliseconds d) {
        waits.push_back(d);
        now += d;
    };
    auto bucket = TokenBucket::create(40'000, [&] { return now; }, sleep);
    std::vector<std::uint64_t> added;
    BodyMeter meter(20'000, bucket, sleep, [&](std::uint64_t n) { added.push_back(n); });
    auto hook = meter.hook();
    ASSERT_TRUE(hook);
    // A first attempt gets to 9,000 bytes; the resend starts again from 0
    // and goes to the end (reports past the length are cut).
    for (std::uint64_t sent : {4'000u, 9'000u, 3'000u, 9'000u, 14'000u, 25'000u}) hook(sent);
    // Pieces of an eighth of a second at the limit: 5,000 bytes.
    EXPECT_EQ(added, (std::vector<std::uint64_t>{4'000, 5'000, 5'000, 5'000, 1'000}));
    std::chrono::milliseconds slept{0};
    for (auto w : waits) slept += w;
    // 20,000 bytes at 40,000 B/s, charged once.
    EXPECT_GE(slept, 480ms);
    EXPECT_LE(slept, 510ms);
    meter.finish();  // all of it was reported already
    EXPECT_EQ(added.size(), 5u);

    // Without a limiter only the count; finish reports what no attempt did.
    std::uint64_t total = 0;
    BodyMeter counted(1'000, nullptr, nullptr, [&](std::uint64_t n) { total += n; });
    counted.hook()(300);
    EXPECT_EQ(total, 300u);
    counted.step_hook()(200);  // a sender that reports further counts
    EXPECT_EQ(total, 500u);
    counted.finish();
    EXPECT_EQ(total, 1'000u);
    counted.finish();
    EXPECT_EQ(total, 1'000u);

    // Nothing to pace or count: no hook, so the send is not slowed at all.
    EXPECT_FALSE(BodyMeter(1'000).hook());
    EXPECT_FALSE(BodyMeter(1'000, TokenBucket::create(0)).step_hook());
}

}  // namespace
}  // namespace mirel::net

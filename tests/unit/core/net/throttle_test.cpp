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

}  // namespace
}  // namespace mirel::net

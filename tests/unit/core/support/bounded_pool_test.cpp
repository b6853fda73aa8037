#include "core/support/bounded_pool.hpp"

#include <atomic>
#include <latch>
#include <semaphore>
#include <vector>

#include <gtest/gtest.h>

namespace mirel::support {
namespace {

struct Counter {
    std::function<std::optional<int>()> upto(int n) {
        return [this, n]() -> std::optional<int> {
            if (next >= n) return std::nullopt;
            return next++;
        };
    }
    int next = 0;
};

// Table: (items, limit). The number in flight never passes the limit, every
// item is booked exactly once.
TEST(BoundedPool, LimitRespectedAndEveryItemBooked) {
    struct Case {
        int items;
        std::size_t limit;
    };
    for (auto c : std::vector<Case>{{0, 4}, {1, 1}, {10, 2}, {50, 0}, {200, 16}, {3, 64}}) {
        std::atomic<int> running{0}, peak{0};
        Counter src;
        std::vector<int> booked;
        auto r = run_bounded<int, int>(
            c.limit, {}, src.upto(c.items),
            [&](int&& v) {
                int now = ++running;
                int p = peak.load();
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                std::this_thread::yield();
                --running;
                return v;
            },
            [&](int&& v) -> Result<void> {
                booked.push_back(v);
                return {};
            });
        ASSERT_TRUE(r) << c.items;
        EXPECT_EQ(*r, PoolEnd::Finished);
        EXPECT_LE(peak.load(), static_cast<int>(std::max<std::size_t>(c.limit, 1))) << c.items;
        std::sort(booked.begin(), booked.end());
        ASSERT_EQ(booked.size(), static_cast<std::size_t>(c.items));
        for (int i = 0; i < c.items; ++i) EXPECT_EQ(booked[i], i);
    }
}

// Item 0 is held until item 1 has been booked: outcomes arrive in the order
// they finish, not in the order they started.
TEST(BoundedPool, CompletionOrder) {
    std::binary_semaphore release_first{0};
    Counter src;
    std::vector<int> booked;
    auto r = run_bounded<int, int>(
        2, {}, src.upto(2),
        [&](int&& v) {
            if (v == 0) release_first.acquire();
            return v;
        },
        [&](int&& v) -> Result<void> {
            booked.push_back(v);
            if (v == 1) release_first.release();
            return {};
        });
    ASSERT_TRUE(r);
    EXPECT_EQ(booked, (std::vector<int>{1, 0}));
}

// The first booking error stops new work, but items already in flight are
// still booked before the error comes back.
TEST(BoundedPool, DrainsInFlightAfterError) {
    std::latch all_started{4};
    Counter src;
    std::vector<int> booked;
    auto r = run_bounded<int, int>(
        4, {}, src.upto(100),
        [&](int&& v) {
            if (v < 4) all_started.arrive_and_wait();
            return v;
        },
        [&](int&& v) -> Result<void> {
            booked.push_back(v);
            if (booked.size() == 1) return fail(CliError::unknown("disk full"));
            return {};
        });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "disk full");
    EXPECT_EQ(booked.size(), 4u);  // the four in flight, nothing more started
    EXPECT_EQ(src.next, 4);
}

TEST(BoundedPool, StopTokenEndsFeedingAndDrains) {
    std::stop_source stop;
    Counter src;
    int booked = 0;
    auto r = run_bounded<int, int>(
        3, stop.get_token(), src.upto(1000), [&](int&& v) { return v; },
        [&](int&&) -> Result<void> {
            if (++booked == 5) stop.request_stop();
            return {};
        });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, PoolEnd::Stopped);
    EXPECT_EQ(booked, src.next);  // every started item was booked
    EXPECT_LT(src.next, 1000);
}

}  // namespace
}  // namespace mirel::support

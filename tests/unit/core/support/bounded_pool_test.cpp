#include "core/support/bounded_pool.hpp"

#include <atomic>
#include <latch>
#include <semaphore>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

// An outcome that arrived is booked before the next item is handed out,
// however many slots are free: when its booking fails, only what was
// already handed out still runs. Item 0 hands its outcome on from inside
// its task; a second request for an item waits until it did, so nothing
// beyond item 1 may ever be asked for.
TEST(BoundedPool, AnArrivedOutcomeIsBookedBeforeMoreIsHandedOut) {
    std::binary_semaphore posted{0};
    int pulled = 0;
    std::function<std::optional<int>()> next = [&]() -> std::optional<int> {
        if (pulled == 1) {
            EXPECT_TRUE(posted.try_acquire_for(std::chrono::seconds(60)));  // safety net only
        }
        return pulled++;
    };
    std::vector<int> booked;
    auto r = run_pool<int, int>(
        PoolShape{4, 4}, {}, next,
        [&](int&& v, const Handoff<int>& handoff) -> std::optional<int> {
            if (v != 0) return v;
            handoff(int(v));
            posted.release();
            return std::nullopt;
        },
        [&](int&& v) -> Result<void> {
            booked.push_back(v);
            if (v == 0) return fail(CliError::unknown("disk full"));
            return {};
        },
        [&](int&& v) { booked.push_back(100 + v); });
    ASSERT_FALSE(r);
    // Item 1 was asked for only if item 0's outcome had not arrived when the
    // driver looked: then it ran and was booked, or, still queued when the
    // booking failed, came back unrun.
    std::sort(booked.begin(), booked.end());
    if (pulled == 1) {
        EXPECT_EQ(booked, (std::vector<int>{0}));
    } else {
        EXPECT_EQ(pulled, 2);
        EXPECT_TRUE(booked == (std::vector<int>{0, 1}) || booked == (std::vector<int>{0, 101}));
    }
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


// A task that hands its outcome on later frees its worker at once: with one
// worker, item 1 runs and is booked while item 0's outcome is still to
// come; item 0's is handed on only then, and booked after it.
TEST(BoundedPool, HandedOnOutcomeFreesItsWorker) {
    std::binary_semaphore item1_booked{0};
    std::jthread poster;
    Counter src;
    std::vector<int> booked;
    bool waited = false;
    auto r = run_pool<int, int>(
        PoolShape{1, 0}, {}, src.upto(2),
        [&](int&& v, const Handoff<int>& handoff) -> std::optional<int> {
            if (v == 1) return v;
            poster = std::jthread([&item1_booked, &waited, handoff, v] {
                // A safety net against a hung test, never a timing assumption.
                waited = item1_booked.try_acquire_for(std::chrono::seconds(60));
                handoff(int(v));
            });
            return std::nullopt;
        },
        [&](int&& v) -> Result<void> {
            booked.push_back(v);
            if (v == 1) item1_booked.release();
            return {};
        });
    ASSERT_TRUE(r);
    EXPECT_TRUE(waited);
    EXPECT_EQ(booked, (std::vector<int>{1, 0}));
}

// Items are queued ahead of the workers; once the run is stopped, what is
// still queued is handed back unrun, never started.
TEST(BoundedPool, QueuedAheadAndHandedBackUnrunOnStop) {
    std::stop_source stop;
    std::binary_semaphore queued{0};
    int pulled = 0;
    std::function<std::optional<int>()> next = [&]() -> std::optional<int> {
        if (pulled == 10) return std::nullopt;
        if (pulled == 2) queued.release();  // items 1 and 2 wait behind item 0
        return pulled++;
    };
    std::vector<int> started, booked, unrun;
    auto r = run_pool<int, int>(
        PoolShape{1, 2}, stop.get_token(), next,
        [&](int&& v, const Handoff<int>&) -> std::optional<int> {
            started.push_back(v);
            if (v == 0) {
                EXPECT_TRUE(queued.try_acquire_for(std::chrono::seconds(60)));  // safety net only
                stop.request_stop();
            }
            return v;
        },
        [&](int&& v) -> Result<void> {
            booked.push_back(v);
            return {};
        },
        [&](int&& v) { unrun.push_back(v); });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, PoolEnd::Stopped);
    EXPECT_EQ(started, (std::vector<int>{0}));
    EXPECT_EQ(booked, (std::vector<int>{0}));
    EXPECT_EQ(unrun, (std::vector<int>{1, 2}));
    EXPECT_EQ(pulled, 3);
}

// Table: (limit, ahead, items, handed on later). Every item is either booked
// or handed back, exactly once, also when outcomes come later from another
// thread in one batch, and after a booking error.
TEST(BoundedPool, EveryItemBookedOrHandedBackOnce) {
    struct Case {
        std::size_t limit, ahead;
        int items;
        bool later;
        int fail_at;  // the booking that fails; -1: none
    };
    for (auto c : std::vector<Case>{{1, 0, 20, false, -1}, {4, 4, 200, false, -1}, {4, 4, 200, true, -1},
                                    {16, 16, 500, true, -1}, {3, 3, 100, false, 10}, {3, 3, 100, true, 10}}) {
        SCOPED_TRACE(::testing::Message() << c.limit << "/" << c.ahead << "/" << c.items << "/" << c.later << "/"
                                          << c.fail_at);
        Counter src;
        std::mutex mu;
        std::vector<std::pair<int, Handoff<int>>> parked;  // handed on by the poster below
        std::condition_variable parked_cv;
        bool closing = false;
        std::jthread poster([&] {
            std::unique_lock l(mu);
            for (;;) {
                parked_cv.wait(l, [&] { return closing || !parked.empty(); });
                if (parked.empty()) return;
                auto batch = std::move(parked);
                parked.clear();
                l.unlock();
                {
                    HandoffBatch together;
                    for (auto& [v, h] : batch) h(int(v));
                }
                l.lock();
            }
        });
        std::vector<int> seen;
        int bookings = 0;
        auto r = run_pool<int, int>(
            PoolShape{c.limit, c.ahead}, {}, src.upto(c.items),
            [&](int&& v, const Handoff<int>& h) -> std::optional<int> {
                if (!c.later) return v;
                std::lock_guard l(mu);
                parked.emplace_back(v, h);
                parked_cv.notify_one();
                return std::nullopt;
            },
            [&](int&& v) -> Result<void> {
                seen.push_back(v);
                if (bookings++ == c.fail_at) return fail(CliError::unknown("disk full"));
                return {};
            },
            [&](int&& v) { seen.push_back(v); });
        {
            std::lock_guard l(mu);
            closing = true;
        }
        parked_cv.notify_one();
        EXPECT_EQ(r.has_value(), c.fail_at < 0);
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(src.next));
        for (int i = 0; i < src.next; ++i) EXPECT_EQ(seen[i], i);
        if (c.fail_at < 0) {
            EXPECT_EQ(src.next, c.items);
        }
    }
}

// What a round booked is settled (on_booked) before the next item is taken:
// every item taken finds each outcome booked so far settled. A settling that
// fails ends the taking; what was in flight is still booked.
TEST(BoundedPool, EachRoundIsSettledBeforeMoreIsTaken) {
    struct Case {
        std::size_t limit;
        bool later;
        int fail_round;  // -1: none
    };
    for (auto c : std::vector<Case>{{1, false, -1}, {4, false, -1}, {4, true, -1}, {3, false, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.limit << "/" << c.later << "/" << c.fail_round);
        constexpr int kItems = 200;
        int taken = 0, booked = 0, settled = 0, rounds = 0, taken_after_failure = 0;
        bool failed = false;
        std::mutex posters_mu;
        std::vector<std::jthread> posters;
        auto r = run_pool<int, int>(
            PoolShape{c.limit, 0}, {},
            [&]() -> std::optional<int> {
                if (taken == kItems) return std::nullopt;
                EXPECT_EQ(booked, settled) << "item " << taken << " taken before its round was settled";
                taken_after_failure += failed;
                return taken++;
            },
            [&](int&& v, const Handoff<int>& h) -> std::optional<int> {
                if (!c.later) return v;
                std::lock_guard l(posters_mu);
                posters.emplace_back([h, v] { h(int(v)); });
                return std::nullopt;
            },
            [&](int&&) -> Result<void> {
                ++booked;
                return {};
            },
            {},
            [&]() -> Result<void> {
                settled = booked;
                if (rounds++ == c.fail_round) {
                    failed = true;
                    return fail(CliError::io(IoError{IoKind::Other, "disk full"}));
                }
                return {};
            });
        EXPECT_EQ(r.has_value(), c.fail_round < 0);
        EXPECT_EQ(taken_after_failure, 0);
        EXPECT_EQ(booked, taken);  // every item taken was booked
        if (c.fail_round < 0) {
            EXPECT_EQ(taken, kItems);
            EXPECT_EQ(settled, kItems);
        }
        posters.clear();
    }
}

}  // namespace
}  // namespace mirel::support

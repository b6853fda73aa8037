// The one batch loop: every item booked once whatever the source, Ctrl-C
// and a tripped latch leave the rest with rows of their own, and an error of
// the source or of the admission ends the run only after what is in flight
// was booked. Tasks that must overlap wait on a condition, never a clock.
#include "core/batch/driver.hpp"

#include <gtest/gtest.h>

#include "refused_connection.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mirel::batch {
namespace {

struct Out {
    int item = 0;
    std::optional<CliError> error;
    bool unsent = false;
};

// Waits until `n` tasks are inside it, then lets them all go.
class Rendezvous {
public:
    explicit Rendezvous(int n) : n_(n) {}
    void arrive_and_wait() {
        std::unique_lock l(mu_);
        if (++in_ >= n_) cv_.notify_all();
        cv_.wait(l, [&] { return in_ >= n_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int in_ = 0;
    int n_;
};

// What a run did with each item, booked on the driver's thread.
struct Ledger {
    std::vector<int> booked, unsent, not_started, admitted_away;
    std::vector<int> all() const {
        std::vector<int> v = booked;
        for (const auto* part : {&unsent, &not_started, &admitted_away}) v.insert(v.end(), part->begin(), part->end());
        std::sort(v.begin(), v.end());
        return v;
    }
};

std::vector<int> upto(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

// `here`: one at a time on the driver's thread, `limit` and `ahead` unused.
Policy<int, Out> counting_policy(Ledger& l, std::size_t limit, std::size_t ahead = 0, bool here = false) {
    Policy<int, Out> p;
    p.shape = support::PoolShape{limit, ahead};
    p.on_driver_thread = here;
    p.run = [](int&& i, const HandOn<Out>& later) -> std::optional<Out> {
        // Of every three items one hands its outcome on before its task
        // returns, one from a thread of its own.
        if (i % 3 == 1) {
            later(Out{i, std::nullopt, false});
            return std::nullopt;
        }
        if (i % 3 == 2) {
            std::thread([later, i] { later(Out{i, std::nullopt, false}); }).detach();
            return std::nullopt;
        }
        return Out{i, std::nullopt, false};
    };
    p.unsent = [](int&& i, CliError&& e) { return Out{i, std::move(e), true}; };
    p.failure = [](const Out& o) { return o.error ? &*o.error : nullptr; };
    p.book = [&l](Out&& o) -> Result<void> {
        (o.unsent ? l.unsent : l.booked).push_back(o.item);
        return {};
    };
    p.not_started = [&l](int&& i) { l.not_started.push_back(i); };
    return p;
}


// Whatever the source and the shape, each item is booked exactly once, also
// those whose outcome was handed on later; what admission takes itself
// never reaches the pool.
TEST(BatchDriver, EveryItemBookedExactlyOnce) {
    enum class Source { Planned, Pulled, Produced };
    struct Case {
        const char* name;
        Source source;
        std::size_t limit, ahead;
        bool admission_drops_odd;
        bool here;
    };
    const std::vector<Case> cases = {
        {"planned, one at a time", Source::Planned, 1, 0, false, false},
        {"planned, queued ahead", Source::Planned, 4, 8, false, false},
        {"planned, admission drops", Source::Planned, 3, 0, true, false},
        {"pulled", Source::Pulled, 4, 8, false, false},
        {"pulled, admission drops", Source::Pulled, 2, 4, true, false},
        {"produced", Source::Produced, 4, 0, false, false},
        {"produced, admission drops", Source::Produced, 3, 0, true, false},
        {"planned, on the driver's thread", Source::Planned, 1, 0, false, true},
        {"pulled, on the driver's thread, admission drops", Source::Pulled, 1, 0, true, true},
        {"produced, on the driver's thread", Source::Produced, 1, 0, false, true},
    };
    constexpr int kItems = 200;
    for (const auto& c : cases) {
        Ledger l;
        auto p = counting_policy(l, c.limit, c.ahead, c.here);
        std::mutex ran_mu;
        std::vector<int> ran;
        auto inner = p.run;
        p.run = [&](int&& i, const HandOn<Out>& later) {
            {
                std::lock_guard g(ran_mu);
                ran.push_back(i);
            }
            return inner(std::move(i), later);
        };
        if (c.admission_drops_odd)
            p.admit = [&l](int& i) -> Result<bool> {
                if (i % 2 == 0) return true;
                l.admitted_away.push_back(i);
                return false;
            };
        RunEnd end;
        int next = 0;
        switch (c.source) {
            case Source::Planned: end = run_planned(p, upto(kItems)); break;
            case Source::Pulled:
                end = run_streamed<int, Out>(p, [&]() -> Result<std::optional<int>> {
                    if (next == kItems) return std::optional<int>{};
                    return std::optional<int>(next++);
                });
                break;
            case Source::Produced:
                end = run_produced<int, Out>(p, 8, [](const std::function<bool(int&&)>& push) -> Result<void> {
                    for (int i = 0; i < kItems; ++i)
                        if (!push(int(i))) break;
                    return {};
                });
                break;
        }
        EXPECT_FALSE(end.booking) << c.name;
        EXPECT_FALSE(end.taking) << c.name;
        EXPECT_EQ(l.all(), upto(kItems)) << c.name;
        EXPECT_TRUE(l.not_started.empty() && l.unsent.empty()) << c.name;
        EXPECT_EQ(l.admitted_away.size(), c.admission_drops_odd ? std::size_t{kItems / 2} : 0) << c.name;
        std::sort(ran.begin(), ran.end());
        std::vector<int> booked = l.booked;
        std::sort(booked.begin(), booked.end());
        EXPECT_EQ(ran, booked) << c.name << ": only admitted items run, each once";
    }
}

// The first item requests the stop; true when the run booked it alone and
// gave every other item its not-started row once.
bool stopped_run_books_the_rest(std::size_t limit, std::size_t ahead, bool here) {
    Ledger l;
    auto p = counting_policy(l, limit, ahead, here);
    p.run = [](int&& i, const HandOn<Out>&) -> std::optional<Out> {
        if (i == 0) support::request_interrupt();
        return Out{i, std::nullopt, false};
    };
    auto end = run_planned(p, upto(10));
    std::vector<int> rest = upto(10);
    rest.erase(rest.begin());
    std::sort(l.not_started.begin(), l.not_started.end());
    return !end.booking && !end.taking && l.booked == std::vector<int>{0} && l.not_started == rest &&
           l.unsent.empty();
}

// Ctrl-C while the first item runs: nothing more starts, and every other
// item, queued or never handed out, gets its not-started row once. The stop
// is process-wide and cannot be undone, so each case runs in a child.
TEST(BatchDriverDeathTest, CtrlCBooksTheRestAsNotStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::size_t limit, ahead;
        bool here;
    };
    for (const Case& c : {Case{"no queue", 1, 0, false}, Case{"queued ahead", 1, 3, false},
                          Case{"on the driver's thread", 1, 0, true}}) {
        EXPECT_EXIT(std::exit(stopped_run_books_the_rest(c.limit, c.ahead, c.here) ? 0 : 1),
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// The first item finds the service unreachable, whether its task returns
// the failure or hands it on later: every later item is refused unsent
// without its task running, and one line tells how many.
TEST(BatchDriver, ATrippedLatchRefusesTheRestUnsentWithOneLine) {
    for (bool here : {false, true})
        for (bool handed : {false, true}) {
            SCOPED_TRACE(std::string(here ? "on the driver's thread" : "on the pool") +
                         (handed ? ", handed on" : ", returned"));
            net::UnreachableLatch latch;
            Ledger l;
            auto p = counting_policy(l, 1, 0, here);
            p.reach = &latch;
            int ran = 0;
            p.run = [&](int&& i, const HandOn<Out>& later) -> std::optional<Out> {
                ++ran;
                if (!handed) return Out{i, testing_errors::refused_connection(), false};
                later(Out{i, testing_errors::refused_connection(), false});
                return std::nullopt;
            };
            ::testing::internal::CaptureStderr();
            auto end = run_planned(p, upto(5));
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_FALSE(end.booking);
            EXPECT_EQ(ran, 1);
            EXPECT_EQ(l.booked, std::vector<int>{0});
            EXPECT_EQ(l.unsent, (std::vector<int>{1, 2, 3, 4}));
            EXPECT_EQ(err, "error: http://127.0.0.1:9 cannot be reached (connection refused); 4 item(s) not started\n");
        }
}

// A refusal settled on the worker is neither refused by the tripped latch
// nor counted in its line: it keeps its own reason.
TEST(BatchDriver, ASettledItemKeepsItsOwnReason) {
    for (bool here : {false, true}) {
        SCOPED_TRACE(here ? "on the driver's thread" : "on the pool");
        net::UnreachableLatch latch;
        Ledger l;
        auto p = counting_policy(l, 1, 0, here);
        p.reach = &latch;
        p.settled = [](int& i) -> std::optional<Out> {
            if (i != 2) return std::nullopt;
            return Out{i, CliError::validation("clash"), false};
        };
        p.run = [](int&& i, const HandOn<Out>&) -> std::optional<Out> {
            return Out{i, testing_errors::refused_connection(), false};
        };
        ::testing::internal::CaptureStderr();
        (void)run_planned(p, upto(4));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "error: http://127.0.0.1:9 cannot be reached (connection refused); 2 item(s) not started\n");
        EXPECT_EQ(l.booked, (std::vector<int>{0, 2}));
        EXPECT_EQ(l.unsent, (std::vector<int>{1, 3}));
    }
}

// The source fails, or admission refuses the run, while items are in
// flight: nothing more is taken, those in flight are booked, and the error
// is the run's. A planned list's untaken items keep their rows.
TEST(BatchDriver, AnErrorOfTheSourceEndsTheRunAfterTheItemsInFlight) {
    enum class Fails { Producer, Pull, Admission };
    for (Fails fails : {Fails::Producer, Fails::Pull, Fails::Admission}) {
        Ledger l;
        auto p = counting_policy(l, 3);
        // Both items are running when the error comes: the third slot is
        // free, so the driver is taking when it fails.
        Rendezvous both(2);
        std::mutex mu;
        std::condition_variable cv;
        int running = 0;
        p.run = [&](int&& i, const HandOn<Out>&) -> std::optional<Out> {
            {
                std::lock_guard g(mu);
                ++running;
            }
            cv.notify_all();
            both.arrive_and_wait();
            return Out{i, std::nullopt, false};
        };
        auto wait_both = [&] {
            std::unique_lock g(mu);
            cv.wait(g, [&] { return running == 2; });
        };
        const CliError broken = CliError::validation("listing failed");
        RunEnd end;
        switch (fails) {
            case Fails::Producer:
                end = run_produced<int, Out>(p, 4, [&](const std::function<bool(int&&)>& push) -> Result<void> {
                    if (!push(0) || !push(1)) return {};
                    wait_both();
                    return fail(broken);
                });
                break;
            case Fails::Pull: {
                int next = 0;
                end = run_streamed<int, Out>(p, [&]() -> Result<std::optional<int>> {
                    if (next < 2) return std::optional<int>(next++);
                    wait_both();
                    return fail(broken);
                });
                break;
            }
            case Fails::Admission:
                p.admit = [&](int& i) -> Result<bool> {
                    if (i < 2) return true;
                    wait_both();
                    return fail(broken);
                };
                end = run_planned(p, upto(6));
                break;
        }
        ASSERT_TRUE(end.taking);
        EXPECT_EQ(end.taking->display(), broken.display());
        EXPECT_FALSE(end.booking);
        std::sort(l.booked.begin(), l.booked.end());
        EXPECT_EQ(l.booked, (std::vector<int>{0, 1}));
        // The item whose admission failed went no further; the rest of the
        // list is never started.
        const std::vector<int> rest = fails == Fails::Admission ? std::vector<int>({3, 4, 5}) : std::vector<int>();
        EXPECT_EQ(l.not_started, rest);
    }
}

// A booking that fails ends the run: nothing more starts, the items in
// flight are still booked, the rest keep their rows.
TEST(BatchDriver, ABookingErrorStopsTheStarting) {
    for (bool here : {false, true}) {
        SCOPED_TRACE(here ? "on the driver's thread" : "on the pool");
        Ledger l;
        auto p = counting_policy(l, 1, 0, here);
        p.book = [&l](Out&& o) -> Result<void> {
            l.booked.push_back(o.item);
            if (o.item == 1) return fail(CliError::validation("report closed"));
            return {};
        };
        auto end = run_planned(p, upto(5));
        ASSERT_TRUE(end.booking);
        EXPECT_EQ(l.booked, (std::vector<int>{0, 1}));
        EXPECT_EQ(l.not_started, (std::vector<int>{2, 3, 4}));
    }
}

// On the driver's thread each item runs on the caller's thread and is booked
// before the next one is taken, an outcome handed on later from another
// thread too.
TEST(BatchDriver, OnTheDriversThreadEachItemIsBookedBeforeTheNextRuns) {
    Ledger l;
    auto p = counting_policy(l, 4, 8, true);
    const auto caller = std::this_thread::get_id();
    std::vector<std::string> steps;
    bool elsewhere = false;
    auto inner = p.run;
    p.run = [&](int&& i, const HandOn<Out>& later) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        steps.push_back("run " + std::to_string(i));
        return inner(std::move(i), later);
    };
    p.book = [&](Out&& o) -> Result<void> {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        steps.push_back("book " + std::to_string(o.item));
        return {};
    };
    auto end = run_planned(p, upto(6));
    EXPECT_FALSE(end.booking);
    EXPECT_FALSE(end.taking);
    EXPECT_FALSE(elsewhere);
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back("run " + std::to_string(i));
        expected.push_back("book " + std::to_string(i));
    }
    EXPECT_EQ(steps, expected);
}

// The small-task form: once `taking` says no, the rest keep their rows;
// what admission books itself is not run.
TEST(BatchDriver, SmallTasksStopTakingAndKeepEveryRow) {
    for (bool here : {false, true}) {
        SCOPED_TRACE(here ? "on the driver's thread" : "on the pool");
        std::vector<int> done, left, skipped;
        Tasks<int, int> t;
        t.limit = 1;
        t.on_driver_thread = here;
        t.taking = [&] { return done.size() < 3; };
        t.admit = [&](int& i) {
            if (i != 1) return true;
            skipped.push_back(i);
            return false;
        };
        t.task = [](const int& i) { return i * 10; };
        t.book = [&](int&& i, int&& r) {
            EXPECT_EQ(r, i * 10);
            done.push_back(i);
        };
        t.not_started = [&](int&& i) { left.push_back(i); };
        run_tasks(t, upto(8));
        EXPECT_EQ(done, (std::vector<int>{0, 2, 3}));
        EXPECT_EQ(skipped, std::vector<int>{1});
        EXPECT_EQ(left, (std::vector<int>{4, 5, 6, 7}));

        int next = 0;
        done.clear();
        t.taking = {};
        t.admit = {};
        run_tasks(t, std::function<std::optional<int>()>([&]() -> std::optional<int> {
                      if (next == 5) return std::nullopt;
                      return next++;
                  }));
        EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));
    }
}

}  // namespace
}  // namespace mirel::batch

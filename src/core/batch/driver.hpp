#pragma once
// The one loop under every recursive command of every family. Items come
// from a planned list, a pull of a stream, or a producer on a thread of its
// own over a bounded channel. Each is admitted on the driver's thread, run on
// the pool (or, one at a time, on the driver's thread itself), and its
// outcome booked on the driver's thread exactly once, in completion order.
// What a family does with an item (how it is transferred or deleted, how its
// row reads) is the policy's; the loop is this one. A phase after the first
// (phase.hpp) and the deletes of a tree (tree.hpp) run on it too.
//
// Once the run's unreachable-service latch tripped, the items not yet started
// are refused unsent, and every item's end is told to it before its worker
// takes the next one. Ctrl-C stops the starting: what is still queued, and
// what a planned list still holds, is handed to `not_started`. A booking
// error or an admission/producer error ends the run after the items in
// flight are booked.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/net/unreachable.hpp"
#include "core/support/bounded_channel.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/error.hpp"
#include "core/support/interrupt.hpp"

namespace mirel::batch {

// Hands one item's outcome on from any thread once its task returned none:
// told to the run's latch first, as an outcome returned at once is.
template <class Out>
class HandOn {
public:
    HandOn(const support::Handoff<Out>& to, net::UnreachableLatch* reach,
           const std::function<const CliError*(const Out&)>* failure)
        : to_(to), reach_(reach), failure_(failure) {}
    void operator()(Out&& out) const {
        if (reach_) reach_->note((*failure_)(out));
        to_(std::move(out));
    }

private:
    support::Handoff<Out> to_;
    net::UnreachableLatch* reach_;
    const std::function<const CliError*(const Out&)>* failure_;
};

template <class Item, class Out>
struct Policy {
    // Tasks running at once (at most support::kMaxItemWorkers), and items
    // queued ahead of them; what is queued when the run stops goes to
    // `not_started`, never started after the stop.
    support::PoolShape shape{1, 0};
    // One item at a time on the driver's thread, `shape` unused: for items
    // with nothing to wait on (local files), where handing each to a worker
    // and its outcome back costs more than the item itself. An outcome
    // handed on later is waited for before the next item is taken.
    bool on_driver_thread = false;
    // Shared by the run's items; none: no item is refused or told.
    net::UnreachableLatch* reach = nullptr;
    // Asked before each item is taken; false ends the taking (the rest of a
    // planned list goes to `not_started`).
    std::function<bool()> taking;
    // On the driver's thread as each item is taken: true runs it; false
    // means it was booked here and goes no further; an error ends the run.
    std::function<Result<bool>(Item&)> admit;
    // On a worker: the outcome of an item that is never sent (a refusal
    // found while planning), neither refused by the latch nor told to it.
    std::function<std::optional<Out>(Item&)> settled;
    // On a worker: the item's work. None returned: its outcome comes later
    // through the HandOn, and its worker takes the next item meanwhile.
    std::function<std::optional<Out>(Item&&, const HandOn<Out>&)> run;
    // The outcome of an item the tripped latch refused unsent.
    std::function<Out(Item&&, CliError&&)> unsent;
    // The failure an outcome tells the latch; null for an item that did not
    // fail.
    std::function<const CliError*(const Out&)> failure;
    // On the driver's thread, once per outcome; an error ends the run.
    std::function<Result<void>(Out&&)> book;
    // On the driver's thread after the outcomes at hand were booked, before
    // any more items start; an error ends the run as a booking error.
    std::function<Result<void>()> booked;
    // On the driver's thread, once per item the run never started.
    std::function<void(Item&&)> not_started;
    // After the last booking and before the latch's line.
    std::function<void()> finish;
};

struct RunEnd {
    std::optional<CliError> booking;  // the first error of `book`
    std::optional<CliError> taking;   // of the source or of `admit`
};

// The pull of a stream: the next item, none at its end, or its error.
template <class Item>
using Pull = std::function<Result<std::optional<Item>>()>;

namespace detail {

// The outcomes handed on to a run on the driver's thread.
template <class Out>
class HeldOutcomes final : public support::OutcomeSink<Out> {
public:
    void post(Out&& out) override {
        std::lock_guard l(mu_);
        outs_.push_back(std::move(out));
        cv_.notify_one();
    }
    void post_all(std::vector<Out>&& outs) override {
        std::lock_guard l(mu_);
        for (auto& o : outs) outs_.push_back(std::move(o));
        cv_.notify_one();
    }
    Out take() {
        std::unique_lock l(mu_);
        cv_.wait(l, [&] { return !outs_.empty(); });
        Out o = std::move(outs_.front());
        outs_.pop_front();
        return o;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Out> outs_;
};

// The next item to start: pulled and admitted (an item the admission booked
// itself is passed over), or none at the end of the source, once `taking`
// says no, on an error (kept in `end`), or, with `stop`, after Ctrl-C.
template <class Item, class Out>
std::optional<Item> take(const Policy<Item, Out>& p, const Pull<Item>& pull, RunEnd& end,
                         const std::stop_token* stop = nullptr) {
    for (;;) {
        if (end.taking || (stop && stop->stop_requested()) || (p.taking && !p.taking())) return std::nullopt;
        auto n = pull();
        if (!n) {
            end.taking = n.error();
            return std::nullopt;
        }
        if (!*n) return std::nullopt;
        if (!p.admit) return std::move(*n);
        auto admitted = p.admit(**n);
        if (!admitted) end.taking = admitted.error();
        else if (*admitted) return std::move(*n);
    }
}

// One admitted item: its settled outcome, its refusal by the tripped latch,
// or its work, whose end is told to the latch before the next item starts
// (so that one is not sent to a service found unreachable). None: the
// outcome comes later through `to`.
template <class Item, class Out>
std::optional<Out> start(const Policy<Item, Out>& p, Item&& item, const support::Handoff<Out>& to) {
    if (p.settled)
        if (auto o = p.settled(item)) return o;
    if (p.reach)
        if (auto e = p.reach->refuse()) return p.unsent(std::move(item), std::move(*e));
    auto out = p.run(std::move(item), HandOn<Out>(to, p.reach, &p.failure));
    if (out && p.reach) p.reach->note(p.failure(*out));
    return out;
}

// The pool's rules, kept one item at a time: the stop and `taking` before
// each pull, the latch's refusal before the work, the outcome booked before
// the next item is taken.
template <class Item, class Out>
RunEnd drive_here(const Policy<Item, Out>& p, const Pull<Item>& pull) {
    RunEnd end;
    const std::stop_token stop = support::interrupt_token();
    HeldOutcomes<Out> held;
    const support::Handoff<Out> to(held);
    while (auto item = take(p, pull, end, &stop)) {
        std::optional<Out> out = start(p, std::move(*item), to);
        if (!out) out = held.take();
        auto booked = p.book(std::move(*out));
        if (booked && p.booked) booked = p.booked();
        if (!booked) {
            end.booking = booked.error();
            break;
        }
    }
    return end;
}

template <class Item, class Out>
RunEnd drive(const Policy<Item, Out>& p, const Pull<Item>& pull) {
    if (p.on_driver_thread) return drive_here(p, pull);
    RunEnd end;
    support::PoolShape shape = p.shape;
    shape.limit = std::clamp<std::size_t>(shape.limit, 1, support::kMaxItemWorkers);
    // Queued items are handed back only to a run that queues ahead; without
    // a queue every item taken is started.
    std::function<void(Item&&)> unrun;
    if (shape.ahead > 0 && p.not_started) unrun = p.not_started;
    auto r = support::run_pool<Item, Out>(
        shape, support::interrupt_token(), [&] { return take(p, pull, end); },
        [&](Item&& item, const support::Handoff<Out>& to) { return start(p, std::move(item), to); },
        [&](Out&& o) -> Result<void> { return p.book(std::move(o)); }, unrun, p.booked);
    if (!r) end.booking = r.error();
    return end;
}

template <class Item, class Out>
void close(const Policy<Item, Out>& p) {
    if (p.finish) p.finish();
    if (p.reach) p.reach->announce();
}

}  // namespace detail

// A planned list: every item has its row, those never started included.
template <class Item, class Out>
RunEnd run_planned(const Policy<Item, Out>& p, std::vector<Item> items) {
    std::size_t at = 0;
    auto end = detail::drive<Item, Out>(p, [&]() -> Result<std::optional<Item>> {
        if (at == items.size()) return std::optional<Item>{};
        return std::optional<Item>(std::move(items[at++]));
    });
    if (p.not_started)
        for (; at < items.size(); ++at) p.not_started(std::move(items[at]));
    detail::close(p);
    return end;
}

// A stream pulled on the driver's thread as room frees up; what it never
// handed out has no row.
template <class Item, class Out>
RunEnd run_streamed(const Policy<Item, Out>& p, const Pull<Item>& pull) {
    auto end = detail::drive<Item, Out>(p, pull);
    detail::close(p);
    return end;
}

// `push` is false once the run stopped taking items.
template <class Item>
using Producer = std::function<Result<void>(const std::function<bool(Item&&)>& push)>;

// A producer on a thread of its own, ahead of the run by at most `capacity`
// items; its error ends the run at once (what it buffered is not taken,
// unless `take_buffered`), the items in flight still booked.
template <class Item, class Out>
RunEnd run_produced(const Policy<Item, Out>& p, std::size_t capacity, const Producer<Item>& produce,
                    bool take_buffered = false) {
    support::BoundedChannel<Item> channel(capacity);
    std::jthread producer([&] {
        auto r = produce([&](Item&& item) { return channel.push(std::move(item)); });
        channel.close(r ? std::nullopt : std::optional<CliError>(r.error()));
    });
    auto end = detail::drive<Item, Out>(p, [&] { return channel.pop(take_buffered); });
    channel.cancel();
    producer.join();
    detail::close(p);
    return end;
}

// The small-task form (deletes and the like): no latch, no queue ahead.
template <class Item, class Done>
struct Tasks {
    std::size_t limit = 1;
    bool on_driver_thread = false;         // as Policy::on_driver_thread
    std::function<bool()> taking;          // as Policy::taking
    std::function<bool(Item&)> admit;      // false: booked here, not run
    std::function<Done(const Item&)> task;  // on a worker
    std::function<void(Item&&, Done&&)> book;
    std::function<void(Item&&)> not_started;
};

namespace detail {

template <class Item, class Done>
Policy<Item, std::pair<Item, Done>> task_policy(const Tasks<Item, Done>& t) {
    using Out = std::pair<Item, Done>;
    Policy<Item, Out> p;
    p.shape = support::PoolShape{t.limit, 0};
    p.on_driver_thread = t.on_driver_thread;
    p.taking = t.taking;
    if (t.admit) p.admit = [&t](Item& item) -> Result<bool> { return t.admit(item); };
    p.run = [&t](Item&& item, const HandOn<Out>&) -> std::optional<Out> {
        Done d = t.task(item);
        return Out{std::move(item), std::move(d)};
    };
    p.book = [&t](Out&& o) -> Result<void> {
        t.book(std::move(o.first), std::move(o.second));
        return {};
    };
    p.not_started = t.not_started;
    return p;
}

}  // namespace detail

template <class Item, class Done>
void run_tasks(const Tasks<Item, Done>& t, std::vector<Item> items) {
    (void)run_planned(detail::task_policy(t), std::move(items));
}

// Tasks pulled one at a time; `next` returns none at the end.
template <class Item, class Done>
void run_tasks(const Tasks<Item, Done>& t, const std::function<std::optional<Item>()>& next) {
    (void)run_streamed<Item, std::pair<Item, Done>>(detail::task_policy(t),
                                                    [&]() -> Result<std::optional<Item>> { return next(); });
}

}  // namespace mirel::batch

#pragma once
// A bounded pool for batch items: the driver's thread pulls items from
// `next`, at most `limit` run at once on worker threads, and each finished
// outcome is handed back to the driver's thread in completion order, so the
// caller's bookkeeping (report rows, counters, bar) needs no lock. After the
// first error from `on_done`, or once `stop` is requested, nothing new starts
// but every item already in flight is still handed to `on_done`: an outcome
// is never dropped without being booked.
//
// The fuller form (`run_pool`) adds two things for long batches of small
// items. Items may be queued ahead of the workers, so none waits for the
// driver to hand it the next one; what is still queued when the run stops is
// handed back unrun (to `on_unrun`), never started after the stop. And a task
// may hand its outcome on later, from any thread, through its `Handoff`
// (returning nothing): its worker takes the next item meanwhile, and the item
// counts as in flight until the outcome arrives. `on_booked` runs after each
// round of outcomes booked together and before anything more starts (a
// record of what the round settled is written there once, not per outcome);
// its error ends the run as a booking error does.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/error.hpp"
#include "core/support/interrupt.hpp"

namespace mirel::support {

enum class PoolEnd { Finished, Stopped };

// Where handed-on outcomes go: one item's, or several at once.
template <class Out>
class OutcomeSink {
public:
    virtual void post(Out&& out) = 0;
    virtual void post_all(std::vector<Out>&& outs) = 0;

protected:
    ~OutcomeSink() = default;
};

// While one lives on a thread, the outcomes that thread hands on are held
// and delivered when it ends, all of a pool's at once: one lock and one
// wake-up of the driver instead of one per outcome.
class HandoffBatch {
public:
    HandoffBatch() : outer_(current()) { current() = this; }
    ~HandoffBatch() {
        for (auto& h : held_) h->deliver();
        current() = outer_;
    }
    HandoffBatch(const HandoffBatch&) = delete;
    HandoffBatch& operator=(const HandoffBatch&) = delete;

    static HandoffBatch*& current() {
        thread_local HandoffBatch* batch = nullptr;
        return batch;
    }

    template <class Out>
    void hold(OutcomeSink<Out>* sink, Out&& out) {
        for (auto& h : held_)
            if (h->sink() == sink) {
                static_cast<HeldFor<Out>&>(*h).outs.push_back(std::move(out));
                return;
            }
        auto h = std::make_unique<HeldFor<Out>>(sink);
        h->outs.push_back(std::move(out));
        held_.push_back(std::move(h));
    }

private:
    struct Held {
        virtual ~Held() = default;
        virtual const void* sink() const = 0;
        virtual void deliver() = 0;
    };
    template <class Out>
    struct HeldFor final : Held {
        explicit HeldFor(OutcomeSink<Out>* s) : target(s) {}
        const void* sink() const override { return target; }
        void deliver() override { target->post_all(std::move(outs)); }
        OutcomeSink<Out>* target;
        std::vector<Out> outs;
    };
    HandoffBatch* outer_;
    std::vector<std::unique_ptr<Held>> held_;
};

// Hands one item's outcome to the driver's thread; any thread may call it,
// once per item whose task returned nothing.
template <class Out>
class Handoff {
public:
    explicit Handoff(OutcomeSink<Out>& sink) : sink_(&sink) {}
    void operator()(Out&& out) const {
        if (auto* batch = HandoffBatch::current()) batch->hold(sink_, std::move(out));
        else sink_->post(std::move(out));
    }

private:
    OutcomeSink<Out>* sink_;
};

struct PoolShape {
    std::size_t limit = 1;  // tasks running at once
    std::size_t ahead = 0;  // items queued beyond those (only with `on_unrun`)
};

template <class In, class Out>
class PoolState final : public OutcomeSink<Out> {
public:
    // Notified under the lock: once the last outcome is in, the driver may
    // return and end this state.
    void post(Out&& out) override {
        std::lock_guard l(mu);
        done.push_back(std::move(out));
        driver_cv.notify_one();
    }
    void post_all(std::vector<Out>&& outs) override {
        std::lock_guard l(mu);
        for (auto& o : outs) done.push_back(std::move(o));
        driver_cv.notify_one();
    }

    std::mutex mu;
    std::condition_variable work_cv;
    std::condition_variable driver_cv;
    std::deque<In> work;
    std::deque<Out> done;
    std::deque<In> unrun;
    std::size_t queued_or_running = 0;  // handed to the workers, not yet through their task
    bool driver_wants_room = false;
    bool halted = false;  // an error: queued items go back unrun
    bool closing = false;
};

template <class In, class Out>
Result<PoolEnd> run_pool(PoolShape shape, std::stop_token stop, const std::function<std::optional<In>()>& next,
                         const std::function<std::optional<Out>(In&&, const Handoff<Out>&)>& task,
                         const std::function<Result<void>(Out&&)>& on_done,
                         const std::function<void(In&&)>& on_unrun = {},
                         const std::function<Result<void>()>& on_booked = {}) {
    const std::size_t limit = std::max<std::size_t>(shape.limit, 1);
    const std::size_t cap = limit + (on_unrun ? shape.ahead : 0);
    // Without a queue ahead the driver is woken for every free slot; with
    // one, only once half of it ran down, and then fills it in one go.
    const std::size_t low_water = cap - std::max<std::size_t>(1, (cap - limit) / 2);
    PoolState<In, Out> st;
    const Handoff<Out> handoff(st);
    std::vector<std::jthread> workers;
    auto worker = [&] {
        std::unique_lock l(st.mu);
        for (;;) {
            st.work_cv.wait(l, [&] { return st.closing || !st.work.empty(); });
            if (st.work.empty()) return;
            In item = std::move(st.work.front());
            st.work.pop_front();
            if (on_unrun && (st.halted || stop.stop_requested())) {
                st.unrun.push_back(std::move(item));
                --st.queued_or_running;
                st.driver_cv.notify_one();
                continue;
            }
            l.unlock();
            std::optional<Out> out = task(std::move(item), handoff);
            l.lock();
            --st.queued_or_running;
            if (out) {
                st.done.push_back(std::move(*out));
                st.driver_cv.notify_one();
            } else if (st.driver_wants_room && st.queued_or_running <= low_water) {
                st.driver_cv.notify_one();
            }
        }
    };
    std::size_t in_flight = 0;  // handed out and not yet booked
    bool exhausted = false;
    bool stopped = false;
    std::optional<CliError> error;
    std::deque<Out> outcomes;
    std::deque<In> unrun;
    for (;;) {
        for (;;) {
            if (exhausted || error) break;
            {
                // An outcome waiting to be booked is booked first: a booking
                // that fails stops the feeding before anything more starts.
                std::lock_guard l(st.mu);
                if (st.queued_or_running >= cap || !st.done.empty() || !st.unrun.empty()) break;
            }
            if (stop.stop_requested()) {
                stopped = true;
                exhausted = true;
                break;
            }
            auto item = next();
            if (!item) {
                exhausted = true;
                break;
            }
            {
                std::lock_guard l(st.mu);
                st.work.push_back(std::move(*item));
                ++st.queued_or_running;
            }
            ++in_flight;
            // Threads are started lazily, never more than the limit.
            if (workers.size() < limit && workers.size() < in_flight) workers.emplace_back(worker);
            st.work_cv.notify_one();
        }
        // An outcome handed on before its task returned leaves nothing in
        // flight while its slot is still taken: the run goes on once the
        // slot frees, it has not ended.
        if (in_flight == 0 && (exhausted || error)) break;
        {
            std::unique_lock l(st.mu);
            st.driver_wants_room = !exhausted && !error;
            st.driver_cv.wait(l, [&] {
                return !st.done.empty() || !st.unrun.empty() ||
                       (st.driver_wants_room && st.queued_or_running <= low_water);
            });
            st.driver_wants_room = false;
            outcomes.swap(st.done);
            unrun.swap(st.unrun);
        }
        for (; !unrun.empty(); unrun.pop_front()) {
            --in_flight;
            on_unrun(std::move(unrun.front()));
        }
        const bool booked = !outcomes.empty();
        for (; !outcomes.empty(); outcomes.pop_front()) {
            --in_flight;
            auto r = on_done(std::move(outcomes.front()));
            if (!r && !error) {
                error = r.error();
                std::lock_guard l(st.mu);
                st.halted = true;
            }
        }
        // Before anything more starts: what was just booked is settled.
        if (booked && on_booked)
            if (auto r = on_booked(); !r && !error) {
                error = r.error();
                std::lock_guard l(st.mu);
                st.halted = true;
            }
    }
    {
        std::lock_guard l(st.mu);
        st.closing = true;
    }
    st.work_cv.notify_all();
    workers.clear();
    if (error) return fail(*error);
    return stopped ? PoolEnd::Stopped : PoolEnd::Finished;
}

template <class In, class Out>
Result<PoolEnd> run_bounded(std::size_t limit, std::stop_token stop, const std::function<std::optional<In>()>& next,
                            const std::function<Out(In&&)>& task, const std::function<Result<void>(Out&&)>& on_done) {
    return run_pool<In, Out>(
        PoolShape{limit, 0}, std::move(stop), next,
        [&task](In&& in, const Handoff<Out>&) -> std::optional<Out> { return task(std::move(in)); }, on_done);
}

// Each item in flight is a worker thread; a configured concurrency beyond
// this would only exhaust threads, never transfer faster against one endpoint.
inline constexpr std::size_t kMaxItemWorkers = 256;

// Runs items as `next` finds them, at most `limit` at once, booking each
// outcome on this thread in completion order; Ctrl-C stops submission. An
// error from `next` stops further submission; the items in flight are still
// run and booked, then that error is returned.
template <class In, class Out>
std::optional<CliError> run_item_stream(std::size_t limit, const std::function<Result<std::optional<In>>()>& next,
                                        const std::function<Out(In&&)>& task,
                                        const std::function<void(Out&&)>& record) {
    return run_item_stream<In, Out>(
        PoolShape{limit, 0}, next,
        [&task](In&& in, const Handoff<Out>&) -> std::optional<Out> { return task(std::move(in)); }, record, {});
}

// The fuller form: `shape.ahead` items queued beyond the running ones, tasks
// that may hand their outcome on later, and (with `unrun`) the queued items
// that Ctrl-C kept from starting handed back.
template <class In, class Out>
std::optional<CliError> run_item_stream(PoolShape shape, const std::function<Result<std::optional<In>>()>& next,
                                        const std::function<std::optional<Out>(In&&, const Handoff<Out>&)>& task,
                                        const std::function<void(Out&&)>& record,
                                        const std::function<void(In&&)>& unrun) {
    std::optional<CliError> planning;
    shape.limit = std::clamp<std::size_t>(shape.limit, 1, kMaxItemWorkers);
    auto r = run_pool<In, Out>(
        shape, interrupt_token(),
        [&]() -> std::optional<In> {
            if (planning) return std::nullopt;
            auto n = next();
            if (!n) {
                planning = n.error();
                return std::nullopt;
            }
            return std::move(*n);
        },
        task,
        [&](Out&& o) -> Result<void> {
            record(std::move(o));
            return {};
        },
        unrun);
    if (!r && !planning) planning = r.error();
    return planning;
}

}  // namespace mirel::support

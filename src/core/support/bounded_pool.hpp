#pragma once
// A bounded pool for batch items: the driver's thread pulls items from
// `next`, at most `limit` run at once on worker threads, and each finished
// outcome is handed back to the driver's thread in completion order, so the
// caller's bookkeeping (report rows, counters, bar) needs no lock. After the
// first error from `on_done`, or once `stop` is requested, nothing new starts
// but every item already in flight is still handed to `on_done`: an outcome
// is never dropped without being booked.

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

#include "core/support/error.hpp"
#include "core/support/interrupt.hpp"

namespace mirel::support {

enum class PoolEnd { Finished, Stopped };

template <class In, class Out>
Result<PoolEnd> run_bounded(std::size_t limit, std::stop_token stop, const std::function<std::optional<In>()>& next,
                            const std::function<Out(In&&)>& task, const std::function<Result<void>(Out&&)>& on_done) {
    if (limit == 0) limit = 1;
    std::mutex mu;
    std::condition_variable work_cv;
    std::condition_variable done_cv;
    std::deque<In> work;
    std::deque<Out> done;
    bool closing = false;
    std::vector<std::jthread> workers;
    auto worker = [&] {
        for (;;) {
            std::unique_lock l(mu);
            work_cv.wait(l, [&] { return closing || !work.empty(); });
            if (work.empty()) return;
            In item = std::move(work.front());
            work.pop_front();
            l.unlock();
            Out out = task(std::move(item));
            l.lock();
            done.push_back(std::move(out));
            l.unlock();
            done_cv.notify_one();
        }
    };
    std::size_t in_flight = 0;
    bool exhausted = false;
    bool stopped = false;
    std::optional<CliError> error;
    for (;;) {
        while (!exhausted && !error && in_flight < limit) {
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
                std::lock_guard l(mu);
                work.push_back(std::move(*item));
            }
            ++in_flight;
            // Threads are started lazily, never more than the limit.
            if (workers.size() < limit && workers.size() < in_flight) workers.emplace_back(worker);
            work_cv.notify_one();
        }
        if (in_flight == 0) break;
        std::unique_lock l(mu);
        done_cv.wait(l, [&] { return !done.empty(); });
        Out out = std::move(done.front());
        done.pop_front();
        l.unlock();
        --in_flight;
        auto r = on_done(std::move(out));
        if (!r && !error) error = r.error();
    }
    {
        std::lock_guard l(mu);
        closing = true;
    }
    work_cv.notify_all();
    workers.clear();
    if (error) return fail(*error);
    return stopped ? PoolEnd::Stopped : PoolEnd::Finished;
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
    std::optional<CliError> planning;
    auto r = run_bounded<In, Out>(
        std::clamp<std::size_t>(limit, 1, kMaxItemWorkers), interrupt_token(),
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
        });
    if (!r && !planning) planning = r.error();
    return planning;
}

}  // namespace mirel::support

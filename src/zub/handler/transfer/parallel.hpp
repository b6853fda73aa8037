#pragma once
// Runs the part or range requests of one object on worker threads, at most
// `concurrency` at a time, and hands each outcome to the caller's thread in
// completion order, so checkpoints and progress need no lock. The first
// failure (of a task or of the caller's handler) stops new work; the tasks
// already running are waited for, their outcomes dropped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/agent/error.hpp"

namespace mirel::zub::transfer {

template <class T>
Result<void> run_in_parallel(std::size_t count, std::size_t concurrency,
                             const std::function<Result<T>(std::size_t)>& task,
                             const std::function<Result<void>(std::size_t, T&&)>& on_done) {
    if (count == 0) return {};
    if (concurrency == 0) concurrency = 1;
    std::mutex mu;
    std::condition_variable cv;
    std::size_t next = 0;
    bool stop = false;
    std::deque<std::pair<std::size_t, Result<T>>> done;
    auto worker = [&] {
        while (true) {
            std::size_t i;
            {
                std::lock_guard l(mu);
                if (stop || next >= count) return;
                i = next++;
            }
            auto r = task(i);
            {
                std::lock_guard l(mu);
                done.emplace_back(i, std::move(r));
            }
            cv.notify_all();
        }
    };
    std::vector<std::thread> threads;
    std::size_t n = std::min(concurrency, count);
    threads.reserve(n);
    for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
    std::optional<CliError> error;
    std::size_t handled = 0;
    while (handled < count) {
        std::unique_lock l(mu);
        cv.wait(l, [&] { return !done.empty(); });
        auto item = std::move(done.front());
        done.pop_front();
        l.unlock();
        ++handled;
        Result<void> r = item.second ? on_done(item.first, std::move(*item.second)) : fail(item.second.error());
        if (!r) {
            error = r.error();
            std::lock_guard g(mu);
            stop = true;
            break;
        }
    }
    for (auto& t : threads) t.join();
    if (error) return fail(*error);
    return {};
}

}  // namespace mirel::zub::transfer

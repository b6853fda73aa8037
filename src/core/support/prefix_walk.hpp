#pragma once
// The level-by-level walk of a prefix tree with a bound on the levels in
// flight: the most recently found prefix is listed next, each prefix once,
// results are handed over one at a time in the order the listings finish.
// Listings run on a few worker threads that live for the whole walk (the
// HTTP clients are safe to share, and a thread keeps its transfer handles
// from one level to the next); the consumer always runs on the caller's
// thread, so it needs no lock.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/support/error.hpp"

namespace mirel {

// A configured concurrency beyond this would only exhaust threads, never
// list faster against one endpoint.
inline constexpr std::size_t kMaxListWorkers = 64;

template <class T>
Result<void> walk_prefixes(const std::string& root, std::size_t limit,
                           const std::function<Result<T>(const std::string& prefix)>& list,
                           const std::function<bool(T&& level, std::vector<std::string>& children)>& consume) {
    limit = std::clamp<std::size_t>(limit, 1, kMaxListWorkers);
    std::mutex mu;
    std::condition_variable work_cv, done_cv;
    std::deque<std::string> jobs;
    std::deque<Result<T>> done;
    bool quit = false;
    auto work = [&] {
        for (;;) {
            std::string prefix;
            {
                std::unique_lock lock(mu);
                work_cv.wait(lock, [&] { return quit || !jobs.empty(); });
                if (jobs.empty()) return;
                prefix = std::move(jobs.front());
                jobs.pop_front();
            }
            auto r = list(prefix);
            {
                std::lock_guard lock(mu);
                done.push_back(std::move(r));
            }
            done_cv.notify_one();
        }
    };
    // Stops and joins the workers on every way out, before the state above
    // goes away.
    struct Workers {
        std::mutex& mu;
        std::condition_variable& cv;
        bool& quit;
        std::vector<std::thread> threads;
        ~Workers() {
            {
                std::lock_guard lock(mu);
                quit = true;
            }
            cv.notify_all();
            for (auto& t : threads) t.join();
        }
    } workers{mu, work_cv, quit, {}};

    std::vector<std::string> queue{root};
    std::unordered_set<std::string> started;
    std::size_t running = 0;
    std::optional<CliError> error;
    bool stop = false;
    for (;;) {
        while (!stop && running < limit && !queue.empty()) {
            std::string prefix = std::move(queue.back());
            queue.pop_back();
            if (!started.insert(prefix).second) continue;
            if (workers.threads.size() <= running) workers.threads.emplace_back(work);
            {
                std::lock_guard lock(mu);
                jobs.push_back(std::move(prefix));
            }
            work_cv.notify_one();
            ++running;
        }
        if (running == 0) break;
        std::optional<Result<T>> d;
        {
            std::unique_lock lock(mu);
            done_cv.wait(lock, [&] { return !done.empty(); });
            d.emplace(std::move(done.front()));
            done.pop_front();
        }
        --running;
        if (stop) continue;  // draining after a failure or an early stop
        if (!*d) {
            error = d->error();
            stop = true;
            continue;
        }
        std::vector<std::string> children;
        if (!consume(std::move(**d), children)) {
            stop = true;
            continue;
        }
        for (auto& c : children)
            if (!started.count(c)) queue.push_back(std::move(c));
    }
    if (error) return fail(*error);
    return {};
}

}  // namespace mirel

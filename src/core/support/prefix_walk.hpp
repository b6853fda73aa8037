#pragma once
// The level-by-level walk of a prefix tree with a bound on the levels in
// flight: the most recently found prefix is listed next, each prefix once,
// results are handed over one at a time in the order the listings finish.
// Listings run on worker threads (the HTTP clients are safe to share); the
// consumer always runs on the caller's thread, so it needs no lock.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/agent/error.hpp"

namespace mirel {

// Each level in flight is a thread; a configured concurrency beyond this
// would only exhaust threads, never list faster against one endpoint.
inline constexpr std::size_t kMaxListWorkers = 64;

template <class T>
Result<void> walk_prefixes(const std::string& root, std::size_t limit,
                           const std::function<Result<T>(const std::string& prefix)>& list,
                           const std::function<bool(T&& level, std::vector<std::string>& children)>& consume) {
    limit = std::clamp<std::size_t>(limit, 1, kMaxListWorkers);
    struct Done {
        std::uint64_t id;
        Result<T> result;
    };
    std::vector<std::string> queue{root};
    std::unordered_set<std::string> started;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Done> done;
    std::map<std::uint64_t, std::future<void>> running;
    std::uint64_t next_id = 0;
    std::optional<CliError> error;
    bool stop = false;
    for (;;) {
        while (!stop && running.size() < limit && !queue.empty()) {
            std::string prefix = std::move(queue.back());
            queue.pop_back();
            if (!started.insert(prefix).second) continue;
            std::uint64_t id = next_id++;
            running.emplace(id, std::async(std::launch::async, [&, id, prefix] {
                                auto r = list(prefix);
                                std::lock_guard lock(mu);
                                done.push_back(Done{id, std::move(r)});
                                cv.notify_one();
                            }));
        }
        if (running.empty()) break;
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !done.empty(); });
        Done d = std::move(done.front());
        done.pop_front();
        lock.unlock();
        running.erase(d.id);  // the task has finished: this does not block for long
        if (stop) continue;   // draining after a failure or an early stop
        if (!d.result) {
            error = d.result.error();
            stop = true;
            continue;
        }
        std::vector<std::string> children;
        if (!consume(std::move(*d.result), children)) {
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

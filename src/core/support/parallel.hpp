#pragma once
// Runs the part or range requests of one object on worker threads, at most
// `concurrency` at a time, and hands each outcome to the caller's thread in
// completion order, so checkpoints and progress need no lock. The first
// failure (of a task or of the caller's handler) stops new work; the tasks
// already running are waited for, their outcomes dropped.

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include "core/support/bounded_pool.hpp"
#include "core/support/error.hpp"

namespace mirel::support {

template <class T>
Result<void> run_in_parallel(std::size_t count, std::size_t concurrency,
                             const std::function<Result<T>(std::size_t)>& task,
                             const std::function<Result<void>(std::size_t, T&&)>& on_done) {
    using Outcome = std::pair<std::size_t, Result<T>>;
    std::size_t next = 0;
    bool failed = false;
    auto r = run_bounded<std::size_t, Outcome>(
        concurrency, std::stop_token{},
        [&]() -> std::optional<std::size_t> {
            if (failed || next >= count) return std::nullopt;
            return next++;
        },
        [&](std::size_t&& i) { return Outcome{i, task(i)}; },
        [&](Outcome&& o) -> Result<void> {
            if (failed) return {};  // outcomes after the first failure are dropped
            auto done = o.second ? on_done(o.first, std::move(*o.second)) : fail(o.second.error());
            if (!done) failed = true;
            return done;
        });
    if (!r) return fail(r.error());
    return {};
}

}  // namespace mirel::support

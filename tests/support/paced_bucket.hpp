#pragma once
// A bandwidth bucket on a clock that only its own sleeps move: a test sees
// how long a limit would have made it wait, without waiting.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/net/throttle.hpp"

namespace mirel::test {

struct PacedBucket {
    std::mutex mu;
    net::TokenBucket::Clock::time_point now = net::TokenBucket::Clock::now();
    std::chrono::milliseconds slept{0};
    std::shared_ptr<net::TokenBucket> bucket;

    explicit PacedBucket(std::uint64_t rate) {
        bucket = net::TokenBucket::create(
            rate,
            [this] {
                std::lock_guard l(mu);
                return now;
            },
            [this](std::chrono::milliseconds d) {
                std::lock_guard l(mu);
                slept += d;
                now += d;
            });
    }
};

}  // namespace mirel::test

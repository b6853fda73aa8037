#pragma once
// The bandwidth limiter of one transfer command: a token bucket shared by
// every upload body and downloaded chunk of the command. Every call is
// charged, also one that had to wait (the bucket goes into debt and later
// calls pay it back), so the long-run rate stays at the limit however many
// callers share it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/net/retry.hpp"

namespace mirel::filaro {

class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // capacity = rate = limit bytes per second (capped at 2^63-1); starts empty.
    explicit TokenBucket(std::uint64_t limit_bytes, Now now = nullptr);
    static std::shared_ptr<TokenBucket> create(std::uint64_t limit_bytes, Now now = nullptr) {
        return std::make_shared<TokenBucket>(limit_bytes, std::move(now));
    }

    // Charges n bytes (at most the capacity) and returns how long the caller
    // must wait before they may pass: none, or at least 10 ms.
    std::optional<std::chrono::milliseconds> acquire(std::uint64_t n);

    std::uint64_t capacity() const { return capacity_; }

private:
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }
    const std::uint64_t capacity_;
    const std::uint64_t rate_;
    Now now_;
    std::mutex mu_;
    std::int64_t tokens_ = 0;  // negative: bytes already let through on credit
    Clock::time_point last_;
};

inline constexpr std::chrono::milliseconds kMinThrottleWait{10};

// Waits (through `sleep`) until n bytes may pass; no limiter: at once.
void throttle_bandwidth(const std::shared_ptr<TokenBucket>& limiter, std::uint64_t n, const net::Sleeper& sleep);

}  // namespace mirel::filaro

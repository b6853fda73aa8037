#pragma once
// The bandwidth limiter of one transfer command: a token bucket shared by
// every request and response body of the command. Every call is charged,
// also one that had to wait (the bucket goes into debt and later calls pay it
// back), so the long-run rate stays at the limit however many callers share
// it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/net/sleeper.hpp"
#include "core/support/error.hpp"

namespace mirel::net {

class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // capacity = rate = limit bytes per second (capped at 2^63-1); starts
    // empty. `sleep` is what pass() waits with (default: the calling thread).
    explicit TokenBucket(std::uint64_t limit_bytes, Now now = nullptr, Sleeper sleep = nullptr);
    static std::shared_ptr<TokenBucket> create(std::uint64_t limit_bytes, Now now = nullptr, Sleeper sleep = nullptr) {
        return std::make_shared<TokenBucket>(limit_bytes, std::move(now), std::move(sleep));
    }

    // Charges n bytes (at most the capacity) and returns how long the caller
    // must wait before they may pass: none, or at least 10 ms.
    std::optional<std::chrono::milliseconds> acquire(std::uint64_t n);

    // Waits until all n bytes may pass, charging them a capacity at a time.
    // `stop` (optional) is asked between waits of at most 200 ms; false is
    // returned as soon as it says stop.
    bool pass(std::uint64_t n, const std::function<bool()>& stop = {});

    std::uint64_t capacity() const { return capacity_; }

private:
    Clock::time_point now() const { return now_ ? now_() : Clock::now(); }
    const std::uint64_t capacity_;
    const std::uint64_t rate_;
    Now now_;
    Sleeper sleep_;
    std::mutex mu_;
    std::int64_t tokens_ = 0;  // negative: bytes already let through on credit
    Clock::time_point last_;
};

inline constexpr std::chrono::milliseconds kMinThrottleWait{10};

// Waits (through `sleep`) until n bytes may pass; no limiter: at once.
void throttle_bandwidth(const std::shared_ptr<TokenBucket>& limiter, std::uint64_t n, const Sleeper& sleep);

// Paces and counts one request body while it is sent, however often it is
// sent (or, without a limiter, counts a reply body as it arrives, however
// often it is fetched). Its hook (for HttpRequest::on_body_sent) is told the
// bytes the current attempt has let out; only bytes beyond the furthest
// point any attempt reached are charged to the limiter (when there is one),
// a small piece at a time, and then reported through `added` (when given).
// A resend neither waits nor counts again.
class BodyMeter {
public:
    using Added = std::function<void(std::uint64_t bytes)>;
    explicit BodyMeter(std::uint64_t length, std::shared_ptr<TokenBucket> limiter = {}, Sleeper sleep = {},
                       Added added = {});
    // Empty when there is nothing to pace or report.
    std::function<void(std::uint64_t sent)> hook() const;
    // The same for a sender that reports each further count of bytes.
    std::function<void(std::uint64_t more)> step_hook() const;
    // The body went out whole: reports what no attempt did, up to the length.
    void finish() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

// The limiter of one transfer from its --bandwidth-limit text: none without
// a text or with a limit of 0, else a new bucket; a text that is no size is
// the validation error.
Result<std::shared_ptr<TokenBucket>> new_bandwidth_limiter(const std::optional<std::string>& text);

// The limiter of a command from its argument record, parsed once when the
// command starts: none for a command that takes no --bandwidth-limit.
template <class Args>
Result<std::shared_ptr<TokenBucket>> command_bandwidth_limiter(const Args& args) {
    if constexpr (requires { args.bandwidth_limit; }) return new_bandwidth_limiter(args.bandwidth_limit);
    else return std::shared_ptr<TokenBucket>{};
}
template <class... Args>
Result<std::shared_ptr<TokenBucket>> command_bandwidth_limiter(const std::variant<Args...>& command) {
    return std::visit([](const auto& args) { return command_bandwidth_limiter(args); }, command);
}

}  // namespace mirel::net

#include "core/net/throttle.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/support/ascii.hpp"

namespace mirel::net {

namespace {
constexpr std::uint64_t kMaxLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

TokenBucket::TokenBucket(std::uint64_t limit_bytes, Now now, Sleeper sleep)
    : capacity_(std::min(limit_bytes, kMaxLimit)),
      rate_(capacity_),
      now_(std::move(now)),
      sleep_(sleep ? std::move(sleep) : default_sleeper()),
      last_(this->now()) {}

std::optional<std::chrono::milliseconds> TokenBucket::acquire(std::uint64_t n) {
    if (capacity_ == 0 || rate_ == 0 || n == 0) return std::nullopt;
    const auto want = static_cast<__int128>(std::min(n, capacity_));
    std::lock_guard lock(mu_);
    auto t = now();
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - last_).count();
    if (elapsed_ms < 0) elapsed_ms = 0;
    // One byte more than the elapsed time alone gives, so every call refills.
    __int128 refill = static_cast<__int128>(elapsed_ms) * rate_ / 1000 + 1;
    __int128 level = std::min<__int128>(static_cast<__int128>(tokens_) + refill, capacity_);
    last_ = t;
    __int128 left = level - want;
    tokens_ = static_cast<std::int64_t>(left);  // level <= capacity, want <= capacity: fits
    if (left >= 0) return std::nullopt;
    // The debt takes this long to refill; charged now, paid by waiting.
    __int128 wait = (-left * 1000 + rate_ - 1) / rate_;
    auto ms = static_cast<std::int64_t>(std::min<__int128>(wait, std::numeric_limits<std::int64_t>::max()));
    return std::max(std::chrono::milliseconds(ms), kMinThrottleWait);
}

bool TokenBucket::pass(std::uint64_t n, const std::function<bool()>& stop) {
    constexpr std::chrono::milliseconds kSlice{200};
    if (capacity_ == 0) return true;
    while (n > 0) {
        std::uint64_t take = std::min(n, capacity_);
        n -= take;
        auto wait = acquire(take);
        // Sleep outside the lock, in slices, so a stop is seen while waiting.
        while (wait && wait->count() > 0) {
            if (stop && stop()) return false;
            auto step = std::min(*wait, kSlice);
            sleep_(step);
            *wait -= step;
        }
    }
    return true;
}

void throttle_bandwidth(const std::shared_ptr<TokenBucket>& limiter, std::uint64_t n, const Sleeper& sleep) {
    if (!limiter || limiter->capacity() == 0) return;
    // A body larger than the bucket (a whole part) is charged a bucketful at
    // a time: one charge alone would let all but one bucketful through free.
    while (n > 0) {
        const std::uint64_t take = std::min(n, limiter->capacity());
        n -= take;
        if (auto wait = limiter->acquire(take); wait && sleep) sleep(*wait);
    }
}

struct BodyMeter::State {
    std::uint64_t length = 0;
    std::shared_ptr<TokenBucket> limiter;
    Sleeper sleep;
    Added added;
    std::mutex mu;
    std::uint64_t reached = 0;

    // Moves `reached` up to `to` (at most the length); the bytes it moved.
    std::uint64_t advance(std::uint64_t to) {
        std::lock_guard l(mu);
        return advance_locked(to);
    }
    std::uint64_t advance_by(std::uint64_t more) {
        std::lock_guard l(mu);
        return advance_locked(reached + std::min(more, length - reached));
    }
    std::uint64_t advance_locked(std::uint64_t to) {
        to = std::min(to, length);
        if (to <= reached) return 0;
        const std::uint64_t n = to - reached;
        reached = to;
        return n;
    }
    // Charges the limiter and reports n new bytes.
    void pass(std::uint64_t n) {
        // Pieces of an eighth of a second at the limit (at least 4 KiB), so
        // a slow limit still shows steady progress.
        const std::uint64_t piece = limiter ? std::max<std::uint64_t>(limiter->capacity() / 8, 4096) : n;
        while (n > 0) {
            const std::uint64_t take = std::min(n, piece);
            n -= take;
            throttle_bandwidth(limiter, take, sleep);
            if (added) added(take);
        }
    }
};

BodyMeter::BodyMeter(std::uint64_t length, std::shared_ptr<TokenBucket> limiter, Sleeper sleep, Added added)
    : s_(std::make_shared<State>()) {
    s_->length = length;
    if (limiter && limiter->capacity() > 0) s_->limiter = std::move(limiter);
    s_->sleep = sleep ? std::move(sleep) : default_sleeper();
    s_->added = std::move(added);
}

std::function<void(std::uint64_t)> BodyMeter::hook() const {
    if (!s_->limiter && !s_->added) return {};
    return [s = s_](std::uint64_t sent) { s->pass(s->advance(sent)); };
}

std::function<void(std::uint64_t)> BodyMeter::step_hook() const {
    if (!s_->limiter && !s_->added) return {};
    return [s = s_](std::uint64_t more) { s->pass(s->advance_by(more)); };
}

void BodyMeter::finish() const {
    const std::uint64_t n = s_->advance(s_->length);
    if (n > 0 && s_->added) s_->added(n);
}

Result<std::shared_ptr<TokenBucket>> new_bandwidth_limiter(const std::optional<std::string>& text) {
    if (!text) return std::shared_ptr<TokenBucket>{};
    auto limit = ascii::parse_size_string(*text);
    if (!limit)
        return fail(CliError::validation(
            fmt::format("invalid bandwidth limit '{}': expected <number>[B|KB|MB|GB|TB]", *text)));
    if (*limit == 0) return std::shared_ptr<TokenBucket>{};
    return TokenBucket::create(*limit);
}

}  // namespace mirel::net

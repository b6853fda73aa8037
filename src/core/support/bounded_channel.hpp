#pragma once
// A bounded hand-over from one producer thread to one consumer: a full
// channel pauses the producer, so a huge listing never piles up ahead of the
// work, and the consumer can cancel it to release a producer waiting for room.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "core/support/error.hpp"

namespace mirel::support {

template <class T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity) : cap_(capacity) {}
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    // Waits for room; false once the consumer cancelled.
    bool push(T value) {
        std::unique_lock l(mu_);
        room_.wait(l, [&] { return cancelled_ || q_.size() < cap_; });
        if (cancelled_) return false;
        q_.push_back(std::move(value));
        ready_.notify_one();
        return true;
    }
    // The producer's end, with its error if it failed.
    void close(std::optional<CliError> error = std::nullopt) {
        std::lock_guard l(mu_);
        closed_ = true;
        error_ = std::move(error);
        ready_.notify_all();
    }
    // Stops taking: a waiting or later push returns false.
    void cancel() {
        std::lock_guard l(mu_);
        cancelled_ = true;
        room_.notify_all();
    }
    // The next value, or none at the end. With `drain` the values buffered
    // before the producer's error are still handed out; without it the
    // error ends the stream at once.
    Result<std::optional<T>> pop(bool drain = true) {
        std::unique_lock l(mu_);
        ready_.wait(l, [&] { return closed_ || !q_.empty(); });
        if (!q_.empty() && (drain || !error_)) {
            T v = std::move(q_.front());
            q_.pop_front();
            room_.notify_one();
            return std::optional<T>(std::move(v));
        }
        if (error_) return fail(*error_);
        return std::optional<T>{};
    }
    std::optional<CliError> error() const {
        std::lock_guard l(mu_);
        return error_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable room_, ready_;
    std::deque<T> q_;
    std::size_t cap_;
    bool closed_ = false, cancelled_ = false;
    std::optional<CliError> error_;
};

}  // namespace mirel::support

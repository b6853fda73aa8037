#pragma once
// A batch against a service that nothing answers for. Once an item, after
// its own retries, finds the service unreachable (connection refused, name
// not resolved, no route), at the start of the run or after the service went
// away in its middle, the items not yet started fail unsent with one reason
// and one line tells the user, instead of every item running its own retries
// and printing its own warning. A service that answers, even with errors,
// never trips it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::net {

// The transport failure of `e` when it is an unreachable service, else null.
const HttpError* unreachable_failure(const CliError& e);
// "connection refused", "name not resolved", "no route to host".
std::string_view unreachable_reason(HttpError::Unreachable u);

// Shared by the items of one batch; every member may be called from any
// thread.
class UnreachableLatch {
public:
    // Before an item is sent: once tripped, the failure the item is booked
    // with (counted as not started), else none.
    std::optional<CliError> refuse();
    // As an item ends, before its worker takes the next one: an unreachable
    // service trips it.
    void note(const CliError* failure);
    template <class T>
    void note(const Result<T>& r) {
        note(r ? nullptr : &r.error());
    }
    bool tripped() const;
    // Whether a failed item's own warning is left out: the one line tells it.
    bool tells(const CliError& failure) const;
    // Once tripped: "error: {origin} cannot be reached ({reason}); {n} item(s) not started".
    std::optional<std::string> line() const;
    // Writes that line, if any, to standard error.
    void announce() const;

private:
    mutable std::mutex mu_;
    bool tripped_ = false;
    std::optional<CliError> not_started_;
    std::string origin_;
    std::string reason_;
    std::size_t refused_ = 0;
};

}  // namespace mirel::net

/*
 * Turns one item's transport failure into a stop for the rest of its batch. note() trips the latch
 * on an unreachable failure and builds the error that refuse() then returns, while line() sums up
 * origin, reason and the number refused. Nothing here resets a tripped latch, and the fields
 * filled in on tripping are used only under the mutex after tripped_ was checked.
 */
#include "core/net/unreachable.hpp"

#include <fmt/format.h>

#include "core/agent/checked_write.hpp"
#include "core/support/utf8.hpp"

namespace mirel::net {

const HttpError* unreachable_failure(const CliError& e) {
    const HttpError* h = e.http_error();
    return h && h->unreachable && !h->cancelled ? h : nullptr;
}

std::string_view unreachable_reason(HttpError::Unreachable u) {
    switch (u) {
        case HttpError::Unreachable::ConnectionRefused: return "connection refused";
        case HttpError::Unreachable::NameNotResolved: return "name not resolved";
        case HttpError::Unreachable::NoRoute: return "no route to host";
    }
    return "connection refused";
}

std::optional<CliError> UnreachableLatch::refuse() {
    std::lock_guard l(mu_);
    if (!tripped_) return std::nullopt;
    ++refused_;
    return not_started_;
}

void UnreachableLatch::note(const CliError* failure) {
    std::lock_guard l(mu_);
    // Once tripped, later failures leave origin and reason alone, so the refused items and the
    // summary line name the same cause.
    if (!failure || tripped_) return;
    const HttpError* h = unreachable_failure(*failure);
    if (!h) return;
    tripped_ = true;
    origin_ = h->origin;
    reason_ = std::string(unreachable_reason(*h->unreachable));
    // The rows of the items never sent keep the mark: their warnings are
    // left out too.
    HttpError cause = *h;
    cause.message = fmt::format("not started: {} cannot be reached ({})", origin_, reason_);
    // Copied out first: the call below moves `cause`, and the order in which arguments are
    // evaluated is unspecified.
    std::string text = cause.message;
    not_started_ = CliError::transfer_failed(std::move(text), std::move(cause));
}

bool UnreachableLatch::tripped() const {
    std::lock_guard l(mu_);
    return tripped_;
}

bool UnreachableLatch::tells(const CliError& failure) const {
    std::lock_guard l(mu_);
    return tripped_ && unreachable_failure(failure);
}

std::optional<std::string> UnreachableLatch::line() const {
    std::lock_guard l(mu_);
    if (!tripped_) return std::nullopt;
    return fmt::format("error: {} cannot be reached ({}); {} item(s) not started", origin_, reason_, refused_);
}

void UnreachableLatch::announce() const {
    // line() takes and releases the mutex itself, so the write happens without the lock.
    if (auto text = line()) write_stderr_text(utf8::escape_controls(*text) + "\n");
}

}  // namespace mirel::net

/*
 * Keeps one process-wide count of dropped listing entries, which callers add to and the closing
 * warning reads back.
 */
#include "core/support/outside_entries.hpp"

#include <atomic>

#include <fmt/format.h>

namespace mirel::support {

namespace {

std::atomic<std::uint64_t> g_outside{0};

}  // namespace

// Relaxed order is enough because the count guards no other data; the total is final only once the
// adding threads are done.
void note_outside_entries(std::uint64_t n) { g_outside.fetch_add(n, std::memory_order_relaxed); }

std::uint64_t outside_entries() { return g_outside.load(std::memory_order_relaxed); }

std::optional<std::string> outside_entries_line(std::string_view asked_for) {
    const std::uint64_t n = outside_entries();
    if (n == 0) return std::nullopt;
    return fmt::format("warn: the listing named {} {} outside the requested {}; {} dropped and left as {}", n,
                       n == 1 ? "entry" : "entries", asked_for, n == 1 ? "it was" : "they were",
                       n == 1 ? "it is" : "they are");
}

}  // namespace mirel::support

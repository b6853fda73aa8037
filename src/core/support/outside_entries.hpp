#pragma once
// A listing reply may name entries outside the prefix or folder it was asked
// for: a service that ignores the prefix, or a reply altered on the way.
// Replies are not signed and the user confirmed only what was asked for, so
// such an entry is dropped where the reply is read, before any command can
// act on it, and the run says once, at its end, how many were dropped.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::support {

// Adds `n` to the entries dropped in this run (any thread).
void note_outside_entries(std::uint64_t n);
std::uint64_t outside_entries();

// Removes every item `inside` rejects and counts it; how many went.
template <class T, class Inside>
std::size_t drop_outside(std::vector<T>& items, Inside inside) {
    const std::size_t before = items.size();
    std::erase_if(items, [&](const T& item) { return !inside(item); });
    const std::size_t dropped = before - items.size();
    if (dropped > 0) note_outside_entries(dropped);
    return dropped;
}

// The run's closing warning, naming how many were dropped ("prefix" or
// "folder" for what was asked for); nothing when none were.
std::optional<std::string> outside_entries_line(std::string_view asked_for);

}  // namespace mirel::support

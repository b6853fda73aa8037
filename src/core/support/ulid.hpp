#pragma once
// Sortable unique identifiers: a 48-bit millisecond timestamp followed by 80
// random bits, written as 26 characters of Crockford base-32.

#include <array>
#include <cstdint>
#include <string>

namespace mirel::ulid {

// A fresh id from the current time and the system's secure random source.
std::string generate();

// The canonical text of a given timestamp (milliseconds since the Unix epoch,
// low 48 bits used) and 10 random bytes. Deterministic; used by generate().
std::string encode(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random);

// True when `s` is 26 Crockford base-32 characters (upper case) whose first
// character is at most '7' (the timestamp fits 48 bits).
bool is_valid(const std::string& s);

}  // namespace mirel::ulid

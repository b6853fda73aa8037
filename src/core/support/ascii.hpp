#pragma once
// ASCII-only case handling: other bytes (including UTF-8) are left alone.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::ascii {

std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);

// Decimal digits with an optional leading '+', nothing else; none when empty
// or above `max`.
std::optional<std::uint64_t> parse_plus_digits(std::string_view s,
                                               std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

// "20MB", "1 GiB", "512" (multiples of 1024, whole numbers, blanks around
// allowed); none for anything else or a value above 2^64-1.
std::optional<std::uint64_t> parse_size_string(std::string_view text);

}  // namespace mirel::ascii

#pragma once
// Sums of sizes from outside (listings, replies) held at the largest value
// instead of wrapping to a small, plausible-looking number.

#include <cstdint>
#include <limits>

namespace mirel::support {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace mirel::support

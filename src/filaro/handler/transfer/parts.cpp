/*
 * Cuts a size into consecutive parts numbered from 1: size 10 by 4 gives lengths 4, 4 and 2, and
 * part size 0 gives none.
 */
#include "filaro/handler/transfer/parts.hpp"

#include <algorithm>

namespace mirel::filaro {

std::vector<PlannedPart> plan_parts(std::uint64_t size, std::uint64_t part_size) {
    std::vector<PlannedPart> out;
    if (part_size == 0) return out;
    for (std::uint64_t off = 0, n = 1; off < size; off += part_size, ++n)
        out.push_back({off, static_cast<std::int32_t>(n), std::min(part_size, size - off)});
    return out;
}

}  // namespace mirel::filaro

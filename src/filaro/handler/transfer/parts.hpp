#pragma once
// The parts of a multipart upload or a ranged download.

#include <cstdint>
#include <vector>

namespace mirel::filaro {

struct PlannedPart {
    std::uint64_t offset = 0;
    std::int32_t part_number = 0;
    std::uint64_t length = 0;
    bool operator==(const PlannedPart&) const = default;
};
std::vector<PlannedPart> plan_parts(std::uint64_t size, std::uint64_t part_size);

}  // namespace mirel::filaro

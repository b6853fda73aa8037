#pragma once
// What a batch's download hands to its GroupCommit as bytes rather than as
// a written temporary: a body up to this size is kept in memory and written
// by the group (which bounds what it holds at once), so the workers never
// queue on a folder to create files in it.

#include <cstdint>

namespace mirel::support {

inline constexpr std::uint64_t kGroupHeldBodyLimit = 64u << 10;

}  // namespace mirel::support

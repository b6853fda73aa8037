#pragma once
// The closed value sets that the transfer commands of both families take,
// declared once: member order is the order help, completion and the
// parser's invalid-value message list the words in, and a word's index in
// its table is its member.

#include <cstdint>

#include "cli/spec.hpp"

namespace mirel {

// --overwrite-strategy; the transfer settings map the configuration file's
// words onto the same members.
enum class OverwriteStrategy : std::uint8_t { Force, NoClobber, Newer };
inline constexpr cli::PossibleValue kOverwriteStrategies[] = {
    {"force", "Always overwrite destination when the operation supports it"},
    {"no-clobber", "Do not overwrite existing destination"},
    {"newer", "Overwrite only when source timestamp is newer than destination"},
};

// --progress-granularity.
enum class ProgressGranularity : std::uint8_t { Part, Byte };
inline constexpr cli::PossibleValue kProgressGranularities[] = {
    {"part", "Count completed transfer parts"},
    {"byte", "Count transferred bytes"},
};

}  // namespace mirel

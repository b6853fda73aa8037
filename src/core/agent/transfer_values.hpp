#pragma once
// The closed value sets that the transfer commands of both families take,
// declared once: member order is the order help, completion and the
// parser's invalid-value message list the words in, and a word's index in
// its table is its member. Also the one declaration of --bandwidth-limit.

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

// --bandwidth-limit of cp and sync in both families, and the text of its
// rows in the registries. The record keeps the text as typed; the command
// parses it once when it starts (net::command_bandwidth_limiter).
inline constexpr cli::ArgSpec kBandwidthLimitArg{.id = "bandwidth_limit",
                                                 .long_name = "bandwidth-limit",
                                                 .value_name = "BANDWIDTH_LIMIT",
                                                 .help = "Bandwidth limit (e.g., 100MB)"};

}  // namespace mirel

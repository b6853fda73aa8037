#pragma once
// The closed value sets that the transfer commands of both families take,
// declared once: member order is the order help, completion and the
// parser's invalid-value message list the words in, and a word's index in
// its table is its member. Also the one declaration of --bandwidth-limit.

#include <cstdint>

#include "cli/spec.hpp"
#include "core/agent/phrase_texts.hpp"

namespace mirel {

// --overwrite-strategy; the transfer settings map the configuration file's
// words onto the same members.
enum class OverwriteStrategy : std::uint8_t { Force, NoClobber, Newer };
inline constexpr cli::PossibleValue kOverwriteStrategies[] = {
    {"force", phrase_en::always_overwrite_destination_operation},
    {"no-clobber", phrase_en::do_not_overwrite_existing_destination},
    {"newer", phrase_en::overwrite_only_source_timestamp_newer},
};

// --progress-granularity.
enum class ProgressGranularity : std::uint8_t { Part, Byte };
inline constexpr cli::PossibleValue kProgressGranularities[] = {
    {"part", phrase_en::count_completed_transfer_parts},
    {"byte", phrase_en::count_transferred_bytes},
};

// --bandwidth-limit of cp and sync in both families, and the text of its
// rows in the registries. The record keeps the text as typed; the object
// commands parse it once when they start (net::command_bandwidth_limiter),
// each drive transfer that honours it when that transfer starts.
inline constexpr cli::ArgSpec kBandwidthLimitArg{.id = "bandwidth_limit",
                                                 .long_name = "bandwidth-limit",
                                                 .value_name = "BANDWIDTH_LIMIT",
                                                 .help = phrase_en::bandwidth_limit_100mb,
                                                 .rerun = cli::Rerun::Omit};

}  // namespace mirel

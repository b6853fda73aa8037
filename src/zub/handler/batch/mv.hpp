#pragma once
// The recursive mv: a copy followed by the removal of the source, for a
// local directory tree or a prefix with a remote side (one recursive rename
// on a hierarchical bucket, a planned batch, or a streamed batch with
// --no-manifest); the single-object move is high_level/mv. A source is removed only after its
// own copy succeeded, never when the copy was skipped, and never once the
// batch report failed to record a row.

#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub {

// A recursive move with a remote side.
// `ends` are the two its entry made.
Result<int> handle_mv(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::MvArgs& a,
                      const high_level::TransferEnds& ends);

// A recursive move between two local directories.
Result<int> run_mv_batch(GlobalArgs& g, const ZubRuntime& runtime, const cli::MvArgs& a,
                         const high_level::TransferEnds& ends,
                         const std::optional<std::string>& report_path, const std::optional<std::string>& manifest_path);

// The overlap check of a move between two zub:// locations: the rename
// plan of a same-bucket prefix move (refusing a prefix moved onto or into
// itself), and also refusing a whole bucket moved into itself, which has
// no plan but would copy onto what it then deletes.
Result<std::optional<high_level::MvPrefixRenamePlan>> check_mv_prefix_overlap(const high_level::ObjectLocation& source,
                                                                              const high_level::ObjectLocation& destination,
                                                                              bool include_parent);

// The same rule for two local directories: the destination may not be the
// source directory or lie inside it (links and ".." resolved).
Result<void> check_local_move_overlap(std::string_view source, std::string_view destination);

}  // namespace mirel::zub

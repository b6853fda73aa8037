#pragma once
// The mv arm of the high-level dispatcher: the single-object move, and the
// door that hands every other form of mv to the batch drivers.

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub {

// Every form of mv, as the high-level dispatcher hands it over; builds the
// client only when a side is remote.
// `ends` are the two its entry made.
Result<int> run_mv(GlobalArgs& g, const ZubRuntime& runtime, const cli::MvArgs& a,
                   const high_level::TransferEnds& ends);

// The refusals the options and paths alone decide (batch options of a single
// move, a tree moved into itself), checked before any prompt.
Result<void> check_mv_options(const cli::MvArgs& a, const high_level::TransferEnds& ends);

// The single-object move (no --recursive).
Result<int> mv_single(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client, const cli::MvArgs& a,
                      const high_level::TransferEnds& ends);

}  // namespace mirel::zub

#pragma once
// The single-object `cp` and `put` commands of the high-level dispatcher.

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::transfer {

// `ends` are the two its entry made.
Result<int> handle_cp(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client, const cli::CpArgs& a,
                      const high_level::TransferEnds& ends);
Result<int> handle_put(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::PutArgs& a,
                       const high_level::ObjectLocation& target);

}  // namespace mirel::zub::transfer

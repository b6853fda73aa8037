#pragma once
// The single-object `cp` and `put` commands of the high-level dispatcher.

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub::transfer {

Result<int> handle_cp(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client, const cli::CpArgs& a);
Result<int> handle_put(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::PutArgs& a);

}  // namespace mirel::zub::transfer

#pragma once
// Recursive cp: the streaming driver (items run while the source is still
// listed or walked), the planned batch behind a manifest, and the local
// directory copy.

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub {

// Chooses the road from which sides are remote and --no-manifest.
Result<int> handle_cp_recursive(const GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client,
                                const cli::CpArgs& a, const high_level::TransferEnds& ends,
                                const TransferOptions& options);

}  // namespace mirel::zub

#pragma once
// The sync command in its three directions: between two local directories,
// from a local directory up to a prefix, and from a prefix down to a local
// directory or across to another prefix. Each plans first (walk or listing,
// comparison, manifest), then copies over the bounded pool, then, with
// --delete and only after every copy succeeded, removes the extra entries.

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub {

// Neither side is remote: no client is needed.
// `ends` are the two its entry made.
Result<int> run_sync_batch(GlobalArgs& g, const ZubRuntime& runtime, const cli::SyncArgs& a,
                           const high_level::TransferEnds& ends);
// An existing local directory up to a "zub://" prefix.
Result<int> handle_sync_upload(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a, const high_level::TransferEnds& ends);
// Every other direction with a remote side.
Result<int> handle_sync_remote(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a, const high_level::TransferEnds& ends);

// Chooses the driver from the two ends.
bool sync_goes_up(const high_level::TransferEnds& ends);

}  // namespace mirel::zub

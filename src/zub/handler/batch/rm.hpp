#pragma once
// The rm command: one object, or every object, version or pending upload
// under a prefix, deleted over the bounded pool with one report row each.

#include <string>
#include <string_view>
#include <vector>

#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub::batch {

Result<int> handle_rm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::RmArgs& a);

// Non-empty "/"-separated segments of a key.
std::size_t key_depth(std::string_view key);
// Deepest first: more non-empty segments, then the longer key, then bytes.
void sort_deepest_first(std::vector<std::string>& keys);

}  // namespace mirel::zub::batch

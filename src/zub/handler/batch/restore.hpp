#pragma once
// The restore command: one archived object, or every object under a prefix
// or named in a manifest file, restored over the bounded pool.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub {

// `target` is the one its entry made.
Result<int> handle_restore(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                           const cli::RestoreArgs& a, const high_level::ObjectLocation& target);

// "bulk", " STANDARD " ... to the canonical word, else the tier error.
Result<std::string> canonical_restore_tier(std::string_view tier);
// {"Days": n} and, with a tier, {"RestoreJobParameters": {"Tier": ...}}.
Result<std::string> restore_request_body(std::optional<std::uint64_t> days, const std::optional<std::string>& tier);
// One line of a --manifest file: a zub:// URI of the same bucket, or a key.
Result<std::string> manifest_object_key(std::string_view line, std::string_view bucket);
// The keys of a whole --manifest text: one per non-blank line, in order.
Result<std::vector<std::string>> manifest_keys_from_text(std::string_view text, std::string_view bucket);

}  // namespace mirel::zub

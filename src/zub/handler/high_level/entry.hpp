#pragma once
// The one door of the object-storage high-level commands: describe, the
// command's validated spec, the dry-run plan, then the gates in a fixed
// order (registry force guard, path traversal, critical delete, destructive
// confirmation), and only then the dispatcher, which resolves the profile,
// builds the client and runs the command's arm.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/confirm.hpp"
#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/switch.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/handler/high_level/command_spec.hpp"
#include "zub/handler/listing/path_traversal.hpp"

namespace mirel::zub::high_level {

// The fifteen high-level words, in their fixed order: the words declared with describe facts.
std::span<const std::string_view> high_level_words();
inline const std::span<const std::string_view> kHighLevelWords = high_level_words();
bool is_high_level_word(std::string_view word);

Result<HighLevelCommandSpec> build_high_level_spec(const EditionContext& edition, const cli::QoZubCommand& cmd);

Result<TraversalRisk> path_traversal_resource(const cli::QoZubCommand& cmd, const HighLevelCommandSpec& spec);
std::string critical_resource(const HighLevelCommandSpec& spec);

// The gates; `io` says whether the run is interactive and where it asks.
Result<void> confirm_critical_delete(const GlobalArgs& g, const HighLevelCommandSpec& spec, bool interactive);
Result<void> run_gates(const GlobalArgs& g, const HighLevelCommandSpec& spec, const TraversalRisk& risk,
                       const ConfirmIo& io);

// The dry-run record for a spec; `listed` is what discovery found (none:
// discovery did not run or failed).
HighLevelPlan build_high_level_plan(const GlobalArgs& g, const HighLevelCommandSpec& spec, const TraversalRisk& risk,
                                    const Profile& profile, const std::optional<std::vector<std::uint64_t>>& listed,
                                    std::size_t scanned);
// Objects the preview counts; discovery stops listing after one more.
inline constexpr std::size_t kPreviewCap = 10000;

Result<int> execute_high_level_command(GlobalArgs& g, cli::QoZubCommand& cmd);
// `spec` holds the targets its entry made.
Result<int> dispatch_high_level_command(GlobalArgs& g, cli::QoZubCommand& cmd, const HighLevelCommandSpec& spec);

}  // namespace mirel::zub::high_level

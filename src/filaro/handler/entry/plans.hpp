#pragma once
// --dry-run of the drive's high-level commands: the plan of what a command
// would do (its service steps, whether it changes, deletes or recurses, how
// report, checkpoint, progress and listing echo would be set up), checked by
// the command's own validators. It changes nothing; only the impact estimate
// of rm and sync --delete reads the service, best effort.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

std::string cp_checkpoint_scope(const cli::CpArgs& a, const TransferEnds& ends);

// What the estimate counts: the listed files (signed sizes) and folders.
struct PlanTreeListing {
    std::vector<std::int64_t> file_sizes;
    std::vector<std::string> folders;
};
// Counts the items (files, then folders when `folders_are_items`) into an
// impact: at most 10,000 in the preview, 5 ms each.
Impact count_plan_impact(const PlanTreeListing& listing, bool folders_are_items, bool destructive);

// What the command's declaration says the plan counts (rm, sync --delete),
// under `listed`: the rm target or the sync destination the plan made of the
// command's text. Nothing without one, or on any failure.
std::optional<Impact> estimate_filaro_plan_impact(const cli::FilaroCommand& cmd,
                                                  const std::optional<FilaroTarget>& listed, const GlobalArgs& g,
                                                  std::optional<FilaroAuthMode> mode, const FilaroPlanContext& ctx,
                                                  bool destructive);

Result<nlohmann::json> plan_filaro_dry_run(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                           const cli::FilaroCommand& cmd, const CommandTarget& made);
void register_filaro_plans();

}  // namespace mirel::filaro

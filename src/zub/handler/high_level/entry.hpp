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
#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/switch.hpp"
#include "core/config/profile.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::high_level {

// The fifteen high-level words, in their fixed order.
inline constexpr std::string_view kHighLevelWords[] = {"cp",  "mv",   "sync", "mb",  "rb",      "mkdir",  "rm",  "ls",
                                                       "stat", "du",  "find", "cat", "put", "presign", "restore"};
bool is_high_level_word(std::string_view word);

struct HighLevelCommandSpec {
    std::string command;  // "qo-zub <word>" in every edition
    std::string description;
    std::string target;
    std::optional<std::string> source;
    std::optional<std::string> destination;
    bool batch = false;
    std::string batch_source = "single";
    std::vector<std::string> consistency_guards;
    std::vector<std::string> low_level_apis;
    std::vector<CommandParameter> parameters;  // one row per option, in a fixed order
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> report_path;
    std::optional<std::string> confirm_hint;
    Switch list_echo = Switch::Off;
    Switch progress = Switch::Off;
    bool checkpoint = false;
    bool force = false;
    bool destructive = false;
    RiskLevel risk = RiskLevel::Low;
};

Result<HighLevelCommandSpec> build_high_level_spec(const EditionContext& edition, const cli::QoZubCommand& cmd);

// The path-traversal facts of a transfer: a typed local path holding ".."
// asks for confirmation; a remote key whose ".." would place a download
// outside the chosen directory is refused whatever --force or --confirm say.
struct TraversalRisk {
    std::optional<std::string> resource;        // to confirm
    std::optional<std::string> escaping_source;  // refused
};
// The risky texts of one transfer: a local source or destination with a ".."
// segment; two give "{source} -> {destination}".
Result<TraversalRisk> path_traversal_target(std::string_view source, std::string_view destination,
                                            const std::optional<std::string>& display);
Result<TraversalRisk> path_traversal_resource(const cli::QoZubCommand& cmd, const HighLevelCommandSpec& spec);
std::string critical_resource(const HighLevelCommandSpec& spec);

// The gates; `io` says whether the run is interactive and where it asks.
Result<void> confirm_path_traversal(const GlobalArgs& g, bool force, bool destructive, std::string_view command,
                                    std::string_view resource, bool interactive, const ConfirmIo& io);
Result<void> confirm_critical_delete(const GlobalArgs& g, const HighLevelCommandSpec& spec, bool interactive);
bool transfer_item_climbs(std::string_view source, std::string_view destination);
// The planned items of a batch: the first whose local source or destination
// climbs with ".." asks for the confirmation of `target` (not the item's path).
template <class Items>
Result<void> guard_path_traversal(const GlobalArgs& g, std::string_view command, bool force, bool destructive,
                                  std::string_view target, const Items& items) {
    for (const auto& it : items) {
        if (!transfer_item_climbs(it.source, it.destination)) continue;
        const auto io = ConfirmIo::from_process();
        const bool interactive = io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet;
        return confirm_path_traversal(g, force, destructive, command, target, interactive, io);
    }
    return {};
}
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
Result<int> dispatch_high_level_command(GlobalArgs& g, cli::QoZubCommand& cmd);

}  // namespace mirel::zub::high_level

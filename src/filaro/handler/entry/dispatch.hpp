#pragma once
// The drive family's dispatcher: --describe, --dry-run, the destructive gates
// of mv, rm, del and sync --delete and the target checks for the high-level
// commands, then the router with one command context; the utilities run here
// too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/confirm.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/render.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/meta/doctor.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

// ---- the router ----

// The registered handler of a high-level command, with the command's one
// context, which carries the target the check made.
Result<int> run_filaro_high_level(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                  const cli::FilaroCommand& cmd, const Environment& env, CommandTarget target = {});

// ---- the dispatcher ----

// What a run needs from outside; tests replace the parts.
struct FilaroRuntime {
    Environment env = Environment::from_process();
    ConfirmIo io = ConfirmIo::from_process();
    DoctorSeams doctor;
    // The program a tool call runs (empty: this executable).
    std::string mcp_program;
};

bool is_high_level(const cli::FilaroCommand& cmd);
// Steps 1 to 4 of a high-level command: nothing is read but the options.
// Gives the command's target, made once here.
Result<CommandTarget> check_high_level_gates(const GlobalArgs& g, const cli::FilaroCommand& cmd,
                                             const ConfirmIo& io);

Result<int> dispatch_filaro(GlobalArgs& g, std::optional<FilaroAuthMode> mode, const cli::FilaroCommand& cmd,
                            FilaroRuntime& rt);

// The doctor report of a list of checks.
DoctorReport filaro_doctor_report(const std::string& profile, std::vector<DoctorCheck> checks);

}  // namespace mirel::filaro

#pragma once
// The drive family's dispatcher: --describe, --dry-run, the destructive gates
// of mv, rm, del and sync --delete and the target checks for the high-level
// commands, then the router with one command context; the utilities run here
// too. Also the drive output step that every printed drive result takes.

#include <functional>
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
#include "filaro/handler/context.hpp"
#include "filaro/handler/doctor.hpp"

namespace mirel::filaro {

// ---- output ----

// A finished envelope through the shared pipeline (request ids, --query, the
// chosen format).
Result<void> emit_filaro_result(const GlobalArgs& g, nlohmann::json envelope,
                                const TableColumns& columns = std::nullopt);
// `data` as the success envelope of `label` ("qo-filaro cp"): agents route on
// the label, so every result names its command, never the command line.
Result<void> emit_filaro_success(const GlobalArgs& g, std::string_view label, nlohmann::json data);

// ---- the router ----

using FilaroHighLevelHandler =
    std::function<Result<int>(const GlobalArgs&, FilaroCommandContext&, const cli::FilaroCommand&)>;
using FilaroPlanBuilder =
    std::function<Result<nlohmann::json>(const GlobalArgs&, std::optional<FilaroAuthMode>, const cli::FilaroCommand&)>;

// Handlers register by command word as they land; a word without one answers
// "not available in this build" before any configuration is read.
void register_filaro_high_level(std::string word, FilaroHighLevelHandler handler);
// The handler registered for a word (empty when none), for one that extends it.
FilaroHighLevelHandler filaro_high_level_handler(std::string_view word);
void set_filaro_plan_builder(FilaroPlanBuilder builder);

Result<int> run_filaro_high_level(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                  const cli::FilaroCommand& cmd, const Environment& env);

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
Result<void> check_high_level_gates(const GlobalArgs& g, const cli::FilaroCommand& cmd, const ConfirmIo& io);

Result<int> dispatch_filaro(GlobalArgs& g, std::optional<FilaroAuthMode> mode, const cli::FilaroCommand& cmd,
                            FilaroRuntime& rt);

// The doctor report of a list of checks.
DoctorReport filaro_doctor_report(const std::string& profile, std::vector<DoctorCheck> checks);

}  // namespace mirel::filaro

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
#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/render.hpp"
#include "core/config/environment.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/context.hpp"
#include "filaro/handler/doctor.hpp"

namespace mirel::filaro {

// ---- output ----

// "qo-filaro" and the command words after the family word up to the first
// option; "qo-filaro" when the family word is not among the arguments.
std::string filaro_label_from_args(const std::vector<std::string>& args);
// Wraps a bare value as a success envelope under that label, then the shared
// pipeline (request ids, --query, the chosen format).
Result<void> emit_filaro_result(const GlobalArgs& g, nlohmann::json value, const TableColumns& columns = std::nullopt);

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

#pragma once
// The table of the drive's high-level commands: each command group registers
// its handlers by argument record (or by command word), and the dispatcher runs the one a command
// names. A word without one answers "not available in this build" before
// any configuration is read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/shared/context.hpp"

namespace mirel::filaro {

using FilaroHighLevelHandler =
    std::function<Result<int>(const GlobalArgs&, FilaroCommandContext&, const cli::FilaroCommand&)>;
// A --dry-run plan of a command whose targets were made at its entry.
using FilaroPlanBuilder = std::function<Result<nlohmann::json>(const GlobalArgs&, std::optional<FilaroAuthMode>,
                                                               const cli::FilaroCommand&, const CommandTarget&)>;

void register_filaro_high_level(std::string word, FilaroHighLevelHandler handler);
// Registers the handler of the command whose argument record is `Args`.
template <class Args>
void register_filaro_high_level(FilaroHighLevelHandler handler) {
    register_filaro_high_level(std::string(cli::command_decl_of<Args>().word), std::move(handler));
}
// The handler registered for a word (empty when none).
FilaroHighLevelHandler filaro_high_level_handler(std::string_view word);
void set_filaro_plan_builder(FilaroPlanBuilder builder);
// The --dry-run plan builder (empty when none).
const FilaroPlanBuilder& filaro_plan_builder();

}  // namespace mirel::filaro

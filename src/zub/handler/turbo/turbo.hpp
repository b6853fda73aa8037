#pragma once
// The `qo-zub turbo` group: append writes through a session the service
// keeps open. One request per action, printed undecoded; plans and
// self-descriptions.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/turbo_args.hpp"

namespace mirel::zub::handler::turbo {

using cli::TurboAction;

Result<int> handle_turbo_command(GlobalArgs& g, const std::optional<TurboAction>& action);

// "qo-zub turbo {word}".
std::string_view turbo_command_text(const TurboAction& action);

// Pure builders: they look only at which action it is.
nlohmann::json describe_turbo_group();
CommandDescription describe_turbo_action(const TurboAction& action);
// The plan of one action from its arguments alone; no body is read.
Result<DryRunResult> dry_run_turbo_action(const TurboAction& action);

}  // namespace mirel::zub::handler::turbo

#pragma once
// `qo-zub completion SHELL`: a completion script for qo-zub, qo-zub-cli and
// the unified mirel-cli, its words taken from the command table and tree.

#include <string_view>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/cli/completion_args.hpp"

namespace mirel::zub::handler::meta {

Result<CompletionOutput> completion_command(std::string_view shell);
Result<int> handle_completion_command(GlobalArgs& g, const cli::CompletionArgs& args);

}  // namespace mirel::zub::handler::meta

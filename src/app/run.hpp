#pragma once
// The unified run: family selection, help, describe, parse, dispatch, and the
// one place where a CliError becomes output and an exit status.

#include <functional>
#include <optional>
#include <string>

#include "app/family.hpp"
#include "app/error_outcome.hpp"
#include "app/unified_cli.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel::app {

// Handlers plug in here as their issues land. A handler prints its own output
// and gives an exit status, or an error for the run to print.
using PublicHandler = std::function<Result<int>(GlobalArgs&, zub::cli::QoZubCommand&)>;
using FamilyHandler = std::function<Result<int>(GlobalArgs&, Cli&)>;

// Keyed by command path ("qo-zub cp", "qo-zub lifecycle get") or by command
// word ("qo-zub lifecycle") for a whole group.
void register_public_handler(std::string key, PublicHandler h);
// Keyed by label prefix ("zub cp", "qo-filaro ls").
void register_family_handler(std::string key, FamilyHandler h);

Result<int> dispatch_zub(GlobalArgs& g, std::optional<zub::cli::QoZubCommand>& cmd);
Result<int> dispatch_zub_internal(GlobalArgs& g, Cli& cli);
Result<int> dispatch_filaro(GlobalArgs& g, Cli& cli);

// Runs one invocation; gives the exit status (some paths end the process).
int run_unified(Args args, CommandFamily default_family);

// Process-wide diagnostic logger on standard error; level from MIREL_LOG.
void init_logging();
void log_debug(const std::string& message);

}  // namespace mirel::app

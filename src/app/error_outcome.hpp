#pragma once
// A failed command's error envelope with its family's hints, which the run
// and the root describe both print.

#include <optional>
#include <string>

#include "app/family.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel::app {

// The error envelope of a failed command on standard error; gives the exit
// status. `auth_mode_flag` is the family word's --auth-mode (the drive's hints
// follow the mode in force).
std::string error_envelope_text(CommandFamily family, const GlobalArgs& g, const std::string& command,
                                const CliError& err, const std::optional<std::string>& auth_mode_flag = std::nullopt);
int print_error_outcome(CommandFamily family, const GlobalArgs& g, const std::string& command, const CliError& err,
                        const std::optional<std::string>& auth_mode_flag = std::nullopt);

}  // namespace mirel::app

#pragma once
// Arguments of the `config` group (init, show, set), shared by both editions'
// command trees, and the readers that turn its parse into a ConfigCommand.
// `init` has its own --profile, which takes precedence over the global one.

#include <expected>
#include <string_view>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/agent/config_args.hpp"

namespace mirel::zub::cli {

// The `config` command with its three subcommands; a tree takes it as it
// stands and sets its own about line.
const mirel::cli::CommandSpec& config_command_spec();

// The action `name` from its own matches; another name is the parser's
// invalid-subcommand error.
std::expected<mirel::ConfigAction, mirel::cli::ParseError> config_action_from_matches(std::string_view name,
                                                                                    const mirel::cli::Matches& m);
// The whole command from the matches of `config` (no subcommand: no action).
std::expected<mirel::ConfigCommand, mirel::cli::ParseError> config_command_from_matches(const mirel::cli::Matches& m);

}  // namespace mirel::zub::cli

#pragma once
// Arguments of the `config` group (init, show, set), shared by both editions'
// command trees, and the readers that turn parsed matches (or the words after
// `config`) into a ConfigCommand. `init` has its own --profile, which takes
// precedence over the global one.

#include <expected>
#include <span>
#include <string>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/config/config_command.hpp"

namespace mirel::zub::cli {

// The `config` command with its three subcommands.
const mirel::cli::CommandSpec& config_command_spec();

// Rows of one action's own arguments (empty for an unknown action).
std::span<const mirel::cli::ArgSpec> config_action_args(std::string_view action);

// The action `name` from its own matches.
std::expected<mirel::ConfigAction, mirel::cli::ParseError> config_action_from_matches(std::string_view name,
                                                                                    const mirel::cli::Matches& m);
// The whole command from the matches of `config`.
std::expected<mirel::ConfigCommand, mirel::cli::ParseError> config_command_from_matches(const mirel::cli::Matches& m);

// Reads `words` (the action and its arguments, e.g. {"set", "region", "x"});
// no words give a command without an action. `usage_name` is the command as
// usage messages show it ("mirel-cli qo-zub config").
std::expected<mirel::ConfigCommand, mirel::cli::ParseError> read_config_command(std::string_view usage_name,
                                                                              std::span<const std::string> words);

}  // namespace mirel::zub::cli

#pragma once
// Arguments of the `config` group (init, show, set), shared by both editions,
// and the reader that turns the words after `config` into a ConfigCommand.
// The command trees still route `config` through open trailing words; the
// reader parses those words against the rows below.

#include <expected>
#include <span>
#include <string>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "core/config/config_command.hpp"

namespace mirel::zub::cli {

// The `config` command with its three subcommands.
const mirel::cli::CommandSpec& config_command_spec();

// Reads `words` (the action and its arguments, e.g. {"set", "region", "x"});
// no words give a command without an action. `usage_name` is the command as
// usage messages show it ("mirel-cli qo-zub config").
std::expected<mirel::ConfigCommand, mirel::cli::ParseError> read_config_command(std::string_view usage_name,
                                                                              std::span<const std::string> words);

}  // namespace mirel::zub::cli

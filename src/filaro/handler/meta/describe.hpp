#pragma once
// `--describe` of the drive family: the records of the thirteen high-level
// commands (from their declarations), the metadata of the utility
// commands, and the `config` group record.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/meta/registry.hpp"

namespace mirel::filaro {

// The label with its leading "qo-filaro " replaced by the example prefix
// (MIREL_FILARO_EXAMPLE_PREFIX, else "qo-filaro").
std::string apply_filaro_example_prefix(std::string_view text);

CommandParameter describe_parameter(std::string_view command, const FilaroRegistryParameter& p);
// One of the thirteen high-level labels, else nothing.
std::optional<CommandDescription> describe_filaro_command(std::string_view label);
// The description of a high-level command; "Unknown high-level command" for
// any other.
CommandDescription describe_high_level_command(const cli::FilaroCommand& cmd);

// Utility metadata for a command text ("qo-filaro serve", "qo-filaro skill
// export", "qo-filaro config show"), or nothing.
std::optional<nlohmann::json> describe_filaro_meta_command(std::string_view text);
// The `qo-filaro config` group record.
nlohmann::json describe_filaro_config();

// Whatever the family describes for a label: high-level record or metadata.
std::optional<nlohmann::json> describe_filaro_label(std::string_view label);

}  // namespace mirel::filaro

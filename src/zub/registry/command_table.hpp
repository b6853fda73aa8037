#pragma once
// The registry's two views of the public commands: the static command table
// (63 top-level words with category, layer and description) and the live
// command tree flattened from the parser's own declarations. Also the command
// text normalisation every lookup applies and the display form of commands
// under the running family's example prefix.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/spec.hpp"
#include "core/agent/capabilities_view.hpp"
#include "core/agent/describe.hpp"

namespace mirel::zub::registry {

struct CommandTreeEntry {
    std::string_view name;  // "cp", "lifecycle"
    std::string command;    // "qo-zub cp"
    std::string_view category;
    std::string_view description;
    CommandLayer layer = CommandLayer::HighLevel;
    bool supports_help = true;
    bool supports_describe = true;
    bool implemented = true;
};

// The 63 rows in the parser's registration order.
std::span<const CommandTreeEntry> command_table();

// Row by `name` or `command` (with the `storgeclass` alias; nothing else normalised).
const CommandTreeEntry* command_tree_entry(std::string_view word);
// Whether the word names a row by name, category or command.
bool command_tree_lookup(std::string_view word);

std::vector<CliOptionRow> cli_option_rows(const mirel::cli::CommandSpec& cmd);
CommandTreeNode flatten_command_tree(const mirel::cli::CommandSpec& cmd, std::string_view parent_path);

// The 63 flattened top-level nodes.
const std::vector<CommandTreeNode>& command_tree();
std::optional<CommandTreeNode> find_command_tree_entry(std::string_view command);
std::optional<CommandTreeNode> find_command_tree_node(const CommandTreeNode& node, std::string_view target);
// Every node, groups and leaves, depth-first pre-order (the root excluded).
std::vector<CommandTreeNode> command_tree_nodes();

// The declaration behind a command path, and whether its arguments are the
// real ones (not the open placeholder of a command whose record has not landed).
const mirel::cli::CommandSpec* find_command_spec(std::string_view command);
bool has_declared_arguments(const mirel::cli::CommandSpec& cmd);

// The root describe document.
nlohmann::json command_tree_json();
nlohmann::json to_value(const CommandTreeEntry& e);

// Words split on any white space, joined by one blank; a second word
// `storgeclass` after `qo-zub` becomes `storageclass`.
std::string normalize_registry_command(std::string_view command);

// "delete-tagging" gives "DeleteTagging".
std::string pascal_case_words(std::string_view text);
std::string pascal_join_command_words(std::string_view first, std::span<const std::string> rest);

// MIREL_ZUB_EXAMPLE_PREFIX, read on every call; "qo-zub" when unset.
std::string example_prefix();
std::string public_zub_command(std::string_view command);
std::string public_zub_example(std::string_view example);

}  // namespace mirel::zub::registry

#pragma once
// The drive family's command registry: one row per `qo-filaro` command with
// its group, risk, safety flags, the service operations it may call, its
// parameters and examples, read from the command declarations. Every self-description of the family (capabilities,
// describe, skills, MCP tools, completion words, doctor checks) reads it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "filaro/cli/command_decl.hpp"

namespace mirel::filaro {

// The curated parameter rows live in the command declarations.
using FilaroRegistryParameter = cli::ParameterRow;

struct FilaroRegistryEntry {
    std::string_view command;  // "qo-filaro cp"
    std::string_view domain;   // "cp"
    std::string_view group;    // "High-Level" or "Capabilities / Utilities"
    std::string_view layer;    // "high-level" or "utility"
    std::string_view description;
    std::string_view risk_level;  // "low", "medium" or "critical"
    bool destructive = false;
    bool supports_force = false;
    bool supports_dry_run = false;
    std::span<const std::string_view> api_actions;
    std::span<const FilaroRegistryParameter> parameters;
    std::span<const std::string_view> examples;
};

// The 21 rows in registry order (the 13 high-level rows first).
std::span<const FilaroRegistryEntry> filaro_registry();
// Exact lookup by command text.
const FilaroRegistryEntry* filaro_command_registry(std::string_view command);

// The 21 command words, sorted byte-wise without repeats.
std::vector<std::string> filaro_command_words();

// ASCII letters lower-cased, digits kept, each run of other characters one
// "_", outer underscores trimmed ("Capabilities / Utilities" ->
// "capabilities_utilities").
std::string normalize_capability_key(std::string_view text);
// Spaces, then hyphens, to underscores ("qo-filaro ls" -> "qo_filaro_ls").
std::string mcp_tool_name(std::string_view command);

// MIREL_FILARO_EXAMPLE_PREFIX, else "qo-filaro-cli".
std::string filaro_example_prefix();
// A leading "qo-filaro ", "qo-filaro-cli " or "mirel-cli qo-filaro " replaced
// by the example prefix; other texts unchanged.
std::string public_filaro_command(std::string_view text);
// The same for a whole example line, pipes included.
std::string command_usage_line(std::string_view text);

// "filaro-transfer", "filaro-admin" or "filaro-shared".
std::string filaro_skill_domain(std::string_view command);
// The skill domains of the 21 commands, sorted without repeats.
std::vector<std::string> required_filaro_skill_domains();

// A bare switch of the MCP tool of `command` ("qo-filaro cp"): an option that
// command's parser takes without a value ("checkpoint").
bool is_flag_tool_parameter(std::string_view command, std::string_view name);
// The JSON type of a parameter of `command` in every output an agent reads
// (tool schema, describe), as the command's parser row declares it.
std::string_view parameter_json_type(std::string_view command, std::string_view name);

// ---- JSON forms ----
nlohmann::json serialize_filaro_registry_parameter(const FilaroRegistryParameter& p);
// Examples as stored.
nlohmann::json serialize_filaro_registry_entry(const FilaroRegistryEntry& row);
// Examples rewritten to the running example prefix.
nlohmann::json full_capability_record(const FilaroRegistryEntry& row);
// The ten-member compact row (no parameters, no examples).
nlohmann::json capability_row_json(const FilaroRegistryEntry& row);

// The tool arguments every drive tool accepts besides its parameters.
inline constexpr std::string_view kReservedToolArguments[] = {"execute", "output",   "profile", "region", "endpoint",
                                                              "dry_run", "describe", "verbose", "quiet"};
// Where a tool argument goes on the command line, from the declarations.
using ToolArgumentRole = cli::ToolArgumentRole;
using FilaroToolArgument = cli::ToolArgument;
std::span<const FilaroToolArgument> tool_arguments(std::string_view command);
const FilaroToolArgument* tool_argument_role(std::string_view command, std::string_view name);
// Tools whose command changes nothing, local or remote.
bool is_read_only_tool(std::string_view command);

// The MCP input schema of a row.
nlohmann::json filaro_tool_input_schema(const FilaroRegistryEntry& row);

}  // namespace mirel::filaro

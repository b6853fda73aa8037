#pragma once
// The internal edition's curated registry: one fixed row per `zub` command,
// with what its parser declaration changes of the public one. The command
// tree, help, refusals, capabilities, describe, the guarded api, serve, the
// MCP tools, skills, completion words and the doctor all read these rows.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"
#include "core/agent/parameter_view.hpp"
#include "internal/command_overlay.hpp"

namespace mirel::internal {

using InternalRegistryParameter = mirel::TableParameter;

struct InternalRegistryEntry {
    std::string_view command;  // "zub cp"
    std::string_view name;     // "cp"
    std::string_view group;    // "high_level" or "utilities"
    std::string_view layer;    // equal to group
    std::string_view description;
    std::string_view risk_level;  // "low", "medium", "high" or "critical"
    std::span<const std::string_view> api_actions;
    const ParameterView* parameters = nullptr;  // read through internal_parameters(); none: no rows
    std::span<const std::string_view> examples;
    bool destructive = false;
    bool supports_force = false;
    bool supports_dry_run = false;
    const CommandOverlay* overlay = nullptr;  // none: the public declaration as it stands
};

// The 19 rows in stored order.
std::span<const InternalRegistryEntry> internal_registry();
// Exact lookup by command text; no trimming, folding or aliases.
const InternalRegistryEntry* internal_registry_row(std::string_view command);
// The row's parameters, read from the edition's parser rows of its command
// (defined beside those declarations, in overlay.cpp).
std::span<const InternalRegistryParameter> internal_parameters(const InternalRegistryEntry& row);

// "zub-transfer", "zub-admin" (doctor, capabilities) or "zub-shared".
std::string_view internal_skill_domain(std::string_view command);
// The distinct domains of the 19 commands, sorted.
std::vector<std::string_view> internal_skill_domains();

// Every member of a row (examples in display form).
nlohmann::json internal_capability_row(const InternalRegistryEntry& row);
// command, description, group, layer, risk_level.
nlohmann::json internal_registry_row_json(const InternalRegistryEntry& row);
// Whether the row parameter `name` of `command` is a positional argument
// (source, destination, path, shell, group, action) rather than an option.
bool internal_parameter_is_positional(std::string_view command, std::string_view name);
// The self-description of a command with a row, its parameters those of the row.
std::optional<CommandDescription> describe_internal_command(std::string_view command);

// A leading "zub ", "zub-cli " or "mirel-cli zub " replaced by the running
// example prefix (MIREL_QUILLD_ZUB_EXAMPLE_PREFIX, else "zub-cli").
std::string internal_example_command(std::string_view example);

}  // namespace mirel::internal

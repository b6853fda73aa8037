#pragma once
// Self-description of a command (`--describe`): the records, their shared
// vocabulary (risk, layer, parameter location) and their JSON forms. Also the
// describe answers built from the command tables of the internal edition and
// the drive family, whose rows are handed in by those families.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/spec.hpp"
#include "core/agent/field_encoding.hpp"
#include "core/support/record.hpp"

namespace mirel {

// Declared with the parser rows, which say where each value goes.
using cli::ParameterLocation;
namespace cli {
// Its written name, where the record codec looks for it.
std::string_view record_enum_name(ParameterLocation l);
}  // namespace cli

// Declaration order is the comparison order: Low < Medium < High < Critical.
enum class RiskLevel { Low, Medium, High, Critical };

enum class CommandLayer { HighLevel, LowLevel, Meta };

// Written names: "path", "low", "high_level", ...
std::string_view parameter_location_name(ParameterLocation l);
std::string_view risk_level_name(RiskLevel r);
std::string_view command_layer_name(CommandLayer l);
// Diagnostic names: "Path", "Low", "HighLevel", ...
std::string_view parameter_location_debug_name(ParameterLocation l);
std::string_view risk_level_debug_name(RiskLevel r);
std::string_view command_layer_debug_name(CommandLayer l);

// Exact match of the written names; tables that store risk or layer as text use these.
std::optional<RiskLevel> parse_risk_level(std::string_view s);
std::optional<CommandLayer> parse_command_layer(std::string_view s);
std::optional<ParameterLocation> parse_parameter_location(std::string_view s);

// The usual risk of an operation builder: destructive is high, a body makes it
// medium, anything else is low.
RiskLevel operation_risk(bool destructive, bool has_body);

// A unit variant as a generic serializer sees it.
struct UnitVariant {
    std::string_view type_name;
    std::uint32_t index = 0;
    std::string_view name;
    bool operator==(const UnitVariant&) const = default;
};
UnitVariant serialize_parameter_location(ParameterLocation l);

struct CommandParameter {
    std::string name;
    ParameterLocation location = ParameterLocation::Flag;
    bool required = false;
    std::string description;
    std::optional<JsonBox> schema;  // left out when absent
};

// The builders' constructor: schema absent.
CommandParameter parameter(std::string name, ParameterLocation location, bool required, std::string description);

struct RelatedCommands {
    std::optional<std::string> high_level;              // left out when absent
    std::optional<std::vector<std::string>> low_level;  // left out when absent
};

struct CommandDescription {
    std::string command;
    CommandLayer layer = CommandLayer::LowLevel;
    std::optional<std::string> api;
    std::string description;
    RiskLevel risk_level = RiskLevel::Low;
    bool supports_dry_run = false;
    bool supports_pipe = false;
    std::optional<std::vector<CommandParameter>> parameters;
    std::optional<std::map<std::string, std::string>> scenario_routing;
    std::optional<RelatedCommands> related_commands;
    std::optional<std::vector<std::string>> low_level_apis;
    std::optional<std::vector<std::string>> output_filter_examples;
    std::optional<std::vector<std::string>> shell_quoting_tips;
    std::optional<std::vector<std::string>> wraps_apis;
    // Every optional member is left out when absent, never written as null.
};

// A parameter of the internal edition's and the drive family's command tables.
struct TableParameter {
    std::string_view name;
    std::string_view description;
    bool required = false;
};

// Shared texts of the family builders' descriptions.
// {"English Example": "<cmd> --help", "Describe Example": "<cmd> --describe"}.
std::map<std::string, std::string> help_and_describe_scenarios(std::string_view command);
// "<cmd> --output json | jq '.data'" and "<cmd> --query 'data'"; `command`
// already carries the edition's example prefix.
std::vector<std::string> output_filter_examples_for(std::string_view command);
// Quoting advice for commands that take a request body through --config.
std::vector<std::string> config_body_quoting_tips();
// A bucket-configuration operation's parameters: its non-body parameters,
// then, when it has a body, the one body parameter "config(body)" (a list that
// already names "config(body)" keeps its own).
std::vector<CommandParameter> bucket_config_parameters(std::vector<CommandParameter> params, bool has_body);
// scenario_routing of an advanced (control-plane style) operation.
struct AdvancedRequestSketch {
    std::string endpoint_kind;  // "DataPlane" or "ControlPlane"
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::vector<std::string> header_names;
    std::optional<std::size_t> body_length;
};
std::map<std::string, std::string> advanced_scenario_routing(const AdvancedRequestSketch& r);

// Field tables (written through the record framework) and JSON forms.
std::string_view record_enum_name(RiskLevel r);
std::string_view record_enum_name(CommandLayer l);
const rec::Table<CommandParameter>& record_table(rec::tag<CommandParameter>);
const rec::Table<RelatedCommands>& record_table(rec::tag<RelatedCommands>);
const rec::Table<CommandDescription>& record_table(rec::tag<CommandDescription>);
const rec::Table<TableParameter>& record_table(rec::tag<TableParameter>);

nlohmann::json to_value(ParameterLocation l);
nlohmann::json to_value(RiskLevel r);
nlohmann::json to_value(CommandLayer l);
nlohmann::json to_value(const CommandParameter& p);
nlohmann::json to_value(const RelatedCommands& r);
nlohmann::json to_value(const CommandDescription& d);
nlohmann::json to_value(const TableParameter& p);

nlohmann::json serialize_command_description(const CommandDescription& d);
nlohmann::json command_description_to_value(CommandDescription d);
nlohmann::json serialize_command_parameter(const CommandParameter& p);
nlohmann::json serialize_related_commands(const RelatedCommands& r);
nlohmann::json command_layer_to_value(CommandLayer l);
nlohmann::json serialize_table_parameter(const TableParameter& p);
nlohmann::json table_parameters_to_value(const std::vector<TableParameter>& params);
nlohmann::json strings_to_json_array(const std::vector<std::string>& items);

}  // namespace mirel

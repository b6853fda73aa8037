#pragma once
// Records printed by `qo-zub capabilities`: the output record and its nested
// groups, capability rows, command-tree nodes and search hits. The command
// registry fills the rows and nodes; the capabilities command the output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/field_encoding.hpp"
#include "core/support/record.hpp"

namespace mirel {

struct CommandListEntry {
    std::string name;
    std::string command;
    std::string layer;
    std::string group;
    std::string category;
    std::string description;
    bool implemented = false;
    std::uint64_t command_count = 0;
};

struct CapabilityParameter {
    std::string name{};
    std::string location{};  // lower-case ParameterLocation name
    bool required = false;
    std::string description{};
};

struct CapabilityRow {
    std::string command;
    std::string group;
    std::string layer;
    std::string description;
    std::string risk_level;
    bool destructive = false;
    std::vector<std::string> apis;
    std::optional<std::string> endpoint_rule;  // null when absent
    std::optional<std::string> method;         // null when absent
    bool supports_describe = false;
    bool supports_dry_run = false;
    bool supports_force = false;
    bool supports_pipe = false;
    std::vector<std::string> supports_output_formats;
    // Absent (no key) differs from an empty list (`[]`).
    std::optional<std::vector<CapabilityParameter>> parameters;
    std::optional<std::string> body_contract;  // null when absent
    std::vector<std::string> consistency_guards;
    std::vector<std::string> examples;
    std::vector<std::string> related_commands;
};

struct CliOptionRow {
    std::string name;
    bool required = false;
    std::string description;
    std::optional<std::string> long_name;  // written as `long`; null when absent
    std::optional<char32_t> short_flag;    // written as `short`; null when absent
    bool positional = false;
    bool takes_value = false;
};

struct CommandTreeNode {
    std::string name;
    std::string command;
    std::optional<std::string> layer;     // null when absent
    std::optional<std::string> category;  // null when absent
    std::string description;
    bool supports_help = false;
    bool supports_describe = false;
    bool implemented = false;
    std::vector<CliOptionRow> parameters;
    std::vector<CommandTreeNode> subcommands;
};

struct SearchHit {
    std::string kind;
    std::string command;
    double score = 0.0;  // a non-finite score is written as null
    std::string matched_field;
};

struct CapabilitiesOutput {
    std::string tool = "qo-zub";
    std::string version = "1.0.2";
    std::string service_name = "zub";
    std::string view;
    std::optional<std::string> uri_format;         // left out when absent
    std::optional<JsonBox> high_level_semantics;  // left out when absent
    // Each list is left out when empty.
    std::vector<CommandListEntry> groups;
    std::vector<CapabilityRow> capabilities;
    std::vector<CommandTreeNode> commands;
    std::vector<std::string> lines;
    std::vector<SearchHit> search_scores;
};

const rec::Table<CommandListEntry>& record_table(rec::tag<CommandListEntry>);
const rec::Table<CapabilityParameter>& record_table(rec::tag<CapabilityParameter>);
const rec::Table<CapabilityRow>& record_table(rec::tag<CapabilityRow>);
const rec::Table<CliOptionRow>& record_table(rec::tag<CliOptionRow>);
const rec::Table<CommandTreeNode>& record_table(rec::tag<CommandTreeNode>);
const rec::Table<SearchHit>& record_table(rec::tag<SearchHit>);
const rec::Table<CapabilitiesOutput>& record_table(rec::tag<CapabilitiesOutput>);

nlohmann::json to_value(const CommandListEntry& v);
nlohmann::json to_value(const CapabilityParameter& v);
nlohmann::json to_value(const CapabilityRow& v);
nlohmann::json to_value(const CliOptionRow& v);
nlohmann::json to_value(const CommandTreeNode& v);
nlohmann::json to_value(const SearchHit& v);
nlohmann::json to_value(const CapabilitiesOutput& v);

// Help text of a public-edition command with an "Examples:" section taken
// from its capability row. Help that already has one is returned unchanged;
// with no examples the command's own example line plus " --describe" stands in.
std::string append_examples_section(std::string help, const std::vector<std::string>& examples,
                                    std::string_view example_command);

}  // namespace mirel

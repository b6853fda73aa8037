#pragma once
// The curated registry: the capability facts of the 29 commands whose
// behaviour the handler sources cannot tell (transfers, utilities and the core
// object and bucket calls), as their command declarations state them. Every
// other leaf command gets an inferred row.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/describe.hpp"

namespace mirel::zub::registry {

struct RegistryParameter {
    std::string name;  // flag or positional name without dashes
    std::string description;
    ParameterLocation location = ParameterLocation::Flag;
    bool required = false;
};

struct RegistryEntry {
    std::string command;  // "qo-zub object upload"
    std::string group;
    CommandLayer layer = CommandLayer::HighLevel;
    std::string description;
    RiskLevel risk_level = RiskLevel::Low;
    std::vector<std::string> apis;
    std::optional<std::string> endpoint_kind;  // "DataPlane" or absent
    std::optional<std::string> method;
    bool supports_describe = false;
    bool supports_dry_run = false;
    bool supports_force = false;
    bool supports_pipe = false;
    std::vector<RegistryParameter> parameters;
    std::optional<std::string> body_contract;
    std::vector<std::string> consistency_guards;
    std::vector<std::string> examples;  // stored with the `qo-zub` prefix
    std::vector<std::string> related_commands;
};

// The 29 curated rows in table order.
const std::vector<RegistryEntry>& registry_entries();

// "json", "xml", "yaml", "csv", "table", "markdown": what every row advertises.
const std::vector<std::string>& output_formats();

// A command is destructive exactly when its risk is high or critical.
bool is_destructive(RiskLevel r);

// JSON forms of the curated entry itself (no `destructive`, plane under
// `endpoint_kind`, parameters always written, examples as stored).
nlohmann::json to_value(const RegistryParameter& p);
nlohmann::json to_value(const RegistryEntry& e);

}  // namespace mirel::zub::registry

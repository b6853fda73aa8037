#include "zub/registry/skill_definitions.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/phrases.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/one_of.hpp"

namespace mirel::zub::registry {

namespace {

using nlohmann::json;

std::string tool_name(std::string_view command) {
    std::string n(command);
    std::replace(n.begin(), n.end(), ' ', '_');
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

}  // namespace

bool mutates_local_config(std::string_view command) {
    return command == "qo-zub config init" || command == "qo-zub config set";
}

json skill_input_schema(const CapabilityRow& row) {
    json properties = json::object();
    json required = json::array();
    // The row's parameters in its order, each typed as every other output
    // types it; a curated name that the command has no argument for is left
    // out, as a call could only be refused for it.
    const mirel::cli::CommandSpec* spec = find_command_spec(row.command);
    auto takes = [&](std::string_view name) {
        if (!spec || !has_declared_arguments(*spec)) return true;
        return std::any_of(spec->args.begin(), spec->args.end(), [&](const mirel::cli::ArgSpec& a) {
            return !a.hidden && (a.long_name == name || a.id == name);
        });
    };
    if (row.parameters)
        for (const auto& p : *row.parameters) {
            if (!takes(p.name)) continue;
            properties[p.name] = json{{"type", parameter_json_type(row.command, p.name)},
                                      {"description", p.description},
                                      {"location", p.location}};
            if (p.required) required.push_back(p.name);
        }
    // Without a terminal a critical command runs only with --confirm naming
    // its target; the tool takes it as an argument of its own.
    if (row.risk_level == "critical" && !properties.contains(kConfirmToolArgument))
        properties[std::string(kConfirmToolArgument)] =
            json{{"type", "string"}, {"description", declared(kConfirmToolArgumentDescription)}, {"location", "flag"}};
    properties["execute"] = json{{"type", "boolean"}, {"description", declared(kExecuteDescription)}};
    return json{{"type", "object"},
                {"properties", std::move(properties)},
                {"required", std::move(required)},
                {"additionalProperties", false}};
}

SkillDefinition skill_definition(const CapabilityRow& row) {
    SkillDefinition d;
    d.name = tool_name(row.command);
    d.domain = skill_domain_for_command(row.command);
    d.command = row.command;
    d.description = row.description;
    d.risk_level = row.risk_level;
    d.input_schema = skill_input_schema(row);
    d.examples = row.examples;
    if (d.examples.empty()) d.examples.push_back(public_zub_command(row.command) + " --help");
    d.usage = skill_usage(d.name, public_zub_command("qo-zub serve --mcp"),
                          declared(phrase_en::derived_live_zub_cli_capability));
    return d;
}

std::vector<SkillDefinition> build_skill_definitions() {
    std::vector<SkillDefinition> out;
    for (const auto& row : all_capability_rows(true)) out.push_back(skill_definition(row));
    return out;
}

bool is_read_only_command(const CapabilityRow& row) {
    if (row.risk_level != "low") return false;
    // Low-risk commands that still create or write something.
    if (one_of(row.command, "qo-zub mb", "qo-zub bucket create", "qo-zub config init", "qo-zub config set",
               "qo-zub skill export", "qo-zub serve"))
        return false;
    if (row.method && !one_of(*row.method, "GET", "HEAD")) return false;
    if (explicit_registry_row(row.command)) return true;
    // Inferred rows: only reading verbs; anything else (bind, seal, unbind...)
    // may change state even where the word lists rate it low.
    std::string_view cmd = row.command;
    std::string_view leaf = cmd.substr(cmd.rfind(' ') + 1);
    std::string_view verb = leaf.substr(0, leaf.find('-'));
    if (one_of(row.command, "qo-zub doctor", "qo-zub capabilities", "qo-zub completion")) return true;
    return one_of(verb, "get", "list", "head", "stat", "info", "location", "status");
}

}  // namespace mirel::zub::registry

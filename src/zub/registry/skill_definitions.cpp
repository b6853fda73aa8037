#include "zub/registry/skill_definitions.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::registry {

namespace {

using nlohmann::json;

template <class... T>
bool one_of(std::string_view v, T... xs) {
    return ((v == xs) || ...);
}

// Types by parameter name, for rows whose command has no declared arguments yet.
std::string_view type_by_name(std::string_view n) {
    if (one_of(n, "all-versions", "bucket-object-lock-enabled", "checkpoint", "cost", "delete", "destroy",
               "exact-timestamps", "force", "human-readable", "include-parent", "include-uploads", "list-echo", "mcp",
               "no-clobber", "no-list-echo", "no-manifest", "no-progress", "parents", "progress", "recursive",
               "report-failures-only", "size-only"))
        return "boolean";
    if (one_of(n, "batch-concurrency", "days", "expires", "list-concurrency", "max-depth", "max-keys",
               "multipart-concurrency", "port", "top-k"))
        return "integer";
    return "string";
}

std::string_view type_by_kind(mirel::cli::ValueKind k) {
    using K = mirel::cli::ValueKind;
    switch (k) {
        case K::Flag:
        case K::OptionalBool: return "boolean";
        case K::U16:
        case K::U32:
        case K::U64: return "integer";
        default: return "string";
    }
}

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
    auto add = [&](const std::string& name, std::string_view type, const std::string& description,
                   std::string_view location, bool req) {
        properties[name] = json{{"type", type}, {"description", description}, {"location", location}};
        if (req) required.push_back(name);
    };
    const mirel::cli::CommandSpec* spec = find_command_spec(row.command);
    if (spec && has_declared_arguments(*spec)) {
        for (const auto& a : spec->args) {
            if (a.hidden) continue;
            std::string name(a.long_name.empty() ? a.id : a.long_name);
            std::string description(a.help);
            if (row.parameters)
                for (const auto& p : *row.parameters)
                    if (p.name == name && !p.description.empty()) description = p.description;
            // "path" marks exactly the positional arguments, so a caller can
            // rebuild the command line from the schema alone.
            add(name, type_by_kind(a.kind), description, a.positional() ? "path" : "flag", a.required);
        }
    } else if (row.parameters) {
        for (const auto& p : *row.parameters) add(p.name, type_by_name(p.name), p.description, p.location, p.required);
    }
    properties["execute"] = json{{"type", "boolean"}, {"description", kExecuteDescription}};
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
    d.usage = public_skill_usage(d.name);
    d.usage.mcp_server = public_zub_command("qo-zub serve --mcp");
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

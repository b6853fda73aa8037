#include "internal/skills.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/introspect.hpp"
#include "core/agent/phrases.hpp"
#include "core/mcp/typed_tool.hpp"
#include "internal/localize.hpp"
#include "internal/overlay.hpp"

namespace mirel::internal {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The parser rows of `command`'s arguments; its tools spell an option's
// "-" as "_" too ("no_clobber" is passed as --no-clobber).
std::span<const cli::ArgSpec> declared_args(std::string_view command) {
    const auto* row = internal_registry_row(command);
    return row ? internal_command_spec(row->name).args : std::span<const cli::ArgSpec>{};
}
constexpr auto kToolSpelling = cli::ParameterSpelling::DashOrUnderscore;

InternalSkillDefinition skill_of(const InternalRegistryEntry& row) {
    InternalSkillDefinition s;
    s.name = std::string(row.command);
    std::replace(s.name.begin(), s.name.end(), ' ', '_');
    s.domain = std::string(internal_skill_domain(row.command));
    s.command = std::string(row.command);
    s.description = declared(row.description);
    s.risk_level = std::string(row.risk_level);
    s.input_schema = internal_tool_input_schema(row);
    for (auto e : row.examples) s.examples.push_back(internal_example_command(e));
    return s;
}

SkillDefinition pack_skill(const InternalSkillDefinition& s) {
    SkillDefinition d;
    d.schema_version = s.schema_version;
    d.name = s.name;
    d.domain = s.domain;
    d.command = s.command;
    d.description = s.description;
    d.risk_level = s.risk_level;
    d.input_schema = s.input_schema;
    d.examples = s.examples;
    return d;
}

}  // namespace

bool is_flag_tool_parameter(std::string_view command, std::string_view name) {
    return cli::parameter_is_switch(declared_args(command), name, kToolSpelling);
}

std::string_view parameter_json_type(std::string_view command, std::string_view name) {
    return cli::parameter_json_type(declared_args(command), name, kToolSpelling);
}

json internal_tool_input_schema(const InternalRegistryEntry& row) {
    json properties = json::object();
    json required = json::array();
    for (const auto& p : internal_parameters(row)) {
        properties[std::string(p.name)] = {{"description", declared(p.description)},
                                           {"type", parameter_json_type(row.command, p.name)}};
        if (p.required) required.push_back(p.name);
    }
    for (const auto& f : mcp::kFixedToolArguments)
        properties[std::string(f.name)] = {{"description", declared(f.description)}, {"type", f.type}};
    return {{"additionalProperties", false}, {"properties", std::move(properties)}, {"required", std::move(required)},
            {"type", "object"}};
}

std::vector<InternalSkillDefinition> internal_skill_definitions() {
    std::vector<InternalSkillDefinition> out;
    for (const auto& row : internal_registry()) out.push_back(skill_of(row));
    return out;
}

InternalSkillDefinition localized_skill(InternalSkillDefinition s) {
    s.description = internal_zh_text(s.description);
    s.input_schema = localized_input_schema(*s.input_schema, true);
    return s;
}

std::vector<InternalSkillDefinition> internal_skill_list(bool zh) {
    auto skills = [&] {
        DeclaredChinese chinese(zh, internal_declared_zh);
        return internal_skill_definitions();
    }();
    if (zh)
        for (auto& s : skills) s = localized_skill(std::move(s));
    return skills;
}

json internal_skill_list_data(bool zh) {
    json skills = json::array();
    for (const auto& s : internal_skill_list(zh)) skills.push_back(to_value(s));
    return {{"language", zh ? "zh" : "en"}, {"skills", std::move(skills)}};
}

const SkillPackTexts& internal_skill_pack_texts() {
    static const SkillPackTexts t{
        .family_word = "zub",
        .cli_name = "Quillon ZUB CLI",
        .zh_text = [](std::string_view en) { return internal_zh_text(en); },
        .localize =
            [](SkillDefinition s) {
                s.description = internal_zh_text(s.description);
                s.input_schema = localized_input_schema(*s.input_schema, true);
                return s;
            },
        .display_command = {},
        .no_examples_line = std::pair<std::string, std::string>{
            "- Run with `--describe` first to inspect the command contract.",
            "- 先运行 `--describe` 检查命令契约，再决定是否执行。"},
        .cli_name_zh = " Quillon ZUB CLI ",
    };
    return t;
}

Result<std::vector<SkillExportItem>> select_internal_skills(const std::optional<std::string>& name,
                                                            const fs::path& dir) {
    std::vector<SkillExportItem> items;
    for (const auto& s : internal_skill_definitions()) {
        if (name && s.name != *name && s.command != *name) continue;
        fs::path target = dir / s.domain / s.name / "SKILL.md";
        items.push_back({pack_skill(s), std::move(target)});
    }
    if (items.empty()) return fail(CliError::validation(fmt::format("unknown zub skill '{}'", name.value_or(""))));
    return items;
}

json plan_internal_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh) {
    return mirel::plan_skill_export(items, dir, zh);
}

Result<json> export_internal_skills(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh) {
    return mirel::write_skill_export(items, dir, zh, internal_skill_pack_texts());
}

}  // namespace mirel::internal

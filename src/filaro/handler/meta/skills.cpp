// `qo-filaro skill list|export`: one skill per registry row; the pack is
// written by the shared skill-pack writer with the drive's texts.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/phrases.hpp"
#include "core/agent/skill_pack.hpp"
#include "filaro/cli/phrase_texts.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/meta/utilities.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

// The table covers every text the drive produces; the registry audit lists
// any that lacks a row, and such a text stays English.
std::string zh(std::string_view en) { return std::string(filaro_zh_phrase(en).value_or(en)); }

// Rebuilds the schema and translates only texts stored under the key "description". A property
// that is itself named "description" holds an object, so it is walked like other members and only
// the text inside it changes.
json localize_schema_descriptions(const json& v) {
    if (v.is_object()) {
        json o = json::object();
        for (const auto& [k, m] : v.items())
            o[k] = k == "description" && m.is_string() ? json(zh(m.get<std::string>())) : localize_schema_descriptions(m);
        return o;
    }
    if (v.is_array()) {
        json a = json::array();
        for (const auto& e : v) a.push_back(localize_schema_descriptions(e));
        return a;
    }
    return v;
}

// Takes a copy, so the caller's English skill is untouched. Names, domain, command, risk level and
// examples are left alone because they are identifiers or command lines.
SkillDefinition localize_skill(SkillDefinition s) {
    s.description = zh(s.description);
    s.input_schema = JsonBox(localize_schema_descriptions(s.input_schema.get()));
    s.usage.source = zh(s.usage.source);
    s.usage.exported_file_use = zh(s.usage.exported_file_use);
    s.usage.default_mcp_call = zh(s.usage.default_mcp_call);
    return s;
}

const SkillPackTexts& filaro_skill_pack_texts() {
    // The values are matched to the members of SkillPackTexts by position, so the order here must
    // follow that type. The object is built on first use and then shared.
    static const SkillPackTexts t{
        "qo-filaro", "Norrix Filaro CLI", [](std::string_view en) { return zh(en); }, localize_skill,
        [](std::string_view c) { return public_filaro_command(c); },
        std::pair<std::string, std::string>{"- Run with `--describe` first to inspect the command contract.",
                                            "- 先运行 `--describe` 检查命令契约，再决定是否执行。"}};
    return t;
}

FilaroSkill skill_of(const FilaroRegistryEntry& row) {
    SkillDefinition s;
    s.schema_version = "filaro-skill-v1";
    // Must come from mcp_tool_name, because serve finds the row of a called tool by comparing with
    // that same conversion.
    s.name = mcp_tool_name(row.command);
    s.domain = filaro_skill_domain(row.command);
    s.command = std::string(row.command);
    s.description = declared(row.description);
    s.risk_level = std::string(row.risk_level);
    s.input_schema = JsonBox(filaro_tool_input_schema(row));
    for (auto e : row.examples) s.examples.push_back(command_usage_line(e));
    // Uses s.name, so the name has to be set before this line.
    s.usage = skill_usage(s.name, public_filaro_command("qo-filaro serve --mcp"),
                          declared(phrase_en::derived_live_filaro_cli_capability));
    return {std::move(s), std::string(row.command)};
}

Result<int> print(const GlobalArgs& g, std::string_view label, json data) {
    // An output failure becomes the command's error; otherwise the result is exit code 0.
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success(std::string(label), std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

}  // namespace

std::vector<FilaroSkill> filaro_skill_definitions() {
    std::vector<FilaroSkill> out;
    for (const auto& row : filaro_registry()) out.push_back(skill_of(row));
    return out;
}

bool filaro_skill_matches(const FilaroSkill& s, const std::optional<std::string>& filter) {
    // Without a filter each skill matches. With one, the comparison is exact and case-sensitive:
    // "cp", "qo-filaro cp" and "qo_filaro_cp" select the same skill, the first through `prefixed`,
    // while a domain such as "filaro-transfer" can select several.
    if (!filter) return true;
    const std::string& f = *filter;
    const std::string prefixed = "qo-filaro " + f;
    return f == s.skill.name || f == s.skill.domain || f == s.skill.command || f == s.registry_command ||
           f == mcp_tool_name(s.registry_command) || prefixed == s.skill.command || prefixed == s.registry_command;
}

Result<int> filaro_skill(const GlobalArgs& g, const cli::SkillCommand& cmd) {
    const bool exporting = cmd.action.kind == cli::SkillAction::Kind::Export;
    const std::string label = exporting ? "qo-filaro skill export" : "qo-filaro skill list";
    // Answered before the filter is looked at, so --describe succeeds even with a name that
    // matches no skill.
    if (g.describe) {
        auto d = describe_filaro_meta_command(label);
        if (!d) return fail(CliError::validation(fmt::format("no metadata registered for {}", label)));
        return print(g, label, std::move(*d));
    }
    const bool in_zh = cmd.action.language == cli::DocLanguage::Zh;
    if (!exporting) {
        json skills = json::array();
        DeclaredChinese chinese(in_zh, filaro_declared_zh);
        // The list translates each skill here, whereas the export below hands over English skills
        // and lets the writer apply the language.
        for (auto& s : filaro_skill_definitions()) skills.push_back(to_value(in_zh ? localize_skill(s.skill) : s.skill));
        return print(g, label, {{"language", in_zh ? "zh" : "en"}, {"skills", std::move(skills)}});
    }
    const std::filesystem::path dir(cmd.action.dir);
    std::vector<SkillExportItem> items;
    for (auto& s : filaro_skill_definitions()) {
        if (!filaro_skill_matches(s, cmd.action.name)) continue;
        // The path is built before the skill is moved on the next line, since the move may empty
        // its strings. With the directory "out", a high-level `qo-filaro cp` goes to
        // out/filaro-transfer/qo_filaro_cp/SKILL.md.
        auto target = dir / s.skill.domain / s.skill.name / "SKILL.md";
        items.push_back({std::move(s.skill), std::move(target)});
    }
    // Checked before the dry run, so planning fails on an unmatched name just as the real export
    // does.
    if (items.empty())
        return fail(CliError::validation(fmt::format("no qo-filaro skill matches '{}'", cmd.action.name.value_or(""))));
    // Works on the same items as the real export and returns before write_skill_export is reached.
    if (g.dry_run) return print(g, label, plan_skill_export(items, cmd.action.dir, in_zh));
    auto written = write_skill_export(items, cmd.action.dir, in_zh, filaro_skill_pack_texts());
    if (!written) return fail(written.error());
    return print(g, label, std::move(*written));
}

}  // namespace mirel::filaro

/*
 * Chooses the skills to export, gives each a target of the form dir/domain/name/SKILL.md, and
 * hands them to the shared writer with this edition's texts. Selection either returns the full
 * list or fails, so the writer is not given a partial one.
 */
#include "zub/handler/meta/skill_export.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zub/registry/command_table.hpp"
#include "zub/registry/localize.hpp"

namespace mirel::zub::handler {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kIndexName = "SKILL.md";

// Keeps a domain or name to exactly one path level: "a/b" would add a level and ".." would climb
// out of the directory.
bool safe_component(std::string_view c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string_view::npos &&
           c.find('\0') == std::string_view::npos;
}

}  // namespace

const SkillPackTexts& zub_skill_pack_texts() {
    static const SkillPackTexts t{
        "qo-zub", "Norrix ZUB CLI", [](std::string_view en) { return registry::translate_or_keep(std::string(en)); },
        [](SkillDefinition s) { return registry::localize_skill_definitions({std::move(s)}).front(); },
        [](std::string_view c) { return registry::public_zub_command(std::string(c)); }, std::nullopt};
    return t;
}

Result<std::vector<SkillExportItem>> select_skills(const std::optional<std::string>& selector, const fs::path& dir) {
    std::vector<SkillExportItem> items;
    for (auto& s : registry::build_skill_definitions()) {
        // The suffix match lets "ls" find "qo-zub ls", but also any other command ending in those
        // letters. An empty selector matches every skill.
        if (selector && !(s.name == *selector || s.command == *selector || s.command.ends_with(*selector))) continue;
        if (!safe_component(s.domain) || !safe_component(s.name))
            return fail(CliError::validation(fmt::format("skill '{}' has no safe export path", s.name)));
        // Must be built before the next line moves s away.
        fs::path target = dir / s.domain / s.name / kIndexName;
        items.push_back({std::move(s), std::move(target)});
    }
    if (items.empty()) return fail(CliError::validation(fmt::format("no skill matches '{}'", selector.value_or(""))));
    return items;
}

Result<json> write_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh) {
    return mirel::write_skill_export(items, dir, zh, zub_skill_pack_texts());
}

}  // namespace mirel::zub::handler

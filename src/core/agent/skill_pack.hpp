#pragma once
// A Markdown skill pack, dir/SKILL.md plus dir/{domain}/{name}/SKILL.md, for
// any family: its texts come in a settings record. An export never replaces
// anything and never follows a symbolic link inside `dir`; each file appears
// whole, the index first.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/support/error.hpp"

namespace mirel {

struct SkillExportItem {
    SkillDefinition skill;
    std::filesystem::path target;  // dir/{domain}/{name}/SKILL.md
};

// What differs between the families' packs.
struct SkillPackTexts {
    std::string family_word;  // "qo-zub": index title and introduction
    std::string cli_name;     // "Norrix ZUB CLI"
    // Chinese of a description (the index lines); empty: kept.
    std::function<std::string(std::string_view)> zh_text;
    // A skill's Chinese form for its document; empty: kept.
    std::function<SkillDefinition(SkillDefinition)> localize;
    // The command as the running executable shows it (the Execution line).
    std::function<std::string(std::string_view)> display_command;
    // The examples line of a skill without examples (en, zh); none: nothing.
    std::optional<std::pair<std::string, std::string>> no_examples_line;
    // The CLI name in the Chinese introduction line, blanks included; none:
    // `cli_name` followed by one blank.
    std::optional<std::string> cli_name_zh{};
};

std::vector<std::filesystem::path> skill_export_target_paths(const std::vector<SkillExportItem>& items,
                                                             const std::filesystem::path& dir);

// The dry-run plan: nothing is created; each entry flags a target whose
// metadata can be read (links followed).
nlohmann::json plan_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh);
// Writes the pack; an existing target is a conflict and nothing is written.
// A later failure keeps the files written before it.
Result<nlohmann::json> write_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh,
                                          const SkillPackTexts& texts);

std::string render_skill_index(const std::vector<SkillExportItem>& items, bool zh, const SkillPackTexts& texts);
// `skill` is already localised when zh is set.
std::string render_skill_document(const SkillDefinition& skill, bool zh, const SkillPackTexts& texts);

}  // namespace mirel

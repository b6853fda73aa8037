#pragma once
// `skill export`: selects skill definitions and writes them as a Markdown
// pack, dir/SKILL.md plus dir/{domain}/{name}/SKILL.md. The pack is built in a
// private staging directory inside `dir` and moved into place without
// replacing anything, so a failure leaves no half-written pack, and no
// symbolic link inside `dir` is ever followed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/error.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler {

struct SkillExportItem {
    registry::SkillDefinition skill;
    std::filesystem::path target;  // dir/{domain}/{name}/SKILL.md
};

// All skills, or those whose name or command equals the selector or whose
// command ends with it. No match is a validation error.
Result<std::vector<SkillExportItem>> select_skills(const std::optional<std::string>& selector,
                                                   const std::filesystem::path& dir);
std::vector<std::filesystem::path> skill_export_target_paths(const std::vector<SkillExportItem>& items,
                                                             const std::filesystem::path& dir);

// The dry-run plan: nothing is created; each entry flags an existing target.
nlohmann::json plan_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh);
// Writes the pack; an existing target is a conflict and nothing is written.
Result<nlohmann::json> write_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh);

std::string render_skill_index(const std::vector<SkillExportItem>& items, bool zh);
// `skill` is already localised when zh is set.
std::string render_skill_document(const registry::SkillDefinition& skill, bool zh);

}  // namespace mirel::zub::handler

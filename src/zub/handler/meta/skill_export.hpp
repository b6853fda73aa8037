#pragma once
// `skill export` of the object-storage editions: the selection of skill
// definitions and the pack texts; the pack itself is written by the shared
// skill-pack writer.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/skill_pack.hpp"
#include "core/support/error.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler {

using mirel::plan_skill_export;
using mirel::skill_export_target_paths;
using mirel::SkillExportItem;

// All skills, or those whose name or command equals the selector or whose
// command ends with it. No match is a validation error.
Result<std::vector<SkillExportItem>> select_skills(const std::optional<std::string>& selector,
                                                   const std::filesystem::path& dir);

const SkillPackTexts& zub_skill_pack_texts();
// Writes the pack with the object-storage texts.
Result<nlohmann::json> write_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh);

}  // namespace mirel::zub::handler

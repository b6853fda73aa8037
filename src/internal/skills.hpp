#pragma once
// Skills of the internal edition: one per registry row, with the tool input
// schema that serve's tools and the exported SKILL.md files carry; and the
// `skill list` / `skill export` bodies.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/skill_pack.hpp"
#include "core/support/error.hpp"
#include "internal/registry.hpp"

namespace mirel::internal {

// A boolean argument of the tool of `command` ("zub mkdir"): an option its
// parser takes without a value ("parents"). "-" and "_" are alike in `name`.
bool is_flag_tool_parameter(std::string_view command, std::string_view name);
// The JSON type of a row parameter of `command` in the tool schemas and
// skills, as its parser row declares it ("string" for a name no row declares).
std::string_view parameter_json_type(std::string_view command, std::string_view name);
nlohmann::json internal_tool_input_schema(const InternalRegistryEntry& row);

// The 19 skills in registry order, English.
std::vector<InternalSkillDefinition> internal_skill_definitions();
std::vector<InternalSkillDefinition> internal_skill_list(bool zh);
InternalSkillDefinition localized_skill(InternalSkillDefinition skill);

// `skill list` data: language and skills.
nlohmann::json internal_skill_list_data(bool zh);

// All skills, or the one whose name or command equals `name` exactly.
Result<std::vector<SkillExportItem>> select_internal_skills(const std::optional<std::string>& name,
                                                            const std::filesystem::path& dir);
nlohmann::json plan_internal_skill_export(const std::vector<SkillExportItem>& items, const std::string& dir, bool zh);
Result<nlohmann::json> export_internal_skills(const std::vector<SkillExportItem>& items, const std::string& dir,
                                              bool zh);
const SkillPackTexts& internal_skill_pack_texts();

}  // namespace mirel::internal

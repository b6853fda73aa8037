#pragma once
// Skill definitions: one per leaf command of the public edition. The same
// in-process list feeds `skill list`, `skill export`, the MCP tool list and
// the registry audit; exported files are never read back.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/capabilities_view.hpp"
#include "core/agent/agent_records.hpp"
#include "core/agent/envelope.hpp"
#include "zub/cli/phrase_texts.hpp"

namespace mirel::zub::registry {

// The records themselves are the agent layer's (shared with the other
// families); this module fills them for the public edition.
using mirel::SkillDefinition;
using mirel::SkillUsage;

// Curated rows first, then every other leaf of the live tree, in tree order.
std::vector<SkillDefinition> build_skill_definitions();
// `row` must carry its parameters.
SkillDefinition skill_definition(const CapabilityRow& row);

// JSON Schema of a command's arguments: the row's parameters in row order,
// `confirm` on a critical command, and `execute`.
nlohmann::json skill_input_schema(const CapabilityRow& row);

// True only for commands that change nothing, local or remote.
bool is_read_only_command(const CapabilityRow& row);

// Commands that change the local configuration files when run; as MCP tools
// they are planned only, never run.
bool mutates_local_config(std::string_view command);

inline constexpr const char* kExecuteDescription = phrase_en::mcp_tools_call_control_false;

}  // namespace mirel::zub::registry

#pragma once
// Skill definitions: one per leaf command of the public edition. The same
// in-process list feeds `skill list`, `skill export`, the MCP tool list and
// the registry audit; exported files are never read back.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/capabilities_view.hpp"
#include "core/agent/envelope.hpp"

namespace mirel::zub::registry {

struct SkillUsage {
    std::string format = "Markdown SKILL.md";
    std::string source;
    std::string mcp_tool_name;
    std::string mcp_server;
    bool serve_reads_exported_files = false;
    std::string exported_file_use;
    std::string default_mcp_call;
};

struct SkillDefinition {
    std::string schema_version = "zub-skill-v1";
    std::string name;  // "qo_zub_object_list_versions"
    std::string domain;
    std::string command;
    std::string description;
    std::string risk_level;
    JsonBox input_schema;  // {"type","properties","required","additionalProperties"}
    std::vector<std::string> examples;
    SkillUsage usage;
};

// Curated rows first, then every other leaf of the live tree, in tree order.
std::vector<SkillDefinition> build_skill_definitions();
// `row` must carry its parameters.
SkillDefinition skill_definition(const CapabilityRow& row);

// JSON Schema of a command's arguments: from the parser's declarations when
// the command has them (so nothing is advertised that the parser refuses),
// else from the row's parameter list.
nlohmann::json skill_input_schema(const CapabilityRow& row);

// True only for commands that change nothing, local or remote.
bool is_read_only_command(const CapabilityRow& row);

// Generic JSON value (keys in byte order).
nlohmann::json to_value(const SkillUsage& u);
nlohmann::json to_value(const SkillDefinition& d);

inline constexpr const char* kSkillSourceText =
    "Derived from the live ZUB CLI capability registry and the parser command tree.";
inline constexpr const char* kExecuteDescription =
    "MCP tools/call control: false or omitted returns a planned argv; true executes the underlying CLI command.";

}  // namespace mirel::zub::registry

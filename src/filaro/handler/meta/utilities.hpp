#pragma once
// The drive utilities the dispatcher runs itself: api, config, capabilities,
// completion, skill and serve. Each prints its own result envelope.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/phrases.hpp"
#include "core/config/config_command.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/handler/meta/registry.hpp"

namespace mirel::filaro {

// ---- api ----

// No text: null. A text naming an existing file (as a path or after
// "file://") is that file's JSON; any other text is the JSON itself.
Result<nlohmann::json> read_filaro_api_request(const std::optional<std::string>& request);
Result<int> filaro_api(const GlobalArgs& g, const cli::ApiArgs& args);

// ---- config ----

Result<std::vector<std::string>> expand_config_key_path(const GlobalArgs& g, std::string_view key);
Result<int> filaro_config(const GlobalArgs& g, const ConfigCommand& cmd, const Environment& env);

// ---- capabilities ----

// Rows that pass --group and --layer, ordered by --search score when given.
std::vector<const FilaroRegistryEntry*> select_capability_rows(const cli::CapabilitiesArgs& args);
double capability_match_score(std::string_view query, const std::vector<std::string_view>& candidates);
Result<nlohmann::json> filaro_capabilities_data(const cli::CapabilitiesArgs& args);
Result<int> filaro_capabilities(const GlobalArgs& g, const cli::CapabilitiesArgs& args);

// ---- completion ----

Result<std::string> filaro_completion_script(std::string_view shell);
Result<int> filaro_completion(const GlobalArgs& g, const cli::CompletionArgs& args);

// ---- skills ----

struct FilaroSkill {
    SkillDefinition skill;
    std::string registry_command;
};
std::vector<FilaroSkill> filaro_skill_definitions();
bool filaro_skill_matches(const FilaroSkill& s, const std::optional<std::string>& filter);
Result<int> filaro_skill(const GlobalArgs& g, const cli::SkillCommand& cmd);

// ---- Chinese texts ----

// The drive family's phrase table.
std::span<const Phrase> filaro_phrases_zh();
// The Chinese text of an English phrase of the drive family, when the table has one.
std::optional<std::string_view> filaro_zh_phrase(std::string_view en);
// English phrases the skill and schema texts use that the table lacks (the
// registry audit reports them; output falls back to English).
std::vector<std::string> filaro_untranslated_phrases();
// Descriptions, notes and usage texts of a JSON value, by the drive's rules.
void localize_filaro_output(nlohmann::json& value);
// The Chinese of a declared text by its row in the drive's tables; none for a
// text taken from no row. The rows a Chinese describe or skill list opens.
std::optional<std::string_view> filaro_declared_zh(std::string_view declared);

// ---- serve ----

// The command line (without the program name) of a tool call: values as
// "--flag=value", positional values after "--", the subcommand of auth,
// config and skill from `action`. `entry_adds_family` leaves the family word
// out for an executable whose name puts it in front by itself.
Result<std::vector<std::string>> filaro_mcp_argv_for(const GlobalArgs& g, std::optional<cli::FilaroAuthMode> mode,
                                                     std::string_view command, const nlohmann::json& args,
                                                     bool entry_adds_family);
Result<std::vector<std::string>> filaro_mcp_argv(const GlobalArgs& g, std::string_view command,
                                                 const nlohmann::json& args);
Result<nlohmann::json> describe_filaro_serve(const cli::ServeArgs& args);
Result<int> filaro_serve(const GlobalArgs& g, const cli::ServeArgs& args, std::optional<cli::FilaroAuthMode> mode,
                         const std::string& program);

}  // namespace mirel::filaro

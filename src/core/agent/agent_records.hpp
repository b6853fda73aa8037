#pragma once
// Typed records that commands return as the data of their envelope: raw
// service responses, downloads, completion scripts, serve information,
// skills and doctor reports. Each converts into the value form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/support/error.hpp"

namespace mirel {

using HeaderMap = std::map<std::string, std::string>;

struct RawResponseData {
    std::uint16_t status_code = 0;
    HeaderMap headers;
    std::optional<std::string> body_format;  // left out when absent
    std::optional<JsonBox> body;             // left out when absent
};

struct DownloadResult {
    std::string bucket;
    std::string key;
    std::string output;
    std::uint64_t bytes_written = 0;
    HeaderMap headers;
};

struct CompletionOutput {
    std::string shell;
    std::string script;
    std::uint64_t command_count = 0;
};

struct McpServeInfo {
    std::string mode;
    std::string transport;
    std::optional<std::uint16_t> port;
    std::string protocol;
    bool tcp_listener = false;
    std::optional<std::string> bind;
    std::vector<std::string> endpoints;
    std::string authentication;
    std::optional<std::string> token_output;
    bool authorization_header_required = false;
    std::vector<std::string> allowed_hosts;
    std::optional<std::string> origin_policy;
    std::string tool_source;
    std::string call_semantics;
    std::uint64_t capabilities = 29;
    std::uint64_t groups = 63;
    std::string status;
    std::string message;
};

// The public edition's serve information for --transport, --port and --mcp;
// a transport other than stdio or sse is a validation error.
Result<McpServeInfo> make_mcp_serve_info(std::string_view transport, std::uint16_t port, bool mcp);

struct SkillUsage {
    std::string format;
    std::string source;
    std::string mcp_tool_name;
    std::string mcp_server;
    bool serve_reads_exported_files = false;
    std::string exported_file_use;
    std::string default_mcp_call;
};
// The usage block of a command's skill: its MCP tool, the server that
// serves it and where the skill was derived from; the shared texts are put
// in as declared texts.
SkillUsage skill_usage(std::string mcp_tool_name, std::string mcp_server, std::string source);

// The argument of every family's MCP tools whose command can be critical:
// without a terminal such a command runs only with --force and a --confirm
// equal to its target, so the tool passes this on as the global --confirm.
inline constexpr std::string_view kConfirmToolArgument = "confirm";
inline constexpr std::string_view kConfirmToolArgumentDescription = phrase_en::exact_target_confirmation_non;

inline constexpr std::string_view kPublicSkillSchema = "zub-skill-v1";
inline constexpr std::string_view kInternalSkillSchema = "zub.skill.v1";

struct SkillDefinition {
    std::string schema_version{kPublicSkillSchema};
    std::string name;
    std::string domain;
    std::string command;
    std::string description;
    std::string risk_level;
    JsonBox input_schema;
    std::vector<std::string> examples;
    SkillUsage usage;
};

struct SkillListOutput {
    std::string language;
    std::vector<SkillDefinition> skills;
};

// The internal edition's skill: the first eight members, no usage.
struct InternalSkillDefinition {
    std::string schema_version{kInternalSkillSchema};
    std::string name;
    std::string domain;
    std::string command;
    std::string description;
    std::string risk_level;
    JsonBox input_schema;
    std::vector<std::string> examples;
};

struct DoctorCheck {
    std::string name{};
    std::string status{};  // "passed", "warning" or "failed"
    std::string message{};
    JsonBox details{};     // may be null, never absent
    std::optional<std::string> fix_command{};  // left out when absent
};

// A failed check that a later run may pass: details {"recoverable": true}.
DoctorCheck failed_doctor_check(std::string name, std::string message);
DoctorCheck failed_doctor_check_from_error(std::string name, const CliError& error);
// The code between the first "[" and the next "]" of a failed unified-login
// lookup's text (1 to 64 of A-Z a-z 0-9 _ -), else "UnifiedCredentialUnavailable".
std::string unified_credential_unavailable(const CliError& e);

struct DoctorSummary {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t warnings = 0;
    std::uint64_t failed = 0;
};
// Counts by exact status word; other words count in total only.
DoctorSummary summarize_checks(const std::vector<DoctorCheck>& checks);

struct DoctorReport {
    std::string profile;
    std::vector<DoctorCheck> checks;
    DoctorSummary summary;
};

nlohmann::json headers_to_value(const HeaderMap& h);
nlohmann::json to_value(const RawResponseData& r);
nlohmann::json to_value(const DownloadResult& r);
nlohmann::json to_value(const CompletionOutput& r);
nlohmann::json to_value(const McpServeInfo& r);
nlohmann::json to_value(const SkillUsage& r);
nlohmann::json to_value(const SkillDefinition& r);
nlohmann::json to_value(const SkillListOutput& r);
nlohmann::json to_value(const InternalSkillDefinition& r);
nlohmann::json to_value(const DoctorCheck& r);
nlohmann::json to_value(const DoctorSummary& r);
nlohmann::json to_value(const DoctorReport& r);

}  // namespace mirel

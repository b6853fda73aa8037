/*
 * Builds the records that the agent-facing commands report and turns them into JSON. The make and
 * helper functions fill in plain structs (serve plan, skill usage, doctor checks, summary), and
 * the to_value overloads then map each struct to an object with fixed key names. Larger records
 * call the overloads of their parts, so a nested shape is defined in one place. No state is kept
 * between calls, and nothing here opens a socket or starts a server.
 */
#include "core/agent/agent_records.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/phrase_texts.hpp"
#include "core/agent/phrases.hpp"

namespace mirel {

using json = nlohmann::json;

namespace {

// Keeps the key present with a null, for records whose readers should see every field even when it
// has no value.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The to_value overload is picked by the element type when the template is instantiated. Starting
// from json::array() matters: a default json is null, so an empty list would otherwise come out as
// null instead of [].
template <class T>
json list_of(const std::vector<T>& xs) {
    json a = json::array();
    for (const auto& x : xs) a.push_back(to_value(x));
    return a;
}

json strings(const std::vector<std::string>& xs) {
    json a = json::array();
    for (const auto& x : xs) a.push_back(x);
    return a;
}

}  // namespace

// Describes a serve run without starting it. The transport must be exactly "sse" or "stdio", case
// included; other words give a validation error. For stdio the port argument is ignored and the
// network fields stay unset. capabilities and groups are not filled in here.
Result<McpServeInfo> make_mcp_serve_info(std::string_view transport, std::uint16_t port, bool mcp) {
    const bool sse = transport == "sse";
    if (!sse && transport != "stdio")
        return fail(CliError::validation(
            fmt::format("unsupported serve transport '{}': expected stdio or sse", transport)));
    McpServeInfo i;
    i.mode = mcp ? "mcp" : "registry";
    i.transport = std::string(transport);
    i.protocol =
        "Model Context Protocol (JSON-RPC 2.0 over stdio or server-sent events), served by the built-in MCP server";
    i.tcp_listener = sse;
    i.authentication = sse ? "ephemeral_bearer" : "process_stdio";
    i.authorization_header_required = sse;
    if (sse) {
        i.port = port;
        i.bind = fmt::format("127.0.0.1:{}", port);
        i.endpoints = {"/sse", "/message"};
        i.token_output = "stderr_once_after_bind";
        i.allowed_hosts = {fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)};
        i.origin_policy = "missing_or_exact_http_loopback_origin_same_port";
    }
    i.tool_source = "In-process ZUB skill registry; exported Markdown skill files are not read by serve.";
    i.call_semantics = "tools/call plans by default; include execute=true to run the underlying CLI command.";
    i.status = "planned_not_started";
    i.message = "serve exposes registry-backed capabilities; long-running server startup is intentionally deferred";
    return i;
}

SkillUsage skill_usage(std::string mcp_tool_name, std::string mcp_server, std::string source) {
    SkillUsage u;
    u.format = "Markdown SKILL.md";
    u.source = std::move(source);
    u.mcp_tool_name = std::move(mcp_tool_name);
    u.mcp_server = std::move(mcp_server);
    u.serve_reads_exported_files = false;
    u.exported_file_use = declared(phrase_en::portable_markdown_skill_pack_external);
    u.default_mcp_call = declared(phrase_en::tools_call_returns_plan_default);
    return u;
}

// Marks the failure as recoverable in the details and leaves out a fix command, so to_value writes
// no fix_command key for it.
DoctorCheck failed_doctor_check(std::string name, std::string message) {
    return DoctorCheck{std::move(name), "failed", std::move(message), JsonBox(json{{"recoverable", true}}), std::nullopt};
}

DoctorCheck failed_doctor_check_from_error(std::string name, const CliError& error) {
    return failed_doctor_check(std::move(name), error.display());
}

// Takes a short code from the first bracketed part of the error's display text: "x [E42] y" gives
// "E42". A missing bracket, or a first pair holding something unusable, gives the fixed fallback;
// later brackets are not tried.
std::string unified_credential_unavailable(const CliError& e) {
    std::string text = e.display();
    auto open = text.find('[');
    if (open == std::string::npos) return "UnifiedCredentialUnavailable";
    auto close = text.find(']', open + 1);
    if (close == std::string::npos) return "UnifiedCredentialUnavailable";
    std::string code = text.substr(open + 1, close - open - 1);
    // Accepts 1 to 64 ASCII letters, digits, '_' or '-', so spaces or free text such as "[not
    // found]" are never passed on as a code. The explicit ranges do not depend on the locale.
    bool ok = !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return ok ? code : "UnifiedCredentialUnavailable";
}

// A status outside the three known words counts only towards total. With "passed", "failed" and
// "skipped", total is 3 while the three counters add up to 2.
DoctorSummary summarize_checks(const std::vector<DoctorCheck>& checks) {
    DoctorSummary s;
    s.total = checks.size();
    for (const auto& c : checks) {
        if (c.status == "passed") ++s.passed;
        else if (c.status == "warning") ++s.warnings;
        else if (c.status == "failed") ++s.failed;
    }
    return s;
}

json headers_to_value(const HeaderMap& h) {
    json o = json::object();
    for (const auto& [k, v] : h) o[k] = v;
    return o;
}

// An absent body or body_format drops its key here, whereas McpServeInfo writes null for absent
// values. Headers are always written, as {} when there are none.
json to_value(const RawResponseData& r) {
    json o = json::object();
    o["status_code"] = r.status_code;
    o["headers"] = headers_to_value(r.headers);
    if (r.body_format) o["body_format"] = *r.body_format;
    if (r.body) o["body"] = r.body->get();
    return o;
}

json to_value(const DownloadResult& r) {
    return json{{"bucket", r.bucket},
                {"key", r.key},
                {"output", r.output},
                {"bytes_written", r.bytes_written},
                {"headers", headers_to_value(r.headers)}};
}

json to_value(const CompletionOutput& r) {
    return json{{"shell", r.shell}, {"script", r.script}, {"command_count", r.command_count}};
}

json to_value(const McpServeInfo& r) {
    json o = json::object();
    o["mode"] = r.mode;
    o["transport"] = r.transport;
    o["port"] = r.port ? json(*r.port) : json(nullptr);
    o["protocol"] = r.protocol;
    o["tcp_listener"] = r.tcp_listener;
    o["bind"] = opt(r.bind);
    o["endpoints"] = strings(r.endpoints);
    o["authentication"] = r.authentication;
    o["token_output"] = opt(r.token_output);
    o["authorization_header_required"] = r.authorization_header_required;
    o["allowed_hosts"] = strings(r.allowed_hosts);
    o["origin_policy"] = opt(r.origin_policy);
    o["tool_source"] = r.tool_source;
    o["call_semantics"] = r.call_semantics;
    o["capabilities"] = r.capabilities;
    o["groups"] = r.groups;
    o["status"] = r.status;
    o["message"] = r.message;
    return o;
}

json to_value(const SkillUsage& r) {
    return json{{"format", r.format},
                {"source", r.source},
                {"mcp_tool_name", r.mcp_tool_name},
                {"mcp_server", r.mcp_server},
                {"serve_reads_exported_files", r.serve_reads_exported_files},
                {"exported_file_use", r.exported_file_use},
                {"default_mcp_call", r.default_mcp_call}};
}

namespace {
// Works for both skill types because they share these field names; a field added here appears in
// both outputs.
template <class S>
json skill_common(const S& r) {
    json o = json::object();
    o["schema_version"] = r.schema_version;
    o["name"] = r.name;
    o["domain"] = r.domain;
    o["command"] = r.command;
    o["description"] = r.description;
    o["risk_level"] = r.risk_level;
    o["input_schema"] = r.input_schema.get();
    o["examples"] = strings(r.examples);
    return o;
}
}  // namespace

json to_value(const SkillDefinition& r) {
    json o = skill_common(r);
    o["usage"] = to_value(r.usage);
    return o;
}

json to_value(const InternalSkillDefinition& r) { return skill_common(r); }

json to_value(const SkillListOutput& r) { return json{{"language", r.language}, {"skills", list_of(r.skills)}}; }

// details is always written, but fix_command only when one is set.
json to_value(const DoctorCheck& r) {
    json o = json::object();
    o["name"] = r.name;
    o["status"] = r.status;
    o["message"] = r.message;
    if (r.fix_command) o["fix_command"] = *r.fix_command;
    o["details"] = r.details.get();
    return o;
}

json to_value(const DoctorSummary& r) {
    return json{{"total", r.total}, {"passed", r.passed}, {"warnings", r.warnings}, {"failed", r.failed}};
}

// The summary is written as stored, not recounted, so it has to be computed after the last check
// is added.
json to_value(const DoctorReport& r) {
    return json{{"profile", r.profile}, {"checks", list_of(r.checks)}, {"summary", to_value(r.summary)}};
}

}  // namespace mirel

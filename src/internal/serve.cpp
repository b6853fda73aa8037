// `zub serve`: the serve report, and the internal edition's MCP server whose
// tools run the edition's own commands through the shared typed-tool executor.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/mcp/serve_entry.hpp"
#include "core/config/runtime.hpp"
#include "internal/skills.hpp"
#include "internal/utilities.hpp"

namespace mirel::internal {

namespace {

using nlohmann::json;

mcp::TypedToolFamily internal_tool_family() {
    mcp::TypedToolFamily f;
    f.family_word = "zub";
    f.entry_stems = {"zub", "zub-cli"};
    f.reserved = {"output", "profile", "region", "endpoint", "dry_run", "describe", "verbose", "quiet"};
    return f;
}

Result<mcp::TypedTool> internal_typed_tool(std::string_view command) {
    const auto* row = internal_registry_row(command);
    if (!row) return fail(CliError::validation(fmt::format("unknown typed MCP command '{}'", command)));
    mcp::TypedTool t;
    t.name = std::string(row->command);
    std::replace(t.name.begin(), t.name.end(), ' ', '_');
    t.command = std::string(row->command);
    for (const auto& p : internal_parameters(*row)) {
        mcp::ToolParameter tp;
        tp.argument = std::string(p.name);
        tp.name = std::string(p.name);
        std::string flag = "--" + std::string(p.name);
        std::replace(flag.begin(), flag.end(), '_', '-');
        tp.flag = std::move(flag);
        tp.positional = internal_parameter_is_positional(row->command, p.name);
        tp.required = p.required;
        tp.takes_value = !is_flag_tool_parameter(row->command, p.name);
        t.parameters.push_back(std::move(tp));
    }
    t.serve = row->command == "zub serve";
    return t;
}

class InternalToolExecutor : public mcp::McpToolExecutor {
public:
    InternalToolExecutor(GlobalArgs g, mcp::ToolRunner runner) : g_(std::move(g)), runner_(std::move(runner)) {}
    mcp::McpToolResult call(const std::string& name, const json& args, std::stop_token stop) override {
        auto r = call_internal_tool(g_, name, args, stop, runner_);
        if (!r) return std::unexpected(r.error().display());
        return mcp::McpToolOutcome{std::move(r->value), r->failed};
    }

private:
    const GlobalArgs g_;
    const mcp::ToolRunner runner_;
};

// Region and endpoint as the edition resolves them when serve starts.
mcp::PinnedSettings internal_pinned_settings(const GlobalArgs& g) {
    GlobalArgs args = g;
    args.edition = EditionContext::internal_edition();
    auto p = build_profile(args);
    if (!p) return {};
    return {p->region, p->endpoint, std::nullopt};
}

}  // namespace

Result<json> internal_serve_plan(const ServeArgs& args) {
    auto info = make_mcp_serve_info(args.transport, args.port, args.mcp);
    if (!info) return fail(info.error());
    json v = to_value(*info);
    v.erase("groups");
    v["capabilities"] = internal_registry().size();
    v["protocol"] = "MCP standard protocol via the built-in mirel MCP server";
    v["tool_source"] = "In-process zub-cli high-level skill registry; exported Markdown skills are not read by serve.";
    v["message"] =
        "zub serve exposes registry-backed high-level ZUB MCP tools; long-running startup is intentionally deferred "
        "for dry-run/describe";
    json domains = json::array();
    for (auto d : internal_skill_domains()) domains.push_back(d);
    v["skill_domains"] = std::move(domains);
    return v;
}

Result<std::vector<std::string>> internal_tool_argv(const GlobalArgs& g, std::string_view command, const json& args,
                                                    std::string_view stem) {
    auto tool = internal_typed_tool(command);
    if (!tool) return fail(tool.error());
    return mcp::typed_tool_argv(g, internal_tool_family(), *tool, args, stem);
}

Result<mcp::ToolCallResult> call_internal_tool(const GlobalArgs& g, const std::string& name, const json& args,
                                               std::stop_token stop, const mcp::ToolRunner& runner) {
    const auto skills = internal_skill_definitions();
    auto skill = std::find_if(skills.begin(), skills.end(), [&](const auto& s) { return s.name == name; });
    if (skill == skills.end()) return fail(CliError::validation(fmt::format("unknown MCP tool '{}'", name)));
    auto tool = internal_typed_tool(skill->command);
    if (!tool) return fail(tool.error());
    tool->name = skill->name;
    return mcp::call_typed_tool(g, internal_tool_family(), *tool, args, stop, runner);
}

mcp::McpServer build_internal_mcp_server(const GlobalArgs& g, const mcp::ToolRunner& runner) {
    std::vector<mcp::McpToolSpec> tools;
    for (auto& s : internal_skill_definitions()) {
        mcp::McpToolSpec t;
        t.name = s.name;
        t.description = s.description;
        if (s.input_schema->is_object()) t.input_schema = *s.input_schema;
        t.high_risk = s.risk_level == "high" || s.risk_level == "critical";
        // Only the low-risk commands promise to change nothing: mkdir writes a marker.
        t.read_only = s.risk_level == "low";
        tools.push_back(std::move(t));
    }
    return mcp::McpServer("zub-cli", "1.0.2", tools, std::make_shared<InternalToolExecutor>(g, runner));
}

Result<int> handle_internal_serve(GlobalArgs& g, const ServeArgs& args) {
    mcp::McpServeFamily family{
        .envelope_command = "zub serve",
        .plan = [&](const mcp::McpServeOptions&) { return internal_serve_plan(args); },
        .pin = internal_pinned_settings,
        .build = [](const GlobalArgs& global) -> Result<mcp::McpServer> { return build_internal_mcp_server(global); },
    };
    return mcp::run_mcp_serve(family, {.mcp = args.mcp, .transport = args.transport, .port = args.port}, g);
}

}  // namespace mirel::internal

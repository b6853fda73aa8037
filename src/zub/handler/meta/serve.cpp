/*
 * Puts the skill definitions on offer as MCP tools and starts the server. The serve handler gives
 * the shared serve loop three callbacks, for the plan, the pinned settings and the server itself.
 * The server is built with one tool spec per skill and an executor that sends each call back
 * through call_mcp_tool.
 */
#include "zub/handler/meta/serve.hpp"

#include <nlohmann/json.hpp>

#include "core/config/runtime.hpp"
#include "core/mcp/serve_entry.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler::meta {

namespace {

// Holds its own const copies of the settings and the runner, so the server does not depend on the
// lifetime of the caller's objects.
class PublicToolExecutor : public mcp::McpToolExecutor {
public:
    PublicToolExecutor(GlobalArgs g, ToolRunner runner) : g_(std::move(g)), runner_(std::move(runner)) {}
    mcp::McpToolResult call(const std::string& name, const nlohmann::json& args, std::stop_token stop) override {
        auto r = call_mcp_tool(g_, name, args, stop, runner_);
        // Two kinds of failure stay apart: a call that yields no result becomes display text,
        // while one that ran and failed keeps its value with the failed flag set.
        if (!r) return std::unexpected(r.error().display());
        return mcp::McpToolOutcome{std::move(r->value), r->failed};
    }

private:
    const GlobalArgs g_;
    const ToolRunner runner_;
};

}  // namespace

Result<McpServeInfo> serve_plan(const cli::ServeArgs& args) {
    return make_mcp_serve_info(args.transport, args.port, args.mcp);
}

mcp::McpServer build_mcp_server(const GlobalArgs& g, const ToolRunner& runner) {
    std::vector<mcp::McpToolSpec> tools;
    for (auto& s : registry::build_skill_definitions()) {
        mcp::McpToolSpec t;
        t.name = s.name;
        t.description = s.description;
        // A schema that is not an object is dropped, and the spec keeps its default.
        if (s.input_schema->is_object()) t.input_schema = *s.input_schema;
        t.high_risk = s.risk_level == "critical" || s.risk_level == "high";
        auto row = registry::capability_row_for_command(s.command, false);
        // Without a capability row the tool is not announced as read-only.
        t.read_only = row && registry::is_read_only_command(*row);
        tools.push_back(std::move(t));
    }
    return mcp::McpServer("mirel-cli", "1.0.2", tools, std::make_shared<PublicToolExecutor>(g, runner));
}

mcp::PinnedSettings serve_pinned_settings(const GlobalArgs& g) {
    // A profile that does not resolve yet pins nothing beyond the command
    // line; its children fail the same way until serve is restarted.
    auto p = build_profile(g);
    if (!p) return {};
    return {p->region, p->endpoint, p->control_endpoint};
}

// The plan callback captures args by reference, so the family must not be kept beyond this call.
Result<int> handle_serve_command(GlobalArgs& g, const cli::ServeArgs& args) {
    mcp::McpServeFamily family{
        .envelope_command = "qo-zub serve",
        .plan = [&](const mcp::McpServeOptions&) -> Result<nlohmann::json> {
            auto p = serve_plan(args);
            if (!p) return fail(p.error());
            return to_value(*p);
        },
        .pin = serve_pinned_settings,
        .build = [](const GlobalArgs& global) -> Result<mcp::McpServer> { return build_mcp_server(global); },
    };
    return mcp::run_mcp_serve(family, {.mcp = args.mcp, .transport = args.transport, .port = args.port}, g);
}

}  // namespace mirel::zub::handler::meta

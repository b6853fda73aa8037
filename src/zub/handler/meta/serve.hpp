#pragma once
// `qo-zub serve`: the startup plan, or the public edition's MCP server on
// stdio or loopback SSE.

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/mcp/server.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/handler/meta/mcp_tools.hpp"

namespace mirel::zub::handler::meta {

Result<McpServeInfo> serve_plan(const cli::ServeArgs& args);

// "mirel-cli" 1.0.2 with one tool per skill definition; the executor keeps a
// copy of `g` (sharing its request-id log).
mcp::McpServer build_mcp_server(const GlobalArgs& g, const ToolRunner& runner = {});

// The region and endpoints of the serving profile, pinned for every tool call.
mcp::PinnedSettings serve_pinned_settings(const GlobalArgs& g);

Result<int> handle_serve_command(GlobalArgs& g, const cli::ServeArgs& args);

// Registers `qo-zub serve` with the public dispatcher.
void register_serve_handler();

}  // namespace mirel::zub::handler::meta

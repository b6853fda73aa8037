#pragma once
// The `serve` entry every family runs: print the startup plan, or build the
// family's server and run it on stdio or loopback SSE.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/mcp/server.hpp"
#include "core/mcp/typed_tool.hpp"
#include "core/support/error.hpp"

namespace mirel::mcp {

struct McpServeOptions {
    bool mcp = false;
    std::string transport = "stdio";
    std::uint16_t port = 8080;
};

// One family's row: its envelope command, plan and server builder.
struct McpServeFamily {
    std::string envelope_command;  // "qo-zub serve"
    std::function<Result<nlohmann::json>(const McpServeOptions&)> plan;
    // The family's own reading of the profile: region and endpoints as they
    // stand when serve starts. Every tool call keeps them (see pin_settings);
    // every family sets it, and serve does not start without it.
    std::function<PinnedSettings(const GlobalArgs&)> pin;
    std::function<Result<McpServer>(const GlobalArgs&)> build;
};

// Plan without --mcp, or with --dry-run or --describe (nothing bound, no
// token); otherwise serves until the transport ends. Exit code 0 or an error.
Result<int> run_mcp_serve(const McpServeFamily& family, const McpServeOptions& options, const GlobalArgs& g);

}  // namespace mirel::mcp

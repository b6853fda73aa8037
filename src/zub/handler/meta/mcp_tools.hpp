#pragma once
// MCP tool calls of the public edition: a tool's JSON arguments become the
// program's own command line, which a call either returns as a plan or runs
// as a child of the program's own executable. The raw API tool runs
// in-process through the raw request contract.

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/global_args.hpp"
#include "core/mcp/typed_tool.hpp"
#include "core/support/error.hpp"

namespace mirel::zub::handler::meta {

// Tool arguments every tool accepts besides the command's own parameters.
inline constexpr std::string_view kReservedToolArguments[] = {
    "execute", "output", "profile", "region", "endpoint", "control_endpoint",
    "dry_run", "describe", "verbose", "quiet", "no_color"};

// The command line (without the program name) for `command` ("qo-zub ls")
// and the tool arguments, by the shared typed-tool rules. `executable_stem`
// is the running program's name: under `qo-zub` or `qo-zub-cli` the family
// word is left out, as that entry puts it in front by itself.
Result<std::vector<std::string>> mcp_tool_argv(const GlobalArgs& g, std::string_view command,
                                               const nlohmann::json& args, std::string_view executable_stem);

using mcp::push_typed_argument;
using mcp::ToolCallResult;
using mcp::ToolRunner;

// One tools/call of the public edition.
Result<ToolCallResult> call_mcp_tool(const GlobalArgs& g, const std::string& name, const nlohmann::json& args,
                                     std::stop_token stop = {}, const ToolRunner& runner = {});

}  // namespace mirel::zub::handler::meta

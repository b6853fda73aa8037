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

#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/mcp/child_process.hpp"

namespace mirel::zub::handler::meta {

// Tool arguments every tool accepts besides the command's own parameters.
inline constexpr std::string_view kReservedToolArguments[] = {
    "execute", "output", "profile", "region", "endpoint", "control_endpoint",
    "dry_run", "describe", "verbose", "quiet", "no_color"};

// The command line (without the program name) for `command` ("qo-zub ls")
// and the tool arguments. Values go as `--flag=value`, positional values after
// `--`; profile, region and the endpoints stay those serve started with; a
// value holding NUL is refused. `executable_stem` is the running program's
// name: under `qo-zub` or `qo-zub-cli` the family word is left out, as that
// entry puts it in front by itself.
Result<std::vector<std::string>> mcp_tool_argv(const GlobalArgs& g, std::string_view command,
                                               const nlohmann::json& args, std::string_view executable_stem);

// Appends the words of one JSON value, each after `flag` when one is given
// (as `flag=value` for a value, the flag alone for a true switch).
Result<void> push_typed_argument(std::vector<std::string>& out, const std::string* flag, const nlohmann::json& value);

struct ToolCallResult {
    nlohmann::json value;
    bool failed = false;  // an executed command that did not exit with 0
};

// How a typed tool's child is started.
struct ToolRunner {
    std::string program = "/proc/self/exe";
    std::string argv0{};  // empty: the name this process was started under
    mcp::ChildLimits limits{};
};

// One tools/call of the public edition.
Result<ToolCallResult> call_mcp_tool(const GlobalArgs& g, const std::string& name, const nlohmann::json& args,
                                     std::stop_token stop = {}, const ToolRunner& runner = {});

}  // namespace mirel::zub::handler::meta

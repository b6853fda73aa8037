#pragma once
// The internal edition's utilities: capabilities, the guarded api, completion,
// serve and skill. Each prints one success envelope through the shared output
// step, or returns its error with nothing printed.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/mcp/server.hpp"
#include "core/mcp/typed_tool.hpp"
#include "core/support/error.hpp"
#include "internal/registry.hpp"
#include "internal/utility_args.hpp"
#include "zub/cli/capabilities_args.hpp"
#include "zub/cli/high_level_args.hpp"

namespace mirel::internal {

// ---- capabilities ----
bool internal_row_matches_search(const InternalRegistryEntry& row, std::string_view term);
Result<nlohmann::json> internal_capabilities_document(const zub::cli::CapabilitiesArgs& args);
Result<int> handle_internal_capabilities(GlobalArgs& g, const zub::cli::CapabilitiesArgs& args);

// ---- api ----
// No text: null. The file the text names ("file://PATH", "@PATH" or an
// existing PATH) holds the JSON; any other text is the JSON itself.
Result<nlohmann::json> parse_api_request_json(const std::optional<std::string>& request);
Result<int> handle_internal_api(GlobalArgs& g, const zub::cli::ApiArgs& args);

// ---- completion ----
std::vector<std::string> internal_completion_words();
Result<std::string> internal_completion_script(std::string_view shell);
Result<int> handle_internal_completion(GlobalArgs& g, const CompletionArgs& args);

// ---- serve ----
Result<nlohmann::json> internal_serve_plan(const ServeArgs& args);
// The command line (without the program name) of one tool call; `stem` is the
// running executable's name.
Result<std::vector<std::string>> internal_tool_argv(const GlobalArgs& g, std::string_view command,
                                                    const nlohmann::json& args, std::string_view stem);
Result<mcp::ToolCallResult> call_internal_tool(const GlobalArgs& g, const std::string& name,
                                               const nlohmann::json& args, std::stop_token stop = {},
                                               const mcp::ToolRunner& runner = {});
mcp::McpServer build_internal_mcp_server(const GlobalArgs& g, const mcp::ToolRunner& runner = {});
Result<int> handle_internal_serve(GlobalArgs& g, const ServeArgs& args);

// ---- skill ----
Result<int> handle_internal_skill(GlobalArgs& g, const SkillCommand& cmd);

}  // namespace mirel::internal

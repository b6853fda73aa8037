#pragma once
// Typed MCP tools of every family: a tool's JSON arguments become the
// program's own command line, which a call either returns as a plan or runs
// as a child of the program's own executable. The profile, region and
// endpoints that serve settled on at start go into every command line, and no
// call can change them.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/mcp/child_process.hpp"
#include "core/support/error.hpp"

namespace mirel::mcp {

// The arguments every family's tool input schema adds to a command's own
// parameters: `execute` and the global options a call may pass on.
struct FixedToolArgument {
    std::string_view name, type, description;
};
inline constexpr FixedToolArgument kFixedToolArguments[] = {
    {"execute", "boolean", "Execute the CLI command; false returns a plan only"},
    {"dry_run", "boolean", "Pass global --dry-run to the CLI command"},
    {"describe", "boolean", "Pass global --describe to the CLI command"},
    {"profile", "string", phrase_en::configuration_profile_name},
    {"output", "string", "Output format, defaults to json"},
    {"region", "string", "Optional global region override"},
    {"endpoint", "string", "Optional global endpoint override"},
    {"verbose", "boolean", phrase_en::include_extra_diagnostic_output_where},
    {"quiet", "boolean", phrase_en::disable_prompts_progress_output},
};

// The argument of the tools whose command can be critical (see
// kConfirmToolArgument).
inline constexpr FixedToolArgument kConfirmToolArgument{mirel::kConfirmToolArgument, "string",
                                                        mirel::kConfirmToolArgumentDescription};

// One parameter of a command, as a tool argument reaches it.
struct ToolParameter {
    std::string argument;             // the tool argument's name
    std::string name;                 // the parameter's name in messages
    std::optional<std::string> flag;  // "--long" or "-s"; nothing when it has neither
    bool positional = false;
    bool required = false;
    bool takes_value = false;
};

struct TypedTool {
    std::string name;     // "qo_zub_ls"
    std::string command;  // "qo-zub ls"
    std::vector<ToolParameter> parameters;
    // Writes the configuration or credentials files: planned, never run, so
    // that no call can redirect the calls after it.
    bool plan_only = false;
    // The serve command itself: planned, never run.
    bool serve = false;
    // A critical command: `confirm` is accepted and passed as --confirm.
    bool takes_confirm = false;
};

// What a family's command lines share.
struct TypedToolFamily {
    std::string family_word;               // "qo-zub"
    std::vector<std::string> entry_stems;  // executables that put the family word in front by themselves
    // Argument names accepted for every tool besides the command's own ones.
    std::vector<std::string> reserved;
    // Words after the command words (a family's own pinned options).
    std::vector<std::string> after_command;
};

// The settings serve resolved at start, written into the options the tool
// executor keeps. Values left empty keep what the command line gave.
struct PinnedSettings {
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::optional<std::string> control_endpoint;
};
void pin_settings(GlobalArgs& g, const PinnedSettings& pinned);

// The command line (without the program name). Values go as `--flag=value`
// and positional values after `--`, so that no value is read as an option;
// profile, region and endpoints are serve's; a value holding NUL is refused.
// Under one of `entry_stems` the family word is left out.
Result<std::vector<std::string>> typed_tool_argv(const GlobalArgs& g, const TypedToolFamily& family,
                                                 const TypedTool& tool, const nlohmann::json& args,
                                                 std::string_view executable_stem);

// The value of a tool argument that stands for a switch: a JSON boolean, or
// the text "true" or "false"; absent or null is nothing. Anything else is
// refused, so that no switch is dropped without a word.
Result<std::optional<bool>> switch_argument(const nlohmann::json& args, std::string_view name,
                                            std::string_view tool_command);

// Appends the words of one JSON value, each after `flag` when one is given
// (as `flag=value`).
Result<void> push_typed_argument(std::vector<std::string>& out, const std::string* flag, const nlohmann::json& value);

struct ToolCallResult {
    nlohmann::json value;
    bool failed = false;  // an executed command that did not exit with 0
};

// How a typed tool's child is started.
struct ToolRunner {
    std::string program = "/proc/self/exe";
    std::string argv0{};  // empty: the name this process was started under
    ChildLimits limits{};
};

// One call of a typed tool: the plan, or with `execute` true the child's
// exit code and output. The child is marked as a served call (see
// core/support/protected_paths.hpp): it keeps off the program's own files and
// refuses to read standard input.
Result<ToolCallResult> call_typed_tool(const GlobalArgs& g, const TypedToolFamily& family, const TypedTool& tool,
                                       const nlohmann::json& args, std::stop_token stop, const ToolRunner& runner);

}  // namespace mirel::mcp

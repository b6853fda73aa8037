// `qo-filaro serve`: the startup record, or the drive's MCP server (one tool
// per registry row) on stdio or loopback SSE.
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/output.hpp"
#include "core/mcp/child_process.hpp"
#include "core/mcp/serve_entry.hpp"
#include "core/mcp/typed_tool.hpp"
#include "core/support/utf8.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/auth_mode.hpp"
#include "filaro/handler/shared/profile.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

// The parser's declaration of a tool argument: the command's, or its
// subcommand's when the tool names one.
const cli::ArgSpec* parser_argument(std::string_view word, std::string_view action, std::string_view name) {
    const cli::CommandSpec* spec = nullptr;
    for (const auto& c : cli::filaro_command_specs())
        if (c.name == word) spec = &c;
    // The loop keeps walking the command's own subcommands after `spec` is reassigned, because the
    // range is bound once at the start. An action that matches no subcommand leaves the command's
    // spec in place.
    if (spec && !action.empty())
        for (const auto& sub : spec->subcommands)
            if (sub.name == action) spec = &sub;
    if (!spec) return nullptr;
    // Options are compared by their long name as given, positionals by their id, which is looked
    // up with underscores: "a-b" is sought as the option "a-b" or as the positional "a_b".
    std::string id(name);
    std::replace(id.begin(), id.end(), '-', '_');
    for (const auto& a : spec->args)
        if (a.long_name == name || (a.positional() && a.id == id)) return &a;
    return nullptr;
}

// Describes the family for one call. Without a mode no --auth-mode is added, and the child settles
// the mode from its other inputs.
mcp::TypedToolFamily tool_family(std::optional<cli::FilaroAuthMode> mode) {
    mcp::TypedToolFamily f;
    f.family_word = "qo-filaro";
    f.entry_stems = {"qo-filaro", "qo-filaro-cli"};
    f.reserved.assign(std::begin(kReservedToolArguments), std::end(kReservedToolArguments));
    // The auth mode serve runs under is a family option, kept like the profile.
    if (mode) f.after_command.push_back(fmt::format("--auth-mode={}", cli::value_name(*mode)));
    return f;
}

// Commands that write the configuration or credentials files: planned only.
bool writes_configuration(std::string_view command) {
    // Compares the command with its action appended, so "qo-filaro config" alone is not a match. A
    // new subcommand that writes these files must be added here, or its tool will not be marked
    // plan-only.
    return command == "qo-filaro config init" || command == "qo-filaro config set" ||
           command == "qo-filaro auth login" || command == "qo-filaro auth logout";
}

// The typed tool of one call: the row's parameters, and for auth, config and
// skill the subcommand named by `action` with its own arguments. `args`
// loses the action and the arguments serve keeps.
Result<mcp::TypedTool> typed_tool_for(const FilaroRegistryEntry& row, std::optional<cli::FilaroAuthMode> mode,
                                      json& args) {
    const std::string_view command = row.command;
    // json's find on a null or an array simply finds nothing, so without this check such input
    // would pass as a call with no arguments.
    if (!args.is_object())
        return fail(CliError::validation(fmt::format("{} arguments must be a JSON object", mcp_tool_name(command))));
    mcp::TypedTool tool;
    tool.name = mcp_tool_name(command);
    tool.command = std::string(command);
    tool.serve = command == "qo-filaro serve";
    // The same test decides in filaro_tool_input_schema whether the confirm argument is offered;
    // the two must stay in step.
    tool.takes_confirm = row.risk_level == "critical";
    // Stays empty when the tool has no action or an optional one is left out. Arguments bound to
    // an action are then refused below, and parser rows come from the command itself.
    std::string action;
    // The role is checked as well as the name, so an ordinary parameter called "action" is not
    // taken for a subcommand.
    if (const auto* a = tool_argument_role(command, "action"); a && a->role == ToolArgumentRole::Action) {
        if (auto it = args.find("action"); it != args.end()) {
            if (!it->is_string())
                return fail(CliError::validation(
                    fmt::format("argument 'action' for MCP tool '{}' must be a text", command)));
            action = it->get<std::string>();
            // The action is joined to the command text, where a leading hyphen would read as an
            // option instead of a subcommand. An empty text would leave only a trailing space.
            if (action.find('\0') != std::string::npos || action.empty() || action.starts_with("-"))
                return fail(CliError::validation(
                    fmt::format("argument 'action' for MCP tool '{}' must name a subcommand", command)));
            tool.command += " " + action;
            // Erasing destroys the JSON value, which is why the text was copied into `action`
            // first.
            args.erase(it);
        } else if (a->required) {
            return fail(
                CliError::validation(fmt::format("missing required argument 'action' for MCP tool '{}'", command)));
        }
    }
    // Must follow the action handling: for the config tool with action "set", tool.command has by
    // now become "qo-filaro config set", which is the form the check knows.
    tool.plan_only = writes_configuration(tool.command);
    // The auth tool's own --auth-mode must agree with serve's.
    if (auto it = args.find("auth-mode"); mode && it != args.end()) {
        // A value that is not a text counts as a disagreement, and the type test has to come first
        // because get_ref throws on a mismatched type.
        if (!it->is_string() || it->get_ref<const std::string&>() != cli::value_name(*mode))
            return fail(CliError::validation(
                "MCP tool argument 'auth-mode' cannot change the value serve was started with; restart serve with "
                "--auth-mode instead"));
        // tool_family already passes serve's mode, so an agreeing argument is dropped and not sent
        // twice. When serve has no mode, the argument stays and is handled like other parameters.
        args.erase(it);
    }
    // A request names no file for a tool call: only inline JSON reaches the child.
    if (command == "qo-filaro api")
        if (auto it = args.find("request"); it != args.end() && it->is_string() &&
                                            it->get_ref<const std::string&>().starts_with("file://"))
            return fail(CliError::validation("MCP tool calls take --request as inline JSON; file:// is not read"));

    // Row parameters come first, then the tool arguments not yet named, so an argument declared in
    // both places yields one ToolParameter. The views point into the registry and the
    // declarations, not into `args`.
    std::vector<std::string_view> names;
    for (const auto& p : row.parameters) names.push_back(p.name);
    for (const auto& a : tool_arguments(command))
        if (std::find(names.begin(), names.end(), a.name) == names.end()) names.push_back(a.name);
    for (auto name : names) {
        const FilaroToolArgument* role = tool_argument_role(command, name);
        if (role && role->role == ToolArgumentRole::Action) continue;
        auto it = args.find(std::string(name));
        // An argument that belongs to another action is an error when sent and is otherwise left
        // out of the tool. With only_for_action "export" and action "list", sending it fails and
        // omitting it is fine.
        if (role && !role->only_for_action.empty() && role->only_for_action != action) {
            if (it != args.end())
                return fail(CliError::validation(fmt::format("argument '{}' for MCP tool '{}' requires action {}", name,
                                                             command, role->only_for_action)));
            continue;
        }
        mcp::ToolParameter p;
        p.argument = std::string(name);
        p.name = std::string(name);
        // A parameter without a role entry is an option.
        p.positional = role && role->role == ToolArgumentRole::Positional;
        p.required = (role && role->required) ||
                     std::any_of(row.parameters.begin(), row.parameters.end(),
                                 [&](const auto& q) { return q.name == name && q.required; });
        // Only positional arguments are enforced here; the parser reports a
        // missing required option itself.
        if (!p.positional) p.required = false;
        if (!p.positional) {
            // Flags are spelled with hyphens, so an argument named "a_b" is passed as "--a-b".
            std::string flag = "--" + std::string(name);
            std::replace(flag.begin(), flag.end(), '_', '-');
            p.flag = std::move(flag);
        }
        // The action's own parser row decides; "--force=true" would be refused.
        const auto* declared = parser_argument(row.domain, action, name);
        // A name the parser does not declare is treated as taking a value.
        p.takes_value = !declared || declared->takes_value();
        tool.parameters.push_back(std::move(p));
    }
    return tool;
}

// Converts each row's command and compares, since a tool name cannot be turned back into a
// command. The schema list uses the same mcp_tool_name, so listed names are found here.
const FilaroRegistryEntry* row_of_tool(std::string_view name) {
    for (const auto& r : filaro_registry())
        if (mcp_tool_name(r.command) == name) return &r;
    return nullptr;
}

}  // namespace

Result<std::vector<std::string>> filaro_mcp_argv_for(const GlobalArgs& g, std::optional<cli::FilaroAuthMode> mode,
                                                     std::string_view command, const json& args,
                                                     bool entry_adds_family) {
    const auto* row = filaro_command_registry(command);
    if (!row) return fail(CliError::validation(fmt::format("unknown typed MCP command '{}'", command)));
    // typed_tool_for removes keys from its argument, so it works on a copy and the caller's JSON
    // stays whole.
    json own = args;
    auto tool = typed_tool_for(*row, mode, own);
    if (!tool) return fail(tool.error());
    return mcp::typed_tool_argv(g, tool_family(mode), *tool, own, entry_adds_family ? "qo-filaro-cli" : "mirel-cli");
}

Result<std::vector<std::string>> filaro_mcp_argv(const GlobalArgs& g, std::string_view command, const json& args) {
    // With no mode given, an "auth-mode" argument is not compared with anything and passes through
    // as an ordinary option.
    return filaro_mcp_argv_for(g, std::nullopt, command, args, false);
}

Result<json> describe_filaro_serve(const cli::ServeArgs& a) {
    // Fails when the serve settings are not accepted; filaro_serve relies on this to reject them
    // before starting.
    auto info = make_mcp_serve_info(a.transport, a.port, a.mcp);
    if (!info) return fail(info.error());
    json d = to_value(*info);
    d.erase("groups");
    // A count of the registry rows, not a list of them.
    d["capabilities"] = filaro_registry().size();
    d["skill_domains"] = filaro_command_words();
    d["tool_source"] = "In-process Filaro skill registry; exported Markdown skill files are not read by serve.";
    d["message"] =
        "Filaro serve exposes registry-backed MCP tools; long-running startup is intentionally deferred for "
        "dry-run/describe";
    return d;
}

namespace {

// Runs one tool call: the name selects a row, the row and arguments become a TypedTool, and the
// runner carries it out. The members are const and each call keeps its working data in locals, so
// calls share no changing state here.
class FilaroToolExecutor : public mcp::McpToolExecutor {
public:
    FilaroToolExecutor(GlobalArgs g, std::optional<cli::FilaroAuthMode> mode, mcp::ToolRunner runner)
        : g_(std::move(g)), mode_(mode), runner_(std::move(runner)) {}

    mcp::McpToolResult call(const std::string& name, const json& args, std::stop_token stop) override {
        const auto* row = row_of_tool(name);
        if (!row) return std::unexpected(CliError::validation(fmt::format("unknown MCP tool '{}'", name)).display());
        json own = args;
        auto tool = typed_tool_for(*row, mode_, own);
        // Failures up to this point return before anything is run.
        if (!tool) return std::unexpected(tool.error().display());
        auto r = mcp::call_typed_tool(g_, tool_family(mode_), *tool, own, stop, runner_);
        if (!r) return std::unexpected(r.error().display());
        // A tool that ran but failed still returns its value, with the flag set; std::unexpected
        // is kept for calls that gave no result.
        return mcp::McpToolOutcome{std::move(r->value), r->failed};
    }

private:
    const GlobalArgs g_;
    const std::optional<cli::FilaroAuthMode> mode_;
    const mcp::ToolRunner runner_;
};

// Region and endpoint as the profile gives them when serve starts; a profile
// that does not resolve pins nothing beyond the command line.
mcp::PinnedSettings filaro_pinned_settings(const GlobalArgs& g, std::optional<cli::FilaroAuthMode> mode) {
    const auto env = Environment::from_process();
    // The mode comes first because the profile is then resolved for that mode. Either failure
    // yields empty settings instead of an error, so it does not stop serve by itself.
    auto choice = resolve_profile_auth_mode(g, mode, env);
    if (!choice) return {};
    auto p = resolve_profile_for_mode(g, env, choice->mode);
    if (!p) return {};
    return {p->region, p->endpoint, std::nullopt};
}

}  // namespace

Result<int> filaro_serve(const GlobalArgs& g, const cli::ServeArgs& a, std::optional<cli::FilaroAuthMode> mode,
                         const std::string& program) {
    // `plan` and `build` capture this function's parameters by reference, so the family must not
    // be kept beyond this call. `mode` is copied.
    mcp::McpServeFamily family{
        .envelope_command = "qo-filaro serve",
        .plan = [&](const mcp::McpServeOptions&) { return describe_filaro_serve(a); },
        .pin = [mode](const GlobalArgs& global) { return filaro_pinned_settings(global, mode); },
        .build = [&, mode](const GlobalArgs& global) -> Result<mcp::McpServer> {
            std::vector<mcp::McpToolSpec> tools;
            for (const auto& s : filaro_skill_definitions()) {
                mcp::McpToolSpec t;
                t.name = s.skill.name;
                t.description = s.skill.description;
                if (s.skill.input_schema->is_object()) t.input_schema = *s.skill.input_schema;
                t.high_risk = s.skill.risk_level == "critical" || s.skill.risk_level == "high";
                // Needs the registry command such as "qo-filaro cp"; the tool name has no row and
                // would come out as not read-only.
                t.read_only = is_read_only_tool(s.registry_command);
                tools.push_back(std::move(t));
            }
            mcp::ToolRunner runner;
            // An empty program leaves the runner's own default in place.
            if (!program.empty()) runner.program = program;
            // The executor gets the GlobalArgs handed to this callback, not the outer `g`, so tool
            // calls see the settings the server was built with.
            return mcp::McpServer("filaro-mirel-cli", "1.0.2", tools,
                                  std::make_shared<FilaroToolExecutor>(global, mode, std::move(runner)));
        },
    };
    // The transport word is checked before anything else, also without --mcp.
    if (auto d = describe_filaro_serve(a); !d) return fail(d.error());
    // Reached only after the settings passed the check above; from here the callbacks do the
    // family's part.
    return mcp::run_mcp_serve(family, {.mcp = a.mcp, .transport = a.transport, .port = a.port}, g);
}

}  // namespace mirel::filaro

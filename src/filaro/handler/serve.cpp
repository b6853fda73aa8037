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
#include "core/support/utf8.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/utilities.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

std::optional<bool> bool_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

Result<void> no_nul(std::string_view name, std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        return fail(CliError::validation(fmt::format("MCP tool argument '{}' must not contain NUL", name)));
    return {};
}

// Each value as "--flag=value" (never read as another option), or bare for
// a positional; arrays repeat, objects are refused.
Result<void> push_typed_argument(std::vector<std::string>& out, const std::string* flag, const json& value) {
    auto word = [&](std::string text) -> Result<void> {
        if (auto r = no_nul(flag ? *flag : std::string("value"), text); !r) return r;
        out.push_back(flag ? *flag + "=" + text : std::move(text));
        return {};
    };
    switch (value.type()) {
    case json::value_t::null: return {};
    case json::value_t::boolean: return word(value.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return word(value.dump());
    case json::value_t::string: return word(value.get<std::string>());
    case json::value_t::array:
        for (const auto& e : value)
            if (auto r = push_typed_argument(out, flag, e); !r) return r;
        return {};
    default: return fail(CliError::validation("MCP typed command arguments must be scalar values or arrays"));
    }
}

// Settings serve was started with: a call may repeat them, never change them.
Result<void> check_fixed(const json& args, std::string_view name, const std::optional<std::string>& server_value) {
    auto it = args.find(std::string(name));
    if (it == args.end() || it->is_null()) return {};
    if (it->is_string() && server_value && it->get_ref<const std::string&>() == *server_value) return {};
    return fail(CliError::validation(fmt::format(
        "MCP tool argument '{}' cannot change the value serve was started with; restart serve with --{} instead", name,
        name)));
}

// The parser's declaration of a tool argument: the command's, or its
// subcommand's when the tool names one.
const cli::ArgSpec* parser_argument(std::string_view word, std::string_view action, std::string_view name) {
    const cli::CommandSpec* spec = nullptr;
    for (const auto& c : cli::filaro_command_specs())
        if (c.name == word) spec = &c;
    if (spec && !action.empty())
        for (const auto& sub : spec->subcommands)
            if (sub.name == action) spec = &sub;
    if (!spec) return nullptr;
    std::string id(name);
    std::replace(id.begin(), id.end(), '-', '_');
    for (const auto& a : spec->args)
        if (a.long_name == name || (a.positional() && a.id == id)) return &a;
    return nullptr;
}

std::string stem_of(std::string_view path) { return std::filesystem::path(std::string(path)).stem().string(); }

}  // namespace

Result<std::vector<std::string>> filaro_mcp_argv_for(const GlobalArgs& g, std::optional<cli::FilaroAuthMode> mode,
                                                     std::string_view command, const json& args,
                                                     bool entry_adds_family) {
    const auto* row = filaro_command_registry(command);
    if (!row) return fail(CliError::validation(fmt::format("unknown typed MCP command '{}'", command)));
    if (!args.is_object())
        return fail(CliError::validation(fmt::format("{} arguments must be a JSON object", mcp_tool_name(command))));
    std::vector<std::string> argv;
    auto add = [&](std::string_view flag, std::string_view value) -> Result<void> {
        if (auto r = no_nul(flag, value); !r) return r;
        argv.push_back(fmt::format("{}={}", flag, value));
        return {};
    };
    std::string output = "json";
    if (auto it = args.find("output"); it != args.end() && it->is_string()) output = it->get<std::string>();
    if (auto r = add("--output", output); !r) return fail(r.error());
    if (auto r = check_fixed(args, "profile", g.profile); !r) return fail(r.error());
    if (auto r = add("--profile", g.profile); !r) return fail(r.error());
    if (g.config_path)
        if (auto r = add("--config-path", g.config_path->string()); !r) return fail(r.error());
    if (g.credentials_path)
        if (auto r = add("--credentials-path", g.credentials_path->string()); !r) return fail(r.error());
    for (const auto& [name, value] : {std::pair{"region", &g.region}, std::pair{"endpoint", &g.endpoint}}) {
        if (auto r = check_fixed(args, name, *value); !r) return fail(r.error());
        if (*value)
            if (auto r = add(fmt::format("--{}", name), **value); !r) return fail(r.error());
    }
    const std::pair<const char*, bool> switches[] = {
        {"dry_run", g.dry_run}, {"describe", g.describe}, {"verbose", g.verbose}, {"quiet", g.quiet}};
    for (const auto& [name, server] : switches)
        if (bool_arg(args, name).value_or(server))
            argv.push_back(name == std::string_view("dry_run") ? "--dry-run" : fmt::format("--{}", name));
    if (!entry_adds_family) argv.push_back("qo-filaro");
    if (mode)
        if (auto r = add("--auth-mode", cli::value_name(*mode)); !r) return fail(r.error());
    argv.emplace_back(row->domain);

    auto is_param = [&](std::string_view name) {
        return std::any_of(row->parameters.begin(), row->parameters.end(),
                           [&](const auto& p) { return p.name == name; }) ||
               tool_argument_role(command, name) != nullptr;
    };
    for (const auto& [name, value] : args.items()) {
        if (std::find(std::begin(kReservedToolArguments), std::end(kReservedToolArguments), name) !=
            std::end(kReservedToolArguments))
            continue;
        if (!is_param(name))
            return fail(CliError::validation(fmt::format("unknown argument '{}' for MCP tool '{}'", name, command)));
    }
    // A request names no file for a tool call: only inline JSON reaches the child.
    if (command == "qo-filaro api")
        if (auto it = args.find("request"); it != args.end() && it->is_string() &&
                                            it->get_ref<const std::string&>().starts_with("file://"))
            return fail(CliError::validation("MCP tool calls take --request as inline JSON; file:// is not read"));

    std::string action;
    if (auto it = args.find("action"); it != args.end() && tool_argument_role(command, "action") &&
                                       tool_argument_role(command, "action")->role == ToolArgumentRole::Action) {
        if (!it->is_string())
            return fail(CliError::validation(fmt::format("argument 'action' for MCP tool '{}' must be a text", command)));
        action = it->get<std::string>();
        if (auto r = no_nul("action", action); !r) return fail(r.error());
        argv.push_back(action);
    } else if (const auto* a = tool_argument_role(command, "action"); a && a->role == ToolArgumentRole::Action &&
                                                                       a->required) {
        return fail(CliError::validation(fmt::format("missing required argument 'action' for MCP tool '{}'", command)));
    }
    // The parameters as flags, in registry order, then the tool-only ones.
    std::vector<std::string_view> names;
    for (const auto& p : row->parameters) names.push_back(p.name);
    for (const auto& a : tool_arguments(command))
        if (std::find(names.begin(), names.end(), a.name) == names.end()) names.push_back(a.name);
    std::vector<std::string> positional;
    for (auto name : names) {
        const FilaroToolArgument* role = tool_argument_role(command, name);
        auto it = args.find(std::string(name));
        if (role && role->role == ToolArgumentRole::Action) continue;
        if (it != args.end() && role && !role->only_for_action.empty() && role->only_for_action != action)
            return fail(CliError::validation(fmt::format("argument '{}' for MCP tool '{}' requires action {}", name,
                                                         command, role->only_for_action)));
        // A list repeats its flag, which only a repeatable argument accepts.
        if (it != args.end() && it->is_array() && it->size() > 1) {
            const auto* spec = parser_argument(row->domain, action, name);
            if (!spec || !spec->multiple)
                return fail(CliError::validation(
                    fmt::format("argument '{}' for MCP tool '{}' takes a single value", name, command)));
        }
        const bool required = std::any_of(row->parameters.begin(), row->parameters.end(),
                                          [&](const auto& p) { return p.name == name && p.required; });
        if (role && role->role == ToolArgumentRole::Positional) {
            if (it == args.end()) {
                if (required)
                    return fail(CliError::validation(
                        fmt::format("missing required argument '{}' for MCP tool '{}'", name, command)));
                continue;
            }
            if (auto r = push_typed_argument(positional, nullptr, *it); !r) return fail(r.error());
            continue;
        }
        if (it == args.end()) continue;
        std::string flag = "--" + std::string(name);
        std::replace(flag.begin(), flag.end(), '_', '-');
        if (is_switch_option(name)) {
            if (it->is_boolean() && it->get<bool>()) argv.push_back(flag);
            else if (it->is_object())
                return fail(CliError::validation("MCP typed command arguments must be scalar values or arrays"));
            continue;
        }
        if (auto r = push_typed_argument(argv, &flag, *it); !r) return fail(r.error());
    }
    // Positional values after "--", so that no value is ever read as an option.
    if (!positional.empty()) {
        argv.push_back("--");
        argv.insert(argv.end(), positional.begin(), positional.end());
    }
    return argv;
}

Result<std::vector<std::string>> filaro_mcp_argv(const GlobalArgs& g, std::string_view command, const json& args) {
    return filaro_mcp_argv_for(g, std::nullopt, command, args, false);
}

Result<json> describe_filaro_serve(const cli::ServeArgs& a) {
    auto info = make_mcp_serve_info(a.transport, a.port, a.mcp);
    if (!info) return fail(info.error());
    json d = to_value(*info);
    d.erase("groups");
    d["capabilities"] = filaro_registry().size();
    d["skill_domains"] = filaro_command_words();
    d["tool_source"] = "In-process Filaro skill registry; exported Markdown skill files are not read by serve.";
    d["message"] =
        "Filaro serve exposes registry-backed MCP tools; long-running startup is intentionally deferred for "
        "dry-run/describe";
    return d;
}

namespace {

class FilaroToolExecutor : public mcp::McpToolExecutor {
public:
    FilaroToolExecutor(GlobalArgs g, std::optional<cli::FilaroAuthMode> mode, std::string program)
        : g_(std::move(g)), mode_(mode), program_(std::move(program)) {}

    mcp::McpToolResult call(const std::string& name, const json& args, std::stop_token stop) override {
        auto r = run(name, args, stop);
        if (!r) return std::unexpected(r.error().display());
        return std::move(*r);
    }

private:
    Result<mcp::McpToolOutcome> run(const std::string& name, const json& args, std::stop_token stop) {
        const FilaroRegistryEntry* row = nullptr;
        for (const auto& r : filaro_registry())
            if (mcp_tool_name(r.command) == name) row = &r;
        if (!row) return fail(CliError::validation(fmt::format("unknown MCP tool '{}'", name)));
        auto pa = process_args();
        const std::string argv0 = pa.empty() ? std::string("mirel-cli") : pa.front();
        const std::string stem = stem_of(argv0);
        auto argv = filaro_mcp_argv_for(g_, mode_, row->command, args,
                                        stem == "qo-filaro" || stem == "qo-filaro-cli");
        if (!argv) return fail(argv.error());
        const bool execute = args.is_object() && bool_arg(args, "execute").value_or(false);
        if (!execute)
            return mcp::McpToolOutcome{
                json{{"command", row->command}, {"argv", *argv}, {"execution_status", "planned_not_executed"}}, false};
        if (row->command == "qo-filaro serve")
            return fail(CliError::validation(
                "qo_filaro_serve MCP tool only supports planning; omit execute=true and use dry_run/describe"));
        std::vector<std::string> child{argv0};
        child.insert(child.end(), argv->begin(), argv->end());
        mcp::ChildLimits limits;
        auto out = mcp::run_child(program_.empty() ? std::string("/proc/self/exe") : program_, child, limits, stop);
        if (!out) return fail(CliError::io(out.error()));
        if (out->timed_out)
            return fail(CliError::validation(
                fmt::format("MCP typed command '{}' timed out after 300 seconds", row->command)));
        if (out->stopped)
            return fail(CliError::validation(fmt::format("MCP typed command '{}' was cancelled", row->command)));
        json value{{"command", row->command},
                   {"argv", *argv},
                   {"exit_code", out->exit_code ? json(*out->exit_code) : json(nullptr)},
                   {"stdout", utf8::lossy(out->out)},
                   {"stderr", utf8::lossy(out->err)}};
        return mcp::McpToolOutcome{std::move(value), !out->exit_code || *out->exit_code != 0};
    }

    const GlobalArgs g_;
    const std::optional<cli::FilaroAuthMode> mode_;
    const std::string program_;
};

}  // namespace

Result<int> filaro_serve(const GlobalArgs& g, const cli::ServeArgs& a, std::optional<cli::FilaroAuthMode> mode,
                         const std::string& program) {
    mcp::McpServeFamily family{
        .envelope_command = "qo-filaro serve",
        .plan = [&](const mcp::McpServeOptions&) { return describe_filaro_serve(a); },
        .build = [&, mode](const GlobalArgs& global) -> Result<mcp::McpServer> {
            std::vector<mcp::McpToolSpec> tools;
            for (const auto& s : filaro_skill_definitions()) {
                mcp::McpToolSpec t;
                t.name = s.skill.name;
                t.description = s.skill.description;
                if (s.skill.input_schema->is_object()) t.input_schema = *s.skill.input_schema;
                t.high_risk = s.skill.risk_level == "critical" || s.skill.risk_level == "high";
                t.read_only = is_read_only_tool(s.registry_command);
                tools.push_back(std::move(t));
            }
            return mcp::McpServer("filaro-mirel-cli", "1.0.2", tools,
                                  std::make_shared<FilaroToolExecutor>(global, mode, program));
        },
    };
    // The transport word is checked before anything else, also without --mcp.
    if (auto d = describe_filaro_serve(a); !d) return fail(d.error());
    return mcp::run_mcp_serve(family, {.mcp = a.mcp, .transport = a.transport, .port = a.port}, g);
}

}  // namespace mirel::filaro

#include "zub/handler/meta/mcp_tools.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/meta/api.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler::meta {

using nlohmann::json;

namespace {

constexpr std::string_view kRawApiCommand = "qo-zub api";

bool reserved(std::string_view name) {
    return std::find(std::begin(kReservedToolArguments), std::end(kReservedToolArguments), name) !=
           std::end(kReservedToolArguments);
}

Result<void> no_nul(std::string_view name, std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        return fail(CliError::validation(fmt::format("MCP tool argument '{}' must not contain NUL", name)));
    return {};
}

// The serve-time settings a call may repeat but never change.
Result<void> check_fixed(const json& args, std::string_view name, const std::optional<std::string>& server_value) {
    auto it = args.find(std::string(name));
    if (it == args.end() || it->is_null()) return {};
    if (it->is_string() && server_value && it->get_ref<const std::string&>() == *server_value) return {};
    std::string flag = name == "control_endpoint" ? "control-endpoint" : std::string(name);
    return fail(CliError::validation(fmt::format(
        "MCP tool argument '{}' cannot change the value serve was started with; restart serve with --{} instead",
        name, flag)));
}

std::optional<bool> bool_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::string arg_name(const CliOptionRow& p) { return p.long_name ? *p.long_name : p.name; }

std::string stem_of(std::string_view path) { return std::filesystem::path(std::string(path)).stem().string(); }

Result<json> raw_api_tool(const GlobalArgs& g, const json& args) {
    if (!args.is_object()) return fail(CliError::validation("qo_zub_api arguments must be a JSON object"));
    cli::ApiArgs api;
    api.group = args.contains("group") && args["group"].is_string() ? args["group"].get<std::string>() : "raw";
    api.action = args.contains("action") && args["action"].is_string() ? args["action"].get<std::string>() : "request";
    if (auto it = args.find("request"); it != args.end()) {
        if (it->is_object()) {
            api.request = it->dump();
        } else if (it->is_string()) {
            // Inline JSON only: a tool call never names a file to read.
            const std::string& text = it->get_ref<const std::string&>();
            std::string_view t = utf8::trim(text);
            if (!t.starts_with("{"))
                return fail(CliError::validation("qo_zub_api request must be inline JSON (a file path is not accepted)"));
            api.request = text;
        } else {
            return fail(CliError::validation("qo_zub_api request must be a JSON object or JSON string"));
        }
    }
    bool execute = bool_arg(args, "execute").value_or(false);
    api.force = bool_arg(args, "force").value_or(false);
    if (!execute) {
        auto v = describe_api_command(api);
        if (!v) return fail(v.error());
        return to_value(Envelope::make_success(std::string(kRawApiCommand), std::move(*v)));
    }
    if (!api.request) return fail(CliError::validation("--request is required"));
    auto e = send_raw_api_request(g, *api.request, api.force);
    if (!e) return fail(e.error());
    return to_value(std::move(*e));
}

}  // namespace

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
        default:
            return fail(CliError::validation("MCP typed command arguments must be scalar values or arrays"));
    }
}

Result<std::vector<std::string>> mcp_tool_argv(const GlobalArgs& g, std::string_view command, const json& args,
                                               std::string_view executable_stem) {
    auto node = registry::find_command_tree_entry(command);
    if (!node) return fail(CliError::validation(fmt::format("unknown typed MCP command '{}'", command)));
    std::vector<std::string> argv;
    auto add = [&](std::string_view flag, std::string_view value) -> Result<void> {
        if (auto r = no_nul(flag, value); !r) return r;
        argv.push_back(fmt::format("{}={}", flag, value));
        return {};
    };

    auto has_param = [&](std::string_view name) {
        return std::any_of(node->parameters.begin(), node->parameters.end(),
                           [&](const CliOptionRow& p) { return arg_name(p) == name; });
    };
    // A fixed name that is also the command's own parameter (mb's bucket
    // region) goes to that parameter only; the global stays serve's.
    auto check_fixed_global = [&](std::string_view name, const std::optional<std::string>& server) -> Result<void> {
        if (has_param(name)) return {};
        return check_fixed(args, name, server);
    };
    std::string output = "json";
    if (auto it = args.find("output"); it != args.end() && it->is_string()) output = it->get<std::string>();
    if (auto r = add("--output", output); !r) return fail(r.error());
    if (auto r = check_fixed_global("profile", g.profile); !r) return fail(r.error());
    if (auto r = add("--profile", g.profile); !r) return fail(r.error());
    if (g.config_path)
        if (auto r = add("--config-path", g.config_path->string()); !r) return fail(r.error());
    if (g.credentials_path)
        if (auto r = add("--credentials-path", g.credentials_path->string()); !r) return fail(r.error());
    const std::pair<const char*, const std::optional<std::string>*> fixed[] = {
        {"region", &g.region}, {"endpoint", &g.endpoint}, {"control_endpoint", &g.control_endpoint}};
    for (const auto& [name, value] : fixed) {
        if (auto r = check_fixed_global(name, *value); !r) return fail(r.error());
        std::string flag = std::string(name) == "control_endpoint" ? "--control-endpoint" : fmt::format("--{}", name);
        if (*value)
            if (auto r = add(flag, **value); !r) return fail(r.error());
    }
    const std::pair<const char*, bool> switches[] = {
        {"dry_run", g.dry_run}, {"describe", g.describe}, {"verbose", g.verbose}, {"quiet", g.quiet}};
    for (const auto& [name, server] : switches)
        if (bool_arg(args, name).value_or(server)) argv.push_back(name == std::string_view("dry_run") ? "--dry-run"
                                                                                                  : fmt::format("--{}", name));
    if (bool_arg(args, "no_color").value_or(g.no_color)) argv.push_back("--no-color=true");

    std::vector<std::string> words;
    for (std::size_t i = 0; i < command.size();) {
        while (i < command.size() && command[i] == ' ') ++i;
        std::size_t start = i;
        while (i < command.size() && command[i] != ' ') ++i;
        if (i > start) words.emplace_back(command.substr(start, i - start));
    }
    const bool public_word = !words.empty() && words.front() == "qo-zub";
    const bool entry_adds_family = executable_stem == "qo-zub" || executable_stem == "qo-zub-cli";
    for (std::size_t i = (public_word && entry_adds_family) ? 1 : 0; i < words.size(); ++i) argv.push_back(words[i]);
    if (public_word && g.qo_zub_auth_mode)
        if (auto r = add("--auth-mode", *g.qo_zub_auth_mode); !r) return fail(r.error());

    const bool force_is_control = registry::mutates_local_config(command) && !has_param("force");
    for (const auto& [name, value] : args.items()) {
        if (reserved(name) || (force_is_control && name == "force")) continue;
        if (!has_param(name))
            return fail(CliError::validation(
                fmt::format("unknown argument '{}' for MCP tool '{}'", name, node->command)));
    }

    for (const auto& p : node->parameters) {
        if (p.positional) continue;
        auto it = args.find(arg_name(p));
        if (it == args.end()) continue;
        std::string flag;
        if (p.long_name) flag = "--" + *p.long_name;
        else if (p.short_flag) flag = "-" + utf8::encode(*p.short_flag);
        else
            return fail(CliError::validation(
                fmt::format("argument '{}' for MCP tool '{}' has no CLI flag metadata", p.name, node->command)));
        if (p.takes_value) {
            if (auto r = push_typed_argument(argv, &flag, *it); !r) return fail(r.error());
        } else if (it->is_boolean() && it->get<bool>()) {
            argv.push_back(flag);
        } else if (it->is_object()) {
            return fail(CliError::validation("MCP typed command arguments must be scalar values or arrays"));
        }
    }
    // Positional values after "--", so that no value is ever read as an option.
    std::vector<std::string> positional;
    for (const auto& p : node->parameters) {
        if (!p.positional) continue;
        auto it = args.find(arg_name(p));
        if (it == args.end()) {
            if (p.required)
                return fail(CliError::validation(
                    fmt::format("missing required argument '{}' for MCP tool '{}'", p.name, node->command)));
            continue;
        }
        if (auto r = push_typed_argument(positional, nullptr, *it); !r) return fail(r.error());
    }
    if (!positional.empty()) {
        argv.push_back("--");
        argv.insert(argv.end(), positional.begin(), positional.end());
    }
    return argv;
}

Result<ToolCallResult> call_mcp_tool(const GlobalArgs& g, const std::string& name, const json& args,
                                     std::stop_token stop, const ToolRunner& runner) {
    auto skills = registry::build_skill_definitions();
    auto skill = std::find_if(skills.begin(), skills.end(), [&](const auto& s) { return s.name == name; });
    if (skill == skills.end()) return fail(CliError::validation(fmt::format("unknown MCP tool '{}'", name)));
    if (skill->command == kRawApiCommand) {
        auto v = raw_api_tool(g, args);
        if (!v) return fail(v.error());
        return ToolCallResult{std::move(*v), false};
    }
    if (!args.is_object())
        return fail(CliError::validation(fmt::format("{} arguments must be a JSON object", skill->name)));
    const bool execute = bool_arg(args, "execute").value_or(false);

    std::string argv0 = runner.argv0;
    if (argv0.empty()) {
        auto pa = process_args();
        argv0 = pa.empty() ? std::string("mirel-cli") : pa.front();
    }
    auto argv = mcp_tool_argv(g, skill->command, args, stem_of(argv0));
    if (!argv) return fail(argv.error());
    if (!execute)
        return ToolCallResult{json{{"argv", *argv}, {"command", skill->command}, {"execution_status", "planned_not_executed"}},
                              false};
    if (skill->command == "qo-zub serve")
        return fail(CliError::validation(
            "qo_zub_serve MCP tool only supports planning; omit execute=true and use dry_run/describe"));
    if (registry::mutates_local_config(skill->command) && !bool_arg(args, "force").value_or(false))
        return fail(CliError::validation(fmt::format(
            "{} changes the local configuration; pass force=true to run it", skill->name)));

    std::vector<std::string> child_argv;
    child_argv.reserve(argv->size() + 1);
    child_argv.push_back(argv0);
    child_argv.insert(child_argv.end(), argv->begin(), argv->end());
    auto out = mcp::run_child(runner.program, child_argv, runner.limits, stop);
    if (!out) return fail(CliError::io(out.error()));
    if (out->timed_out)
        return fail(CliError::validation(fmt::format(
            "MCP typed command '{}' timed out after {} seconds", skill->command,
            std::chrono::ceil<std::chrono::seconds>(runner.limits.deadline).count())));
    if (out->stopped) return fail(CliError::validation(fmt::format("MCP typed command '{}' was cancelled", skill->command)));
    json value{{"argv", *argv},
               {"command", skill->command},
               {"exit_code", out->exit_code ? json(*out->exit_code) : json(nullptr)},
               {"stdout", utf8::lossy(out->out)},
               {"stderr", utf8::lossy(out->err)}};
    if (out->out_truncated) value["stdout_truncated"] = true;
    if (out->err_truncated) value["stderr_truncated"] = true;
    bool failed = !out->exit_code || *out->exit_code != 0;
    return ToolCallResult{std::move(value), failed};
}

}  // namespace mirel::zub::handler::meta

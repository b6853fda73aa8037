#include "core/mcp/typed_tool.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"

namespace mirel::mcp {

using nlohmann::json;

namespace {

Result<void> no_nul(std::string_view name, std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        return fail(CliError::validation(fmt::format("MCP tool argument '{}' must not contain NUL", name)));
    return {};
}

std::optional<bool> bool_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A serve-time setting a call may repeat but never change.
Result<void> check_fixed(const json& args, std::string_view name, const std::optional<std::string>& server_value) {
    auto it = args.find(std::string(name));
    if (it == args.end() || it->is_null()) return {};
    if (it->is_string() && server_value && it->get_ref<const std::string&>() == *server_value) return {};
    std::string flag(name);
    std::replace(flag.begin(), flag.end(), '_', '-');
    return fail(CliError::validation(fmt::format(
        "MCP tool argument '{}' cannot change the value serve was started with; restart serve with --{} instead",
        name, flag)));
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string stem_of(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace

void pin_settings(GlobalArgs& g, const PinnedSettings& pinned) {
    auto pin = [](std::optional<std::string>& slot, const std::optional<std::string>& value) {
        if (value && !value->empty()) slot = value;
    };
    pin(g.region, pinned.region);
    pin(g.endpoint, pinned.endpoint);
    pin(g.control_endpoint, pinned.control_endpoint);
}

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

Result<std::optional<bool>> switch_argument(const json& args, std::string_view name, std::string_view tool_command) {
    auto it = args.find(std::string(name));
    if (it == args.end() || it->is_null()) return std::optional<bool>{};
    if (it->is_boolean()) return std::optional<bool>{it->get<bool>()};
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        if (text == "true") return std::optional<bool>{true};
        if (text == "false") return std::optional<bool>{false};
    }
    return fail(CliError::validation(fmt::format(
        "argument '{}' for MCP tool '{}' is a switch: give true or false, not {}", name, tool_command,
        it->is_string() ? it->dump() : std::string(it->type_name()))));
}

Result<std::vector<std::string>> typed_tool_argv(const GlobalArgs& g, const TypedToolFamily& family,
                                                 const TypedTool& tool, const json& args,
                                                 std::string_view executable_stem) {
    std::vector<std::string> argv;
    auto add = [&](std::string_view flag, std::string_view value) -> Result<void> {
        if (auto r = no_nul(flag, value); !r) return r;
        argv.push_back(fmt::format("{}={}", flag, value));
        return {};
    };
    auto has_param = [&](std::string_view name) {
        return std::any_of(tool.parameters.begin(), tool.parameters.end(),
                           [&](const ToolParameter& p) { return p.argument == name; });
    };
    // A pinned name that is also the command's own parameter (mb's bucket
    // region) goes to that parameter only; the global stays serve's.
    auto check_pinned = [&](std::string_view name, const std::optional<std::string>& server) -> Result<void> {
        if (has_param(name)) return {};
        return check_fixed(args, name, server);
    };

    std::string output = "json";
    if (auto it = args.find("output"); it != args.end() && it->is_string()) output = it->get<std::string>();
    if (auto r = add("--output", output); !r) return fail(r.error());
    if (auto r = check_pinned("profile", g.profile); !r) return fail(r.error());
    if (auto r = add("--profile", g.profile); !r) return fail(r.error());
    if (g.config_path)
        if (auto r = add("--config-path", g.config_path->string()); !r) return fail(r.error());
    if (g.credentials_path)
        if (auto r = add("--credentials-path", g.credentials_path->string()); !r) return fail(r.error());
    const std::pair<const char*, const std::optional<std::string>*> pinned[] = {
        {"region", &g.region}, {"endpoint", &g.endpoint}, {"control_endpoint", &g.control_endpoint}};
    for (const auto& [name, value] : pinned) {
        if (auto r = check_pinned(name, *value); !r) return fail(r.error());
        std::string flag = fmt::format("--{}", name);
        std::replace(flag.begin(), flag.end(), '_', '-');
        if (*value)
            if (auto r = add(flag, **value); !r) return fail(r.error());
    }
    const std::pair<const char*, bool> switches[] = {
        {"dry_run", g.dry_run}, {"describe", g.describe}, {"verbose", g.verbose}, {"quiet", g.quiet}};
    for (const auto& [name, server] : switches) {
        if (!contains(family.reserved, name)) continue;
        auto on = switch_argument(args, name, tool.command);
        if (!on) return fail(on.error());
        if (!on->value_or(server)) continue;
        std::string flag = fmt::format("--{}", name);
        std::replace(flag.begin(), flag.end(), '_', '-');
        argv.push_back(std::move(flag));
    }
    if (contains(family.reserved, "no_color")) {
        auto on = switch_argument(args, "no_color", tool.command);
        if (!on) return fail(on.error());
        if (on->value_or(g.no_color)) argv.push_back("--no-color=true");
    }
    const bool confirm_reserved = tool.takes_confirm && !has_param(kConfirmToolArgument.name);
    if (auto it = args.find(kConfirmToolArgument.name); confirm_reserved && it != args.end() && !it->is_null()) {
        if (!it->is_string())
            return fail(CliError::validation(fmt::format(
                "argument 'confirm' for MCP tool '{}' must be the exact target as text", tool.command)));
        if (auto r = add("--confirm", it->get_ref<const std::string&>()); !r) return fail(r.error());
    }

    auto words = words_of(tool.command);
    const bool own_word = !words.empty() && words.front() == family.family_word;
    const bool entry_adds_family = contains(family.entry_stems, executable_stem);
    for (std::size_t i = (own_word && entry_adds_family) ? 1 : 0; i < words.size(); ++i) argv.push_back(words[i]);
    argv.insert(argv.end(), family.after_command.begin(), family.after_command.end());

    for (const auto& [name, value] : args.items()) {
        if (name == "execute" || contains(family.reserved, name)) continue;
        if (confirm_reserved && name == kConfirmToolArgument.name) continue;
        if (!has_param(name))
            return fail(CliError::validation(fmt::format("unknown argument '{}' for MCP tool '{}'", name, tool.command)));
    }

    for (const auto& p : tool.parameters) {
        if (p.positional) continue;
        auto it = args.find(p.argument);
        if (it == args.end()) continue;
        if (!p.flag)
            return fail(CliError::validation(
                fmt::format("argument '{}' for MCP tool '{}' has no CLI flag metadata", p.name, tool.command)));
        if (p.takes_value) {
            if (auto r = push_typed_argument(argv, &*p.flag, *it); !r) return fail(r.error());
        } else {
            auto on = switch_argument(args, p.argument, tool.command);
            if (!on) return fail(on.error());
            if (on->value_or(false)) argv.push_back(*p.flag);
        }
    }
    // Positional values after "--", so that no value is ever read as an option.
    std::vector<std::string> positional;
    for (const auto& p : tool.parameters) {
        if (!p.positional) continue;
        auto it = args.find(p.argument);
        if (it == args.end()) {
            if (p.required)
                return fail(CliError::validation(
                    fmt::format("missing required argument '{}' for MCP tool '{}'", p.name, tool.command)));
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

Result<ToolCallResult> call_typed_tool(const GlobalArgs& g, const TypedToolFamily& family, const TypedTool& tool,
                                       const json& args, std::stop_token stop, const ToolRunner& runner) {
    if (!args.is_object())
        return fail(CliError::validation(fmt::format("{} arguments must be a JSON object", tool.name)));
    const bool execute = bool_arg(args, "execute").value_or(false);

    std::string argv0 = runner.argv0;
    if (argv0.empty()) {
        auto pa = process_args();
        argv0 = pa.empty() ? std::string("mirel-cli") : pa.front();
    }
    auto argv = typed_tool_argv(g, family, tool, args, stem_of(argv0));
    if (!argv) return fail(argv.error());
    if (!execute)
        return ToolCallResult{json{{"argv", *argv}, {"command", tool.command}, {"execution_status", "planned_not_executed"}},
                              false};
    if (tool.serve)
        return fail(CliError::validation(fmt::format(
            "{} MCP tool only supports planning; omit execute=true and use dry_run/describe", tool.name)));
    if (tool.plan_only)
        return fail(CliError::validation(fmt::format(
            "{} only plans over MCP: a served tool never changes the configuration or credentials files; "
            "run `{}` in a terminal instead",
            tool.name, tool.command)));

    std::vector<std::string> child_argv;
    child_argv.reserve(argv->size() + 1);
    child_argv.push_back(argv0);
    child_argv.insert(child_argv.end(), argv->begin(), argv->end());
    // The mark no tool argument can set: the child keeps off the program's
    // own files and knows it has no standard input. It also gets what the
    // run set for itself and the last request id it saw.
    std::vector<std::string> child_env{std::string(support::kServedCallVariable) + "=1"};
    for (const auto& [name, value] : g.child_env) child_env.push_back(name + "=" + value);
    if (auto id = g.request_trace ? g.request_trace->snapshot().last_published_request_id : std::nullopt)
        child_env.push_back(std::string(kLastRequestIdEnv) + "=" + *id);
    auto out = run_child(runner.program, child_argv, runner.limits, stop, child_env);
    if (!out) return fail(CliError::io(out.error()));
    if (out->timed_out)
        return fail(CliError::validation(
            fmt::format("MCP typed command '{}' timed out after {} seconds", tool.command,
                        std::chrono::ceil<std::chrono::seconds>(runner.limits.deadline).count())));
    if (out->stopped) return fail(CliError::validation(fmt::format("MCP typed command '{}' was cancelled", tool.command)));
    json value{{"argv", *argv},
               {"command", tool.command},
               {"exit_code", out->exit_code ? json(*out->exit_code) : json(nullptr)},
               {"stdout", utf8::lossy(out->out)},
               {"stderr", utf8::lossy(out->err)}};
    if (out->out_truncated) value["stdout_truncated"] = true;
    if (out->err_truncated) value["stderr_truncated"] = true;
    const bool failed = !out->exit_code || *out->exit_code != 0;
    return ToolCallResult{std::move(value), failed};
}

}  // namespace mirel::mcp

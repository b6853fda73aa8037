/*
 * Resolves an MCP tool name to a skill and carries out the call by one of two routes. The raw API
 * command is handled here, either described or sent, and comes back as an envelope in JSON. Any
 * other command is first turned into a typed tool from its command-tree node and its capability
 * row, then passed with the family settings to the shared typed-tool code. The argv builder uses
 * the same two helpers, so both entry points work from one description of a command.
 */
#include "zub/handler/meta/mcp_tools.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/meta/api.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler::meta {

using nlohmann::json;

namespace {

constexpr std::string_view kRawApiCommand = "qo-zub api";

// A value of another type counts as absent, not as an error: with value_or(false), "execute":
// "true" or "execute": 1 still yields only a description.
std::optional<bool> bool_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Sends nothing unless execute is the boolean true; otherwise the command is described. The shape
// of the request is checked before that choice, so a malformed one fails in both modes.
Result<json> raw_api_tool(const GlobalArgs& g, const json& args) {
    if (!args.is_object()) return fail(CliError::validation("qo_zub_api arguments must be a JSON object"));
    cli::ApiArgs api;
    // contains must come first, because operator[] on a const JSON object requires the key to
    // exist. A value that is not a string falls back to the default like a missing one.
    api.group = args.contains("group") && args["group"].is_string() ? args["group"].get<std::string>() : "raw";
    api.action = args.contains("action") && args["action"].is_string() ? args["action"].get<std::string>() : "request";
    if (auto it = args.find("request"); it != args.end()) {
        if (it->is_object()) {
            // Serialised back to text, so object and string requests reach the sender in the same
            // form.
            api.request = it->dump();
        } else if (it->is_string()) {
            // Inline JSON only: a tool call never names a file to read.
            const std::string& text = it->get_ref<const std::string&>();
            // Trimming serves the test only; the text is passed on untouched. "  {}" is accepted,
            // while "req.json" and "[1]" are refused. Whether the rest parses is not checked here.
            std::string_view t = utf8::trim(text);
            if (!t.starts_with("{"))
                return fail(CliError::validation("qo_zub_api request must be inline JSON (a file path is not accepted)"));
            api.request = text;
        } else {
            // An explicit null ends here too, so it is not the same as leaving the request out.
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
    // Tested only after the describe branch, since a description can be had without a request.
    if (!api.request) return fail(CliError::validation("--request is required"));
    auto e = send_raw_api_request(g, *api.request, api.force);
    if (!e) return fail(e.error());
    return to_value(std::move(*e));
}

}  // namespace

namespace {

mcp::TypedToolFamily public_tool_family(const GlobalArgs& g) {
    mcp::TypedToolFamily f;
    f.family_word = "qo-zub";
    f.entry_stems = {"qo-zub", "qo-zub-cli"};
    // Ten of the eleven shared names are passed on; execute is the one held back from this list.
    for (auto name : kReservedToolArguments)
        if (name != "execute") f.reserved.emplace_back(name);
    // Name and value travel as one token, so a value beginning with a dash cannot be taken for
    // another option.
    if (g.qo_zub_auth_mode) f.after_command.push_back("--auth-mode=" + *g.qo_zub_auth_mode);
    return f;
}

// Only a command absent from the command tree is an error. Without a capability row the tool is
// still built: it takes no confirmation, and each argument is named after its long option, or
// after the parameter if it has none.
Result<mcp::TypedTool> public_typed_tool(std::string_view command) {
    auto node = registry::find_command_tree_entry(command);
    if (!node) return fail(CliError::validation(fmt::format("unknown typed MCP command '{}'", command)));
    mcp::TypedTool t;  // the name is the skill's, set by the caller
    t.command = node->command;
    const auto row = registry::capability_row_for_command(command, true);
    // The schema lists the row's names; where the row names an option by its
    // identifier ("bucket_name" for --bucket), that name reaches it too.
    auto row_names = [&](std::string_view name) {
        return row && row->parameters &&
               std::any_of(row->parameters->begin(), row->parameters->end(),
                           [&](const auto& rp) { return rp.name == name; });
    };
    // Narrower than the server's high_risk mark, which covers "high" as well as "critical".
    t.takes_confirm = row && row->risk_level == "critical";
    for (const auto& p : node->parameters) {
        mcp::ToolParameter tp;
        tp.argument = p.long_name ? *p.long_name : p.name;
        // With name "bucket_name" and long name "bucket", a row listing only "bucket_name" makes
        // that the argument, while the flag stays --bucket. If the row lists "bucket" too, or
        // neither, the argument remains "bucket".
        if (p.long_name && *p.long_name != p.name && !row_names(*p.long_name) && row_names(p.name)) tp.argument = p.name;
        tp.name = p.name;
        if (p.long_name) tp.flag = "--" + *p.long_name;
        else if (p.short_flag) tp.flag = "-" + utf8::encode(*p.short_flag);
        tp.positional = p.positional;
        tp.required = p.required;
        tp.takes_value = p.takes_value;
        t.parameters.push_back(std::move(tp));
    }
    t.plan_only = registry::mutates_local_config(command);
    t.serve = command == "qo-zub serve";
    return t;
}

}  // namespace

// The tool's name stays unset on this path; only call_mcp_tool fills it in, from the skill.
Result<std::vector<std::string>> mcp_tool_argv(const GlobalArgs& g, std::string_view command, const json& args,
                                               std::string_view executable_stem) {
    auto tool = public_typed_tool(command);
    if (!tool) return fail(tool.error());
    return mcp::typed_tool_argv(g, public_tool_family(g), *tool, args, executable_stem);
}

Result<ToolCallResult> call_mcp_tool(const GlobalArgs& g, const std::string& name, const json& args,
                                     std::stop_token stop, const ToolRunner& runner) {
    auto skills = registry::build_skill_definitions();
    auto skill = std::find_if(skills.begin(), skills.end(), [&](const auto& s) { return s.name == name; });
    if (skill == skills.end()) return fail(CliError::validation(fmt::format("unknown MCP tool '{}'", name)));
    // Branches off before the object check below because raw_api_tool makes that check itself,
    // with its own message.
    if (skill->command == kRawApiCommand) {
        auto v = raw_api_tool(g, args);
        if (!v) return fail(v.error());
        // Failures on the raw route have already returned as errors, so a value that gets this far
        // is marked as not failed.
        return ToolCallResult{std::move(*v), false};
    }
    if (!args.is_object())
        return fail(CliError::validation(fmt::format("{} arguments must be a JSON object", skill->name)));
    auto tool = public_typed_tool(skill->command);
    if (!tool) return fail(tool.error());
    tool->name = skill->name;
    return mcp::call_typed_tool(g, public_tool_family(g), *tool, args, stop, runner);
}

}  // namespace mirel::zub::handler::meta

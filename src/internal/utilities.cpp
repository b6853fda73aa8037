#include "internal/utilities.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/completion_script.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/agent/phrases.hpp"
#include "zub/handler/meta/api.hpp"
#include "internal/localize.hpp"
#include "internal/skills.hpp"

namespace mirel::internal {

namespace {

using nlohmann::json;

Result<int> print(const GlobalArgs& g, std::string command, json data) {
    if (auto r = output_result(g, Envelope::make_success(std::move(command), std::move(data))); !r)
        return fail(r.error());
    return 0;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

json layer_summary(std::string_view layer, std::size_t count) {
    const bool high = layer == "high_level";
    return {{"command", high ? "zub" : "zub capabilities"},
            {"command_count", count},
            {"description", high ? "High-level object and bucket workflows"
                                 : "Discovery, configuration, diagnostics, completion, skill, API passthrough, and "
                                   "serve utilities"},
            {"group", layer},
            {"implemented", true},
            {"layer", layer},
            {"name", layer}};
}

json domain_list() {
    json out = json::array();
    for (auto d : internal_skill_domains()) out.push_back(d);
    return out;
}

}  // namespace

// ---- capabilities ----

bool internal_row_matches_search(const InternalRegistryEntry& row, std::string_view term) {
    const std::string t = ascii_lower(term);
    for (std::string_view field : {row.command, row.description, row.name})
        if (ascii_lower(field).find(t) != std::string::npos) return true;
    return false;
}

Result<json> internal_capabilities_document(const zub::cli::CapabilitiesArgs& args) {
    std::vector<const InternalRegistryEntry*> rows;
    for (const auto& r : internal_registry()) {
        if (args.group && *args.group != r.group && *args.group != r.name) continue;
        if (args.layer && *args.layer != r.layer) continue;
        if (args.search && !internal_row_matches_search(r, *args.search)) continue;
        rows.push_back(&r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->command < b->command; });
    const std::string& view = args.view;
    if (view != "text" && view != "compact" && view != "tree" && view != "full" && view != "groups")
        return fail(CliError::validation(
            fmt::format("unsupported capabilities view '{}': expected groups, text, compact, full, or tree", view)));
    json doc{{"service_name", "quilld_zub"}, {"tool", "zub"}, {"version", "1.0.2"}};
    if (view == "text") {
        doc["view"] = "text";
        json lines = json::array();
        for (auto* r : rows) lines.push_back(fmt::format("{}\t{}", r->command, r->description));
        doc["lines"] = std::move(lines);
    } else if (view == "compact" || view == "tree" || view == "full") {
        const bool full = view == "full";
        doc["view"] = full ? "full" : "compact";
        json caps = json::array();
        for (auto* r : rows) caps.push_back(full ? internal_capability_row(*r) : internal_registry_row_json(*r));
        doc["capabilities"] = std::move(caps);
        doc["commands"] = domain_list();
        if (full) {
            doc["high_level_semantics"] = {
                {"delete",
                 "Recursive deletes use planned object deletes; bottom-up directory delete ordering is not required."},
                {"list", "All object/prefix listing scenarios use delimiter=\"/\"."}};
            doc["uri_form"] = "zub://bucket/key";
        }
    } else {
        doc["view"] = "groups";
        auto count = [&](std::string_view layer) {
            return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](auto* r) { return r->group == layer; }));
        };
        doc["capabilities"] = json::array();
        doc["commands"] = json::array();
        doc["groups"] = {layer_summary("high_level", count("high_level")), layer_summary("utilities", count("utilities"))};
        doc["implemented_layers"] = {"high_level", "utilities"};
        doc["listing_semantics"] = {{"delimiter", "/"}, {"recursive", "expand common prefixes with delimiter=\"/\""}};
        doc["unimplemented_layers"] = {"low_level"};
        doc["uri_form"] = "zub://bucket/key";
    }
    return doc;
}

Result<int> handle_internal_capabilities(GlobalArgs& g, const zub::cli::CapabilitiesArgs& args) {
    auto doc = internal_capabilities_document(args);
    if (!doc) return fail(doc.error());
    return print(g, "zub capabilities", std::move(*doc));
}

// ---- api ----

Result<json> parse_api_request_json(const std::optional<std::string>& request) {
    if (!request) return json(nullptr);
    // The file the text names (file://, @ or a plain path), else the text:
    // a file:// naming nothing fails as JSON.
    auto text = zub::handler::meta::read_api_request_text(*request);
    if (!text) return fail(text.error());
    auto v = parse_json_text(*text);
    if (!v) return fail(CliError::validation(fmt::format("invalid --request JSON: {}", v.error().message())));
    return v;
}

Result<int> handle_internal_api(GlobalArgs& g, const zub::cli::ApiArgs& args) {
    const std::string command = fmt::format("zub api {} {}", args.group, args.action);
    const bool zh = g.documentation_language == std::optional<std::string>("zh");
    if (args.describe || g.describe) {
        DeclaredChinese chinese(zh, internal_declared_zh);
        const auto* row = internal_registry_row("zub api");
        json meta{{"capability", row ? internal_registry_row_json(*row) : json(nullptr)},
                  {"command", command},
                  {"description",
                   zh ? fmt::format("受保护的 ZUB 工具 API 元数据：{}.{}；zub-cli 仅执行高层工作流", args.group, args.action)
                      : fmt::format("Guarded ZUB utility API metadata for {}.{}; zub-cli executes high-level "
                                    "workflows only",
                                    args.group, args.action)},
                  {"endpoint_mode_only", true},
                  {"layer", "meta"},
                  {"mode", "guarded_utility"},
                  {"raw_api_execution_implemented", false},
                  {"service", "zub"},
                  {"supports_dry_run", true},
                  {"supports_force", false}};
        if (zh) localize_internal_output(meta);
        return print(g, command, std::move(meta));
    }
    auto request = parse_api_request_json(args.request);
    if (!request) return fail(request.error());
    if (!g.dry_run)
        return fail(CliError::validation(
            "zub-cli raw API execution is not implemented; use --dry-run to inspect the planned request or --describe "
            "for metadata"));
    return print(g, command,
                 json{{"action", args.action},
                      {"endpoint_mode_only", true},
                      {"group", args.group},
                      {"message",
                       "zub-cli exposes high-level ZUB workflows and utilities; raw API execution is intentionally "
                       "disabled"},
                      {"mode", "guarded_utility"},
                      {"raw_api_execution_implemented", false},
                      {"request", std::move(*request)},
                      {"status", "planned_not_executed"}});
}

// ---- completion ----

std::vector<std::string> internal_completion_words() {
    std::vector<std::string> words;
    for (const auto& r : internal_registry()) {
        if (!r.command.starts_with("zub ")) continue;
        std::string_view rest = r.command.substr(4);
        auto start = rest.find_first_not_of(" \t\n\r\f\v");
        if (start == std::string_view::npos) continue;
        rest.remove_prefix(start);
        words.emplace_back(rest.substr(0, rest.find_first_of(" \t\n\r\f\v")));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

Result<std::string> internal_completion_script(std::string_view shell) {
    CompletionFamily f{.family_word = "zub",
                       .dedicated_name = "zub-cli",
                       .function_name = "_zub_complete",
                       .words = internal_completion_words(),
                       .flags = {},
                       .final_line_feed = false,
                       .fish_family_line_first = true};
    if (shell == "zsh") return zsh_completion_script(f);
    if (shell == "bash") return bash_completion_script(f);
    if (shell == "fish") return fish_completion_script(f);
    if (shell == "powershell") return powershell_completion_script(f);
    return fail(CliError::validation(
        fmt::format("unsupported completion shell '{}': expected bash, zsh, fish, or powershell", shell)));
}

// A utility's --describe answers with its record and does nothing else.
Result<int> describe_utility(const GlobalArgs& g, std::string command, bool zh) {
    DeclaredChinese chinese(zh, internal_declared_zh);
    auto d = describe_internal_command(command);
    json value = d ? to_value(*d) : json(nullptr);
    if (zh) localize_internal_output(value);
    return print(g, std::move(command), std::move(value));
}

Result<int> handle_internal_completion(GlobalArgs& g, const CompletionArgs& args) {
    if (g.describe) return describe_utility(g, "zub completion", g.documentation_language == std::optional<std::string>("zh"));
    auto script = internal_completion_script(args.shell);
    if (!script) return fail(script.error());
    return print(g, "zub completion",
                 json{{"command_count", internal_registry().size()},
                      {"script", std::move(*script)},
                      {"shell", args.shell},
                      {"status", "generated"}});
}

// ---- skill ----

Result<int> handle_internal_skill(GlobalArgs& g, const SkillCommand& cmd) {
    // The edition declares one row for both actions; their --language is the describe's.
    if (g.describe) {
        const auto* l = std::get_if<SkillListArgs>(&cmd.action);
        auto language = l ? l->language : std::get<SkillExportArgs>(cmd.action).language;
        return describe_utility(g, "zub skill", language == zub::cli::DocLanguage::Zh);
    }
    if (const auto* list = std::get_if<SkillListArgs>(&cmd.action))
        return print(g, "zub skill list", internal_skill_list_data(list->language == zub::cli::DocLanguage::Zh));
    const auto& exp = std::get<SkillExportArgs>(cmd.action);
    const bool zh = exp.language == zub::cli::DocLanguage::Zh;
    auto items = select_internal_skills(exp.name, exp.dir);
    if (!items) return fail(items.error());
    if (g.dry_run) return print(g, "zub skill export", plan_internal_skill_export(*items, exp.dir, zh));
    auto written = export_internal_skills(*items, exp.dir, zh);
    if (!written) return fail(written.error());
    return print(g, "zub skill export", std::move(*written));
}

}  // namespace mirel::internal

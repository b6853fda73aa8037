#include "filaro/handler/meta/describe.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/replace.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

constexpr std::string_view kDryRunNote = "returns a deterministic plan without mutating local files or Filaro resources";
constexpr std::string_view kOutputNote = "success and failure paths use Envelope plus --query and multi-format rendering";
std::map<std::string, std::string> high_level_notes(const cli::HighLevelDecl& h) {
    std::map<std::string, std::string> n = {
        {"target_resolution",
         "accept filaro://instance/space/path URI or --instance/--space/--folder/--file flags; --by-name resolves "
         "instance/space names to IDs before execution"},
        {"dry_run", std::string(kDryRunNote)},
        {"output", std::string(kOutputNote)},
        {"progress", "execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress"},
        {"list_echo",
         "listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo"},
        {"checkpoint", "stable task fingerprint plus atomic lock when the command supports checkpoint state"},
        {"low_level_boundary",
         "Filaro Low-Level CLI is not implemented; High-Level commands wrap ZQD API actions directly"},
    };
    for (const auto& note : h.routing) n[std::string(note.key)] = note.text;
    return n;
}

std::string example_prefix_or(std::string_view fallback) {
    const char* v = std::getenv("MIREL_FILARO_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return std::string(fallback);
}

std::vector<std::string> high_level_examples(std::string_view label, const cli::HighLevelDecl& h) {
    const std::string b = apply_filaro_example_prefix(label);
    std::vector<std::string> e = {b + " ... --output json | jq '.data'", b + " ... --query 'data'"};
    for (auto example : h.filter_examples) {
        std::string t(example);
        support::replace_all(t, " | qo-filaro ", " | " + example_prefix_or("qo-filaro") + " ");
        e.push_back(apply_filaro_example_prefix(t));
    }
    return e;
}

// ---- utility metadata ----

json describe_parameter_object(std::string_view name, bool required, std::string_view description,
                               std::string_view location) {
    return {{"name", name},
            {"location", location},
            {"required", required},
            {"description", description},
            {"schema", {{"type", mcp_option_json_type(name)}}}};
}

std::optional<std::string_view> description_override(std::string_view text) {
    if (text == "qo-filaro serve") return "Start the registry-backed Filaro MCP server.";
    if (text == "qo-filaro skill export") return "Export Filaro Markdown SKILL.md files for external consumers.";
    if (text == "qo-filaro completion") return "Generate shell completion scripts and installation snippets for Filaro CLI names.";
    if (text == "qo-filaro skill list") return "List Filaro skill metadata from the live registry.";
    return std::nullopt;
}

void add_routing(json& r, std::string_view text) {
    if (text == "qo-filaro crt") {
        for (const auto& n : cli::find_command_decl("crt")->high_level->routing) r[std::string(n.key)] = n.text;
    } else if (text == "qo-filaro auth") {
        r["mode_resolution"] = "--auth-mode <MODE> > profile auth_mode > FILARO_AUTH_MODE > aksk";
        r["unified_identity"] =
            "Unified uses the same-name external profile, ignores local AK/SK and OAuth credentials, and delegates "
            "login/logout to `qo login` / `qo logout`";
    } else if (text == "qo-filaro serve") {
        r["transport_matrix"] =
            "stdio uses stdin/stdout and opens no TCP listener; sse starts a local HTTP/SSE listener of the MCP server "
            "on 127.0.0.1:<port>";
        r["tool_source"] = "MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by serve";
        r["call_semantics"] = "tools/call plans by default; include execute=true to run the underlying CLI command";
    } else if (text == "qo-filaro completion") {
        r["install_flow"] =
            "the command returns an Envelope; install by extracting data.script, then source bash output, add ~/.zfunc "
            "to zsh fpath and run compinit, write fish output under ~/.config/fish/completions, or append PowerShell "
            "output to $PROFILE";
        r["registered_command_names"] = "generated scripts register qo-filaro-cli and qo-filaro";
    } else if (text == "qo-filaro skill list" || text == "qo-filaro skill export") {
        r["format"] = "Markdown SKILL.md pack with root index plus per-domain command skills";
        r["consumers"] = "external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement";
        r["serve_relationship"] = "serve uses the same live registry data but does not read the exported Markdown skill directory";
    }
}

std::vector<std::string> meta_examples(std::string_view text) {
    auto d = [](std::string_view s) { return public_filaro_command(s); };
    if (text == "qo-filaro auth")
        return {d("qo-filaro auth status"), d("qo-filaro --profile default --auth-mode unified auth status"),
                d("qo-filaro config set auth_mode unified"), "qo login", "qo logout"};
    if (text == "qo-filaro serve")
        return {d("qo-filaro serve --mcp"), d("qo-filaro serve --mcp --transport sse --port 9090"),
                d("qo-filaro serve --mcp --dry-run --output json")};
    if (text == "qo-filaro completion") {
        std::string bash = d("qo-filaro completion bash --output json");
        return {bash, bash + " | jq -r '.data.script' > ~/.qo-filaro-completion.bash",
                d("qo-filaro completion zsh --output json") + " | jq -r '.data.script' > ~/.zfunc/_qo-filaro"};
    }
    if (text == "qo-filaro skill list") return {d("qo-filaro skill list"), d("qo-filaro skill list --language zh")};
    if (text == "qo-filaro skill export")
        return {d("qo-filaro skill export --dir ./qo-filaro-skills"),
                d("qo-filaro skill export --name qo_filaro_ls --dir ./qo-filaro-skills --dry-run --output json"),
                d("qo-filaro skill export --language zh --dir ./qo-filaro-skills-zh")};
    return {d(text)};
}

}  // namespace

std::string apply_filaro_example_prefix(std::string_view text) {
    constexpr std::string_view kWord = "qo-filaro ";
    if (!text.starts_with(kWord)) return std::string(text);
    return fmt::format("{} {}", example_prefix_or("qo-filaro"), text.substr(kWord.size()));
}

CommandParameter describe_parameter(const FilaroRegistryParameter& p) {
    bool path = p.name == "path" || p.name == "source" || p.name == "destination";
    CommandParameter c = parameter(std::string(p.name), path ? ParameterLocation::Path : ParameterLocation::Flag,
                                   p.required, std::string(p.description));
    c.schema = JsonBox(json{{"type", mcp_option_json_type(p.name)}});
    return c;
}

std::optional<CommandDescription> describe_filaro_command(std::string_view label) {
    const auto* entry = filaro_command_registry(label);
    const auto* decl = entry ? cli::find_command_decl(entry->domain) : nullptr;
    if (!decl || !decl->high_level) return std::nullopt;
    const cli::HighLevelDecl& h = *decl->high_level;
    std::vector<std::string> wrapped(decl->apis.begin(), decl->apis.end());
    CommandDescription d;
    d.command = std::string(label);
    d.layer = CommandLayer::HighLevel;
    d.api = std::string(h.api);
    d.description = std::string(h.description.empty() ? decl->registry_description : h.description);
    d.risk_level = decl->risk;
    d.supports_dry_run = true;
    d.supports_pipe = h.pipe;
    std::vector<CommandParameter> params;
    for (const auto& p : decl->parameters) params.push_back(describe_parameter(p));
    d.parameters = std::move(params);
    d.scenario_routing = high_level_notes(h);
    d.related_commands = RelatedCommands{std::nullopt, wrapped};
    d.low_level_apis = wrapped;
    d.output_filter_examples = high_level_examples(label, h);
    d.shell_quoting_tips = std::vector<std::string>{
        "Quote Filaro paths that contain spaces or shell metacharacters: qo-filaro cp 'filaro://inst/space/path with "
        "space.txt' ./out.txt",
        "JMESPath literals inside --query use backticks; keep the expression inside single quotes in POSIX shells.",
        "Use --output json when piping Filaro output into jq or another parser."};
    d.wraps_apis = std::move(wrapped);
    return d;
}

CommandDescription describe_high_level_command(const cli::FilaroCommand& cmd) {
    const std::string label = "qo-filaro " + std::string(cli::filaro_command_word(cmd));
    if (auto d = describe_filaro_command(label)) return std::move(*d);
    CommandDescription d;
    d.command = "qo-filaro";
    d.description = "Unknown high-level command";
    return d;
}

std::optional<json> describe_filaro_meta_command(std::string_view text) {
    struct ConfigSub {
        std::string_view text, description;
    };
    for (ConfigSub s : {ConfigSub{"qo-filaro config set", "Set configuration value"},
                        ConfigSub{"qo-filaro config init", "Initialize configuration"},
                        ConfigSub{"qo-filaro config show", "Show effective configuration"}})
        if (text == s.text)
            return json{{"command", text},        {"description", s.description}, {"kind", "command"},
                        {"layer", "meta"},         {"supports_describe", true},    {"supports_help", true}};
    const bool skill_sub = text == "qo-filaro skill list" || text == "qo-filaro skill export";
    const auto* row = filaro_command_registry(skill_sub ? "qo-filaro skill" : text);
    if (!row) return std::nullopt;
    json params = json::array();
    if (text == "qo-filaro skill export") {
        params.push_back(describe_parameter_object("name", false,
                                                   "Optional skill name, command path, or business domain filter", "flag"));
        params.push_back(describe_parameter_object("dir", false, "Output directory for exported Markdown skill files", "flag"));
        params.push_back(describe_parameter_object(
            "language", false, "Documentation language for generated SKILL.md files: en (default) or zh", "flag"));
    } else if (text == "qo-filaro skill list") {
        params.push_back(describe_parameter_object(
            "language", false, "Documentation language for generated skill metadata: en (default) or zh", "flag"));
    } else {
        for (const auto& p : row->parameters)
            params.push_back(describe_parameter_object(p.name, p.required, p.description, p.name == "shell" ? "path" : "flag"));
    }
    json routing = {{"dry_run", kDryRunNote}, {"output", kOutputNote}};
    add_routing(routing, text);
    json apis = json::array();
    for (auto a : row->api_actions) apis.push_back(a);
    const std::string shown = public_filaro_command(text);
    return json{{"command", text},
                {"layer", "meta"},
                {"description", description_override(text).value_or(row->description)},
                {"risk_level", row->risk_level},
                {"supports_dry_run", row->supports_dry_run},
                {"supports_pipe", false},
                {"parameters", std::move(params)},
                {"scenario_routing", std::move(routing)},
                {"related_commands", {{"low_level", apis}}},
                {"low_level_apis", apis},
                {"wraps_apis", apis},
                {"examples", meta_examples(text)},
                {"output_filter_examples",
                 {shown + " --output json | jq '.data'", shown + " --output json --query 'data'"}},
                {"shell_quoting_tips",
                 {"Quote paths and JSON/JMESPath expressions that contain shell metacharacters.",
                  "The command returns an Envelope; extract payload fields from data.*."}}};
}

json describe_filaro_config() {
    json subs = json::array();
    subs.push_back({{"name", "init"}, {"description", "Initialize configuration"}, {"risk_level", "low"}});
    subs.push_back({{"name", "show"}, {"description", "Show effective configuration"}, {"risk_level", "low"}});
    subs.push_back({{"name", "set"}, {"description", "Set configuration value"}, {"risk_level", "low"}});
    return {{"command", "qo-filaro config"}, {"description", "Configuration management"},
            {"kind", "command_group"},      {"layer", "meta"},
            {"subcommands", std::move(subs)}, {"supports_describe", true},
            {"supports_help", true}};
}

std::optional<json> describe_filaro_label(std::string_view label) {
    if (auto d = describe_filaro_command(label)) return to_value(*d);
    if (label == "qo-filaro config") return describe_filaro_config();
    return describe_filaro_meta_command(label);
}

}  // namespace mirel::filaro

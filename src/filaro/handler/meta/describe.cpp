#include "filaro/handler/meta/describe.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/replace.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

struct HighLevelRow {
    std::string_view label;
    std::string_view api;
    std::string_view description;
    RiskLevel risk;
    bool pipe;
};

constexpr HighLevelRow kHighLevel[] = {
    {"qo-filaro cp", "put_file + get_file + copy_file", "Copy local files, Filaro files, or folders", RiskLevel::Medium,
     true},
    {"qo-filaro mv", "rename_file + rename_folder + copy_file + delete_file",
     // One text with the registry row: a same-space move is a rename.
     "Move files or folders by same-space rename or copy plus source delete", RiskLevel::Critical, false},
    {"qo-filaro sync", "list_files + put_file + get_file + delete_file",
     "Synchronize source and destination incrementally", RiskLevel::Critical, false},
    {"qo-filaro crt", "create_instance + create_space", "Create an instance or space", RiskLevel::Medium, false},
    {"qo-filaro del", "delete_instance + delete_space", "Delete an instance or space", RiskLevel::Critical, false},
    {"qo-filaro rm", "delete_file + delete_folder + abort_multipart_upload",
     "Delete a file, folder, or recursively clear a space", RiskLevel::Critical, false},
    {"qo-filaro ls",
     "get_instance + get_space + list_instances + list_spaces + list_my_spaces + list_my_group_spaces + list_files",
     "List instances, spaces, or files by target depth", RiskLevel::Low, true},
    {"qo-filaro stat", "get_instance + get_space + head_file", "Show instance, space, file, or folder metadata",
     RiskLevel::Low, true},
    {"qo-filaro du", "list_files", "Calculate file size statistics for a folder", RiskLevel::Low, true},
    {"qo-filaro find", "list_files", "Find files by name, size, or mtime", RiskLevel::Low, true},
    {"qo-filaro cat", "get_file", "Stream file content", RiskLevel::Low, true},
    {"qo-filaro put",
     "put_file + initiate_multipart_upload + upload_part + complete_multipart_upload + abort_multipart_upload",
     "Upload stdin to a file", RiskLevel::Medium, true},
    {"qo-filaro mkdir", "create_folder", "Create a folder", RiskLevel::Medium, false},
};

constexpr std::string_view kDryRunNote = "returns a deterministic plan without mutating local files or Filaro resources";
constexpr std::string_view kOutputNote = "success and failure paths use Envelope plus --query and multi-format rendering";
constexpr std::string_view kCriticalGuard =
    "critical delete paths require --force and, in non-interactive shells, exact --confirm <deleted-source-or-target>";

std::map<std::string, std::string> high_level_notes(std::string_view label) {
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
    if (label == "qo-filaro put") {
        n["input"] = "reads stdin and writes it to exactly one Filaro file target; pipe-friendly for cat | gzip | put";
        n["multipart"] =
            "stdin input at or above --multipart-threshold uses initiate_multipart_upload + upload_part + "
            "complete_multipart_upload; failures abort_multipart_upload";
    } else if (label == "qo-filaro crt") {
        n["create_defaults"] =
            "Instance: AK/SK defaults --service-type to tarnwick and OAuth defaults it to paas. Space: OAuth user Space "
            "ownership defaults to the logged-in user_id; --owner-type group requires --owner-id.";
    } else if (label == "qo-filaro mv" || label == "qo-filaro del") {
        n["destructive_guard"] = kCriticalGuard;
    } else if (label == "qo-filaro rm") {
        n["destructive_guard"] = kCriticalGuard;
        n["target_scope"] = "rm accepts file/folder targets only; use qo-filaro del for instance or space deletion";
        n["recursive_delete"] =
            "bottom-up mode lists children then deletes files before folders; direct mode asks the service to delete "
            "the folder target";
    } else if (label == "qo-filaro sync") {
        n["destructive_guard"] =
            "sync --delete is critical: interactive shells may confirm or use --force; non-interactive shells require "
            "--force plus exact --confirm <destination>";
    } else if (label == "qo-filaro ls") {
        n["target_matrix"] =
            "AK/SK no target -> list_instances collection; OAuth no target -> the credentials-bound single Instance, "
            "missing binding -> oauth_instance_required, and OAuth root rejects --marker; AK/SK instance target -> "
            "list_spaces; OAuth instance target -> list_my_spaces and --owner-type group -> list_my_group_spaces; "
            "instance/space[/folder] target -> list_files";
        n["output_shapes"] =
            "instance listing returns data.instances; space listing returns data.spaces; JSON file listing returns raw "
            "data.files/data.folders; table/csv render a synthesized typed row view";
    }
    return n;
}

std::string example_prefix_or(std::string_view fallback) {
    const char* v = std::getenv("MIREL_FILARO_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return std::string(fallback);
}

std::vector<std::string> high_level_examples(std::string_view label) {
    const std::string b = apply_filaro_example_prefix(label);
    std::vector<std::string> e = {b + " ... --output json | jq '.data'", b + " ... --query 'data'"};
    if (label == "qo-filaro cp" || label == "qo-filaro mv" || label == "qo-filaro sync") {
        e.push_back(b + " ... --dry-run --query 'data.plan'");
        e.push_back(b + " ... --dry-run --query 'data.impact'");
    } else if (label == "qo-filaro crt" || label == "qo-filaro del") {
        e.push_back(b + " ... --dry-run --query 'data.request_plan'");
    } else if (label == "qo-filaro rm") {
        e.push_back(apply_filaro_example_prefix("qo-filaro rm filaro://inst/space/docs/ --dry-run --query 'data.impact'"));
    } else if (label == "qo-filaro ls") {
        e.push_back(apply_filaro_example_prefix("qo-filaro ls filaro://inst/space/docs/ --query 'data.files[*].file_path'"));
        e.push_back(apply_filaro_example_prefix("qo-filaro ls --instance inst --space space --query 'pagination.next_marker'"));
    } else if (label == "qo-filaro cat") {
        e.push_back(apply_filaro_example_prefix(
            "qo-filaro cat filaro://inst/space/docs/a.txt --output json --query 'data.content'"));
    } else if (label == "qo-filaro put") {
        std::string t = "qo-filaro cat filaro://inst/space/docs/a.txt | gzip | qo-filaro put filaro://inst/space/docs/a.txt.gz";
        support::replace_all(t, " | qo-filaro ", " | " + example_prefix_or("qo-filaro") + " ");
        e.push_back(apply_filaro_example_prefix(t));
    }
    return e;
}

std::vector<std::string> split_api_text(std::string_view api) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= api.size()) {
        std::size_t j = api.find('+', i);
        if (j == std::string_view::npos) j = api.size();
        auto piece = utf8::trim(api.substr(i, j - i));
        if (!piece.empty()) out.emplace_back(piece);
        i = j + 1;
    }
    return out;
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
        r["create_defaults"] =
            "Instance: AK/SK defaults --service-type to tarnwick and OAuth defaults it to paas. Space: OAuth user Space "
            "ownership defaults to the logged-in user_id; --owner-type group requires --owner-id.";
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
    const HighLevelRow* row = nullptr;
    for (const auto& r : kHighLevel)
        if (r.label == label) row = &r;
    if (!row) return std::nullopt;
    const auto* entry = filaro_command_registry(label);
    std::vector<std::string> wrapped;
    if (entry)
        for (auto a : entry->api_actions) wrapped.emplace_back(a);
    else
        wrapped = split_api_text(row->api);
    CommandDescription d;
    d.command = std::string(label);
    d.layer = CommandLayer::HighLevel;
    d.api = std::string(row->api);
    d.description = std::string(row->description);
    d.risk_level = row->risk;
    d.supports_dry_run = true;
    d.supports_pipe = row->pipe;
    if (entry) {
        std::vector<CommandParameter> params;
        for (const auto& p : entry->parameters) params.push_back(describe_parameter(p));
        d.parameters = std::move(params);
    }
    d.scenario_routing = high_level_notes(label);
    d.related_commands = RelatedCommands{std::nullopt, wrapped};
    d.low_level_apis = wrapped;
    d.output_filter_examples = high_level_examples(label);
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

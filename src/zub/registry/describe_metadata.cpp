#include "zub/registry/describe_metadata.hpp"

#include <nlohmann/json.hpp>

#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::registry {

namespace {

template <class... T>
bool one_of(std::string_view v, T... xs) {
    return ((v == xs) || ...);
}

std::string schema_type(std::string_view n) {
    if (one_of(n, "mcp", "cost", "force", "delete", "destroy", "parents", "progress", "recursive", "list-echo",
               "size-only", "checkpoint", "no-clobber", "no-progress", "no-manifest", "no-list-echo", "all-versions",
               "include-parent", "human-readable", "include-uploads", "exact-timestamps", "report-failures-only",
               "bucket-object-lock-enabled"))
        return "boolean";
    if (one_of(n, "days", "port", "top-k", "expires", "max-keys", "max-depth", "list-concurrency",
               "batch-concurrency", "multipart-concurrency"))
        return "integer";
    return "string";
}

}  // namespace

CommandParameter typed_command_parameter(const CapabilityParameter& p, bool has_body_contract) {
    CommandParameter out;
    if (has_body_contract && p.name == "config") {
        out.name = "config(body)";
        out.location = ParameterLocation::Body;
        out.schema = nlohmann::json{{"type", "object"}};
    } else {
        out.name = p.name;
        auto loc = parse_parameter_location(p.location);
        out.location = loc && *loc != ParameterLocation::Flag ? *loc : ParameterLocation::Flag;
        out.schema = nlohmann::json{{"type", schema_type(p.name)}};
    }
    out.required = p.required;
    out.description = p.description;
    return out;
}

std::vector<CommandParameter> collect_typed_parameters(const std::vector<CapabilityParameter>& ps,
                                                       bool has_body_contract) {
    std::vector<CommandParameter> out;
    for (const auto& p : ps) out.push_back(typed_command_parameter(p, has_body_contract));
    return out;
}

// The result shapes these point into: cp and mv print a batch summary
// (`succeeded`, `failed`, `skipped`, `total_bytes`, ...), sync prints
// `copied`, `skipped`, `deleted`, `failed` and `status`, ls prints `objects`
// and `common_prefixes`, and rm/rb dry runs carry `impact`.
std::vector<std::string> output_filter_examples(std::string_view row_command) {
    std::string c = public_zub_command(row_command);
    std::vector<std::string> out = {c + " ... --output json | jq '.data'", c + " ... --query 'data'"};
    if (row_command == "qo-zub sync") {
        out.push_back(c + " ... --query 'data.status'");
        out.push_back(c + " ... --query 'data.[copied, deleted, failed]'");
    } else if (row_command == "qo-zub cp" || row_command == "qo-zub mv") {
        out.push_back(c + " ... --query 'data.failed'");
        out.push_back(c + " ... --query 'data.total_bytes'");
    } else if (row_command == "qo-zub rm" || row_command == "qo-zub rb") {
        out.push_back(c + " ... --dry-run --query 'data.impact'");
    } else if (row_command == "qo-zub ls") {
        out.push_back(c + " zub://bucket/prefix --query 'data.objects[*].key'");
        out.push_back(c + " zub://bucket --query 'data.common_prefixes[*]'");
    }
    return out;
}

std::map<std::string, std::string> command_agent_guidance(const CapabilityRow& row) {
    std::map<std::string, std::string> m;
    if (row.endpoint_rule) {
        m["endpoint_rule"] = *row.endpoint_rule;
        m["endpoint_kind"] = one_of(*row.endpoint_rule, "control", "ControlPlane", "Control Plane") ? "ControlPlane"
                                                                                                     : "DataPlane";
    }
    if (row.method) m["method"] = *row.method;
    if (row.body_contract) m["body_contract"] = *row.body_contract;
    m["dry_run"] = "returns a deterministic plan without mutating local files or ZUB resources";
    m["target_resolution"] = "accept zub://bucket[/key] URI or command-specific --bucket/--key flags where supported";
    m["output"] = "success and failure paths use Envelope plus --query and multi-format rendering";
    m["progress"] = "execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress";
    m["list_echo"] = "listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo";
    m["checkpoint"] = "stable task fingerprint plus atomic lock when the command supports checkpoint state";
    m["low_level_boundary"] = "ZUB High-Level commands wrap ZUB OpenAPI actions directly";
    const std::string& c = row.command;
    if (c == "qo-zub rb") {
        m["recursive_delete"] = "bucket deletion only calls DeleteBucket; object cleanup is handled by qo-zub rm";
    } else if (c == "qo-zub sync") {
        m["sync_matrix"] =
            "lists both sides, transfers changed objects, and deletes destination extras only when --delete is set";
    } else if (c == "qo-zub bucket create") {
        m["bucket_target"] =
            "accept either uri=zub://bucket or bucket_name=<bucket> (CLI --bucket <bucket>); provide exactly one";
    } else if (c == "qo-zub serve") {
        m["transport_matrix"] = "stdio uses stdin/stdout and opens no TCP listener; sse starts a local cpp-httplib "
                                "HTTP/SSE listener on 127.0.0.1:<port>";
        m["tool_source"] =
            "MCP tools are rebuilt from the in-process skill registry; exported Markdown skill files are not read by "
            "serve";
        m["call_semantics"] = "tools/call plans by default; include execute=true to run the underlying CLI command";
    } else if (c == "qo-zub restore") {
        m["batch"] = "single object by default; --recursive or --manifest expands multiple restore requests";
    } else if (c == "qo-zub skill list" || c == "qo-zub skill export") {
        m["format"] = "Markdown SKILL.md pack with root index plus per-domain command skills";
        m["consumers"] =
            "external Agent catalogs, prompt context, documentation generators, adapters, and MCP tool advertisement";
        m["serve_relationship"] =
            "serve uses the same live registry data but does not read the exported Markdown skill directory";
    } else if (c == "qo-zub ls") {
        m["target_matrix"] = "no target -> ListBuckets; bucket or prefix target -> ListObjects";
        m["output_shapes"] = "bucket listing mirrors qo-zub bucket list; JSON object listing uses raw "
                             "data.objects/data.common_prefixes; table/csv render a synthesized typed row view";
    } else if (c == "qo-zub completion") {
        m["install_flow"] =
            "the command returns an Envelope; install by extracting data.script, then source bash output, add "
            "~/.zfunc to zsh fpath and run compinit, write fish output under ~/.config/fish/completions, or append "
            "PowerShell output to $PROFILE";
        m["registered_command_names"] = "generated scripts register qo-zub-cli and qo-zub";
    } else if (c == "qo-zub cp") {
        m["transfer_matrix"] = "local->ZUB uses PutObject; ZUB->local uses GetObject; ZUB->ZUB uses CopyObject; "
                               "--recursive expands prefixes with ListObjects";
    } else if (c == "qo-zub mv") {
        m["transfer_matrix"] =
            "copy phase follows cp behavior; source delete uses DeleteObject after destination confirmation";
    } else if (c == "qo-zub rm") {
        m["target_scope"] = "rm accepts object or prefix targets only; use qo-zub rb for bucket deletion";
        m["destructive_guard"] =
            "critical delete paths require --force and, in non-interactive shells, exact --confirm <target>";
        m["recursive_delete"] =
            "recursive prefix deletes list objects first; HNS targets can use bottom-up or direct mode";
    }
    return m;
}

std::optional<CommandDescription> describe_command_metadata(std::string_view command) {
    auto row = capability_row_for_command(command, true);
    if (!row) return std::nullopt;
    CommandDescription d;
    d.command = row->command;
    auto layer = parse_command_layer(row->layer);
    d.layer = layer && *layer != CommandLayer::HighLevel ? *layer : CommandLayer::HighLevel;
    if (!row->apis.empty()) {
        std::string joined;
        for (const auto& a : row->apis) joined += (joined.empty() ? "" : " + ") + a;
        d.api = joined;
        d.low_level_apis = row->apis;
        d.wraps_apis = row->apis;
    }
    d.description = row->description;
    d.risk_level = parse_risk_level(row->risk_level).value_or(RiskLevel::Low);
    d.supports_dry_run = row->supports_dry_run;
    d.supports_pipe = row->supports_pipe;
    if (row->parameters) d.parameters = collect_typed_parameters(*row->parameters, row->body_contract.has_value());
    d.scenario_routing = command_agent_guidance(*row);
    if (!row->related_commands.empty()) d.related_commands = RelatedCommands{std::nullopt, row->related_commands};
    d.output_filter_examples = output_filter_examples(row->command);
    d.shell_quoting_tips = std::vector<std::string>{
        "Quote paths and object keys that contain spaces or shell metacharacters.",
        "JMESPath literals inside --query use backticks; keep the whole expression quoted."};
    return d;
}

}  // namespace mirel::zub::registry

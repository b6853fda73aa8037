/*
 * Turns a capability row into the record that describes one command: typed parameters, guidance
 * notes, filter examples and quoting tips. describe_command_metadata looks the row up and fills
 * the record from it, calling the other functions here for the parameters, guidance and examples.
 * They are given the command spelling stored in the row, which is the key both to the parser's
 * argument types and to the command's own declaration with its extra notes and filters.
 */
#include "zub/registry/describe_metadata.hpp"

#include <nlohmann/json.hpp>

#include "cli/introspect.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/phrases.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/one_of.hpp"

namespace mirel::zub::registry {

std::string_view parameter_json_type(std::string_view command, std::string_view name) {
    // An empty command, or one without a parser spec, is looked up against an empty argument list,
    // so the call still yields a type instead of dereferencing null.
    const mirel::cli::CommandSpec* spec = command.empty() ? nullptr : find_command_spec(command);
    return mirel::cli::parameter_json_type(spec ? spec->args : std::span<const mirel::cli::ArgSpec>{}, name);
}

CommandParameter typed_command_parameter(const CapabilityParameter& p, bool has_body_contract,
                                         std::string_view command) {
    CommandParameter out;
    // With a body contract, config stands for the request body: it is shown as config(body) with
    // type object, and the parser's type is not consulted. Without a contract the same name takes
    // the ordinary branch below.
    if (has_body_contract && p.name == "config") {
        out.name = "config(body)";
        out.location = ParameterLocation::Body;
        out.schema = nlohmann::json{{"type", "object"}};
    } else {
        out.name = p.name;
        auto loc = parse_parameter_location(p.location);
        // A location text that does not parse counts as a flag.
        out.location = loc && *loc != ParameterLocation::Flag ? *loc : ParameterLocation::Flag;
        out.schema = nlohmann::json{{"type", parameter_json_type(command, p.name)}};
    }
    out.required = p.required;
    out.description = p.description;
    return out;
}

std::vector<CommandParameter> collect_typed_parameters(const std::vector<CapabilityParameter>& ps,
                                                       bool has_body_contract, std::string_view command) {
    std::vector<CommandParameter> out;
    for (const auto& p : ps) out.push_back(typed_command_parameter(p, has_body_contract, command));
    return out;
}

// The result shapes these point into: cp and mv print a batch summary
// (`succeeded`, `failed`, `skipped`, `total_bytes`, ...), sync prints
// `copied`, `skipped`, `deleted`, `failed` and `status`, ls prints `objects`
// and `common_prefixes`, and rm/rb dry runs carry `impact`.
std::vector<std::string> output_filter_examples(std::string_view row_command) {
    std::string c = public_zub_command(row_command);
    std::vector<std::string> out = {c + " ... --output json | jq '.data'", c + " ... --query 'data'"};
    // The lookup uses the row's own spelling, because the display form in c may carry another
    // prefix. Tails are joined without a separator, so they must bring their own leading blank.
    if (const auto* decl = cli::find_capability_decl(row_command))
        for (auto tail : decl->output_filters) out.push_back(c + std::string(tail));
    return out;
}

std::map<std::string, std::string> command_agent_guidance(const CapabilityRow& row) {
    std::map<std::string, std::string> m;
    if (row.endpoint_rule) {
        m["endpoint_rule"] = *row.endpoint_rule;
        // The rule "control" gives ControlPlane and "data" gives DataPlane; a row without a rule
        // gets neither endpoint key.
        m["endpoint_kind"] = one_of(*row.endpoint_rule, "control", "ControlPlane", "Control Plane") ? "ControlPlane"
                                                                                                     : "DataPlane";
    }
    if (row.method) m["method"] = *row.method;
    if (row.body_contract) m["body_contract"] = *row.body_contract;
    m["dry_run"] = declared(phrase_en::returns_deterministic_plan_without);
    m["target_resolution"] = declared(phrase_en::accept_zub_bucket_key_uri);
    m["output"] = declared(phrase_en::success_failure_paths_use_envelope);
    m["progress"] = declared(phrase_en::execution_stderr_auto_enabled_tty);
    m["list_echo"] = declared(phrase_en::listing_stderr_auto_enabled_tty);
    m["checkpoint"] = declared(phrase_en::stable_task_fingerprint_plus_atomic);
    m["low_level_boundary"] = declared(phrase_en::zub_high_level_commands_wrap);
    // Runs last, so a note declared for this command replaces a general one under the same key,
    // such as dry_run.
    if (const auto* decl = cli::find_capability_decl(row.command))
        for (const auto& n : decl->guidance) m[std::string(n.key)] = declared(n.text);
    return m;
}

std::optional<CommandDescription> describe_command_metadata(std::string_view command) {
    auto row = capability_row_for_command(command, true);
    if (!row) return std::nullopt;
    CommandDescription d;
    d.command = row->command;
    auto layer = parse_command_layer(row->layer);
    // A layer text that does not parse falls back to HighLevel.
    d.layer = layer && *layer != CommandLayer::HighLevel ? *layer : CommandLayer::HighLevel;
    if (!row->apis.empty()) {
        std::string joined;
        // The separator is added only once joined has text, so GetObject and HeadObject give
        // "GetObject + HeadObject".
        for (const auto& a : row->apis) joined += (joined.empty() ? "" : " + ") + a;
        d.api = joined;
        d.low_level_apis = row->apis;
        d.wraps_apis = row->apis;
    }
    d.description = row->description;
    // An unknown risk text is reported as Low.
    d.risk_level = parse_risk_level(row->risk_level).value_or(RiskLevel::Low);
    d.supports_dry_run = row->supports_dry_run;
    d.supports_pipe = row->supports_pipe;
    // The presence of a body contract decides whether a config parameter is described as the
    // request body.
    if (row->parameters)
        d.parameters = collect_typed_parameters(*row->parameters, row->body_contract.has_value(), row->command);
    d.scenario_routing = command_agent_guidance(*row);
    if (!row->related_commands.empty()) d.related_commands = RelatedCommands{std::nullopt, row->related_commands};
    d.output_filter_examples = output_filter_examples(row->command);
    d.shell_quoting_tips = std::vector<std::string>{
        declared(phrase_en::quote_paths_object_keys_contain),
        declared(phrase_en::jmespath_literals_inside_query_use)};
    return d;
}

}  // namespace mirel::zub::registry

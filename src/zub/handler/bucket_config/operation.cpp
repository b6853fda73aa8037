/*
 * Carries a parsed bucket-configuration action to one of three ends: a printed description, a
 * dry-run plan or a sent request. handle_bucket_config_command wraps the table lookup and
 * build_operation in a builder, and handle_group calls that builder and works from the
 * BucketConfigOperation it returns. The order in handle_group matters: describe comes first, then
 * the header check, the dry run, the confirmation of destructive operations, and last the client
 * and the request. The small functions at the top help to fill the operation's record, query and
 * body.
 */
#include "zub/handler/bucket_config/operation.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/confirm.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "core/support/crypto.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/handler/confirm_gate.hpp"
#include "core/support/utf8.hpp"

namespace mirel::zub::handler::bucket_config {

using nlohmann::json;

// The texts of spec are copied into owned strings, so the operation does not depend on what the
// views point to. identity and supports_pipe keep their defaults here; a caller that needs them
// sets them on the returned record.
BucketConfigOperation op_with_headers(const OpSpec& spec, std::string bucket, StrMap query, StrMap headers,
                                      std::optional<std::string> body, std::vector<CommandParameter> parameters,
                                      bool force) {
    // The map compares keys by exact case, so only a lower-case "content-type" counts as already
    // given. This has to run before body is moved into the record.
    if (body && !headers.contains("content-type")) headers["content-type"] = "application/json";
    BucketConfigOperation op;
    op.command = std::string(spec.command);
    op.api = std::string(spec.api);
    op.description = std::string(spec.description);
    op.method = std::string(spec.method);
    op.bucket = std::move(bucket);
    op.query = std::move(query);
    op.headers = std::move(headers);
    op.body = std::move(body);
    op.risk = spec.risk;
    op.parameters = std::move(parameters);
    op.destructive = spec.destructive;
    op.force = force;
    return op;
}

// An empty value marks a key that stands alone: query_flag("cors") gives {"cors": ""}.
StrMap query_flag(std::string_view key) { return {{std::string(key), ""}}; }

std::string content_md5_base64(std::string_view body) { return crypto::base64_encode(crypto::md5(body)); }

Result<std::string> json_bytes_from_input(std::string_view input) {
    auto v = read_json_input(input);
    if (!v) return fail(v.error());
    // dump() without an indent writes no spaces, and the object type keeps its keys sorted, so {
    // "b": 1, "a": 2 } becomes {"a":2,"b":1}.
    return v->dump();
}

Result<std::string> required_config_body(const std::optional<std::string>& config, std::string_view command) {
    // Only an absent option ends here; an empty string counts as given and goes on to the JSON
    // reader.
    if (!config) return fail(CliError::validation(fmt::format("{} requires --config JSON body", command)));
    return json_bytes_from_input(*config);
}

json describe_group(const GroupRow& row) { return describe_verb_group(row.word, row.subcommands); }

// Works from a built operation, so the risk, parameters and body shown are those of the action as
// it would run with these arguments.
CommandDescription describe_action(const BucketConfigOperation& op) {
    CommandDescription d;
    d.command = op.command;
    d.layer = CommandLayer::LowLevel;
    d.api = op.api;
    d.description = op.description;
    d.risk_level = op.risk;
    d.supports_dry_run = true;
    d.supports_pipe = op.supports_pipe;
    d.parameters = bucket_config_parameters(op.parameters, op.body.has_value());
    d.scenario_routing = help_and_describe_scenarios(op.command);
    d.wraps_apis = std::vector<std::string>{op.api};
    // The examples name the executable the user runs (qo-zub-cli, mirel-cli qo-zub).
    d.output_filter_examples = output_filter_examples_for(registry::public_zub_command(op.command));
    d.shell_quoting_tips = config_body_quoting_tips();
    return d;
}

namespace {

// What the identifying query values name, control characters escaped.
std::string identity_text(const BucketConfigOperation& op) {
    std::string out;
    // The separator goes before each entry but the first: "id=a" and "domain=b" give "id=a,
    // domain=b".
    for (const auto& i : op.identity) out += (out.empty() ? "" : ", ") + utf8::escape_controls(i);
    return out;
}

}  // namespace

DryRunResult dry_run(const BucketConfigOperation& op) {
    DryRunResult d;
    d.action = op.command;
    // The comparison relies on the RiskLevel enumerators being declared in rising order.
    d.impact = make_impact(op.risk >= RiskLevel::High ? 1 : 0, 0, op.risk);
    d.impact.estimated_duration = "< 1s";
    d.plan.push_back(fmt::format("{} zub://{}", op.method, op.bucket));
    if (op.body) d.warnings.push_back("Request body is omitted from dry-run output; validate your input before execution.");
    if (op.destructive) d.warnings.push_back("This command is destructive; execution requires --force.");
    return d;
}

Result<int> handle_group(GlobalArgs& g, const std::optional<ActionInput>& action, std::string_view group,
                         json group_description, const Builder& builder) {
    // Tested before the missing-subcommand check, so that a bare group can still be described.
    if (g.describe) {
        if (!action) {
            if (auto r = output_result(g, group_description); !r) return fail(r.error());
            return 0;
        }
        auto op = builder(*action);
        // The builder's error is handed on instead of returned, because output_action_description
        // can still describe the command from its metadata when the arguments do not build an
        // operation.
        if (!op) return output_action_description(g, group, fail(op.error()));
        return output_action_description(g, group, describe_action(*op));
    }
    if (!action) return fail(missing_subcommand(group));
    auto op = builder(*action);
    if (!op) return fail(op.error());
    // Runs ahead of the dry run, so a plan is refused for the same bad header that would stop the
    // real request.
    if (auto ok = check_request_headers(op->headers); !ok) return fail(ok.error());
    // Returns before the gate and the client, so a dry run asks for no confirmation and sends
    // nothing.
    if (g.dry_run) {
        if (auto r = output_result(g, to_value(dry_run(*op))); !r) return fail(r.error());
        return 0;
    }
    // Only the deletes are gated: acl set is high risk but runs as asked.
    if (op->destructive)
        if (auto ok = ensure_object_force(g, op->force, op->command, op->bucket, ConfirmIo::from_process(),
                                          identity_text(*op));
            !ok)
            return fail(ok.error());
    // Made only after the gate, so a refused delete ends before the runtime is built.
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    auto e = execute_bucket_request(*client, op->command, op->method, op->bucket, op->query, op->headers, op->body);
    if (!e) return fail(e.error());
    auto r = output_request_result(g, op->method, *e);
    if (!r) return fail(r.error());
    return 0;
}

const GroupRow* find_group(std::string_view word) {
    for (const auto& r : group_rows())
        if (r.word == word) return &r;
    return nullptr;
}

Result<int> handle_bucket_config_command(GlobalArgs& g, std::string_view word, const std::optional<ActionInput>& action) {
    const GroupRow* row = find_group(word);
    // An unknown word is used as typed, so that error messages can still name a group.
    std::string group = fmt::format("qo-zub {}", row ? row->word : word);
    json desc = row ? describe_group(*row) : json::object();
    // Only the words of the group's one list have rows.
    Builder builder = [&](const ActionInput& a) -> Result<BucketConfigOperation> {
        const OpRow* op = find_row(word, a.verb);
        if (!op) return fail(CliError::validation(fmt::format("`{} {}` is not available in this build", group, a.verb)));
        return build_operation(*op, a);
    };
    // The builder holds word and group by reference, which is sound because handle_group calls it
    // only before returning.
    return handle_group(g, action, group, std::move(desc), builder);
}

}  // namespace mirel::zub::handler::bucket_config

/*
 * Builds the records with which low-level commands describe themselves and preview a request.
 * Parameter rows are collected by chained calls on a ParameterList, whose vector is the kind
 * describe_low_level_action takes beside the action's text; describe_low_level_group does the same
 * job for a whole group and returns JSON directly. For a preview, the target text is made first,
 * by object_target_preview when an object is addressed, and low_level_plan then wraps it. Nothing
 * here keeps state between calls.
 */
#include "zub/handler/low_level_describe.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/command_inputs.hpp"
#include "core/agent/phrases.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::handler {

namespace {
using PL = ParameterLocation;
}

// Returns the list itself, as the other row methods do, so calls chain and their order is the
// order of the rows in `p`.
ParameterList& ParameterList::bucket(std::string_view desc) {
    p.push_back(parameter("bucket", PL::Path, true, std::string(desc)));
    return *this;
}

ParameterList& ParameterList::object(std::string_view desc) {
    p.push_back(parameter("object", PL::Path, true, std::string(desc)));
    return *this;
}

// A marker is an ordinary query row with `required` set to true, where q defaults to false.
ParameterList& ParameterList::marker(std::string_view name) { return q(name, "Fixed marker query", true); }

ParameterList& ParameterList::q(std::string_view name, std::string_view desc, bool required) {
    p.push_back(parameter(std::string(name), PL::Query, required, std::string(desc)));
    return *this;
}

ParameterList& ParameterList::h(std::string_view name, std::string_view desc, bool required) {
    p.push_back(parameter(std::string(name), PL::Header, required, std::string(desc)));
    return *this;
}

ParameterList& ParameterList::b(std::string_view name, std::string_view desc, bool required) {
    p.push_back(parameter(std::string(name), PL::Body, required, std::string(desc)));
    return *this;
}

ParameterList& ParameterList::force(std::string_view desc) {
    p.push_back(parameter("force", PL::Flag, false, std::string(desc)));
    return *this;
}

ParameterList& ParameterList::acl() {
    return h("x-zub-acl", "ACL value")
        .h("x-zub-grant-full-control", "Grant full control")
        .h("x-zub-grant-read", "Grant read permission")
        .h("x-zub-grant-read-non-list", "Grant read without list permission")
        .h("x-zub-grant-read-acp", "Grant read ACP permission")
        .h("x-zub-grant-write", "Grant write permission")
        .h("x-zub-grant-write-acp", "Grant write ACP permission");
}

CommandDescription describe_low_level_action(const LowLevelActionText& text, std::vector<CommandParameter> parameters,
                                             std::map<std::string, std::string> examples) {
    CommandDescription d;
    d.command = std::string(text.command);
    d.layer = CommandLayer::LowLevel;
    d.api = std::string(text.api);
    d.description = std::string(text.description);
    d.risk_level = text.risk;
    d.supports_dry_run = true;
    d.supports_pipe = text.pipe;
    d.parameters = std::move(parameters);
    // Empty examples mean "use the standard pair", so an action cannot ask for a record without
    // scenarios by passing an empty map.
    d.scenario_routing = examples.empty() ? help_and_describe_scenarios(text.command) : std::move(examples);
    return d;
}

nlohmann::json describe_low_level_group(std::string_view word, std::span<const LowLevelGroupEntry> entries) {
    nlohmann::json subs = nlohmann::json::array();
    for (const auto& e : entries) {
        nlohmann::json s = {{"name", e.name}, {"api", e.api}, {"risk_level", risk_level_name(e.risk)}};
        // The key is left out when there is no text, so readers of the JSON must not expect
        // "description" in each entry. A Chinese text given without `description` is dropped too.
        if (!e.description.empty()) s["description"] = declared(e.description, e.description_zh);
        subs.push_back(std::move(s));
    }
    return {{"command", fmt::format("qo-zub {}", word)},
            {"kind", "command_group"},
            {"layer", "low_level"},
            {"description", group_describe_text(word)},
            {"supports_help", true},
            {"supports_describe", true},
            {"subcommands", std::move(subs)}};
}

// With no space in the text, rfind gives npos and npos + 1 wraps to 0, so "abort" comes back
// whole. The result is a view into `command` and must not outlive it.
std::string_view action_word(std::string_view command) { return command.substr(command.rfind(' ') + 1); }

DryRunResult low_level_plan(std::string action, std::string_view method, std::string_view target, RiskLevel risk,
                            std::uint64_t affected_objects, std::string_view warning) {
    DryRunResult d;
    d.action = std::move(action);
    // The affected object count and the risk come from the caller; nothing is looked up to
    // estimate them.
    d.impact = make_impact(affected_objects, 0, risk);
    d.impact.estimated_duration = "< 1s";
    d.plan = {fmt::format("{} {}", method, target)};
    if (!warning.empty()) d.warnings = {std::string(warning)};
    return d;
}

Result<std::string> object_target_preview(const std::optional<std::string>& uri,
                                          const std::optional<std::string>& bucket,
                                          const std::optional<std::string>& key) {
    // The parser's error is passed on unchanged, so a preview reports a bad target in the parser's
    // own words.
    auto t = parse_object_target(uri, bucket, key);
    if (!t) return fail(t.error());
    return fmt::format("zub://{}/{}", t->bucket, t->key);
}

}  // namespace mirel::zub::handler

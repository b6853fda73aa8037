/*
 * Turns command descriptions into JSON and supplies the names, risk rule and stock texts that
 * builders put into them. Enumerators map to written names through switches, and the parsers
 * search those same names, so both directions agree. Each record has a field table that gives its
 * JSON keys and which members are dropped when absent; the to_value overloads for records write
 * through these tables, and the longer-named functions at the end forward to them or to the record
 * codec. The tables are built on first use and then shared; nothing else keeps state.
 */
#include "core/agent/describe.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace mirel {

using nlohmann::json;

// These names are both the JSON form and what parse_parameter_location accepts, so changing one
// changes output and input together. The return after the switch serves only a value outside the
// enumerators.
std::string_view parameter_location_name(ParameterLocation l) {
    switch (l) {
        case ParameterLocation::Path: return "path";
        case ParameterLocation::Query: return "query";
        case ParameterLocation::Header: return "header";
        case ParameterLocation::Body: return "body";
        case ParameterLocation::Flag: return "flag";
    }
    return "flag";
}

std::string_view parameter_location_debug_name(ParameterLocation l) {
    switch (l) {
        case ParameterLocation::Path: return "Path";
        case ParameterLocation::Query: return "Query";
        case ParameterLocation::Header: return "Header";
        case ParameterLocation::Body: return "Body";
        case ParameterLocation::Flag: return "Flag";
    }
    return "Flag";
}

std::string_view risk_level_name(RiskLevel r) {
    switch (r) {
        case RiskLevel::Low: return "low";
        case RiskLevel::Medium: return "medium";
        case RiskLevel::High: return "high";
        case RiskLevel::Critical: return "critical";
    }
    return "low";
}

// Capitalised for diagnostics only; parse_risk_level does not accept these forms, so "Low" yields
// nothing where "low" yields RiskLevel::Low.
std::string_view risk_level_debug_name(RiskLevel r) {
    switch (r) {
        case RiskLevel::Low: return "Low";
        case RiskLevel::Medium: return "Medium";
        case RiskLevel::High: return "High";
        case RiskLevel::Critical: return "Critical";
    }
    return "Low";
}

std::string_view command_layer_name(CommandLayer l) {
    switch (l) {
        case CommandLayer::HighLevel: return "high_level";
        case CommandLayer::LowLevel: return "low_level";
        case CommandLayer::Meta: return "meta";
    }
    return "meta";
}

std::string_view command_layer_debug_name(CommandLayer l) {
    switch (l) {
        case CommandLayer::HighLevel: return "HighLevel";
        case CommandLayer::LowLevel: return "LowLevel";
        case CommandLayer::Meta: return "Meta";
    }
    return "Meta";
}

// Compares against the written names instead of keeping a second table. A new enumerator must be
// added to this list as well as to the switch, or its name is written but cannot be read back.
std::optional<RiskLevel> parse_risk_level(std::string_view s) {
    for (auto r : {RiskLevel::Low, RiskLevel::Medium, RiskLevel::High, RiskLevel::Critical})
        if (risk_level_name(r) == s) return r;
    return std::nullopt;
}

// Matches "high_level", "low_level" and "meta" exactly; other text, the empty string included,
// gives nullopt.
std::optional<CommandLayer> parse_command_layer(std::string_view s) {
    for (auto l : {CommandLayer::HighLevel, CommandLayer::LowLevel, CommandLayer::Meta})
        if (command_layer_name(l) == s) return l;
    return std::nullopt;
}

std::optional<ParameterLocation> parse_parameter_location(std::string_view s) {
    for (auto l : {ParameterLocation::Path, ParameterLocation::Query, ParameterLocation::Header,
                   ParameterLocation::Body, ParameterLocation::Flag})
        if (parameter_location_name(l) == s) return l;
    return std::nullopt;
}

// Destructive is tested first, so a destructive operation with a body is High, not Medium.
// Critical never comes from here; a builder that wants it must set it itself.
RiskLevel operation_risk(bool destructive, bool has_body) {
    if (destructive) return RiskLevel::High;
    if (has_body) return RiskLevel::Medium;
    return RiskLevel::Low;
}

// The map is ordered by key, so "Describe Example" comes before "English Example" when iterated,
// whatever the order here.
std::map<std::string, std::string> help_and_describe_scenarios(std::string_view command) {
    return {{"English Example", std::string(command) + " --help"},
            {"Describe Example", std::string(command) + " --describe"}};
}

std::vector<std::string> output_filter_examples_for(std::string_view command) {
    return {std::string(command) + " --output json | jq '.data'", std::string(command) + " --query 'data'"};
}

std::vector<std::string> config_body_quoting_tips() {
    return {"When passing --config inline, single-quote the JSON payload: --config '{\"key\":\"value\"}'",
            "Prefer `--config @path/to/file.json` for any config larger than a one-liner."};
}

// Takes the list by value so that kept entries can be moved out, and keeps their order. For
// example, a path parameter "bucket" and a body parameter "rules" with has_body give "bucket" and
// a new "config(body)"; "rules" is dropped.
std::vector<CommandParameter> bucket_config_parameters(std::vector<CommandParameter> params, bool has_body) {
    std::vector<CommandParameter> out;
    bool has_config_body = false;
    for (auto& p : params) {
        // Matched by name before location, so the caller's own entry survives in its place with
        // its own description, even when has_body is false.
        if (p.name == "config(body)") {
            has_config_body = true;
            out.push_back(std::move(p));
        } else if (p.location != ParameterLocation::Body) {
            out.push_back(std::move(p));
        }
    }
    // The added parameter is marked required and goes last, after the parameters that were kept.
    if (has_body && !has_config_body)
        out.push_back(parameter("config(body)", ParameterLocation::Body, true, "Full request body JSON via --config"));
    return out;
}

// The routing map holds strings only, so the request sketch is dumped to text and stored as a
// string: a reader has to parse "request" again to get at its fields.
std::map<std::string, std::string> advanced_scenario_routing(const AdvancedRequestSketch& r) {
    json req = json::object();
    req["method"] = r.method;
    req["path"] = r.path;
    req["query"] = rec::to_json(r.query);
    req["headers"] = rec::to_json(r.header_names);
    // Absent and empty bodies stay distinct: no length gives null, while a length of 0 gives "0
    // bytes". Only the size is shown, never the content.
    req["body"] = r.body_length ? json(std::to_string(*r.body_length) + " bytes") : json(nullptr);
    // Indent -1 keeps the dump on one line. With the replace handler, invalid UTF-8 in a path or
    // query becomes U+FFFD; the default handler would throw instead.
    return {{"endpoint_kind", r.endpoint_kind},
            {"request", req.dump(-1, ' ', false, json::error_handler_t::replace)},
            {"body_contract", "Header/Query use explicit CLI parameters; Body uses --config JSON."}};
}

// The index is the enumerator's numeric value, so reordering ParameterLocation changes it even
// though the name stays the same.
UnitVariant serialize_parameter_location(ParameterLocation l) {
    return {"ParameterLocation", static_cast<std::uint32_t>(l), parameter_location_name(l)};
}

// Fills the aggregate by position, so a member added to or moved within CommandParameter has to be
// matched here.
CommandParameter parameter(std::string name, ParameterLocation location, bool required, std::string description) {
    return CommandParameter{std::move(name), location, required, std::move(description), std::nullopt};
}

// The names are views, so they are copied into a std::string and the JSON value owns its text.
json to_value(ParameterLocation l) { return std::string(parameter_location_name(l)); }
json to_value(RiskLevel r) { return std::string(risk_level_name(r)); }
json to_value(CommandLayer l) { return std::string(command_layer_name(l)); }

// Defined inside cli because ParameterLocation is declared there: argument-dependent lookup
// searches the enum's own namespace, and the using-declaration in mirel does not change that. The
// other two enums belong to mirel.
std::string_view cli::record_enum_name(ParameterLocation l) { return parameter_location_name(l); }
std::string_view record_enum_name(RiskLevel r) { return risk_level_name(r); }
std::string_view record_enum_name(CommandLayer l) { return command_layer_name(l); }

// The tag argument only selects the overload. The static table is initialised once, even with
// concurrent first calls, and lives until the program ends, so the returned reference can be kept.
const rec::Table<CommandParameter>& record_table(rec::tag<CommandParameter>) {
    using R = CommandParameter;
    // The quoted strings are the JSON keys; renaming a member leaves the output alone, but
    // changing a string changes the format readers see.
    static const rec::Table<R> t{"CommandParameter",
                                 {
                                     rec::field(&R::name, "name"),
                                     rec::field(&R::location, "location"),
                                     rec::field(&R::required, "required"),
                                     rec::field(&R::description, "description"),
                                     rec::field(&R::schema, "schema").omit_when_absent(),
                                 }};
    return t;
}

const rec::Table<RelatedCommands>& record_table(rec::tag<RelatedCommands>) {
    using R = RelatedCommands;
    static const rec::Table<R> t{"RelatedCommands",
                                 {
                                     rec::field(&R::high_level, "high_level").omit_when_absent(),
                                     rec::field(&R::low_level, "low_level").omit_when_absent(),
                                 }};
    return t;
}

const rec::Table<CommandDescription>& record_table(rec::tag<CommandDescription>) {
    using R = CommandDescription;
    // Each optional member carries omit_when_absent; a new optional member needs it too, to keep
    // the rule that absent values are not written as null. Plain members such as supports_pipe are
    // written even when false.
    static const rec::Table<R> t{
        "CommandDescription",
        {
            rec::field(&R::command, "command"),
            rec::field(&R::layer, "layer"),
            rec::field(&R::api, "api").omit_when_absent(),
            rec::field(&R::description, "description"),
            rec::field(&R::risk_level, "risk_level"),
            rec::field(&R::supports_dry_run, "supports_dry_run"),
            rec::field(&R::supports_pipe, "supports_pipe"),
            rec::field(&R::parameters, "parameters").omit_when_absent(),
            rec::field(&R::scenario_routing, "scenario_routing").omit_when_absent(),
            rec::field(&R::related_commands, "related_commands").omit_when_absent(),
            rec::field(&R::low_level_apis, "low_level_apis").omit_when_absent(),
            rec::field(&R::output_filter_examples, "output_filter_examples").omit_when_absent(),
            rec::field(&R::shell_quoting_tips, "shell_quoting_tips").omit_when_absent(),
            rec::field(&R::wraps_apis, "wraps_apis").omit_when_absent(),
        }};
    return t;
}

// Rows of this kind have no location or schema, so their JSON carries just these three keys,
// unlike that of CommandParameter.
const rec::Table<TableParameter>& record_table(rec::tag<TableParameter>) {
    using R = TableParameter;
    // The table rows hold static texts; written as strings.
    static const rec::Table<R> t{
        "TableParameter",
        {
            rec::computed<R>("name", [](const R& p, json& out) { out = std::string(p.name); }),
            rec::field(&R::required, "required"),
            rec::computed<R>("description", [](const R& p, json& out) { out = std::string(p.description); }),
        }};
    return t;
}

json to_value(const CommandParameter& p) { return rec::to_json(p); }
json to_value(const RelatedCommands& r) { return rec::to_json(r); }
json to_value(const CommandDescription& d) { return rec::to_json(d); }
json to_value(const TableParameter& p) { return rec::to_json(p); }

json serialize_command_description(const CommandDescription& d) { return to_value(d); }
// Takes its argument by value but gives the same JSON as serialize_command_description.
json command_description_to_value(CommandDescription d) { return to_value(d); }
json serialize_command_parameter(const CommandParameter& p) { return to_value(p); }
json serialize_related_commands(const RelatedCommands& r) { return to_value(r); }
json command_layer_to_value(CommandLayer l) { return to_value(l); }
json serialize_table_parameter(const TableParameter& p) { return to_value(p); }
json table_parameters_to_value(const std::vector<TableParameter>& params) { return rec::to_json(params); }
json strings_to_json_array(const std::vector<std::string>& items) { return rec::to_json(items); }

}  // namespace mirel

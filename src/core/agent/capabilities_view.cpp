/*
 * Turns the records of the capabilities output into JSON and completes help text with examples.
 * Each record type has a table that pairs its members with JSON keys, and its to_value hands the
 * record to rec::to_json, so no conversion is written out by hand here. The omit rules in the
 * tables decide whether a key disappears or stays with a null or an empty list, so changing one
 * changes what readers of the output see. append_examples_section stands apart from the tables and
 * works on plain text.
 */
#include "core/agent/capabilities_view.hpp"

#include <nlohmann/json.hpp>

namespace mirel {

using nlohmann::json;

// The tag is unnamed and carries no data: it only lets overload resolution pick the table by
// record type. The table is a function-local static, so it is built on the first call, guarded
// against concurrent callers, and the returned reference stays valid until static destruction at
// exit. The other record_table overloads follow the same pattern.
const rec::Table<CommandListEntry>& record_table(rec::tag<CommandListEntry>) {
    using R = CommandListEntry;
    // A member added to the struct reaches the JSON only once it has a row here. The key is a
    // separate string, so renaming a member leaves the output unchanged.
    static const rec::Table<R> t{"CommandListEntry",
                                 {
                                     rec::field(&R::name, "name"),
                                     rec::field(&R::command, "command"),
                                     rec::field(&R::layer, "layer"),
                                     rec::field(&R::group, "group"),
                                     rec::field(&R::category, "category"),
                                     rec::field(&R::description, "description"),
                                     rec::field(&R::implemented, "implemented"),
                                     rec::field(&R::command_count, "command_count"),
                                 }};
    return t;
}

const rec::Table<CapabilityParameter>& record_table(rec::tag<CapabilityParameter>) {
    using R = CapabilityParameter;
    static const rec::Table<R> t{"CapabilityParameter",
                                 {
                                     rec::field(&R::name, "name"),
                                     rec::field(&R::location, "location"),
                                     rec::field(&R::required, "required"),
                                     rec::field(&R::description, "description"),
                                 }};
    return t;
}

// The omit rule on parameters is what keeps an unset list apart from an empty one. The other
// optionals have no such rule, so their keys stay in the row, and empty vectors such as apis are
// written as empty lists.
const rec::Table<CapabilityRow>& record_table(rec::tag<CapabilityRow>) {
    using R = CapabilityRow;
    static const rec::Table<R> t{"CapabilityRow",
                                 {
                                     rec::field(&R::command, "command"),
                                     rec::field(&R::group, "group"),
                                     rec::field(&R::layer, "layer"),
                                     rec::field(&R::description, "description"),
                                     rec::field(&R::risk_level, "risk_level"),
                                     rec::field(&R::destructive, "destructive"),
                                     rec::field(&R::apis, "apis"),
                                     rec::field(&R::endpoint_rule, "endpoint_rule"),
                                     rec::field(&R::method, "method"),
                                     rec::field(&R::supports_describe, "supports_describe"),
                                     rec::field(&R::supports_dry_run, "supports_dry_run"),
                                     rec::field(&R::supports_force, "supports_force"),
                                     rec::field(&R::supports_pipe, "supports_pipe"),
                                     rec::field(&R::supports_output_formats, "supports_output_formats"),
                                     rec::field(&R::parameters, "parameters").omit_when_absent(),
                                     rec::field(&R::body_contract, "body_contract"),
                                     rec::field(&R::consistency_guards, "consistency_guards"),
                                     rec::field(&R::examples, "examples"),
                                     rec::field(&R::related_commands, "related_commands"),
                                 }};
    return t;
}

// long and short are reserved words in C++, so these two members need other names and the keys are
// spelled out here.
const rec::Table<CliOptionRow>& record_table(rec::tag<CliOptionRow>) {
    using R = CliOptionRow;
    static const rec::Table<R> t{"CliOptionRow",
                                 {
                                     rec::field(&R::name, "name"),
                                     rec::field(&R::required, "required"),
                                     rec::field(&R::description, "description"),
                                     rec::field(&R::long_name, "long"),
                                     rec::field(&R::short_flag, "short"),
                                     rec::field(&R::positional, "positional"),
                                     rec::field(&R::takes_value, "takes_value"),
                                 }};
    return t;
}

// subcommands holds nodes of this same type, so one table describes every level of the tree. A
// leaf keeps its empty parameters and subcommands lists, as no row here has an omit rule.
const rec::Table<CommandTreeNode>& record_table(rec::tag<CommandTreeNode>) {
    using R = CommandTreeNode;
    static const rec::Table<R> t{"CommandTreeNode",
                                 {
                                     rec::field(&R::name, "name"),
                                     rec::field(&R::command, "command"),
                                     rec::field(&R::layer, "layer"),
                                     rec::field(&R::category, "category"),
                                     rec::field(&R::description, "description"),
                                     rec::field(&R::supports_help, "supports_help"),
                                     rec::field(&R::supports_describe, "supports_describe"),
                                     rec::field(&R::implemented, "implemented"),
                                     rec::field(&R::parameters, "parameters"),
                                     rec::field(&R::subcommands, "subcommands"),
                                 }};
    return t;
}

const rec::Table<SearchHit>& record_table(rec::tag<SearchHit>) {
    using R = SearchHit;
    static const rec::Table<R> t{"SearchHit",
                                 {
                                     rec::field(&R::kind, "kind"),
                                     rec::field(&R::command, "command"),
                                     rec::field(&R::score, "score"),
                                     rec::field(&R::matched_field, "matched_field"),
                                 }};
    return t;
}

// With only commands filled, for example, the keys are tool, version, service_name, view and
// commands. The first four have no omit rule, so view is written even when it is an empty string.
const rec::Table<CapabilitiesOutput>& record_table(rec::tag<CapabilitiesOutput>) {
    using R = CapabilitiesOutput;
    static const rec::Table<R> t{"CapabilitiesOutput",
                                 {
                                     rec::field(&R::tool, "tool"),
                                     rec::field(&R::version, "version"),
                                     rec::field(&R::service_name, "service_name"),
                                     rec::field(&R::view, "view"),
                                     rec::field(&R::uri_format, "uri_format").omit_when_absent(),
                                     rec::field(&R::high_level_semantics, "high_level_semantics").omit_when_absent(),
                                     rec::field(&R::groups, "groups").omit_when_empty(),
                                     rec::field(&R::capabilities, "capabilities").omit_when_empty(),
                                     rec::field(&R::commands, "commands").omit_when_empty(),
                                     rec::field(&R::lines, "lines").omit_when_empty(),
                                     rec::field(&R::search_scores, "search_scores").omit_when_empty(),
                                 }};
    return t;
}

// nlohmann::json keeps object keys sorted, so the order of rows in a table does not set the key
// order of the value returned here.
json to_value(const CommandListEntry& v) { return rec::to_json(v); }
json to_value(const CapabilityParameter& v) { return rec::to_json(v); }
json to_value(const CapabilityRow& v) { return rec::to_json(v); }
json to_value(const CliOptionRow& v) { return rec::to_json(v); }
json to_value(const CommandTreeNode& v) { return rec::to_json(v); }
json to_value(const SearchHit& v) { return rec::to_json(v); }
json to_value(const CapabilitiesOutput& v) { return rec::to_json(v); }

std::string append_examples_section(std::string help, const std::vector<std::string>& examples,
                                    std::string_view example_command) {
    // A second call on the result changes nothing, as the heading added below is found again. The
    // search covers the whole text, so the same word inside a description counts too.
    if (help.find("Examples:") != std::string::npos) return help;
    // The leading line feed ends an unfinished last line; after help that already ends in one, it
    // leaves a blank line before the heading.
    help += "\nExamples:\n";
    // For the example command "qo-zub ls" the section holds the single line "qo-zub ls
    // --describe", indented by two spaces.
    if (examples.empty()) {
        help += "  ";
        help += example_command;
        help += " --describe\n";
        return help;
    }
    // Examples keep their order and are copied as they are; one with a line feed of its own has
    // only its first line indented.
    for (const auto& e : examples) {
        help += "  ";
        help += e;
        help += '\n';
    }
    return help;
}

}  // namespace mirel

/*
 * Answers describe requests by turning command declarations and registry rows into structured
 * records. A label is tried first as a high-level command, then as the config group, and last as
 * utility metadata; a label that fits none gives no record. High-level records are typed
 * structures filled from the declaration, while utility and config records are built directly as
 * JSON. Example commands pass through a prefix step that reads an environment variable, so the
 * shown program word can change while the command label in the record stays fixed.
 */
#include "filaro/handler/meta/describe.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/replace.hpp"
#include "core/support/utf8.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/phrases.hpp"
#include "filaro/cli/command_decl.hpp"
#include "filaro/cli/phrase_texts.hpp"

namespace mirel::filaro {

namespace {

using nlohmann::json;

// Starts with notes common to the high-level commands and lays the command's own routing notes
// over them. The loop assigns by key, so a declared note named "output" would replace the general
// one, while a new key is added beside it.
std::map<std::string, std::string> high_level_notes(const cli::HighLevelDecl& h) {
    std::map<std::string, std::string> n = {
        {"target_resolution", declared(phrase_en::accept_filaro_instance_space_path)},
        {"dry_run", declared(phrase_en::returns_deterministic_plan_without_2)},
        {"output", declared(phrase_en::success_failure_paths_use_envelope)},
        {"progress", declared(phrase_en::execution_stderr_auto_enabled_tty)},
        {"list_echo", declared(phrase_en::listing_stderr_auto_enabled_tty)},
        {"checkpoint", declared(phrase_en::stable_task_fingerprint_plus_atomic)},
        {"low_level_boundary", declared(phrase_en::filaro_low_level_cli_not)},
    };
    for (const auto& note : h.routing) n[std::string(note.key)] = declared(note.text);
    return n;
}

// The variable is read on each call and not cached. A value that is not valid UTF-8 is ignored in
// favour of the fallback, because the text ends up in JSON, whose serializer by default throws on
// invalid UTF-8.
std::string example_prefix_or(std::string_view fallback) {
    const char* v = std::getenv("MIREL_FILARO_EXAMPLE_PREFIX");
    if (v && utf8::valid(v)) return v;
    return std::string(fallback);
}

// Puts two general examples first, one filtering with jq and one with --query, then the command's
// declared ones in their own order.
std::vector<std::string> high_level_examples(std::string_view label, const cli::HighLevelDecl& h) {
    const std::string b = apply_filaro_example_prefix(label);
    std::vector<std::string> e = {b + " ... --output json | jq '.data'", b + " ... --query 'data'"};
    for (auto example : h.filter_examples) {
        std::string t(example);
        // Handles the program word after a pipe, which apply_filaro_example_prefix does not touch
        // because it looks at the start of the text. With the prefix "acme", "qo-filaro x |
        // qo-filaro y" first becomes "qo-filaro x | acme y" and then "acme x | acme y". The spaces
        // in the pattern are put back by the replacement.
        support::replace_all(t, " | qo-filaro ", " | " + example_prefix_or("qo-filaro") + " ");
        e.push_back(apply_filaro_example_prefix(t));
    }
    return e;
}

// ---- utility metadata ----

json describe_parameter_object(std::string_view command, std::string_view name, bool required,
                               std::string_view description, std::string_view location) {
    // The JSON type is looked up by command and parameter name together, so the same name may have
    // different types under different commands.
    return {{"name", name},
            {"location", location},
            {"required", required},
            {"description", declared(description)},
            {"schema", {{"type", parameter_json_type(command, name)}}}};
}

// The utility command a label names, and the subcommand entry it asks for;
// a label naming an undeclared subcommand names nothing.
struct UtilityLabel {
    // Null when the text does not start with "qo-filaro " or its first word has no declaration.
    const cli::CommandDecl* decl = nullptr;
    // Null when no describe entry matches. It is set only together with decl, so a non-null entry
    // means decl can be dereferenced.
    const cli::UtilityDescribe* entry = nullptr;
};
// Splits the label at the first space after the program word: "qo-filaro skill export" gives word
// "skill" and sub "export", and any further words stay part of sub. There are three outcomes:
// nullopt when a subcommand was asked for but not found, an empty UtilityLabel when the text lacks
// the program word, and otherwise whatever could be found.
std::optional<UtilityLabel> utility_label(std::string_view text) {
    constexpr std::string_view kWord = "qo-filaro ";
    if (!text.starts_with(kWord)) return UtilityLabel{};
    std::string_view rest = text.substr(kWord.size());
    const auto space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    const std::string_view sub = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    UtilityLabel u{cli::find_command_decl(word), nullptr};
    // For a label without a subcommand sub is empty, so this picks the entry declared with an
    // empty subcommand, if there is one. That entry describes the command itself.
    if (u.decl)
        for (const auto& e : u.decl->utility_describe)
            if (e.subcommand == sub) u.entry = &e;
    // Also covers an unknown command word followed by a subcommand, since entry stays null when
    // decl is null.
    if (!sub.empty() && !u.entry) return std::nullopt;
    return u;
}

// Without declared examples the command text itself serves as the one example, so the list is not
// empty.
std::vector<std::string> meta_examples(std::string_view text, const cli::UtilityDescribe* entry) {
    if (!entry || entry->examples.empty()) return {public_filaro_command(text)};
    std::vector<std::string> e;
    for (auto example : entry->examples) e.push_back(public_filaro_command(example));
    return e;
}

}  // namespace

// The word is matched with its trailing space, so a bare "qo-filaro" or a longer program name
// comes back unchanged. With the prefix "acme", "qo-filaro config show" becomes "acme config
// show".
std::string apply_filaro_example_prefix(std::string_view text) {
    constexpr std::string_view kWord = "qo-filaro ";
    if (!text.starts_with(kWord)) return std::string(text);
    return fmt::format("{} {}", example_prefix_or("qo-filaro"), text.substr(kWord.size()));
}

// Parameters named path, source or destination are reported as positional and the rest as flags.
// The name alone decides, so a new positional parameter under another name has to be added here.
CommandParameter describe_parameter(std::string_view command, const FilaroRegistryParameter& p) {
    bool path = p.name == "path" || p.name == "source" || p.name == "destination";
    CommandParameter c = parameter(std::string(p.name), path ? ParameterLocation::Path : ParameterLocation::Flag,
                                   p.required, declared(p.description));
    c.schema = JsonBox(json{{"type", parameter_json_type(command, p.name)}});
    return c;
}

// Looks the label up in the registry, follows the row's domain to the declaration, and fills the
// record from its high-level part.
std::optional<CommandDescription> describe_filaro_command(std::string_view label) {
    const auto* entry = filaro_command_registry(label);
    const auto* decl = entry ? cli::find_command_decl(entry->domain) : nullptr;
    // Covers three misses at once: an unregistered label, a domain with no declaration, and a
    // declaration with no high-level part. The last one lets utility commands fall through to the
    // metadata lookup.
    if (!decl || !decl->high_level) return std::nullopt;
    const cli::HighLevelDecl& h = *decl->high_level;
    std::vector<std::string> wrapped(decl->apis.begin(), decl->apis.end());
    CommandDescription d;
    d.command = std::string(label);
    d.layer = CommandLayer::HighLevel;
    d.api = std::string(h.api);
    // A command without a high-level description of its own uses the one from its registry
    // declaration.
    d.description = declared(h.description.empty() ? decl->registry_description : h.description);
    d.risk_level = decl->risk;
    d.supports_dry_run = true;
    d.supports_pipe = h.pipe;
    std::vector<CommandParameter> params;
    for (const auto& p : cli::parameter_rows(*decl)) params.push_back(describe_parameter(label, p));
    d.parameters = std::move(params);
    d.scenario_routing = high_level_notes(h);
    d.related_commands = RelatedCommands{std::nullopt, wrapped};
    d.low_level_apis = wrapped;
    d.output_filter_examples = high_level_examples(label, h);
    d.shell_quoting_tips = std::vector<std::string>{declared(phrase_en::quote_filaro_paths_contain_spaces),
                                                    declared(phrase_en::jmespath_literals_inside_query_use_2),
                                                    declared(phrase_en::use_output_json_piping_filaro)};
    // The same list fills three fields. The first two copy it, and this last use moves it, so
    // wrapped must not be read after this line.
    d.wraps_apis = std::move(wrapped);
    return d;
}

// Rebuilds the label from the parsed command and, when no record exists for it, returns a minimal
// one with a fixed description, so callers need not handle a missing result.
CommandDescription describe_high_level_command(const cli::FilaroCommand& cmd) {
    const std::string label = "qo-filaro " + std::string(cli::filaro_command_word(cmd));
    if (auto d = describe_filaro_command(label)) return std::move(*d);
    CommandDescription d;
    d.command = "qo-filaro";
    d.description = "Unknown high-level command";
    return d;
}

// Answers the three config subcommands from a small table and everything else from the
// declarations and registry. The table comes first, so those three texts do not reach
// utility_label.
std::optional<json> describe_filaro_meta_command(std::string_view text) {
    struct ConfigSub {
        std::string_view text, description;
    };
    for (ConfigSub s : {ConfigSub{"qo-filaro config set", phrase_en::set_configuration_value_2},
                        ConfigSub{"qo-filaro config init", phrase_en::initialize_configuration},
                        ConfigSub{"qo-filaro config show", phrase_en::show_effective_configuration}})
        if (text == s.text)
            return json{{"command", text},        {"description", declared(s.description)}, {"kind", "command"},
                        {"layer", "meta"},         {"supports_describe", true},    {"supports_help", true}};
    const auto label = utility_label(text);
    if (!label) return std::nullopt;
    const cli::UtilityDescribe* entry = label->entry;
    const bool sub = entry && !entry->subcommand.empty();
    // Registry rows are keyed by command, not by subcommand: "qo-filaro skill export" looks up
    // "qo-filaro skill" and takes its subcommand details from entry. Dereferencing decl is sound
    // because sub implies a non-null entry.
    const auto* row = filaro_command_registry(sub ? "qo-filaro " + std::string(label->decl->word) : std::string(text));
    if (!row) return std::nullopt;
    json params = json::array();
    if (sub) {
        // A subcommand's parameters come from its own declaration and are all reported as flags; a
        // plain command uses those of its registry row.
        for (const auto& p : cli::parameter_rows(*label->decl, *entry))
            params.push_back(describe_parameter_object(row->command, p.name, p.required, p.description, "flag"));
    } else {
        for (const auto& p : row->parameters)
            params.push_back(describe_parameter_object(row->command, p.name, p.required, p.description,
                                                       p.name == "shell" ? "path" : "flag"));
    }
    json routing = {{"dry_run", declared(phrase_en::returns_deterministic_plan_without_2)},
                    {"output", declared(phrase_en::success_failure_paths_use_envelope)}};
    // Notes declared on the entry replace the two general ones when they share a key.
    if (entry)
        for (const auto& n : entry->routing) routing[std::string(n.key)] = declared(n.text);
    json apis = json::array();
    for (auto a : row->api_actions) apis.push_back(a);
    const std::string shown = public_filaro_command(text);
    return json{{"command", text},
                {"layer", "meta"},
                {"description", declared(entry && !entry->description.empty() ? entry->description : row->description)},
                {"risk_level", row->risk_level},
                {"supports_dry_run", row->supports_dry_run},
                {"supports_pipe", false},
                {"parameters", std::move(params)},
                {"scenario_routing", std::move(routing)},
                {"related_commands", {{"low_level", apis}}},
                {"low_level_apis", apis},
                {"wraps_apis", apis},
                {"examples", meta_examples(text, entry)},
                {"output_filter_examples",
                 {shown + " --output json | jq '.data'", shown + " --output json --query 'data'"}},
                {"shell_quoting_tips",
                 {declared(phrase_en::quote_paths_json_jmespath_expressions),
                  declared(phrase_en::command_returns_envelope_extract_payload)}}};
}

// Describes the group and lists its subcommands with their risk. The descriptions use the same
// phrases as the table in describe_filaro_meta_command; a new subcommand has to be entered in
// both.
json describe_filaro_config() {
    json subs = json::array();
    subs.push_back({{"name", "init"}, {"description", declared(phrase_en::initialize_configuration)}, {"risk_level", "low"}});
    subs.push_back({{"name", "show"}, {"description", declared(phrase_en::show_effective_configuration)}, {"risk_level", "low"}});
    subs.push_back({{"name", "set"}, {"description", declared(phrase_en::set_configuration_value_2)}, {"risk_level", "low"}});
    return {{"command", "qo-filaro config"}, {"description", declared(phrase_en::configuration_management)},
            {"kind", "command_group"},      {"layer", "meta"},
            {"subcommands", std::move(subs)}, {"supports_describe", true},
            {"supports_help", true}};
}

// The exact test for the group sits between the two lookups, so "qo-filaro config" gets the group
// record, while "qo-filaro config set" goes on to the metadata.
std::optional<json> describe_filaro_label(std::string_view label) {
    if (auto d = describe_filaro_command(label)) return to_value(*d);
    if (label == "qo-filaro config") return describe_filaro_config();
    return describe_filaro_meta_command(label);
}

}  // namespace mirel::filaro

/*
 * Builds JSON descriptions of the command-line tools, their groups and single commands, and prints
 * them in a success envelope. Each of the three family functions checks the raw arguments for
 * --describe and for its family, reduces them to a command label, then tries its sources in order
 * until one yields a record. True means the answer was printed; false means nothing was printed
 * and the line is left to the caller. The hooks object is shared by all of them, and a hook that
 * is not set is skipped, so modules must fill it before these functions run.
 */
#include "app/describe_roots.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/error_outcome.hpp"
#include "app/unified_cli.hpp"
#include "core/agent/output.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/phrase_texts.hpp"
#include "filaro/cli/phrase_texts.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::app {

namespace {

using nlohmann::json;

// Prints the success envelope; a print failure (such as an invalid --query)
// is reported as a validation error and ends the process.
void print_describe(const Args& args, CommandFamily family, const std::string& label, json record) {
    GlobalArgs g = global_args_from_argv(args);
    // Public and internal answers force their own edition over whatever the arguments gave; the
    // drive family keeps the edition already in the global arguments.
    if (family == CommandFamily::Internal) g.edition = EditionContext::internal_edition();
    else if (family == CommandFamily::Public) g.edition = EditionContext::public_edition();
    Envelope e = Envelope::make_success(label, std::move(record));
    if (auto r = output_result(g, e); !r) {
        // A validation error is passed on whole; an error of another variant keeps only its
        // message, so the exit code is that of a validation failure.
        CliError err = r.error().variant() == CliError::Variant::ValidationError
                           ? r.error()
                           : CliError::validation(r.error().message());
        // Since this never returns, the family functions return true only after a successful
        // print. std::exit does not destroy the callers' local objects.
        std::exit(print_error_outcome(family, g, label, err));
    }
}

bool has_describe(const Args& a) { return argv_contains_word(a, "--describe"); }

// Gives the word after the first space, skipping repeated spaces: "qo-zub skill list" gives
// "skill", and a label of one word gives an empty string.
std::string second_word(std::string_view label) {
    std::string_view s = label;
    auto sp = s.find(' ');
    if (sp == std::string_view::npos) return {};
    s.remove_prefix(sp + 1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s.substr(0, s.find(' ')));
}

// Takes a word with or without its "qo-zub " prefix, which is 7 characters long, and accepts the
// spelling storgeclass for storageclass. The result may be null, so callers test it.
const zub::cli::PublicCommandRow* command_tree_entry(std::string_view word) {
    if (word == "storgeclass" || word == "qo-zub storgeclass") word = "storageclass";
    if (word.starts_with("qo-zub ")) word.remove_prefix(7);
    return zub::cli::find_command_decl(word);
}

// The line without its language option is refused only because its group
// needs a verb.
bool wants_its_verb(const Args& a) {
    using K = cli::ErrorKind;
    // The language option is stripped first, so that it cannot be the cause of a refusal. A line
    // that parses, or fails for another reason, gives false.
    auto parsed = parse_unified_cli(strip_language_args(a));
    if (parsed) return false;
    const K kind = parsed.error().kind;
    return kind == K::MissingSubcommand || kind == K::DisplayHelpOnMissingArgumentOrSubcommand;
}

json group_record(const zub::cli::PublicCommandRow& r) {
    using C = zub::cli::CommandCategory;
    // Categories other than HighLevel and Utilities all count as lowlevel, so a newly added
    // category would land there too.
    std::string layer = r.category == C::HighLevel ? "highlevel" : r.category == C::Utilities ? "meta" : "lowlevel";
    return json{{"command", "qo-zub " + std::string(r.word)},
                {"kind", "group"},
                {"layer", layer},
                {"category", zub::cli::command_category_name(r.category)},
                {"description", declared(r.about, r.about_zh)},
                {"supports_help", true},
                {"supports_describe", true},
                {"implemented", true}};
}

// A record in Chinese: a text is translated whole or stays English, never
// piecewise as help text is, so no half-translated text can come out.
void localize_record(const std::function<void(json&)>& localize, json& record) {
    // Calling an empty std::function throws, so a family without a localizer keeps its record as
    // built.
    if (localize) localize(record);
}

}  // namespace

DescribeHooks& describe_hooks() {
    // Being a function-local static, the object is built on the first call, so a module may fill
    // it during static initialisation in whatever order the files start up.
    static DescribeHooks h;
    return h;
}

json public_root_record() {
    json groups = json::array();
    using C = zub::cli::CommandCategory;
    // This list fixes both the order of the groups and which commands appear: a row whose category
    // is not named here is left out. A category without rows still yields a group, with an empty
    // commands array.
    for (auto cat : {C::HighLevel, C::Core, C::BucketConfig, C::Advanced, C::Utilities}) {
        json cmds = json::array();
        for (const auto& r : zub::cli::public_command_rows())
            if (r.category == cat)
                cmds.push_back({{"command", "qo-zub " + std::string(r.word)}, {"description", declared(r.about, r.about_zh)}});
        groups.push_back({{"name", zub::cli::command_category_name(cat)}, {"commands", cmds}});
    }
    return json{{"command", "qo-zub"},
                {"kind", "tool"},
                {"layer", "tool"},
                {"description", declared("ZUB Object Storage CLI")},
                {"supports_help", true},
                {"supports_describe", true},
                {"groups", groups}};
}

json internal_root_record() {
    // Brace depth decides the JSON type: {"low_level"} becomes an array of one string, while
    // {{"delimiter", "/"}} is a list of pairs and becomes an object.
    return json{{"tool", "zub"},
                {"version", "1.0.2"},
                {"description", declared(phrase_en::quillon_zub_cli_high_level)},
                {"uri_format", "zub://bucket/key"},
                {"implemented_layers", {"high_level", "utilities"}},
                {"unimplemented_layers", {"low_level"}},
                {"listing_semantics", {{"delimiter", "/"}}}};
}

json filaro_root_record() {
    json groups = json::array();
    groups.push_back({{"name", "high_level"},
                      {"command", "qo-filaro"},
                      {"description", declared(phrase_en::file_management_operations_filaro_uri)}});
    groups.push_back({{"name", "utilities"},
                      {"command", "qo-filaro capabilities"},
                      {"description", declared(phrase_en::discovery_configuration_diagnostics_2)}});
    return json{{"tool", "qo-filaro"},
                {"version", "1.0.2"},
                {"description", declared(phrase_en::filaro_cli_high_level_file)},
                {"uri_format", "filaro://instance/space/folder/file"},
                {"implemented_layers", {"high_level", "utilities"}},
                {"unimplemented_layers", {"raw_api_execution"}},
                {"groups", groups}};
}

bool is_public_group_label(std::string_view label) {
    if (label == "qo-zub") return true;
    // A label that the hook can describe is a command in its own right, not a group, even when it
    // is a single word.
    if (describe_hooks().public_command && describe_hooks().public_command(label)) return false;
    if (!label.starts_with("qo-zub ")) return false;
    std::string_view word = label.substr(7);
    if (word.find(' ') != std::string_view::npos) return false;
    auto* r = command_tree_entry(word);
    // Comparing with the row's own word rejects labels that were found only through the other
    // spelling, such as "qo-zub storgeclass" when the row says storageclass.
    return r && "qo-zub " + std::string(r->word) == label;
}

bool describe_internal_family(const Args& a) {
    if (!has_describe(a) || !argv_has_internal_family(a)) return false;
    std::string label = family_command_label(a, HelpFamily::Internal);
    // `api GROUP ACTION --describe` is the api command's own flag, answered by the command.
    if (label == "zub api") {
        auto at = std::find(a.begin(), a.end(), "api");
        // The distance to the end is tested before at[k] is read. For "api bucket --describe" the
        // second operand is an option, so the line is still answered here.
        auto operand = [&](std::ptrdiff_t k) { return a.end() - at > k && !at[k].starts_with("-"); };
        if (at != a.end() && operand(1) && operand(2)) return false;
    }
    const bool zh = help_language_from_args(a) == HelpLanguage::Zh;
    // This object works by its lifetime: it must exist before the records are built, because
    // declared() is called while they are being built.
    DeclaredChinese chinese(zh, describe_hooks().internal_rows);
    std::optional<json> record;
    if (label == "zub") record = internal_root_record();
    else if (describe_hooks().internal_command) record = describe_hooks().internal_command(label);
    // The registry is the last source. Its record has empty parameters and examples, so a hook's
    // answer has to come first.
    if (!record)
        if (const RegistryRow* row = internal_registry_row(label))
            record = json{{"command", row->command},     {"layer", row->category},      {"description", declared(row->description)},
                          {"parameters", json::array()}, {"examples", json::array()}};
    if (!record) return false;
    if (zh) localize_record(describe_hooks().internal_localize, *record);
    print_describe(a, CommandFamily::Internal, label, std::move(*record));
    return true;
}

bool describe_public_family(const Args& a) {
    if (!has_describe(a) || !argv_has_public_family(a)) return false;
    std::string label = family_command_label(a, HelpFamily::Public);
    const bool zh = help_language_from_args(a) == HelpLanguage::Zh;
    DeclaredChinese chinese(zh, describe_hooks().public_rows);
    std::optional<json> record;
    if (label == "qo-zub") record = public_root_record();
    // A group is left to the ordinary road, which answers its bare form; a
    // group that road refuses for want of its verb (skill) is answered here,
    // in either language.
    else if (is_public_group_label(label) && !wants_its_verb(a)) return false;
    else if (describe_hooks().public_command) record = describe_hooks().public_command(label);
    // A label the hook does not know falls back to its second word, so "qo-zub skill list" would
    // get the record of the skill group, while the envelope keeps the full label.
    if (!record) {
        auto w = second_word(label);
        if (const auto* r = w.empty() ? nullptr : command_tree_entry(w)) record = group_record(*r);
    }
    if (!record) return false;
    if (zh) localize_record(describe_hooks().public_localize, *record);
    print_describe(a, CommandFamily::Public, label, std::move(*record));
    return true;
}

bool describe_filaro_family(const Args& a) {
    if (!has_describe(a) || !argv_has_filaro_family(a)) return false;
    std::string label = family_command_label(a, HelpFamily::Drive);
    // `api GROUP ACTION --describe` is the api command's own flag: the
    // command answers it with its guarded-passthrough record.
    if (label.starts_with("qo-filaro api ") && std::count(label.begin(), label.end(), ' ') >= 3) return false;
    const bool zh = help_language_from_args(a) == HelpLanguage::Zh;
    DeclaredChinese chinese(zh, describe_hooks().filaro_rows);
    std::optional<json> record;
    if (label == "qo-filaro") record = filaro_root_record();
    else if (describe_hooks().filaro_command) record = describe_hooks().filaro_command(label);
    if (!record && label.starts_with("qo-filaro api"))
        record = json{{"command", label},
                      {"layer", "meta"},
                      {"description", declared(phrase_en::guarded_filaro_utility_api_planning)},
                      {"risk_level", "high"},
                      {"supports_dry_run", true},
                      {"supports_pipe", false},
                      {"mode", "guarded_utility_passthrough"},
                      {"raw_api_execution_implemented", false}};
    if (!record)
        if (const RegistryRow* row = filaro_registry_row(label)) {
            // High-Level rows become "high_level" and every other category becomes "utility".
            std::string layer = row->category == std::string_view("High-Level") ? "high_level" : "utility";
            record = json{{"command", row->command},      {"layer", layer},
                          {"description", declared(row->description)}, {"supports_dry_run", true},
                          {"supports_pipe", false},        {"parameters", json::array()},
                          {"examples", json::array()}};
        }
    if (!record) return false;
    if (zh) localize_record(describe_hooks().filaro_localize, *record);
    print_describe(a, CommandFamily::Drive, label, std::move(*record));
    return true;
}

// Prints nothing: it returns the requested language when the line, stripped of its language
// option, parses and names a public group or an api command. A line without --describe or a
// language option, or one the parser refuses, gives nullopt.
std::optional<HelpLanguage> handle_root_describe(const Args& a) {
    if (!has_describe(a)) return std::nullopt;
    auto lang = help_language_from_args(a);
    if (!lang) return std::nullopt;
    auto parsed = parse_unified_cli(strip_language_args(a));
    if (!parsed) return std::nullopt;
    if (parsed->family == CommandFamily::Public) {
        if (parsed->public_cmd && parsed->public_cmd->word == "api") return lang;
        return is_public_group_label(zub::cli::zub_command_path(parsed->public_cmd ? &*parsed->public_cmd : nullptr))
                   ? lang
                   : std::nullopt;
    }
    auto sp = parsed->label.find(' ');
    // Cuts out the label's second word. In "qo-filaro api x y" the spaces are at 9 and 13, so 3
    // characters are taken: "api". Without a second space the count is huge and substr stops at
    // the end.
    std::string word = sp == std::string::npos ? "" : parsed->label.substr(sp + 1, parsed->label.find(' ', sp + 1) - sp - 1);
    return word == "api" ? lang : std::nullopt;
}

}  // namespace mirel::app

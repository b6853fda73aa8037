// The drive command list, its reader, command labels and the top-level help.
#include "core/support/replace.hpp"
#include "filaro/cli/command_tree.hpp"

#include <vector>

#include <fmt/format.h>
#include "core/agent/phrase_texts.hpp"

namespace mirel::filaro::cli {

namespace {

using G = CommandGroup;

// mkdir is listed after del in the overview, unlike the declaration order.
constexpr std::string_view kOverviewHighLevel[] = {"cp", "mv",   "sync", "crt",  "del", "mkdir", "rm",
                                                   "ls", "stat", "du",   "find", "cat", "put"};

// Holds one spec for each command declaration, plus the spec of the command that contains them
// all. The family spec is filled from the list, so both must come from the same build and stay
// together.
struct Tree {
    std::vector<CommandSpec> commands;
    CommandSpec family;
};

// Builds the specs on the first call and returns the same object from then on. Initialisation of a
// function-local static runs once even when threads race to it, and the object lives until the
// program ends, so callers may keep references and spans into it. Nothing may change the tree
// after it is built.
const Tree& tree() {
    static const Tree t = [] {
        Tree t;
        for (const auto& d : command_decls()) {
            const ArgsBinding& b = d.binding;
            // after_help is called without a test, so a binding has to supply it. The Chinese
            // help, the argument table and the nested subcommands are optional: a null
            // after_help_zh gives an empty view here, and the other two are tested below.
            CommandSpec c{.name = d.word, .about = d.about, .long_about = d.long_about,
                          .long_about_zh = d.long_about_zh, .after_help = b.after_help(),
                          .after_help_zh = b.after_help_zh ? b.after_help_zh() : std::string_view{},
                          .group_id = b.group_id, .subcommand_required = b.subcommand_required,
                          .arg_required_else_help = b.arg_required_else_help};
            // With no args or subcommands function the spec keeps its own defaults for these
            // members.
            if (b.args) c.args = b.args();
            if (b.subcommands) c.subcommands = b.subcommands();
            t.commands.push_back(c);
        }
        // The family comes after the loop because it takes the finished command list. Built any
        // earlier, it would miss commands, and a later push_back could move the elements to new
        // storage.
        t.family = CommandSpec{.name = "qo-filaro", .about = phrase_en::filaro_commands_high_level_utilities,
                               .args = filaro_auth_args(), .subcommands = t.commands, .group_id = "FilaroAuthArgs",
                               .subcommand_required = true, .arg_required_else_help = true};
        // The local is either constructed in place or moved out. A moved vector keeps its element
        // storage, so a view of the commands inside family would still point at live elements.
        return t;
    }();
    return t;
}

// Both public readers end here. The word selects the declaration, and that declaration's own
// reader turns the matches into the command, so a new command needs a declaration but no extra
// branch here. An undeclared word gives an InvalidSubcommand error that quotes it.
std::expected<FilaroCommand, ParseError> read_row(std::string_view word, Matches& own) {
    const CommandDecl* d = find_command_decl(word);
    if (!d)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                                                 fmt::format("the subcommand '{}' wasn't recognized", word)));
    return d->binding.read(own);
}

using support::replace_all;

// Puts the help together afresh on each call, spelled for the qo-filaro-cli executable;
// filaro_help_text_for_prefix adapts it to other prefixes. Command descriptions come from the
// declarations, while the option list, the syntax notes and the examples are kept by hand and must
// be edited when the options change.
std::string stored_help_text() {
    std::string t = "Filaro CLI — Agent-Native\n\n";
    t += "Usage:\n  qo-filaro-cli <command> [options]\n  mirel-cli qo-filaro <command> [options]\n\n";
    t += "High-Level Commands:\n";
    // Each word in kOverviewHighLevel must name a declared command, because the lookup result is
    // dereferenced directly. The word is padded to 14 characters after a two-space indent, so "cp"
    // is followed by 12 spaces and its description starts in column 17.
    for (auto w : kOverviewHighLevel) t += fmt::format("  {:<14}{}\n", w, find_command_decl(w)->about);
    t += "\nCapabilities / Utilities:\n";
    // Utilities are selected by group and keep declaration order, so a new one shows up without an
    // edit here. A new high-level command has to be added to kOverviewHighLevel by hand.
    for (const auto& r : command_decls())
        if (r.group == G::Utilities) t += fmt::format("  {:<14}{}\n", r.word, r.about);
    t += "\nFilaro Target Syntax:\n"
         "  URI:     filaro://<instance>/<space>/<folder>/<file>\n"
         "  Flags:   --instance <ID> --space <ID> --folder <PATH> --file <NAME>\n"
         "  Names:   add --by-name when <instance> and <space> are names instead of IDs\n\n";
    // Labels without a short option begin with four spaces, the width of "-P, ", so that all the
    // long names line up.
    constexpr std::pair<std::string_view, std::string_view> kGlobals[] = {
        {"-P, --profile <PROFILE>", phrase_en::configuration_profile_name},
        {"    --config-path <PATH>", "Path to config TOML (env: ZUB_CONFIG_PATH)"},
        {"    --credentials-path <PATH>", "Path to credentials TOML (env: ZUB_CREDENTIALS_PATH)"},
        {"    --auth-mode <MODE>", "Authentication mode: aksk, oauth, or unified (env: FILARO_AUTH_MODE)"},
        {"-r, --region <REGION>", phrase_en::region},
        {"-e, --endpoint <ENDPOINT>", "Custom Filaro endpoint"},
        {"-o, --output <FORMAT>", "Output format (json, table, csv, yaml, markdown)"},
        {"    --query <QUERY>", phrase_en::jmespath_filter_expression},
        {"    --dry-run", phrase_en::preview_effect_command_without_executing},
        {"    --describe", phrase_en::print_structured_self_description},
        {"-y, --yes", "Auto-confirm destructive prompts in an interactive shell"},
        {"    --confirm <RESOURCE>", "Confirm critical deletes with the exact filaro:// target in non-interactive shells"},
        {"    --no-color [<BOOL>]", "Disable colored output (also honors `NO_COLOR=1`)"},
        {"-v, --verbose", phrase_en::include_extra_diagnostic_output_where},
        {"-q, --quiet", phrase_en::disable_prompts_progress_output},
    };
    t += "Global Options:\n";
    // The longest label, --credentials-path <PATH> with its indent, takes 29 characters, so a
    // width of 33 leaves at least four spaces before the text. A label longer than 33 would not be
    // cut but would push its description out of the column.
    for (const auto& [opt, text] : kGlobals) t += fmt::format("  {:<33}{}\n", opt, text);
    // Copied into a std::string so that it can be joined with + to the literals around it. The
    // same endpoint is used in the config line and in the last example.
    const std::string auth_url(filaro_auth_endpoint_example());
    t += "\nOAuth Authentication:\n"
         "  qo-filaro-cli config set auth_mode oauth\n"
         "  qo-filaro-cli config set auth_endpoint " + auth_url + "\n"
         "  qo-filaro-cli auth login --instance inst-1\n"
         "  qo-filaro-cli auth status\n"
         "  qo-filaro-cli auth logout\n"
         "\n"
         "  Login runs Device Authorization in the foreground. Business commands refresh\n"
         "  file-backed credentials on demand and return login_required when user action\n"
         "  is needed; they never start an interactive login automatically.\n";
    t += "\nUnified Authentication:\n"
         "  qo-filaro-cli --profile default --auth-mode unified ls\n"
         "  qo-filaro-cli config set auth_mode unified\n"
         "  qo login\n"
         "  qo logout\n"
         "\n"
         "  Unified selects the same-name externally managed profile, ignores local\n"
         "  AK/SK and OAuth credentials, and delegates login and logout to `qo`.\n";
    // Neighbouring literals are merged before + is applied, so this is one literal, the endpoint
    // and a final newline. The put line is split over two source lines but prints as one.
    t += "\nExamples:\n"
         "  qo-filaro-cli crt filaro://inst-1\n"
         "  qo-filaro-cli crt filaro://inst-1/space-1\n"
         "  qo-filaro-cli ls filaro://inst-name/space-name/docs/ --by-name\n"
         "  qo-filaro-cli ls filaro://inst-1/space-1/docs/\n"
         "  qo-filaro-cli cp ./a.txt filaro://inst-1/space-1/docs/a.txt\n"
         "  qo-filaro-cli cat --instance inst-1 --space space-1 --folder docs --file a.txt\n"
         "  qo-filaro-cli cat filaro://inst-1/space-1/docs/a.txt | gzip | qo-filaro-cli put "
         "filaro://inst-1/space-1/docs/a.txt.gz\n"
         "  qo-filaro-cli rm filaro://inst-1/space-1/docs/a.txt --force --confirm filaro://inst-1/space-1/docs/a.txt\n"
         "  qo-filaro-cli del filaro://inst-1/space-1 --force --confirm filaro://inst-1/space-1\n"
         "  qo-filaro-cli --auth-mode oauth auth login --instance inst-1 --auth-endpoint " + auth_url + "\n";
    t += "\nGeneral:\n";
    t += fmt::format("  {:<34}{}\n", "-h, --help", "Print help");
    t += fmt::format("  {:<34}{}\n", "-V, --version", "Print version");
    t += "\nLanguage:\n";
    t += fmt::format("  {:<34}{}\n", "--language <en|zh>", "Help output language, e.g. --help --language zh");
    t += "\nRun 'qo-filaro-cli <command> --help' for details on a specific command.\n"
         "Run 'qo-filaro-cli capabilities --view groups' for machine-readable command listing.\n"
         "Run 'qo-filaro-cli doctor' for environment diagnostics.\n";
    return t;
}

}  // namespace

// The span points into the static tree, so it stays valid for the rest of the program; the first
// call pays for building it.
std::span<const CommandSpec> filaro_command_specs() { return tree().commands; }
const CommandSpec& filaro_family_spec() { return tree().family; }

std::span<const std::string_view> filaro_overview_high_level_words() { return kOverviewHighLevel; }

std::string_view filaro_command_word(const FilaroCommand& cmd) { return command_decl(cmd).word; }

// Takes the chosen subcommand out of the family's matches and reads it by its word. The family
// spec already demands a subcommand, yet its absence is still tested here, so matches without one
// give a MissingSubcommand error and the empty result is not dereferenced.
std::expected<FilaroCommand, ParseError> filaro_command_from_arg_matches(Matches& family) {
    auto chosen = family.take_subcommand();
    if (!chosen)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                                                 "a subcommand is required but one was not provided"));
    return read_row(chosen->first, *chosen->second);
}

// For callers that already hold the word and its matches; it skips the step that takes the
// subcommand out of the family.
std::expected<FilaroCommand, ParseError> read_filaro_command(std::string_view word, Matches& own) {
    return read_row(word, own);
}

// An absent option gives nullopt and not some default mode, so the caller can tell an unset mode
// from a chosen one and fall back to other settings.
std::optional<FilaroAuthMode> filaro_auth_mode_from_arg_matches(const Matches& family) {
    auto v = family.value("auth_mode");
    if (!v) return std::nullopt;
    return enum_from_name<FilaroAuthMode>(filaro_auth_mode_values(), *v);
}

// Starts from the plain command label and makes it longer for commands with a nested action. A
// variant holds one alternative at a time, so at most one of the type tests below succeeds. For
// example, ApiArgs with group "instance" and action "create" gives "qo-filaro api instance
// create".
std::string filaro_command_names(const FilaroCommand& cmd) {
    std::string label = fmt::format("qo-filaro {}", filaro_command_word(cmd));
    if (const auto* api = std::get_if<ApiArgs>(&cmd)) return fmt::format("qo-filaro api {} {}", api->group, api->action);
    // A config command without an action skips this block and ends with the plain label. The
    // switch has no default, so a newly added kind would also get the plain label until a case is
    // written for it.
    if (const auto* config = std::get_if<mirel::ConfigCommand>(&cmd); config && config->action) {
        switch (config->action->kind) {
            case ConfigActionKind::Init: return label + " init";
            case ConfigActionKind::Show: return label + " show";
            case ConfigActionKind::Set: return label + " set";
        }
    }
    // The action is tested for Export only; whatever else it holds is labelled as list, so a third
    // kind would need its own case.
    if (const auto* skill = std::get_if<SkillCommand>(&cmd))
        return label + (skill->action.kind == SkillAction::Kind::Export ? " export" : " list");
    // As with config, an auth command without an action keeps the plain label.
    if (const auto* auth = std::get_if<AuthCommand>(&cmd); auth && auth->action)
        return fmt::format("qo-filaro auth {}", auth_action_word(auth->action->kind));
    return label;
}

// The two names passed here are those of the two Usage lines in the stored text. If either
// spelling changes there, it has to change here as well.
std::string filaro_help_text_for_prefix(std::string_view prefix) {
    return support::retarget_top_help(stored_help_text(), "qo-filaro-cli", "mirel-cli qo-filaro", prefix);
}

}  // namespace mirel::filaro::cli

// The drive command list, its reader, command labels and the top-level help.
#include "core/support/replace.hpp"
#include "filaro/cli/command_tree.hpp"

#include <vector>

#include <fmt/format.h>

namespace mirel::filaro::cli {

namespace {

using G = CommandGroup;

constexpr FilaroCommandRow kRows[] = {
    {"cp", "Copy local files, Filaro files, or folders", G::HighLevel},
    {"mv", "Move files or folders by copy plus source delete", G::HighLevel},
    {"sync", "Synchronize source and destination incrementally", G::HighLevel},
    {"crt", "Create an instance or space", G::HighLevel},
    {"del", "Delete an instance or space", G::HighLevel},
    {"rm", "Delete a file or folder", G::HighLevel},
    {"ls", "List instances, spaces, files, or folders", G::HighLevel},
    {"stat", "Show instance, space, file, or folder metadata", G::HighLevel},
    {"du", "Calculate file size statistics for a folder", G::HighLevel},
    {"find", "Find files by name, size, or mtime", G::HighLevel},
    {"cat", "Stream file content", G::HighLevel},
    {"put", "Upload stdin to a file", G::HighLevel},
    {"mkdir", "Create a folder", G::HighLevel},
    {"capabilities", "Discover CLI capabilities", G::Utilities},
    {"api", "Inspect API metadata", G::Utilities},
    {"config", "Configuration management", G::Utilities},
    {"completion", "Generate shell completion", G::Utilities},
    {"serve", "Start MCP server", G::Utilities},
    {"skill", "Manage/export skill metadata", G::Utilities},
    {"doctor", "Environment diagnostics", G::Utilities},
    {"auth", "Inspect or manage Filaro authentication", G::Utilities},
};
static_assert(std::size(kRows) == 21);
static_assert(std::variant_size_v<FilaroCommand> == std::size(kRows));

constexpr std::string_view kServeLongAbout =
    "Start MCP server\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. Every "
    "HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the matching "
    "HTTP loopback origin and port.";

// One declaration per row: its arguments or subcommands and its examples.
struct Declaration {
    std::span<const ArgSpec> args{};
    std::span<const CommandSpec> subcommands{};
    std::string_view after_help{};
    std::string_view group_id{};
    bool subcommand_required = false;
    bool arg_required_else_help = false;
};

template <class T>
Declaration args_of(std::string_view group) {
    return {.args = T::args(), .after_help = T::after_help(), .group_id = group};
}

Declaration declaration(std::string_view w) {
    if (w == "cp") return args_of<CpArgs>("CpArgs");
    if (w == "mv") return args_of<MvArgs>("MvArgs");
    if (w == "sync") return args_of<SyncArgs>("SyncArgs");
    if (w == "crt") return args_of<CreateArgs>("CreateArgs");
    if (w == "del") return args_of<DeleteArgs>("DeleteArgs");
    if (w == "rm") return args_of<RmArgs>("RmArgs");
    if (w == "ls") return args_of<LsArgs>("LsArgs");
    if (w == "stat") return args_of<StatArgs>("StatArgs");
    if (w == "du") return args_of<DuArgs>("DuArgs");
    if (w == "find") return args_of<FindArgs>("FindArgs");
    if (w == "cat") return args_of<CatArgs>("CatArgs");
    if (w == "put") return args_of<PutArgs>("PutArgs");
    if (w == "mkdir") return args_of<MkdirArgs>("MkdirArgs");
    if (w == "capabilities") return args_of<CapabilitiesArgs>("CapabilitiesArgs");
    if (w == "api") return args_of<ApiArgs>("ApiArgs");
    if (w == "completion") return args_of<CompletionArgs>("CompletionArgs");
    if (w == "serve") return args_of<ServeArgs>("ServeArgs");
    if (w == "doctor") return args_of<DoctorArgs>("DoctorArgs");
    if (w == "config")
        return {.subcommands = DriveConfigArgs::subcommands(), .after_help = DriveConfigArgs::after_help(),
                .group_id = "ConfigCommand"};
    if (w == "skill")
        return {.subcommands = SkillCommand::subcommands(), .after_help = SkillCommand::after_help(),
                .group_id = "SkillCommand", .subcommand_required = true, .arg_required_else_help = true};
    return {.subcommands = AuthCommand::subcommands(), .after_help = AuthCommand::after_help(),
            .group_id = "AuthCommand"};
}

struct Tree {
    std::vector<CommandSpec> commands;
    CommandSpec family;
};

const Tree& tree() {
    static const Tree t = [] {
        Tree t;
        for (const auto& r : kRows) {
            Declaration d = declaration(r.word);
            // The row's description replaces any the declaration might set.
            CommandSpec c{.name = r.word, .about = r.about, .after_help = d.after_help, .args = d.args,
                          .subcommands = d.subcommands, .group_id = d.group_id,
                          .subcommand_required = d.subcommand_required,
                          .arg_required_else_help = d.arg_required_else_help};
            if (r.word == "serve") c.long_about = kServeLongAbout;
            t.commands.push_back(c);
        }
        t.family = CommandSpec{.name = "qo-filaro", .about = "Filaro commands (high-level + utilities)",
                               .args = filaro_auth_args(), .subcommands = t.commands, .group_id = "FilaroAuthArgs",
                               .subcommand_required = true, .arg_required_else_help = true};
        return t;
    }();
    return t;
}

template <std::size_t I = 0>
std::expected<FilaroCommand, ParseError> read_row(std::string_view word, Matches& own) {
    if constexpr (I == std::variant_size_v<FilaroCommand>) {
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::InvalidSubcommand,
                                                 fmt::format("the subcommand '{}' wasn't recognized", word)));
    } else {
        if (kRows[I].word != word) return read_row<I + 1>(word, own);
        using T = std::variant_alternative_t<I, FilaroCommand>;
        std::expected<T, ParseError> r = [&] {
            if constexpr (std::is_same_v<T, mirel::ConfigCommand>) return DriveConfigArgs::from_arg_matches(own);
            else return T::from_arg_matches(own);
        }();
        if (!r) return std::unexpected(std::move(r.error()));
        return FilaroCommand(std::in_place_index<I>, std::move(*r));
    }
}

using support::replace_all;

std::string stored_help_text() {
    std::string t = "Filaro CLI — Agent-Native\n\n";
    t += "Usage:\n  qo-filaro-cli <command> [options]\n  mirel-cli qo-filaro <command> [options]\n\n";
    // mkdir is listed after del in the overview, unlike the declaration order.
    constexpr std::string_view kHighLevel[] = {"cp",  "mv", "sync", "crt", "del",  "mkdir", "rm",
                                               "ls",  "stat", "du", "find", "cat", "put"};
    auto about = [](std::string_view w) {
        for (const auto& r : kRows)
            if (r.word == w) return r.about;
        return std::string_view{};
    };
    t += "High-Level Commands:\n";
    for (auto w : kHighLevel) t += fmt::format("  {:<14}{}\n", w, about(w));
    t += "\nCapabilities / Utilities:\n";
    for (const auto& r : kRows)
        if (r.group == G::Utilities) t += fmt::format("  {:<14}{}\n", r.word, r.about);
    t += "\nFilaro Target Syntax:\n"
         "  URI:     filaro://<instance>/<space>/<folder>/<file>\n"
         "  Flags:   --instance <ID> --space <ID> --folder <PATH> --file <NAME>\n"
         "  Names:   add --by-name when <instance> and <space> are names instead of IDs\n\n";
    constexpr std::pair<std::string_view, std::string_view> kGlobals[] = {
        {"-P, --profile <PROFILE>", "Configuration profile name"},
        {"    --config-path <PATH>", "Path to config TOML (env: ZUB_CONFIG_PATH)"},
        {"    --credentials-path <PATH>", "Path to credentials TOML (env: ZUB_CREDENTIALS_PATH)"},
        {"    --auth-mode <MODE>", "Authentication mode: aksk, oauth, or unified (env: FILARO_AUTH_MODE)"},
        {"-r, --region <REGION>", "Region"},
        {"-e, --endpoint <ENDPOINT>", "Custom Filaro endpoint"},
        {"-o, --output <FORMAT>", "Output format (json, table, csv, yaml, markdown)"},
        {"    --query <QUERY>", "JMESPath filter expression"},
        {"    --dry-run", "Preview the effect of the command without executing it"},
        {"    --describe", "Print structured self-description of the command"},
        {"-y, --yes", "Auto-confirm destructive prompts in an interactive shell"},
        {"    --confirm <RESOURCE>", "Confirm critical deletes with the exact filaro:// target in non-interactive shells"},
        {"    --no-color [<BOOL>]", "Disable colored output (also honors `NO_COLOR=1`)"},
        {"-v, --verbose", "Include extra diagnostic output where supported"},
        {"-q, --quiet", "Disable prompts and progress output"},
    };
    t += "Global Options:\n";
    for (const auto& [opt, text] : kGlobals) t += fmt::format("  {:<33}{}\n", opt, text);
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

std::span<const FilaroCommandRow> filaro_command_rows() { return kRows; }
std::span<const CommandSpec> filaro_command_specs() { return tree().commands; }
const CommandSpec& filaro_family_spec() { return tree().family; }

std::string_view filaro_command_word(const FilaroCommand& cmd) { return kRows[cmd.index()].word; }

std::expected<FilaroCommand, ParseError> filaro_command_from_arg_matches(Matches& family) {
    auto chosen = family.take_subcommand();
    if (!chosen)
        return std::unexpected(ParseError::plain(mirel::cli::ErrorKind::MissingSubcommand,
                                                 "a subcommand is required but one was not provided"));
    return read_row(chosen->first, *chosen->second);
}

std::expected<FilaroCommand, ParseError> read_filaro_command(std::string_view word, Matches& own) {
    return read_row(word, own);
}

std::optional<FilaroAuthMode> filaro_auth_mode_from_arg_matches(const Matches& family) {
    auto v = family.value("auth_mode");
    if (!v) return std::nullopt;
    return enum_from_name<FilaroAuthMode>(filaro_auth_mode_values(), *v);
}

std::string filaro_command_names(const FilaroCommand& cmd) {
    std::string label = fmt::format("qo-filaro {}", filaro_command_word(cmd));
    if (const auto* api = std::get_if<ApiArgs>(&cmd)) return fmt::format("qo-filaro api {} {}", api->group, api->action);
    if (const auto* config = std::get_if<mirel::ConfigCommand>(&cmd); config && config->action) {
        switch (config->action->kind) {
            case ConfigActionKind::Init: return label + " init";
            case ConfigActionKind::Show: return label + " show";
            case ConfigActionKind::Set: return label + " set";
        }
    }
    if (const auto* skill = std::get_if<SkillCommand>(&cmd))
        return label + (skill->action.kind == SkillAction::Kind::Export ? " export" : " list");
    if (const auto* auth = std::get_if<AuthCommand>(&cmd); auth && auth->action)
        return fmt::format("qo-filaro auth {}", auth_action_word(auth->action->kind));
    return label;
}

std::string filaro_help_text_for_prefix(std::string_view prefix) {
    return support::retarget_top_help(stored_help_text(), "qo-filaro-cli", "mirel-cli qo-filaro", prefix);
}

}  // namespace mirel::filaro::cli

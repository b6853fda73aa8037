/*
 * Builds the command tree of the three families under one root and turns an argument list into a
 * Cli value. The tree is made once, on first use, and help texts and parsing then read the same
 * object. parse_unified_cli reads the globals from the root's matches, takes out the family, and
 * fills either public_cmd or a label with command_matches, which the run then dispatches on. The
 * registry rows are separate tables, also built once, for finding a command by its full name. A
 * parse error can be turned into a JSON error envelope for standard error.
 */
#include "app/unified_cli.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/agent/phrase_texts.hpp"
#include "filaro/cli/command_tree.hpp"
#include "internal/overlay.hpp"
#include "internal/registry.hpp"
#include "zub/cli/command_decl.hpp"

namespace mirel::app {

namespace {

using cli::CommandSpec;

constexpr std::string_view kLongAbout =
    "Mirel CLI — agent-native command-line interface for storage tools.\n"
    "\n"
    "Usage:\n"
    "  mirel-cli zub <command>          Quillon ZUB Object Storage\n"
    "  mirel-cli qo-zub <command>       ZUB Object Storage\n"
    "  mirel-cli qo-filaro <command>    Filaro\n"
    "\n"
    "Tip: use the dedicated zub-cli, qo-zub-cli, and qo-filaro-cli binaries for direct invocation.";
constexpr std::string_view kLongAboutZh =
    "Mirel CLI — 面向 Agent 的存储工具命令行界面。\n"
    "\n"
    "用法:\n"
    "  mirel-cli zub <command>          Quillon ZUB 对象存储\n"
    "  mirel-cli qo-zub <command>       ZUB 对象存储\n"
    "  mirel-cli qo-filaro <command>    Filaro 文件存储\n"
    "\n"
    "提示：可直接使用专用的 zub-cli、qo-zub-cli 和 qo-filaro-cli 可执行文件。";
constexpr std::string_view kLanguage = "Language:\n  --language <en|zh>      Help output language, e.g. --help --language zh";
constexpr std::string_view kLanguageZh = "语言:\n"
    "  --language <en|zh>      帮助输出语言，例如 --help --language zh";

// The root's subcommands are a copy of families, so both have to be complete before the root is
// stored.
struct Declarations {
    std::vector<CommandSpec> families;
    CommandSpec root;
};

// Initialising a function-local static is thread-safe and happens once, so callers may keep
// references into the result for the life of the process.
const Declarations& declarations() {
    static const Declarations d = [] {
        Declarations d;
        namespace z = zub::cli;
        // The internal edition: the public declarations under its overlay.
        d.families.push_back(CommandSpec{.name = "zub", .about = phrase_en::quillon_zub_commands_high_level,
                                         .subcommands = internal::internal_command_specs(),
                                         .subcommand_required = true,
                                         .arg_required_else_help = true});
        // Unlike zub, this family does not set subcommand_required: a bare `qo-zub` has to parse
        // so that dispatch_zub can answer `--describe` or give its own usage error.
        d.families.push_back(CommandSpec{.name = "qo-zub",
                                         .about = phrase_en::zub_object_storage_commands_high,
                                         .args = z::QoZubAuthArgs::args(), .subcommands = z::public_command_specs(),
                                         .group_id = "QoZubAuthArgs"});
        d.families.push_back(filaro::cli::filaro_family_spec());
        CommandSpec root = GlobalArgs::register_options(CommandSpec{.name = "mirel-cli"});
        root.about = phrase_en::agent_native_cli_norrix_storage;
        root.long_about = kLongAbout;
        // The Chinese stands beside the English here because declared_text_faults reports a long
        // about or after help that has neither its own Chinese nor a row. The after help counts
        // too, since its heading is not one of the examples headings.
        root.long_about_zh = kLongAboutZh;
        root.after_help = kLanguage;
        root.after_help_zh = kLanguageZh;
        root.subcommands = d.families;
        root.version = "1.0.2";
        root.group_id = "Cli";
        root.subcommand_required = true;
        root.arg_required_else_help = true;
        d.root = root;
        return d;
    }();
    return d;
}

}  // namespace

// The internal rows carry the tree's one-line help of each command.
std::span<const RegistryRow> internal_registry_rows() {
    static const auto rows = [] {
        std::vector<RegistryRow> out;
        const auto specs = internal::internal_command_specs();
        const auto registry = internal::internal_registry();
        // Rows are paired by position, so both lists must keep the same order; a command inserted
        // in one alone would give the later rows the wrong help. The shorter list ends the loop:
        // three registry entries and two specs give two rows.
        for (std::size_t i = 0; i < registry.size() && i < specs.size(); ++i)
            out.push_back({registry[i].command, registry[i].group, specs[i].about});
        return out;
    }();
    return rows;
}
// The drive rows come from the drive command list.
std::span<const RegistryRow> filaro_registry_rows() {
    static const auto rows = [] {
        // The built command names are stored beside the rows that are made from them, so the
        // strings live as long as the rows do.
        struct Rows {
            std::vector<std::string> commands;
            std::vector<RegistryRow> rows;
        } r;
        const auto list = filaro::cli::filaro_command_rows();
        // Reserving the full count keeps push_back from reallocating, which would move the strings
        // while earlier rows may still refer to them.
        r.commands.reserve(list.size());
        for (const auto& row : list) {
            r.commands.push_back("qo-filaro " + std::string(row.word));
            r.rows.push_back({r.commands.back(),
                              filaro::cli::command_group_label(row.group), row.about});
        }
        return r;
    }();
    return rows.rows;
}
// Matches the whole command name exactly and gives nullptr when there is none. The pointer leads
// into the static table, so it stays valid after the call.
const RegistryRow* internal_registry_row(std::string_view c) {
    for (const auto& r : internal_registry_rows())
        if (r.command == c) return &r;
    return nullptr;
}
const RegistryRow* filaro_registry_row(std::string_view c) {
    for (const auto& r : filaro_registry_rows())
        if (r.command == c) return &r;
    return nullptr;
}

// The phrase tables for Chinese help keep string views of this tree's texts in statics of their
// own, so the tree must stay alive and unchanged once built.
const cli::CommandSpec& unified_command() { return declarations().root; }

static std::optional<std::string> internal_family_env(const char* name) {
    // The internal edition's own variables stand in for the plain ones.
    std::string_view n = name;
    // The plain name is not tried as a fallback: with only ZUB_PROFILE set, this lookup asks for
    // QUILL_ZUB_PROFILE and finds nothing.
    if (n == "ZUB_PROFILE") return cli::process_env("QUILL_ZUB_PROFILE");
    if (n == "ZUB_OUTPUT") return cli::process_env("QUILL_ZUB_OUTPUT");
    return cli::process_env(name);
}

// The globals a family refuses when it runs (and the options the internal
// edition refuses on a command) are never offered as a tip there.
static bool refused_in_family(std::span<const CommandSpec* const> path, std::string_view flag) {
    // path[0] is the root and path[1] the family, so a shorter path has no family whose rules
    // could apply.
    if (path.size() < 2) return false;
    auto listed = [&](std::initializer_list<std::string_view> flags) {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    };
    const bool discovery = listed({"--ksn", "--idc", "--cluster", "--addr-family"});
    const bool control_plane = listed({"--control-endpoint", "--account-id"});
    const std::string_view family = path[1]->name;
    if (family == "qo-filaro") return discovery || control_plane;
    if (family == "qo-zub") return discovery;
    if (family != "zub") return false;
    if (control_plane) return true;
    // Rebuilds the full command name from the path: root, zub, cp gives "zub cp", the key under
    // which the overlay lists its refused options.
    std::string label(family);
    for (std::size_t i = 2; i < path.size(); ++i) label += " " + std::string(path[i]->name);
    const auto refused = internal::refused_option_flags(label);
    return std::find(refused.begin(), refused.end(), flag) != refused.end();
}

std::expected<Cli, cli::ParseError> parse_unified_cli(const Args& args, cli::DeclaredText declared) {
    // Decided by the family word in its position, not by any argument
    // spelled "zub"; read at parse time, so no variable is changed.
    cli::ParseOptions opts;
    if (positional_family_word(args) == "zub") opts.env = internal_family_env;
    opts.refused = refused_in_family;
    opts.declared = declared;
    auto parsed = cli::parse(unified_command(), args, opts);
    if (!parsed) return std::unexpected(parsed.error());
    cli::Matches& m = *parsed;
    // The globals come from the root's matches, before take_subcommand moves the family's matches
    // out of m.
    auto g = GlobalArgs::from_parsed_args(m);
    if (!g) return std::unexpected(g.error());
    Cli out;
    out.global = std::move(*g);
    auto fam = m.take_subcommand();
    if (!fam)
        return std::unexpected(cli::ParseError::plain(cli::ErrorKind::MissingSubcommand,
                                                      "a subcommand is required but one was not provided"));
    auto& [word, fm] = *fam;
    // Read before the commands take their matches out.
    for (const cli::Matches* at = fm.get(); at; at = at->subcommand())
        for (auto& o : given_options(*at)) out.global.given.push_back(std::move(o));
    out.auth_mode = fm->value("auth_mode");
    if (word == "qo-zub") {
        out.family = CommandFamily::Public;
        // A bare `qo-zub` leaves public_cmd empty and still succeeds; dispatch_zub handles that
        // case. No label is set for this family, because the run works out its command path from
        // public_cmd.
        if (fm->subcommand() && zub::cli::has_subcommand(fm->subcommand_name())) {
            auto c = zub::cli::qo_zub_command_from_arg_matches(*fm);
            if (!c) return std::unexpected(c.error());
            out.public_cmd = std::move(*c);
        }
        return out;
    }
    if (word != "zub" && word != "qo-filaro")
        return std::unexpected(cli::ParseError::plain(cli::ErrorKind::InvalidSubcommand,
                                                      "the subcommand '" + word + "' wasn't recognized"));
    out.family = word == "zub" ? CommandFamily::Internal : CommandFamily::Drive;
    auto sub = fm->take_subcommand();
    if (!sub)
        return std::unexpected(cli::ParseError::plain(cli::ErrorKind::MissingSubcommand,
                                                      "a subcommand is required but one was not provided"));
    // This label is what dispatch_family compares with its registered keys, so the additions below
    // may only lengthen it at the end: "zub config" plus a subcommand still matches a key of "zub
    // config".
    out.label = word + " " + sub->first;
    if (out.family == CommandFamily::Drive) {
        auto cmd = filaro::cli::read_filaro_command(sub->first, *sub->second);
        if (!cmd) return std::unexpected(cmd.error());
        // The label is taken again from the typed command, so it follows the names
        // filaro_command_names gives rather than the word as parsed.
        out.label = filaro::cli::filaro_command_names(*cmd);
        out.drive_cmd = std::make_shared<const filaro::cli::FilaroCommand>(std::move(*cmd));
    }
    if (out.family == CommandFamily::Internal && sub->first == "api") {
        // The internal label of api names its group and action.
        out.label += " " + sub->second->value("group").value_or("") + " " + sub->second->value("action").value_or("");
    }
    if (out.family == CommandFamily::Internal && (sub->first == "config" || sub->first == "skill") &&
        sub->second->subcommand())
        out.label += " " + sub->second->subcommand_name();
    // Ownership moves last, since the steps above still read sub->second; after this line it is
    // null.
    out.command_matches = std::shared_ptr<cli::Matches>(std::move(sub->second));
    return out;
}

// Works from the raw arguments because a failed parse leaves no Cli to take a label from. The exit
// code is only recorded in the envelope; nothing here ends the process.
std::string usage_error_envelope_text(const Args& args, std::string_view family_word, const cli::ParseError& err) {
    std::string v(family_word == "quilld-zub" ? std::string_view("zub") : family_word);
    std::string label = v;
    std::size_t i = 1;
    // The search starts after the program name. If the family word is not among the arguments, i
    // reaches the end and the label stays the bare family.
    for (; i < args.size(); ++i)
        if (args[i] == v) break;
    if (i < args.size()) {
        // At most two words after the family join the label, and the first option ends it: `zub cp
        // a b` gives "zub cp a", while `zub cp --x a` gives "zub cp". Operands are not told apart
        // from command words.
        int taken = 0;
        for (std::size_t j = i + 1; j < args.size() && taken < 2; ++j, ++taken) {
            if (!args[j].empty() && args[j][0] == '-') break;
            label += " " + args[j];
        }
    }
    ErrorDetail d;
    d.code = "ValidationError";
    d.message = err.rendered;
    d.exit_code = 6;
    d.kind = ErrorKind::ValidationError;
    d.category = AgentErrorCategory::InvalidParam;
    d.suggested_action = "validate arguments, then run " + v + " <command> --help";
    d.fix_command = v + " <command> --help";
    d.doctor_hint = v + " capabilities --view groups";
    Envelope e = Envelope::make_error(label, std::move(d));
    nlohmann::json value = to_value(e);  // generic value: members sorted by name
    return value.dump(2) + "\n";
}

void render_usage_error_envelope(const Args& args, std::string_view family_word, const cli::ParseError& err) {
    auto text = usage_error_envelope_text(args, family_word, err);
    // Goes to standard error, leaving standard output empty for a caller that reads results there.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace mirel::app

#include "app/unified_cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/describe_roots.hpp"
#include "app/help.hpp"
#include "core/agent/envelope.hpp"
#include "filaro/cli/command_tree.hpp"
#include "core/agent/output.hpp"
#include "zub/cli/config_args.hpp"
#include "internal/rm_args.hpp"
#include "internal/utility_args.hpp"

namespace mirel::app {

namespace {

using cli::CommandSpec;

constexpr RegistryRow kInternalRows[] = {
    {"zub cp", "high_level", "Copy local files, ZUB objects, or prefixes"},
    {"zub mv", "high_level", "Move files or objects by copy plus source delete"},
    {"zub sync", "high_level", "Synchronize source and destination incrementally"},
    {"zub mkdir", "high_level", "Create a folder marker"},
    {"zub rm", "high_level", "Delete objects or prefixes"},
    {"zub ls", "high_level", "List object prefixes or objects within a bucket"},
    {"zub stat", "high_level", "Show bucket or object metadata"},
    {"zub du", "high_level", "Calculate object size statistics for a prefix"},
    {"zub find", "high_level", "Find objects by name, size, or mtime"},
    {"zub cat", "high_level", "Stream object content"},
    {"zub put", "high_level", "Upload stdin to an object"},
    {"zub presign", "high_level", "Generate a presigned URL"},
    {"zub capabilities", "utilities", "Discover CLI capabilities"},
    {"zub api", "utilities", "Guarded API metadata and dry-run planning utility"},
    {"zub config", "utilities", "Configuration management"},
    {"zub completion", "utilities", "Generate shell completion"},
    {"zub serve", "utilities", "Start or plan MCP serving"},
    {"zub skill", "utilities", "Manage/export skill metadata"},
    {"zub doctor", "utilities", "Environment diagnostics"},
};


constexpr std::string_view kServeLongInternal =
    "Start or plan MCP serving\n\nSSE is same-host only. After binding, it prints a fresh Bearer token once to stderr. "
    "Every HTTP request must send it in the Authorization header. The Host header must be exact loopback plus the "
    "configured port. Native clients may omit the Origin header; when present, the Origin header must be the matching "
    "HTTP loopback origin and port.";

constexpr std::string_view kLongAbout =
    "Mirel CLI — agent-native command-line interface for storage tools.\n"
    "\n"
    "Usage:\n"
    "  mirel-cli zub <command>          Quillon ZUB Object Storage\n"
    "  mirel-cli qo-zub <command>       ZUB Object Storage\n"
    "  mirel-cli qo-filaro <command>    Filaro\n"
    "\n"
    "Tip: use the dedicated zub-cli, qo-zub-cli, and qo-filaro-cli binaries for direct invocation.";

std::string_view word_of(std::string_view command) {
    auto sp = command.find(' ');
    return sp == std::string_view::npos ? command : command.substr(sp + 1);
}

struct Declarations {
    std::vector<CommandSpec> internal;
    std::vector<CommandSpec> families;
    CommandSpec root;
};

const Declarations& declarations() {
    static const Declarations d = [] {
        Declarations d;
        namespace z = zub::cli;
        for (const auto& r : kInternalRows) {
            std::string_view w = word_of(r.command);
            CommandSpec c{.name = w, .about = r.description, .args = z::open_placeholder_args()};
            if (w == "cp") c.args = z::CpArgs::args(), c.after_help = z::CpArgs::after_help();
            else if (w == "mv") c.args = z::MvArgs::args(), c.after_help = z::MvArgs::after_help();
            else if (w == "ls") c.args = z::LsArgs::args(), c.after_help = z::LsArgs::after_help();
            else if (w == "du") c.args = z::DuArgs::args(), c.after_help = z::DuArgs::after_help();
            else if (w == "api") c.args = z::ApiArgs::args(), c.after_help = z::ApiArgs::after_help();
            else if (w == "doctor") c.args = z::DoctorArgs::args(), c.after_help = z::DoctorArgs::after_help();
            else if (w == "sync") c.args = z::SyncArgs::args(), c.after_help = z::SyncArgs::after_help();
            else if (w == "cat") c.args = z::CatArgs::args(), c.after_help = z::CatArgs::after_help();
            else if (w == "stat") c.args = z::StatArgs::args(), c.after_help = z::StatArgs::after_help();
            else if (w == "find") c.args = z::FindArgs::args(), c.after_help = z::FindArgs::after_help();
            else if (w == "put") c.args = z::PutArgs::args(), c.after_help = z::PutArgs::after_help();
            else if (w == "mkdir") c.args = z::MkdirArgs::args(), c.after_help = z::MkdirArgs::after_help();
            else if (w == "presign") c.args = z::PresignArgs::args(), c.after_help = z::PresignArgs::after_help();
            else if (w == "capabilities")
                c.args = z::CapabilitiesArgs::args(), c.after_help = z::CapabilitiesArgs::after_help();
            else if (w == "rm")
                c.args = internal::RmArgs::args(), c.after_help = internal::RmArgs::after_help(), c.group_id = "RmArgs";
            else if (w == "serve")
                c.args = internal::ServeArgs::args(), c.after_help = internal::ServeArgs::after_help(),
                c.long_about = kServeLongInternal, c.group_id = "ServeArgs";
            else if (w == "completion")
                c.args = internal::CompletionArgs::args(), c.after_help = internal::CompletionArgs::after_help(),
                c.group_id = "CompletionArgs";
            else if (w == "skill") c = internal::skill_command_spec(), c.about = r.description;
            else if (w == "config") c = z::config_command_spec(), c.about = r.description;
            d.internal.push_back(c);
        }
        d.families.push_back(CommandSpec{.name = "zub", .about = "Quillon ZUB commands (high-level + utilities)",
                                         .subcommands = d.internal, .subcommand_required = true,
                                         .arg_required_else_help = true});
        d.families.push_back(CommandSpec{.name = "qo-zub",
                                         .about = "ZUB Object Storage commands (high-level + low-level + utilities)",
                                         .args = z::QoZubAuthArgs::args(), .subcommands = z::public_command_specs(),
                                         .group_id = "QoZubAuthArgs"});
        d.families.push_back(filaro::cli::filaro_family_spec());
        CommandSpec root = GlobalArgs::register_options(CommandSpec{.name = "mirel-cli"});
        root.about = "Agent-Native CLI for Norrix storage services";
        root.long_about = kLongAbout;
        root.after_help = "Language:\n  --language <en|zh>      Help output language, e.g. --help --language zh";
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

std::span<const RegistryRow> internal_registry_rows() { return kInternalRows; }
// The drive rows come from the drive command list.
std::span<const RegistryRow> filaro_registry_rows() {
    static const auto rows = [] {
        struct Rows {
            std::vector<std::string> commands;
            std::vector<RegistryRow> rows;
        } r;
        const auto list = filaro::cli::filaro_command_rows();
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
const RegistryRow* internal_registry_row(std::string_view c) {
    for (const auto& r : kInternalRows)
        if (r.command == c) return &r;
    return nullptr;
}
const RegistryRow* filaro_registry_row(std::string_view c) {
    for (const auto& r : filaro_registry_rows())
        if (r.command == c) return &r;
    return nullptr;
}

const cli::CommandSpec& unified_command() { return declarations().root; }

static std::optional<std::string> internal_family_env(const char* name) {
    // The internal edition's own variables stand in for the plain ones.
    std::string_view n = name;
    if (n == "ZUB_PROFILE") return cli::process_env("QUILL_ZUB_PROFILE");
    if (n == "ZUB_OUTPUT") return cli::process_env("QUILL_ZUB_OUTPUT");
    return cli::process_env(name);
}

std::expected<Cli, cli::ParseError> parse_unified_cli(const Args& args) {
    // Decided by the family word in its position, not by any argument
    // spelled "zub"; read at parse time, so no variable is changed.
    cli::ParseOptions opts;
    if (positional_family_word(args) == "zub") opts.env = internal_family_env;
    auto parsed = cli::parse(unified_command(), args, opts);
    if (!parsed) return std::unexpected(parsed.error());
    cli::Matches& m = *parsed;
    auto g = GlobalArgs::from_parsed_args(m);
    if (!g) return std::unexpected(g.error());
    Cli out;
    out.global = std::move(*g);
    auto fam = m.take_subcommand();
    if (!fam)
        return std::unexpected(cli::ParseError::plain(cli::ErrorKind::MissingSubcommand,
                                                      "a subcommand is required but one was not provided"));
    auto& [word, fm] = *fam;
    out.auth_mode = fm->value("auth_mode");
    if (word == "qo-zub") {
        out.family = CommandFamily::Public;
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
    out.label = word + " " + sub->first;
    if (out.family == CommandFamily::Drive) {
        auto cmd = filaro::cli::read_filaro_command(sub->first, *sub->second);
        if (!cmd) return std::unexpected(cmd.error());
        out.label = filaro::cli::filaro_command_names(*cmd);
        out.drive_cmd = std::make_shared<const filaro::cli::FilaroCommand>(std::move(*cmd));
    }
    if (out.family == CommandFamily::Internal && sub->first == "api") {
        // The internal label of api names its group and action.
        out.label += " " + sub->second->value("group").value_or("") + " " + sub->second->value("action").value_or("");
    }
    out.command_matches = std::shared_ptr<cli::Matches>(std::move(sub->second));
    return out;
}

std::string usage_error_envelope_text(const Args& args, std::string_view family_word, const cli::ParseError& err) {
    std::string v(family_word == "quilld-zub" ? std::string_view("zub") : family_word);
    std::string label = v;
    std::size_t i = 1;
    for (; i < args.size(); ++i)
        if (args[i] == v) break;
    if (i < args.size()) {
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
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void handle_clap_error(const Args& args, const cli::ParseError& err) {
    using K = cli::ErrorKind;
    if (err.kind == K::DisplayVersion) {
        emit_stdout_or_exit(err.rendered);
        std::exit(0);
    }
    if (err.kind == K::DisplayHelp) {
        print_family_help(args, err);
        std::exit(0);
    }
    if (describe_internal_family(args) || describe_public_family(args) || describe_filaro_family(args)) std::exit(0);
    const char* word = argv_has_internal_family(args)   ? "quilld-zub"
                       : argv_has_public_family(args)   ? "qo-zub"
                       : argv_has_filaro_family(args)   ? "qo-filaro"
                                                        : nullptr;
    if (word) {
        render_usage_error_envelope(args, word, err);
        std::exit(6);
    }
    write_stderr_text(err.rendered);
    std::exit(2);
}

}  // namespace mirel::app

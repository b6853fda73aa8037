#pragma once
// One declaration per drive command word: its parser help, its argument
// record and reader, and the facts agents read about it (the registry row,
// the curated parameter rows, examples, the high-level describe facts and
// capability semantics). The parser tree, the registry, describe,
// capabilities, the dispatcher and the unified command list read these rows.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <type_traits>
#include <string_view>
#include <utility>
#include <variant>

#include "core/agent/describe.hpp"
#include "core/agent/parameter_view.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro::cli {

enum class CommandGroup : std::uint8_t { HighLevel, Utilities };
// How the registry and the capabilities document name a group.
struct CommandGroupDecl {
    CommandGroup group;
    std::string_view label;    // "High-Level" or "Capabilities / Utilities"
    std::string_view layer;    // the registry rows' layer
    std::string_view command;  // the command that stands for the group
    std::string_view description;
};
// Both groups, high-level first.
std::span<const CommandGroupDecl> command_groups();
const CommandGroupDecl& command_group(CommandGroup g);
std::string_view command_group_label(CommandGroup g);

// One alternative per declaration, in declaration order.
using FilaroCommand =
    std::variant<CpArgs, MvArgs, SyncArgs, CreateArgs, DeleteArgs, RmArgs, LsArgs, StatArgs, DuArgs, FindArgs, CatArgs,
                 PutArgs, MkdirArgs, CapabilitiesArgs, ApiArgs, mirel::ConfigCommand, CompletionArgs, ServeArgs,
                 SkillCommand, DoctorArgs, AuthCommand>;

using Texts = std::span<const std::string_view>;

// One curated parameter row as agents read it. The tables are read from the
// parser rows of their command (core/agent/parameter_view.hpp): a table names
// only what it says otherwise and what it leaves out.
struct ParameterRow {
    std::string_view name;  // long option without dashes, or a positional's name
    bool required = false;
    std::string_view description;
};
using ParameterRows = std::span<const ParameterRow>;
using mirel::ParameterView;
using mirel::ViewRow;

// Where an MCP tool argument goes on the command line. Commands with
// subcommands (auth, config, skill) take the subcommand word as `action` and
// the subcommand's own arguments, which the parameter rows do not list.
enum class ToolArgumentRole { Flag, Positional, Action };
struct ToolArgument {
    std::string_view name;
    ToolArgumentRole role = ToolArgumentRole::Flag;
    std::string_view only_for_action = {};  // empty: every action
    std::string_view description = {};      // for arguments the rows do not list
    bool required = false;                  // the same
};

// A key of the describe record's scenario routing and its text.
struct RoutingNote {
    std::string_view key;
    std::string_view text;
};

// What a dry-run plan's impact counts.
enum class PlanImpact : std::uint8_t {
    None,
    Target,                      // what the target names: a file, or the folder's tree
    DestinationWhenDestructive,  // the destination's tree, when the run may delete there
};

// What a high-level command's own --describe, dry-run plan and run say of it.
struct HighLevelDecl {
    std::string_view description{};  // the describe record's text; empty: the registry row's
    std::string_view api{};  // "put_file + get_file + copy_file"
    bool pipe = false;
    // The risk of this invocation: the dry-run plan calls it destructive when critical.
    RiskLevel (*risk)(const FilaroCommand&) = nullptr;
    // Lists or streams: stops on Ctrl-C from its first request and says so.
    bool stops_on_interrupt = false;
    std::span<const RoutingNote> routing{};  // beyond the notes every command has
    Texts filter_examples{};                  // beyond the two every command has, with the `qo-filaro` prefix
    Texts semantics{};                        // the capabilities document's high-level semantics
    PlanImpact impact = PlanImpact::None;
};

// What a utility command's --describe, or one of its subcommands', says beyond
// the registry row.
struct UtilityDescribe {
    std::string_view subcommand{};   // empty: the command itself
    std::string_view description{};  // empty: the registry row's
    std::span<const RoutingNote> routing{};
    Texts examples{};            // with the `qo-filaro` prefix; empty: the bare command
    const ParameterView* parameters = nullptr;  // a subcommand's own rows; the command itself lists the registry row's
};

// How the word's argument record is declared and read.
struct ArgsBinding {
    std::size_t index = 0;  // the record's alternative in FilaroCommand
    std::span<const ArgSpec> (*args)() = nullptr;
    std::span<const CommandSpec> (*subcommands)() = nullptr;
    std::string_view (*after_help)() = nullptr;
    std::string_view (*after_help_zh)() = nullptr;  // where the after-help says more than examples
    std::string_view group_id{};
    bool subcommand_required = false;
    bool arg_required_else_help = false;
    std::expected<FilaroCommand, ParseError> (*read)(Matches&) = nullptr;
};

template <class T, class V, std::size_t I = 0>
consteval std::size_t alternative_index() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, V>, T>) return I;
    else return alternative_index<T, V, I + 1>();
}

template <class Record, class Reader>
std::expected<FilaroCommand, ParseError> read_record(Matches& m) {
    auto r = Reader::from_arg_matches(m);
    if (!r) return std::unexpected(std::move(r.error()));
    return FilaroCommand(std::in_place_type<Record>, std::move(*r));
}

// A record's Chinese after-help, where it declares one.
template <class T>
constexpr std::string_view (*after_help_zh_of())() {
    if constexpr (requires { T::after_help_zh(); }) return &T::after_help_zh;
    else return nullptr;
}

// A record with args(), after_help() and from_arg_matches().
template <class T>
constexpr ArgsBinding bind(std::string_view group_id) {
    return {.index = alternative_index<T, FilaroCommand>(), .args = &T::args, .after_help = &T::after_help,
            .after_help_zh = after_help_zh_of<T>(), .group_id = group_id, .read = &read_record<T, T>};
}
// A group of subcommands: `Reader` declares them and reads `Record`.
template <class Record, class Reader = Record>
constexpr ArgsBinding bind_group(std::string_view group_id, bool required = false) {
    return {.index = alternative_index<Record, FilaroCommand>(), .subcommands = &Reader::subcommands,
            .after_help = &Reader::after_help, .after_help_zh = after_help_zh_of<Reader>(), .group_id = group_id, .subcommand_required = required,
            .arg_required_else_help = required, .read = &read_record<Record, Reader>};
}

struct CommandDecl {
    std::string_view word;
    std::string_view about;  // the parser's one-line help
    CommandGroup group;
    std::string_view registry_description;  // the registry row's text
    RiskLevel risk;                         // the registry row's: stands for every invocation
    bool supports_force = false;
    bool supports_dry_run = true;
    Texts apis{};  // the service operations it may call
    const ParameterView* parameters = nullptr;  // none: no parameter rows
    Texts examples{};  // with the `qo-filaro-cli` prefix
    ArgsBinding binding{};
    std::string_view long_about{};
    std::string_view long_about_zh{};
    std::span<const ToolArgument> tool_arguments{};
    bool read_only_tool = false;  // changes nothing, local or remote
    const HighLevelDecl* high_level = nullptr;
    std::span<const UtilityDescribe> utility_describe{};

    bool destructive() const { return risk == RiskLevel::Critical; }
};

// The 21 declarations in order (cp, mv, sync, crt, del, rm, ls, stat, du,
// find, cat, put, mkdir, capabilities, api, config, completion, serve, skill,
// doctor, auth); the declaration of alternative i of FilaroCommand is the i-th.
std::span<const CommandDecl> command_decls();
const CommandDecl* find_command_decl(std::string_view word);
const CommandDecl& command_decl(const FilaroCommand& cmd);
template <class Args>
const CommandDecl& command_decl_of() {
    return command_decls()[alternative_index<Args, FilaroCommand>()];
}

// The curated rows of a command, and of one of its subcommands' describe, read
// from the parser rows.
ParameterRows parameter_rows(const CommandDecl& d);
ParameterRows parameter_rows(const CommandDecl& d, const UtilityDescribe& u);

// The risk of this invocation: the high-level declaration's, else the row's.
RiskLevel invocation_risk(const FilaroCommand& cmd);

}  // namespace mirel::filaro::cli

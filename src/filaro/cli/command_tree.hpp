#pragma once
// The drive family's command tree: 21 command words in a fixed order with
// their one-line descriptions, the parsed command (FilaroCommand), its
// reader, its command label and the family's hand-written top-level help.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "filaro/cli/args.hpp"

namespace mirel::filaro::cli {

enum class CommandGroup : std::uint8_t { HighLevel, Utilities };

struct FilaroCommandRow {
    std::string_view word;
    std::string_view about;
    CommandGroup group;
};

// The 21 rows in declaration order (cp, mv, sync, crt, del, rm, ls, stat, du,
// find, cat, put, mkdir, capabilities, api, config, completion, serve, skill,
// doctor, auth).
std::span<const FilaroCommandRow> filaro_command_rows();
// The 21 subcommands of the family command, in the same order.
std::span<const CommandSpec> filaro_command_specs();
// The family command `qo-filaro` with --auth-mode and the 21 subcommands.
const CommandSpec& filaro_family_spec();

// One alternative per row, in row order.
using FilaroCommand =
    std::variant<CpArgs, MvArgs, SyncArgs, CreateArgs, DeleteArgs, RmArgs, LsArgs, StatArgs, DuArgs, FindArgs, CatArgs,
                 PutArgs, MkdirArgs, CapabilitiesArgs, ApiArgs, mirel::ConfigCommand, CompletionArgs, ServeArgs,
                 SkillCommand, DoctorArgs, AuthCommand>;

// Word of the command's row ("cp", "auth").
std::string_view filaro_command_word(const FilaroCommand& cmd);

// Reads the chosen drive command out of the family's matches.
std::expected<FilaroCommand, ParseError> filaro_command_from_arg_matches(Matches& family);
// Reads the command `word` from its own matches (nested actions are taken
// out of them).
std::expected<FilaroCommand, ParseError> read_filaro_command(std::string_view word, Matches& own);
// The family's --auth-mode, when given.
std::optional<FilaroAuthMode> filaro_auth_mode_from_arg_matches(const Matches& family);

// "qo-filaro cp", "qo-filaro api instance create", "qo-filaro auth login".
std::string filaro_command_names(const FilaroCommand& cmd);

// The top-level help with `prefix` as the running executable's command
// prefix ("qo-filaro-cli" prints the text as stored).
std::string filaro_help_text_for_prefix(std::string_view prefix);

}  // namespace mirel::filaro::cli

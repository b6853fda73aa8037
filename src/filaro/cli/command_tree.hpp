#pragma once
// The drive family's command tree, built from the command declarations: the
// parsed command's reader, its command label and the family's hand-written
// top-level help.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "filaro/cli/command_decl.hpp"

namespace mirel::filaro::cli {

// The declarations, as the tree and its callers read them.
inline std::span<const CommandDecl> filaro_command_rows() { return command_decls(); }
// The subcommands of the family command, in declaration order.
std::span<const CommandSpec> filaro_command_specs();
// The family command `qo-filaro` with --auth-mode and the 21 subcommands.
const CommandSpec& filaro_family_spec();
// The high-level words in the order the top-level help lists them.
std::span<const std::string_view> filaro_overview_high_level_words();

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

#pragma once
// The public edition's command tree (63 words under `qo-zub`), its parsed
// form and the display path of a parsed command.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser.hpp"
#include "zub/cli/command_decl.hpp"
#include "zub/cli/capabilities_args.hpp"
#include "zub/cli/completion_args.hpp"
#include "zub/cli/config_args.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/cli/skill_args.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/cli/bucket_args.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/cli/object_args.hpp"
#include "zub/cli/turbo_args.hpp"

namespace mirel::zub::cli {

// The declarations are the rows of the tree.
using PublicCommandRow = CommandDecl;

// The 63 rows in registration order.
std::span<const PublicCommandRow> public_command_rows();
// The 63 command declarations in the same order (with their verbs for groups).
std::span<const mirel::cli::CommandSpec> public_command_specs();
// Verbs of a group in declaration order (empty for non-groups).
std::span<const std::string_view> group_verbs(std::string_view word);
bool is_group(std::string_view word);
// The eight control-plane groups (data-process ... control), whose every verb
// takes GenericArgs; their word lists are those of control_plane_groups().
bool is_control_plane_group(std::string_view word);

// True exactly for the 63 command words (byte for byte; not the alias).
bool has_subcommand(std::string_view word);
// The command word that `word` names: itself, or the word an alias belongs to.
std::string_view canonical_command_word(std::string_view word);

struct QoZubCommand {
    std::size_t index = 0;              // row of the table
    std::string word;                   // canonical command word
    std::optional<std::string> action;  // canonical verb of a group
    CommandArgs args;                   // the record read, when its reader has landed
    // The command's (or the action's) own matches, for records read later.
    std::shared_ptr<mirel::cli::Matches> matches;
};

// Reads the chosen public command out of the family word's matches.
std::expected<QoZubCommand, ParseError> qo_zub_command_from_arg_matches(Matches& family);
// Reads the record of the command `name` out of that command's own matches
// (the internal edition reads its shared commands this way).
std::expected<QoZubCommand, ParseError> qo_zub_command_from_word(std::string name, std::shared_ptr<Matches> own);

// "qo-zub", "qo-zub cp", "qo-zub lifecycle get".
std::string zub_command_path(const QoZubCommand* cmd);
std::string to_kebab_case(std::string_view s);

}  // namespace mirel::zub::cli

#pragma once
// The `skill` group of the public edition (list, export) as one table, and
// the readers of a parse of it.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "zub/cli/value_enums.hpp"

namespace mirel::zub::cli {

struct SkillListArgs {
    DocLanguage language = DocLanguage::En;
};

struct SkillExportArgs {
    std::optional<std::string> name;
    std::string dir = "./qo-zub-skills";
    DocLanguage language = DocLanguage::En;
};

using SkillAction = std::variant<SkillListArgs, SkillExportArgs>;

struct SkillCommand {
    SkillAction action;
};

// The `skill` command with its two subcommands; the tree takes it as it
// stands and sets its own about line.
const mirel::cli::CommandSpec& skill_command_spec();

std::expected<SkillListArgs, mirel::cli::ParseError> read_skill_list_args(const mirel::cli::Matches& m);
std::expected<SkillExportArgs, mirel::cli::ParseError> read_skill_export_args(const mirel::cli::Matches& m);
// The whole command from the matches of `skill`; leaves the chosen
// subcommand in place for later readers.
std::expected<SkillCommand, mirel::cli::ParseError> read_skill_command(const mirel::cli::Matches& m);

}  // namespace mirel::zub::cli

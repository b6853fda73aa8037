#pragma once
// The internal edition's own argument structures of `serve`, `skill` and
// `completion`. They read a parse by the same ids as the public edition's
// structures; the rows of `serve` and `completion` are the public ones under
// the edition's overlay (its port range and examples).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "cli/spec.hpp"
#include "zub/cli/skill_args.hpp"

namespace mirel::internal {

struct ServeArgs {
    bool mcp = false;
    std::string transport = "stdio";
    std::uint16_t port = 8080;

    static std::span<const cli::ArgSpec> args();
    static std::string_view after_help();
    static std::expected<ServeArgs, cli::ParseError> from_arg_matches(const cli::Matches& m);
};

struct CompletionArgs {
    std::string shell;  // as typed; the generator judges it

    static std::span<const cli::ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CompletionArgs, cli::ParseError> from_arg_matches(const cli::Matches& m);
};

using SkillListArgs = zub::cli::SkillListArgs;
using SkillExportArgs = zub::cli::SkillExportArgs;
using SkillAction = zub::cli::SkillAction;
using SkillCommand = zub::cli::SkillCommand;

// `skill` with `list` (hidden alias `ls`) and `export`; the tree sets the about line.
const cli::CommandSpec& skill_command_spec();
std::expected<SkillCommand, cli::ParseError> skill_command_from_arg_matches(const cli::Matches& m);

}  // namespace mirel::internal

#pragma once
// The argument of `qo-zub completion`: the shell to write a script for.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/parser.hpp"

namespace mirel::zub::cli {

struct CompletionArgs {
    std::string shell;  // as typed; the command judges it
    static std::span<const mirel::cli::ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CompletionArgs, mirel::cli::ParseError> from_arg_matches(const mirel::cli::Matches& m);
};

}  // namespace mirel::zub::cli

#pragma once
// Arguments of `capabilities`. The values are passed on unchanged; the
// command itself decides which views and groups it knows.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "cli/spec.hpp"

namespace mirel::zub::cli {

struct CapabilitiesArgs {
    std::string view = "groups";
    std::optional<std::string> group;
    std::optional<std::string> search;
    std::optional<std::string> layer;

    static std::span<const mirel::cli::ArgSpec> args();
    static std::string_view after_help();
    static std::expected<CapabilitiesArgs, mirel::cli::ParseError> from_arg_matches(const mirel::cli::Matches& m);
};

// The handler's read: a parse that lacks the view (none given to it at all)
// reads as the default view.
CapabilitiesArgs read_capabilities_args(const mirel::cli::Matches& m);

}  // namespace mirel::zub::cli

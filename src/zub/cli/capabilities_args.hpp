#pragma once
// Arguments of `qo-zub capabilities`. The values are passed on unchanged;
// the command itself decides which views and groups it knows.

#include <optional>
#include <span>
#include <string>

#include "cli/parser.hpp"
#include "cli/spec.hpp"

namespace mirel::zub::cli {

struct CapabilitiesArgs {
    std::string view = "groups";
    std::optional<std::string> group;
    std::optional<std::string> search;
    std::optional<std::string> layer;
};

std::span<const mirel::cli::ArgSpec> capabilities_args();
CapabilitiesArgs read_capabilities_args(const mirel::cli::Matches& m);

}  // namespace mirel::zub::cli

#include "zub/cli/capabilities_args.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;

constexpr ArgSpec kArgs[] = {
    {.id = "view", .long_name = "view", .value_name = "VIEW",
     .help = "View: groups (default — group summary with command counts), text (one-line summaries: "
             "`<command>\\t<description>`), compact (capability rows without parameters), full (capability rows + "
             "parameters + command tree). `tree` is accepted as a legacy alias for `compact`",
     .default_value = "groups"},
    {.id = "group", .long_name = "group", .value_name = "GROUP", .help = "Filter by command group"},
    {.id = "search", .long_name = "search", .value_name = "SEARCH", .help = "Search keywords",
     .allow_hyphen = true},
    {.id = "layer", .long_name = "layer", .value_name = "LAYER", .help = "Filter by layer"},
};

}  // namespace

std::span<const ArgSpec> CapabilitiesArgs::args() { return kArgs; }

std::string_view CapabilitiesArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli capabilities\n"
           "  qo-zub-cli capabilities --view full\n"
           "  qo-zub-cli capabilities --group high_level\n"
           "  qo-zub-cli capabilities --search \"list\"";
}

std::expected<CapabilitiesArgs, mirel::cli::ParseError> CapabilitiesArgs::from_arg_matches(
    const mirel::cli::Matches& m) {
    if (auto view = mirel::cli::require_value(m, "view"); !view) return std::unexpected(view.error());
    return read_capabilities_args(m);
}

CapabilitiesArgs read_capabilities_args(const mirel::cli::Matches& m) {
    CapabilitiesArgs a;
    if (auto v = m.value("view")) a.view = *v;
    a.group = m.value("group");
    a.search = m.value("search");
    a.layer = m.value("layer");
    return a;
}

}  // namespace mirel::zub::cli

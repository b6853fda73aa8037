/*
 * Declares the options of `capabilities` and turns a parse into its argument record. The parser's
 * path runs through from_arg_matches, which rejects a parse without a view and then hands over to
 * read_capabilities_args. That reader reports no errors and fills gaps from the record's defaults.
 */
#include "zub/cli/capabilities_args.hpp"
#include "core/agent/phrase_texts.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;

// The ids are the keys the reader below looks up, so an id and its lookup must change together.
constexpr ArgSpec kArgs[] = {
    {.id = "view", .long_name = "view", .value_name = "VIEW",
     .help = phrase_en::view_groups_default_group_summary,
     .default_value = "groups"},
    {.id = "group", .long_name = "group", .value_name = "GROUP", .help = phrase_en::filter_command_group},
    {.id = "search", .long_name = "search", .value_name = "SEARCH", .help = phrase_en::search_keywords,
     .allow_hyphen = true},
    {.id = "layer", .long_name = "layer", .value_name = "LAYER", .help = phrase_en::filter_layer},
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
    // Checked first, because the reader would cover a missing view with the member default
    // "groups".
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

#pragma once
// `qo-zub capabilities`: discovery built in memory from the registry: groups
// with command counts, one-line summaries, capability rows, the command tree,
// filters by group and layer, and a scored keyword search (English or Chinese).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/capabilities_view.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/phrases.hpp"
#include "core/support/error.hpp"
#include "zub/cli/capabilities_args.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::handler {

// `chinese`: the rows the records' declared texts read in Chinese; none: English.
Result<CapabilitiesOutput> capabilities_command(const cli::CapabilitiesArgs& args, DeclaredRows chinese = nullptr);

// Best (score, label) of the fields for one term; nothing when none scores.
std::optional<std::pair<double, std::string>> score_fields(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view term);
// Jaro–Winkler similarity over Unicode characters.
double jaro_winkler(std::string_view a, std::string_view b);
nlohmann::json high_level_semantics_value();

// Table/CSV columns for a view text, when the user gave no --query.
std::optional<std::vector<std::string>> capabilities_columns(std::string_view view);

Result<int> handle_capabilities_command(GlobalArgs& g, cli::QoZubCommand& cmd);

}  // namespace mirel::zub::handler

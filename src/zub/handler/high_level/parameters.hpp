#pragma once
// The rows that describe a high-level command's options to agents (its
// declaration's curated rows), the plan's filters entry read from them, and
// the describe record built from a spec when the registry has none.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/spec.hpp"
#include "core/agent/describe.hpp"

namespace mirel::zub::high_level {

struct HighLevelCommandSpec;

CommandParameter new_command_parameter(std::string name, ParameterLocation location, bool required,
                                       std::string description);
// cp's rows or mv's (cp's less the "checkpoint" row).
std::vector<CommandParameter> transfer_parameter_rows(bool for_cp);
// The rows of one of the fifteen high-level words; empty for any other word.
std::vector<CommandParameter> high_level_parameter_rows(std::string_view word);
// The declared argument table of a high-level word; empty when the word has
// no argument record in this build.
std::span<const mirel::cli::ArgSpec> high_level_declared_args(std::string_view word);

// Empty, or {"declared": ...} when a row filters what the command touches.
std::map<std::string, std::string> plan_filters(const HighLevelCommandSpec& spec);
// The agents' output-filter examples of a high-level label ("qo-zub cp"),
// shown under the family's example command prefix.
std::vector<std::string> high_level_output_filter_examples(std::string_view label);
// The describe fallback for a command the registry does not describe.
CommandDescription high_level_parameter_texts(const HighLevelCommandSpec& spec);

}  // namespace mirel::zub::high_level

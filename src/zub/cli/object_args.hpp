#pragma once
// Argument rows of the `qo-zub object` actions. The handlers read the parsed
// values by these ids; every action has its own table.

#include <span>
#include <string_view>

#include "cli/parser.hpp"

namespace mirel::zub::cli {

// The 32 action words in help order.
std::span<const std::string_view> object_action_words();
bool is_object_action(std::string_view word);
// Rows of one action; empty for an unknown word.
std::span<const mirel::cli::ArgSpec> object_verb_args(std::string_view verb);
// The one-line help text of one action.
std::string_view object_verb_about(std::string_view verb);

}  // namespace mirel::zub::cli

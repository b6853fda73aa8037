#pragma once
// The internal edition's dispatcher: one handler per command word. The twelve
// high-level words register here, and so does each utility as it lands
// (`register_internal_handler("doctor", ...)`); a word with no handler
// answers that it is not available in this build.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"

namespace mirel::zubcli {

// A handler gets the global options and the command's own matches; it
// prints its own result and gives an exit status, or an error for the run.
using InternalHandler = std::function<Result<int>(GlobalArgs&, std::shared_ptr<cli::Matches>)>;

void register_internal_handler(std::string word, InternalHandler handler);
bool has_internal_handler(std::string_view word);

// Registers the twelve high-level words.
void register_internal_high_level_handlers();

// `word` is the command word under `zub` ("cp", "doctor").
Result<int> dispatch_zub_internal(GlobalArgs& g, std::string_view word, std::shared_ptr<cli::Matches> matches);

}  // namespace mirel::zubcli

#pragma once
// The end of a line the parser could not run: it reads help, the root
// describe and the usage-error envelope, so it sits above all three.

#include "app/family.hpp"
#include "cli/parser.hpp"

namespace mirel::app {

// Ends the process: version/help (0), a root describe (0), usage envelope (6)
// or the parser's own message (2).
[[noreturn]] void handle_clap_error(const Args& args, const cli::ParseError& err);

}  // namespace mirel::app

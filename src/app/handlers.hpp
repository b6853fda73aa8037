#pragma once
// Start-up wiring: the command handlers that have landed and the output
// pipeline's hooks. Both are called once, from the main thread, before any
// command runs.

#include <string_view>

namespace mirel::app {

// Registers `qo-zub config ...` and `zub config ...`.
void register_builtin_handlers();

// Installs the output hooks that have something real behind them.
void install_output_hooks();

// Whether `candidate` ("qo-zub cp", "qo-zub lifecycle get") is a command of
// the public command tree.
bool is_known_public_command(std::string_view candidate, std::string_view first_word);

}  // namespace mirel::app

#pragma once
// The internal edition as an overlay of the public command declarations: for
// each of its words, only what it says or accepts differently. Its parser
// rows, help, refusals and registry rows read the public declaration through
// this overlay, so a public option reaches `zub` unless the overlay drops it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/spec.hpp"
#include "core/support/error.hpp"
#include "internal/command_overlay.hpp"

namespace mirel::zub::cli {
struct QoZubCommand;
}

namespace mirel::internal {

// The parser declaration of the internal command `word` (one of the 19),
// the public declaration with the overlay applied.
const cli::CommandSpec& internal_command_spec(std::string_view word);
// The 19 declarations in the order of the registry.
std::span<const cli::CommandSpec> internal_command_specs();

// The refusals of the command under `path` ("zub cp") against its own matches.
Result<void> apply_refusals(const zub::cli::QoZubCommand& cmd, std::string_view path);
// The long flags ("--storage-class") the command under `path` refuses whatever
// their value: its help does not offer them.
std::vector<std::string> refused_option_flags(std::string_view path);

}  // namespace mirel::internal

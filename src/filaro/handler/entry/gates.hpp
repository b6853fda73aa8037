#pragma once
// The two safety gates of the drive's destructive commands (mv, rm, del and
// sync --delete): the destructive-command gate, which may ask at a terminal,
// and the critical-delete gate, which in a pipeline demands --force and a
// --confirm repeating the target byte for byte.

#include <string_view>

#include "core/agent/confirm.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel::filaro {

// " del", " mv", " rm", " delete" or " --delete" in the ASCII-lower-cased label.
bool is_destructive_command(std::string_view label);

Result<void> confirm_destructive(const GlobalArgs& g, bool force, std::string_view label, std::string_view target,
                                 const ConfirmIo& io);
Result<void> require_critical_confirmation(const GlobalArgs& g, bool force, std::string_view label,
                                           std::string_view target, const ConfirmIo& io);

}  // namespace mirel::filaro

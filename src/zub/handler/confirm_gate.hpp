#pragma once
// The destructive-command gate as the object family passes it: a resource
// the public edition shows as a bare bucket or path is confirmed as the
// zub:// URI that names it.

#include <string>
#include <string_view>

#include "core/agent/confirm.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"

namespace mirel::zub {

// The exact text that --confirm must equal for this command and resource.
std::string confirmation_target(std::string_view command, std::string_view resource);

Result<void> ensure_object_force(const GlobalArgs& g, bool force, std::string_view command,
                                 std::string_view resource, const ConfirmIo& io = ConfirmIo::from_process(),
                                 std::string_view detail = {});

}  // namespace mirel::zub

#pragma once
// The drive transfer commands' settings: the shared resolution of both
// families, and what only a drive move adds to it.

#include <string>
#include <string_view>

#include "core/config/profile.hpp"
#include "core/config/transfer_options.hpp"
#include "core/net/throttle.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro {

// A move always overwrites: its options carry `force` whatever the profile says.
Result<TransferOptions> resolve_mv_transfer_options(const Profile& profile, const cli::MvArgs& args);

using net::new_bandwidth_limiter;

// A non-empty text as it is, else the default.
std::string string_or_default(std::string value, std::string_view fallback);

}  // namespace mirel::filaro

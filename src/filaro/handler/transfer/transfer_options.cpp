/*
 * Resolves a move's transfer settings and supplies a default for empty text.
 */
#include "filaro/handler/transfer/transfer_options.hpp"

namespace mirel::filaro {

Result<TransferOptions> resolve_mv_transfer_options(const Profile& p, const cli::MvArgs& m) {
    auto flags = transfer_option_flags(m);
    // Set on the flags before resolving, so the resolution already sees the forced strategy.
    flags.overwrite_strategy = OverwriteStrategy::Force;
    return resolve_transfer_options(p, flags);
}

std::string string_or_default(std::string value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : std::move(value);
}

}  // namespace mirel::filaro

#pragma once
// The settings every transfer and batch command works from, resolved once
// with one precedence (flag, then profile, then built-in default) and one
// set of messages, plus the small option checks those commands share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/error.hpp"
#include "core/config/profile.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/handler/transfer/checkpoint.hpp"

namespace mirel::zub::batch {

using cli::OverwriteStrategy;
using cli::ProgressGranularity;

struct TransferOptions {
    std::uint64_t checkpoint_threshold = 20971520;
    std::size_t batch_concurrency = 16;
    std::size_t list_concurrency = 4;
    std::size_t multipart_concurrency = 4;
    OverwriteStrategy overwrite_strategy = OverwriteStrategy::Force;
    ProgressGranularity progress_granularity = ProgressGranularity::Part;
};

// The flags a command feeds into the resolution; absent means "not given".
struct TransferOptionFlags {
    std::optional<std::string> checkpoint_threshold;
    std::optional<std::uint64_t> batch_concurrency;
    std::optional<std::uint64_t> list_concurrency;
    std::optional<std::uint64_t> multipart_concurrency;
    std::optional<ProgressGranularity> progress_granularity;
    std::optional<OverwriteStrategy> overwrite_strategy;
    bool force = false;
    bool no_clobber = false;
};

Result<TransferOptions> resolve_transfer_options(const Profile& profile, const TransferOptionFlags& flags);
Result<TransferOptions> resolve_transfer_options(const Profile& profile, const cli::CpArgs& a);
// sync has no --no-clobber.
Result<TransferOptions> resolve_transfer_options_for_args(const Profile& profile, const cli::SyncArgs& a);
Result<TransferOptions> resolve_profile_transfer_options(const Profile& profile);

Result<OverwriteStrategy> resolve_overwrite_strategy(std::optional<OverwriteStrategy> flag, bool force,
                                                     bool no_clobber, const std::optional<std::string>& profile);
Result<ProgressGranularity> resolve_progress_granularity(std::optional<ProgressGranularity> flag,
                                                         const std::optional<std::string>& profile);
Result<std::size_t> resolve_batch_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
Result<std::size_t> resolve_list_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
Result<std::uint64_t> resolve_zub_multipart_threshold(const Profile& profile, const std::optional<std::string>& flag);

// A single-object command given any batch-only option fails with the label
// ("qo-zub cp", ...) in the message.
Result<void> reject_batch_options_for_single(std::string_view label, const std::optional<std::string>& report_path,
                                             bool report_failures_only, const std::optional<std::string>& manifest_path,
                                             bool no_manifest, std::optional<std::uint64_t> batch_concurrency,
                                             std::optional<std::uint64_t> list_concurrency);

using transfer::edition_scoped_dir;

}  // namespace mirel::zub::batch

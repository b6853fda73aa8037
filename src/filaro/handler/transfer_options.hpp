#pragma once
// The tuning settings of the drive transfer commands: flags over the
// effective profile over built-in defaults, merged once per command into one
// validated record that every transfer path reads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/error.hpp"
#include "core/config/profile.hpp"
#include "core/net/throttle.hpp"
#include "filaro/cli/args.hpp"

namespace mirel::filaro {

struct FilaroTransferOptions {
    std::uint64_t checkpoint_threshold = 20ull << 20;
    std::size_t batch_concurrency = 16;
    std::size_t list_concurrency = 4;
    std::size_t multipart_concurrency = 4;
    cli::OverwriteStrategy overwrite = cli::OverwriteStrategy::Force;
    cli::ProgressGranularity progress_granularity = cli::ProgressGranularity::Part;
};

Result<FilaroTransferOptions> resolve_filaro_transfer_options(const Profile& profile, const cli::CpArgs& args);
// A move always overwrites: its options carry `force` whatever the profile says.
Result<FilaroTransferOptions> resolve_mv_transfer_options(const Profile& profile, const cli::MvArgs& args);
Result<std::size_t> resolve_filaro_batch_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
Result<std::size_t> resolve_filaro_list_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
// The single-request limit of `put`.
Result<std::uint64_t> resolve_multipart_threshold(const Profile& profile, const std::optional<std::string>& flag);

// The batch-only flags are refused when a command works on one item.
Result<void> reject_batch_only_options(std::string_view label, const std::optional<std::string>& report_path,
                                       bool report_failures_only, const std::optional<std::string>& manifest_path,
                                       bool no_manifest, std::optional<std::uint64_t> batch_concurrency,
                                       std::optional<std::uint64_t> list_concurrency);

using net::new_bandwidth_limiter;

// A non-empty text as it is, else the default.
std::string string_or_default(std::string value, std::string_view fallback);

}  // namespace mirel::filaro

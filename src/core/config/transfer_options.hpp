#pragma once
// The settings every transfer command of both families works from,
// resolved with one precedence (flag, then profile, then built-in default)
// and one set of messages, plus the option check of the commands that work
// on one item.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/transfer_values.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"

namespace mirel {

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

// The flags of an argument record that declares the transfer options; a
// record without --no-clobber (sync) leaves it off.
template <class Args>
TransferOptionFlags transfer_option_flags(const Args& a) {
    TransferOptionFlags f{a.checkpoint_threshold, a.batch_concurrency, a.list_concurrency, a.multipart_concurrency,
                          a.progress_granularity, a.overwrite_strategy, a.force,        false};
    if constexpr (requires { a.no_clobber; }) f.no_clobber = a.no_clobber;
    return f;
}

Result<TransferOptions> resolve_transfer_options(const Profile& profile, const TransferOptionFlags& flags);

Result<OverwriteStrategy> resolve_overwrite_strategy(std::optional<OverwriteStrategy> flag, bool force,
                                                     bool no_clobber, const std::optional<std::string>& profile);
Result<ProgressGranularity> resolve_progress_granularity(std::optional<ProgressGranularity> flag,
                                                         const std::optional<std::string>& profile);
Result<std::size_t> resolve_batch_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
Result<std::size_t> resolve_list_concurrency(const Profile& profile, std::optional<std::uint64_t> flag);
// The single-request limit of `put`: the flag, else the profile's
// checkpoint threshold, else 20MB; a positive size that fits a size_t.
Result<std::uint64_t> resolve_multipart_threshold(const Profile& profile, const std::optional<std::string>& flag);

// Reports are written in the built-in default format of batch_report_format
// (csv) only; a profile naming another fails before any report is opened.
Result<void> check_batch_report_format(const Profile& profile);

// A command working on one item given any batch-only option fails with its
// label ("qo-zub cp", "qo-filaro mv") in the message.
Result<void> reject_batch_options_for_single(std::string_view label, const std::optional<std::string>& report_path,
                                             bool report_failures_only, const std::optional<std::string>& manifest_path,
                                             bool no_manifest, std::optional<std::uint64_t> batch_concurrency,
                                             std::optional<std::uint64_t> list_concurrency);

}  // namespace mirel

#pragma once
// Single-object transfers: upload of a local file (one PUT or a resumable
// multipart upload), download (one GET or resumable parallel ranges, CRC-64
// checked), server-side copy, upload from standard input, local copy, and the
// per-item dispatch that picks one of them from the two targets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/transfer_options.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::support {
class GroupCommit;
}

namespace mirel {
class BatchBar;
class ItemShare;
}

namespace mirel::zub::transfer {

using support::GroupCommit;

struct TransferItemContext {
    ObjectOptions object_options;
    std::optional<std::filesystem::path> report_path;
    // --checkpoint-dir, and the profile's checkpoint_dir: the folder is the
    // one checkpoint_dir_for makes of them, the dry run's.
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> profile_checkpoint_dir;
    std::uint64_t checkpoint_threshold = 20971520;
    std::uint64_t multipart_concurrency = 4;
    bool suppress_item_report = false;
    bool checkpoint = false;
    bool progress_in_bytes = false;
    bool file_progress = false;
    bool quiet_item_output = false;
    // A batch checked the regions of its two buckets once up front; its
    // items do not ask again.
    bool regions_checked = false;
    cli::OverwriteStrategy overwrite_strategy = cli::OverwriteStrategy::Force;
    // Shared by the items of a batch: small downloads are made durable in
    // groups instead of one fsync each. None: each download syncs its own.
    std::shared_ptr<GroupCommit> group_commit;
    // The caller books only whether an item succeeded, was skipped or
    // failed: no result data is built for it.
    bool bare_outcome = false;
    // A batch's items: trips when the service cannot be reached before any
    // item succeeded, and the items not yet started then fail unsent.
    std::shared_ptr<net::UnreachableLatch> reach;
    // A batch's bar, which each item's transfer moves as it goes (by bytes
    // or by finished parts, as the bar counts); what it has not shown is
    // charged as the item ends.
    std::shared_ptr<BatchBar> batch_bar;
    // The share of that bar of the one item this context runs (given by
    // transfer_one_item).
    std::shared_ptr<ItemShare> item_share;
};

// How a transfer runs: as a command of its own, with its own report row and
// result envelope, or as an item of a batch (also a move), which books and
// prints for it and shares one group commit among its downloads.
enum class ItemRun { Single, InBatch };

// One transfer's settings from its command's resolved options: its
// --checkpoint-dir, and the profile's checkpoint_dir.
TransferItemContext item_context(const TransferOptions& options, ObjectOptions object_options, bool checkpoint,
                                 std::optional<std::string> checkpoint_dir,
                                 std::optional<std::string> profile_checkpoint_dir, bool file_progress, ItemRun run);

// The same from the command's argument record: its object headers checked.
template <class Args>
Result<TransferItemContext> item_context(const Profile& profile, const Args& a, const TransferOptions& options,
                                         bool checkpoint, bool file_progress, ItemRun run) {
    auto objects = validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta);
    if (!objects) return fail(objects.error());
    return item_context(options, std::move(*objects), checkpoint, a.checkpoint_dir, profile.checkpoint_dir,
                        file_progress, run);
}

struct TransferOutcome {
    std::optional<std::string> request_id;
    std::optional<std::string> ec;
    JsonBox data;  // null when absent
    std::optional<std::uint16_t> status_code;
    bool skipped = false;
    // The item's outcome comes later, through its LaterOutcome.
    bool pending = false;
    // In a batch: what the item put on the batch's bar on its way (bytes or
    // parts); its booking charges only the rest.
    std::uint64_t shown = 0;
};

// Lets a batch item end after its worker moved on. Given to
// transfer_one_item with a bare, quiet context that has a group commit, a
// small download hands its checked temporary to the group and returns an
// outcome marked `pending`; this is then called, on a publishing thread,
// with the item's outcome once its file is durable under its name (or has
// failed to be).
using LaterOutcome = std::function<void(Result<TransferOutcome>)>;

TransferOutcome skipped_outcome();
Result<TransferOutcome> raw_response_to_json(const Envelope& reply);

Result<TransferOutcome> upload_file_object(const TransferItemContext& ctx, const GlobalArgs& g,
                                           const ZubClient& client, std::string_view source,
                                           const high_level::ObjectLocation& destination);
// Asks HeadObject first on every road, then one GET or the ranges; a
// destination that is a device, a pipe or a socket is refused before any
// body is fetched (support::refuse_special_destination).
Result<TransferOutcome> download_object_to_file(const TransferItemContext& ctx, const GlobalArgs& g,
                                                const ZubClient& client, const high_level::ObjectLocation& source,
                                                std::string_view destination, const LaterOutcome* later = nullptr);
Result<TransferOutcome> copy_object(const TransferItemContext& ctx, const GlobalArgs& g, const ZubClient& client,
                                    const high_level::ObjectLocation& source,
                                    const high_level::ObjectLocation& destination);
// A server-side copy only works between buckets of one region; equal bucket
// names need no lookup. The check form takes two targets and passes anything
// that is not two zub:// texts.
Result<void> ensure_same_region_copy(const ZubClient& client, std::string_view source_bucket,
                                     std::string_view destination_bucket);
Result<void> check_remote_copy_region(const ZubClient& client, const high_level::Endpoint& source,
                                      const high_level::Endpoint& destination);
Result<TransferOutcome> copy_local_to_local(const TransferItemContext& ctx, const GlobalArgs& g,
                                            std::string_view source, std::string_view destination);

// Chooses copy, download, upload or local copy from which targets are remote.
Result<TransferOutcome> transfer_one_item(const TransferItemContext& ctx, const GlobalArgs& g,
                                          const ZubClient* client, const high_level::Endpoint& source,
                                          const high_level::Endpoint& destination,
                                          const LaterOutcome* later = nullptr);

// A destination ending with a separator (or an existing directory) takes
// the source's file name.
Result<high_level::Endpoint> resolve_cp_destination(const high_level::Endpoint& source,
                                                    const high_level::Endpoint& destination);

// The stem of a ranged download's part files ("<name>.zub-range-<hash>";
// its lock adds ".lock"). The name depends only on ETag, size and
// destination text, so a later run of the same download finds its parts.
std::filesystem::path range_download_state_path(const std::filesystem::path& destination, std::string_view etag,
                                                std::uint64_t size, std::string_view scheme = "zub");
// Part `part_number` (from 1) of the download whose stem is `base`:
// "<stem>.range-<n>".
std::filesystem::path zub_range_part_path(const std::filesystem::path& base, std::uint32_t part_number);

// One planned range of a ranged download; part numbers count from 1.
struct RangePart {
    std::uint64_t offset = 0;
    std::uint32_t number = 0;
    std::uint64_t length = 0;
};

// The item's one-row report (when a report path is set and not suppressed).
Result<void> item_report(const TransferItemContext& ctx, std::string_view operation, std::string_view source,
                         std::string_view destination, std::string_view status);

// Prints the item's envelope unless the item is quiet (and not --verbose).
Result<void> print_item_envelope(const TransferItemContext& ctx, const GlobalArgs& g, const Envelope& e);

}  // namespace mirel::zub::transfer

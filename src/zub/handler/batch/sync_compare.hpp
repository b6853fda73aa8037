#pragma once
// What a sync copies and what its --delete removes: the up-to-date rule for
// one pair of entries (whatever the two sides are) and the extra entries of
// a local destination tree.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/batch/sync_step.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {

// The object family's weighing of the facts: two known ETags settle it (the
// same content, whatever the times say); --exact-timestamps compares two
// listings' Last-Modified texts byte for byte.
inline constexpr batch::SyncPolicy kSyncPolicy{.checksum = batch::SyncChecksum::ETag,
                                                      .weight = batch::ChecksumWeight::Settles,
                                                      .exact_compares_texts = true};

// A listed object: its size, ETag and Last-Modified text, and that instant
// to the second (a listing gives no finer one).
batch::SyncSide listed_side(const high_level::ListedObject& o);
// The file's side; none when its metadata cannot be read (a missing file).
std::optional<batch::SyncSide> local_side(const std::filesystem::path& p);
// What a walk's stat found of a file.
batch::SyncSide walked_side(std::uint64_t size, batch::Instant modified);

// Files under `dir` whose relative key (with '/') is not expected and that
// pass the filters, as delete-extra actions; a missing directory has none.
Result<std::vector<transfer::ManifestAction>> find_sync_extra_entries(
    const std::filesystem::path& dir, const std::unordered_set<std::string>& expected,
    const transfer::NameFilters& filters);

// Delete-extra planning between two local directories: the destination
// files that no source file is copied to.
Result<std::vector<transfer::ManifestAction>> plan_sync_local_source(const std::filesystem::path& source_dir,
                                                                     const std::filesystem::path& destination_dir,
                                                                     const transfer::NameFilters& filters);

// Delete-extra planning of a "zub://" destination: its prefix listed afresh,
// and every object no expected key names that passes the filters, in
// listing order.
Result<std::vector<transfer::ManifestAction>> plan_sync_delete_extra(
    const ZubClient& client, bool hierarchical, std::size_t list_limit, const std::string& bucket,
    const std::optional<std::string>& prefix, const std::unordered_set<std::string>& expected,
    const transfer::NameFilters& filters);

// The key an action deletes: the object key of a "zub://" target, else the
// relative key.
std::string_view sync_destination_key(const transfer::ManifestAction& a);
// Deepest first by that key, so children go before their folders.
void sort_sync_entries(std::vector<transfer::ManifestAction>& actions);

// One "sync-copy" action per item (action ids are given later).
std::vector<transfer::ManifestAction> collect_sync_plan(const std::vector<TransferItem>& items);

}  // namespace mirel::zub

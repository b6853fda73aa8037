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

#include "core/support/error.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub::batch {

// What is known of one side of a comparison.
struct SyncSide {
    std::uint64_t size = 0;
    std::optional<std::string> etag{};
    // The listing's Last-Modified text: --exact-timestamps compares two of
    // them byte for byte.
    std::optional<std::string> last_modified{};
    std::optional<std::int64_t> mtime_ns{};
    // The instant came from a listing, so it has whole seconds only.
    bool coarse = false;
};

struct SyncRules {
    bool size_only = false;
    bool exact_timestamps = false;
};

SyncSide listed_side(const high_level::ListedObject& o);
// The file's side; none when its metadata cannot be read (a missing file).
std::optional<SyncSide> local_side(const std::filesystem::path& p);

// True when the destination needs no copy. A copy is due when the sizes
// differ; unless --size-only is given also when both ETags are known and
// differ, or when the source was modified after the destination. With
// --exact-timestamps equal sizes still copy unless both times are known to
// the same precision and equal.
bool sync_up_to_date(const SyncSide& source, const SyncSide& destination, const SyncRules& rules);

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

// The key an action deletes: the object key of a "zub://" target, else the
// relative key.
std::string sync_destination_key(const transfer::ManifestAction& a);
// Deepest first by that key, so children go before their folders.
void sort_sync_entries(std::vector<transfer::ManifestAction>& actions);

// One "sync-copy" action per item (action ids are given later).
std::vector<transfer::ManifestAction> collect_sync_plan(const std::vector<TransferItem>& items);

}  // namespace mirel::zub::batch

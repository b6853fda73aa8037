#pragma once
// Pieces the mv roads share: the resolved settings of a move, the per-item
// transfer context, the overlap refusals and the planned actions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/config/profile.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub {

// The copy settings of a recursive move: its concurrency and granularity
// flags over the profile, the profile's checkpoint threshold, and every copy
// overwriting its destination. A given --overwrite-strategy other than
// force is refused.
Result<TransferOptions> mv_transfer_options(const Profile& profile, const cli::MvArgs& a);
// A single move works from the profile alone: no transfer flag of the
// command line applies to it, and a given --overwrite-strategy other than
// the profile's is refused.
Result<TransferOptions> single_mv_transfer_options(const Profile& profile, const cli::MvArgs& a);

// Where the sources of a move live. An item whose destination falls there
// would overwrite a source not yet moved (a prefix moved into one of its
// ancestors can map a key onto another source key), so it is never copied.
struct MoveScope {
    std::optional<std::pair<std::string, std::string>> remote;  // bucket, prefix in normal form
    std::optional<std::filesystem::path> local;                 // the source directory, resolved
    static MoveScope of(const high_level::Endpoint& source);
    bool contains(const high_level::Endpoint& destination) const;
};
// The refusal of an item that copies onto itself or into the move's sources.
std::optional<CliError> refuse_item(const MoveScope& scope, const TransferItem& item);

// True when the item would copy onto itself: the same object, or the same
// local file (device and inode). Such an item is failed, never deleted.
bool item_copies_onto_itself(const TransferItem& item);
CliError onto_itself_error(const TransferItem& item);

// The plan of a move: copy then delete-source for each item, and on a
// hierarchical bucket the source prefix's own marker deleted last unless an
// item already is that marker.
transfer::ManifestPlan plan_mv_batch(const std::vector<TransferItem>& items, const high_level::Endpoint& source,
                                     bool hierarchical);

// The source prefix's marker object of a zub:// source (bucket, key "p/",
// URI), or nothing for a bare bucket.
struct SourceMarker {
    std::string bucket, key, uri;
};
std::optional<SourceMarker> source_prefix_marker(const high_level::Endpoint& source);

}  // namespace mirel::zub

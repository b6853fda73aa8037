#pragma once
// The planned items of a batch and the rules that make them: a local tree
// or an object listing mapped to (relative key, source, destination), the
// folder-prefix normal form and the deepest-first order of keys.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/error.hpp"
#include "core/support/destination_claims.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {

struct TransferItem {
    std::optional<std::uint64_t> crc64{};
    std::string relative_key{};
    high_level::Endpoint source{};
    high_level::Endpoint destination{};
    std::optional<std::string> etag{};
    std::optional<std::string> last_modified{};
    std::uint64_t size = 0;
};

// ---- keys and prefixes ----
bool has_trailing_slash(std::string_view text);
// "a//" -> "a/"; nothing for "", "/" or "//".
std::optional<std::string> append_slash(std::string_view key);
// Folder prefix normal form: empty, or no leading '/' and a trailing '/'.
using high_level::normalize_dir_prefix;
void normalize_prefix_field(high_level::ZubUri& uri);
// The object key of a remote source, else the source text itself.
std::string source_object_key(const TransferItem& item);
void sort_dedup_strings(std::vector<std::string>& keys);

// The segment --include-parent puts under the destination: the source
// directory's or prefix's final segment; nothing without the flag.
using high_level::include_parent_segment;

// ---- local trees ----
// The one walk of a local tree and its rule for links live with the
// path-to-key rule; every batch command walks with them.
using transfer::list_local_dir;
using transfer::LocalWalker;
using transfer::walk_local_files;
// Empty directories of the tree removed, deepest first, the root included.
Result<void> remove_empty_local_dirs(const std::filesystem::path& root);

// ---- items ----
// A local path for an object key under `root`; the key is outside input, so
// a key that would leave the root is refused. Trailing '/' of folder markers
// are dropped, the empty key is the root itself. With `resolver`, the links
// are followed through its cache (one resolution per folder of the run).
Result<std::filesystem::path> local_path_for_key(const std::filesystem::path& root, std::string_view key,
                                                 LocalResolver* resolver = nullptr);

// Claims the item's destination, on the driver's thread as the item is
// admitted, so the first item admitted keeps it whatever order the workers
// finish in: a download's local file, an upload's or a remote copy's key. A
// destination another item of the run writes is the refusal returned (the
// item's failed row, nothing sent). Folder markers and local-to-local copies
// claim nothing.
// An upload whose relative key (the name its local names spell) no download
// could give back is refused here too, before it claims anything.
std::optional<CliError> claim_destination(support::DestinationClaims& claims, const TransferItem& item);

Result<TransferItem> plan_local_file_item(const std::filesystem::path& source_dir, const std::filesystem::path& file,
                                          const high_level::Endpoint& destination,
                                          const std::optional<std::string>& key_prefix);
Result<TransferItem> plan_listed_object_item(std::string_view bucket, std::string_view source_prefix,
                                             const high_level::Endpoint& destination,
                                             const std::optional<std::string>& key_prefix,
                                             const high_level::ListedObject& object,
                                             LocalResolver* resolver = nullptr);

inline constexpr std::string_view kRecursiveSourceMessage =
    "recursive source '{}' must be a local directory or zub:// prefix";
Result<std::vector<TransferItem>> collect_local_source_items(std::string_view source,
                                                             const high_level::Endpoint& destination,
                                                             bool include_parent);

// An item of a run; a refusal found while planning is its outcome, unsent.
struct PlannedItem {
    TransferItem item;
    std::optional<CliError> refused;
};

// A listed object as an item of the run, on every road that lists. A key no
// local path may take (it would leave the destination, or no file name holds
// it) is the item's refusal: one failed row, with the plain join shown as its
// destination; nothing is written and the run goes on.
PlannedItem plan_listed_object(std::string_view bucket, std::string_view source_prefix,
                               const high_level::Endpoint& destination, const std::optional<std::string>& key_prefix,
                               const high_level::ListedObject& object, LocalResolver* resolver = nullptr);

struct CollectSettings {
    std::size_t list_concurrency = 4;
    std::optional<cli::RecursiveListMode> list_mode;
    high_level::DiscoveryProgress* progress = nullptr;
    // Where local destinations resolve their links (see local_path_for_key).
    LocalResolver* resolver = nullptr;
};
bool use_hierarchical_listing(const EditionContext& edition, bool bucket_is_hns,
                              std::optional<cli::RecursiveListMode> mode);
// Every item of a recursive source (a local directory or a zub:// prefix),
// before any filter; a listed key refused for a local destination is its
// item's refusal (see plan_listed_object).
Result<std::vector<PlannedItem>> collect_batch_items(const ZubClient* client, const high_level::Endpoint& source,
                                                     const high_level::Endpoint& destination, bool include_parent,
                                                     const CollectSettings& settings);

}  // namespace mirel::zub

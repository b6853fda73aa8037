#pragma once
// The planned items of a batch and the rules that make them: a local tree
// or an object listing mapped to (relative key, source, destination), the
// folder-prefix normal form, the deepest-first order of keys and the walks
// of a local tree.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agent/error.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/high_level/listing.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {

struct TransferItem {
    std::optional<std::uint64_t> crc64;
    std::string relative_key;
    std::string source;
    std::string destination;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::uint64_t size = 0;
};

// ---- keys and prefixes ----
// Non-empty '/'-separated segments once trailing '/' are removed.
std::size_t key_depth(std::string_view key);
// More segments first, then the longer key, then byte order.
bool deepest_first(std::string_view a, std::string_view b);
bool has_trailing_slash(std::string_view text);
// "a//" -> "a/"; nothing for "", "/" or "//".
std::optional<std::string> append_slash(std::string_view key);
// Folder prefix normal form: empty, or no leading '/' and a trailing '/'.
std::string normalize_dir_prefix(std::string_view key);
void normalize_prefix_field(high_level::ZubUri& uri);
std::string join_optional_prefix(std::string_view relative_key, const std::optional<std::string>& key_prefix);
// The object key of a remote source, else the source text itself.
std::string source_object_key(const TransferItem& item);
void sort_dedup_strings(std::vector<std::string>& keys);
void sort_sync_items(std::vector<high_level::ListedObject>& objects);
void sort_mv_items(std::vector<TransferItem>& items);

// The segment --include-parent puts under the destination: the source
// directory's or prefix's final segment; nothing without the flag.
Result<std::optional<std::string>> include_parent_segment(std::string_view source, bool include_parent);

// ---- local trees ----
// One directory level, sorted by path component-wise.
Result<std::vector<std::filesystem::path>> list_local_dir(const std::filesystem::path& dir);
// Empty directories of the tree removed, deepest first, the root included.
Result<void> remove_empty_local_dirs(const std::filesystem::path& root);

// The depth-first walk of the streaming drivers: one directory's files in
// path order, then its subdirectories in ascending order, each completely.
// A symbolic link is followed only when its target stays inside the root,
// and a directory is entered once, so the walk always ends inside the root.
class LocalWalker {
public:
    static Result<LocalWalker> open(const std::filesystem::path& root);
    // The next regular file, or nothing at the end.
    Result<std::optional<std::filesystem::path>> next();

private:
    LocalWalker() = default;
    std::filesystem::path canonical_root_;
    std::vector<std::filesystem::path> stack_;
    std::vector<std::filesystem::path> files_;  // current directory's files, reversed
    std::set<std::pair<std::uint64_t, std::uint64_t>> entered_;
};

// ---- items ----
// A local path for an object key under `root`; the key is outside input, so
// a key that would leave the root is refused. Trailing '/' of folder markers
// are dropped, the empty key is the root itself.
Result<std::filesystem::path> local_path_for_key(const std::filesystem::path& root, std::string_view key);

Result<TransferItem> plan_local_file_item(const std::filesystem::path& source_dir, const std::filesystem::path& file,
                                          std::string_view destination, const std::optional<std::string>& key_prefix);
Result<TransferItem> plan_listed_object_item(std::string_view bucket, std::string_view source_prefix,
                                             std::string_view destination,
                                             const std::optional<std::string>& key_prefix,
                                             const high_level::ListedObject& object);

inline constexpr std::string_view kRecursiveSourceMessage =
    "recursive source '{}' must be a local directory or zub:// prefix";
Result<std::vector<TransferItem>> collect_local_source_items(std::string_view source, std::string_view destination,
                                                             bool include_parent);

struct CollectSettings {
    std::size_t list_concurrency = 4;
    std::optional<cli::RecursiveListMode> list_mode;
    high_level::DiscoveryProgress* progress = nullptr;
};
bool use_hierarchical_listing(bool bucket_is_hns, std::optional<cli::RecursiveListMode> mode);
// A listed object whose key would place its local file outside the
// destination: kept as an item (destination shown as the plain join) so it
// gets its own failed row, never transferred.
struct RefusedItem {
    std::size_t position = 0;  // index in the collected items
    CliError error;
};
// The plain text join shown for a refused item.
std::string refused_destination_text(std::string_view destination, std::string_view relative_key);

// Every item of a recursive source (a local directory or a zub:// prefix),
// before any filter. Without `refused`, a key refused for a local
// destination ends the collection with that refusal.
Result<std::vector<TransferItem>> collect_batch_items(const ZubClient* client, std::string_view source,
                                                      std::string_view destination, bool include_parent,
                                                      const CollectSettings& settings,
                                                      std::vector<RefusedItem>* refused = nullptr);

// "upload", "download", "copy" or "local-copy" from which sides are remote.
std::string_view transfer_operation_name(std::string_view source, std::string_view destination);

}  // namespace mirel::zub::batch

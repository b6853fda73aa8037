#pragma once
// Local files under a root and object keys under a prefix: the walk of a
// local tree, the one rule that maps between the two, and the collectors
// the recursive and sync commands apply to whole listings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/batch/sync_step.hpp"
#include "core/support/error.hpp"
#include "core/support/local_walk.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/transfer/report.hpp"

namespace mirel::zub::transfer {

using support::list_local_dir;
using support::LocalLevel;
using support::LocalWalker;
using support::read_local_level;
using support::walk_local_files;

// The --include and --exclude patterns of a run, and the one name every
// phase matches them against: the name its copy matches a source entry by.
// A destination entry (an extra for --delete) is matched by the name of the
// source entry that would land on it, so nothing the patterns keep out of
// the copy is deleted as an extra.
struct NameFilters {
    std::optional<std::string> include, exclude;
    // The --include-parent segment where the two sides spell one entry
    // apart: an upload's destination names carry it in front, its source
    // names do not; a local copy's source names carry it, its destination
    // names do not (nothing is put below a local destination).
    std::optional<std::string> segment_on_destination{}, segment_on_source{};

    bool passes(std::string_view source_name) const;
    // `name` is the entry's name below the destination.
    bool destination_passes(std::string_view name) const;
};

Result<std::optional<std::string>> local_file_key(const std::filesystem::path& file, const std::filesystem::path& root,
                                                  std::string_view key_prefix,
                                                  const std::optional<std::string>& parent_segment,
                                                  const NameFilters& filters);

// A file to upload with what its one stat found.
struct SyncUploadItem {
    std::filesystem::path local_path;
    std::string key;
    // The name below the destination as the local names spell it (see
    // upload_relative_name): what the upload's check is made on.
    std::string relative_name;
    std::uint64_t size = 0;
    mirel::batch::Instant modified{};
};
std::vector<SyncUploadItem> collect_sync_upload_items(const std::vector<std::filesystem::path>& files,
                                                      const std::filesystem::path& root, std::string_view dest_prefix,
                                                      const std::optional<std::string>& parent_segment,
                                                      const NameFilters& filters,
                                                      std::unordered_set<std::string>& keys);
void collect_sync_source_keys(std::unordered_set<std::string>& keys, const std::vector<std::string>& source_keys,
                              std::string_view source_prefix, const std::optional<std::string>& parent_segment,
                              std::string_view dest_prefix);

// Source keys to local relative paths ('/' between segments, the parent
// segment in front), for the extras of a local destination.
void collect_sync_local_paths(std::unordered_set<std::string>& paths, const std::vector<std::string>& source_keys,
                              std::string_view source_prefix, const std::optional<std::string>& parent_segment);

using ObjectIndex = std::unordered_map<std::string, high_level::ListedObject>;
void index_objects_by_key(ObjectIndex& index, std::vector<high_level::ListedObject> objects);
void index_objects_by_uri(ObjectIndex& index, std::string_view bucket, std::vector<high_level::ListedObject> objects);
// The destination objects no source key lands on and that pass the filters:
// from an index in its own order, or from a listing in listing order.
std::vector<high_level::ListedObject> select_extra_objects(const ObjectIndex& dest, std::string_view dest_prefix,
                                                           const NameFilters& filters,
                                                           const std::unordered_set<std::string>& source_keys);
std::vector<high_level::ListedObject> select_extra_objects(std::vector<high_level::ListedObject> listed,
                                                           std::string_view dest_prefix, const NameFilters& filters,
                                                           const std::unordered_set<std::string>& source_keys);
void map_sync_delete_extra_items(std::vector<ManifestAction>& out, const std::vector<high_level::ListedObject>& extra,
                                 std::string_view bucket, std::string_view dest_prefix);
std::pair<std::vector<std::string>, std::vector<std::string>> partition_marker_keys(std::vector<std::string> keys);
// (ordinary actions, folder-marker actions), each in input order: a marker is
// a "zub://" source naming a key that ends with '/' (the relative key stands
// in when the URI does not parse).
std::pair<std::vector<ManifestAction>, std::vector<ManifestAction>> partition_sync_items(
    std::vector<ManifestAction> actions);

}  // namespace mirel::zub::transfer

/*
 * Puts both sides of a sync into the same terms, so that what exists at the destination can be
 * compared with what the source will put there. The collectors turn local files or listed source
 * keys into a set of destination names, adding to the caller's set. The selectors then take the
 * destination's objects, indexed or as listed, and keep those that pass the filters and are absent
 * from that set. The set must therefore be complete before a selector runs, or objects that still
 * have a source count as extras. The extras become delete actions, and the partition helpers split
 * folder markers from ordinary entries.
 */
#include "zub/handler/transfer/sync_paths.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "zub/cli/collection_steps.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

bool NameFilters::passes(std::string_view source_name) const {
    return cli::passes_include_exclude(source_name, include, exclude);
}

bool NameFilters::destination_passes(std::string_view name) const {
    // The source segment is tested first and wins if both are set: the segment is put in front of
    // the destination name before matching.
    if (segment_on_source) return passes(key_under_segment(name, segment_on_source));
    if (segment_on_destination) {
        // An entry beside the segment has no source name; it is matched as it is.
        const std::string head = key_under_segment("", segment_on_destination);
        // With a head of "photos/", "photos/a.jpg" is matched as "a.jpg", while "other/a.jpg"
        // keeps its full name. Only the view is shortened, not the caller's string.
        if (name.starts_with(head)) name.remove_prefix(head.size());
    }
    return passes(name);
}

// There are three outcomes: an error when no relative key can be made, an empty optional when the
// filters reject the file, or the full object key. The patterns see the name without the parent
// segment; the key is then built with it.
Result<std::optional<std::string>> local_file_key(const fs::path& file, const fs::path& root,
                                                  std::string_view key_prefix,
                                                  const std::optional<std::string>& parent_segment,
                                                  const NameFilters& filters) {
    auto rel = local_relative_key(file, root);
    if (!rel) return fail(rel.error());
    if (!filters.passes(*rel)) return std::optional<std::string>{};
    auto key = local_relative_key(file, root, parent_segment);
    if (!key) return fail(key.error());
    return std::optional<std::string>{join_object_key(key_prefix, *key)};
}

std::vector<SyncUploadItem> collect_sync_upload_items(const std::vector<fs::path>& files, const fs::path& root,
                                                      std::string_view dest_prefix,
                                                      const std::optional<std::string>& parent_segment,
                                                      const NameFilters& filters,
                                                      std::unordered_set<std::string>& keys) {
    std::vector<SyncUploadItem> out;
    for (const auto& f : files) {
        auto k = local_file_key(f, root, dest_prefix, parent_segment, filters);
        if (!k || !*k) continue;
        auto name = upload_relative_name(f, root, parent_segment);
        if (!name) continue;
        // Recorded before the stat, so a file that disappears after the walk still counts as a
        // source key and its object is not selected as an extra.
        keys.insert(**k);
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0) continue;
        // Size and time come from the same stat call, which follows symbolic links, so a link is
        // described by the file it points to.
        out.push_back({f, **k, std::move(*name), static_cast<std::uint64_t>(st.st_size),
                       mirel::batch::Instant::from_seconds(st.st_mtim.tv_sec,
                                                           static_cast<std::uint32_t>(st.st_mtim.tv_nsec))});
    }
    return out;
}

// Takes no filters, so excluded source keys enter the set too.
void collect_sync_source_keys(std::unordered_set<std::string>& keys, const std::vector<std::string>& source_keys,
                              std::string_view source_prefix, const std::optional<std::string>& parent_segment,
                              std::string_view dest_prefix) {
    for (const auto& k : source_keys)
        keys.insert(join_object_key(dest_prefix, listed_relative_key(k, source_prefix, parent_segment)));
}

void collect_sync_local_paths(std::unordered_set<std::string>& paths, const std::vector<std::string>& source_keys,
                              std::string_view source_prefix, const std::optional<std::string>& parent_segment) {
    paths.reserve(paths.size() + source_keys.size());
    for (const auto& k : source_keys) paths.insert(listed_relative_key(k, source_prefix, parent_segment));
}

void index_objects_by_key(ObjectIndex& index, std::vector<high_level::ListedObject> objects) {
    index.reserve(index.size() + objects.size());
    for (auto& o : objects) {
        // The key is copied because the object moves into the map whole and must keep its own key,
        // which is_extra reads later. If a key occurs twice, the later object replaces the earlier
        // one.
        std::string k = o.key;
        index.insert_or_assign(std::move(k), std::move(o));
    }
}

void index_objects_by_uri(ObjectIndex& index, std::string_view bucket, std::vector<high_level::ListedObject> objects) {
    index.reserve(index.size() + objects.size());
    for (auto& o : objects) {
        std::string k = fmt::format("zub://{}/{}", bucket, o.key);
        index.insert_or_assign(std::move(k), std::move(o));
    }
}

namespace {

bool is_extra(const high_level::ListedObject& o, std::string_view dest_prefix, const NameFilters& filters,
              const std::unordered_set<std::string>& source_keys) {
    // The two tests use different spellings: the filters get the name below the destination, while
    // the set is searched for the full key, so source_keys must hold keys with the destination
    // prefix included.
    return filters.destination_passes(listed_relative_key(o.key, dest_prefix)) && !source_keys.contains(o.key);
}

}  // namespace

std::vector<high_level::ListedObject> select_extra_objects(const ObjectIndex& dest, std::string_view dest_prefix,
                                                           const NameFilters& filters,
                                                           const std::unordered_set<std::string>& source_keys) {
    std::vector<high_level::ListedObject> out;
    // The index is only read, so matches are copied, in the map's unspecified order.
    for (const auto& [k, o] : dest)
        if (is_extra(o, dest_prefix, filters, source_keys)) out.push_back(o);
    return out;
}

std::vector<high_level::ListedObject> select_extra_objects(std::vector<high_level::ListedObject> listed,
                                                           std::string_view dest_prefix, const NameFilters& filters,
                                                           const std::unordered_set<std::string>& source_keys) {
    // Filters the by-value list in place, which keeps the listing order and copies no objects.
    std::erase_if(listed,
                  [&](const high_level::ListedObject& o) { return !is_extra(o, dest_prefix, filters, source_keys); });
    return listed;
}

void map_sync_delete_extra_items(std::vector<ManifestAction>& out, const std::vector<high_level::ListedObject>& extra,
                                 std::string_view bucket, std::string_view dest_prefix) {
    for (const auto& o : extra) {
        high_level::ObjectLocation object = high_level::object_location(std::string(bucket), o.key);
        // Copied out because the location itself moves into the action's target below. The object
        // to delete is named as the source, and the destination stays empty.
        std::string text = object.text;
        out.push_back(ManifestAction{.operation = "delete-extra",
                                     .relative_key = listed_relative_key(o.key, dest_prefix),
                                     .source = std::move(text),
                                     .destination = std::nullopt,
                                     .size = o.size,
                                     .etag = o.etag,
                                     .last_modified = o.last_modified,
                                     .target = high_level::Endpoint(std::move(object))});
    }
}

std::pair<std::vector<std::string>, std::vector<std::string>> partition_marker_keys(std::vector<std::string> keys) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    // Both halves keep the input order: "a/", "a/b", "c" gives "a/b", "c" first and "a/" second.
    // An empty key counts as ordinary.
    for (auto& k : keys) (k.ends_with('/') ? out.second : out.first).push_back(std::move(k));
    return out;
}

std::pair<std::vector<ManifestAction>, std::vector<ManifestAction>> partition_sync_items(
    std::vector<ManifestAction> actions) {
    std::pair<std::vector<ManifestAction>, std::vector<ManifestAction>> out;
    for (auto& a : actions) {
        // An object's key ends with "/"; one without a key goes by its relative key.
        bool marker = false;
        // An action with no target, or whose target is not an object, stays ordinary even if its
        // relative key ends with "/". The pointer refers into the action, so the decision must be
        // made before the action is moved.
        if (const high_level::ObjectLocation* o = a.target ? a.target->object() : nullptr)
            marker = o->key ? o->key->ends_with('/') : a.relative_key.ends_with('/');
        (marker ? out.second : out.first).push_back(std::move(a));
    }
    return out;
}

}  // namespace mirel::zub::transfer

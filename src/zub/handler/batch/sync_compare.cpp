/*
 * Turns listing entries, stat results and walk results into one SyncSide form, and builds the
 * manifest entries for a sync's copies and extra deletions. The local planner walks the source for
 * the expected relative keys, then looks for destination files outside that set; the remote
 * planner is handed its set and lists the prefix instead. A failed walk or listing ends planning
 * with an error rather than a partial list. Nothing here copies or deletes: the functions only
 * return or reorder entries, and they share no state.
 */
#include "zub/handler/batch/sync_compare.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/batch/tree.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub {

namespace fs = std::filesystem;
namespace hl = high_level;
using transfer::ManifestAction;

// The raw time text is kept even when it doesn't parse; in that case `modified` stays unset, so a
// reader must handle text without an instant.
batch::SyncSide listed_side(const hl::ListedObject& o) {
    batch::SyncSide s;
    s.size = o.size;
    s.etag = o.etag;
    s.modified_text = o.last_modified;
    if (o.last_modified)
        if (auto t = hl::parse_listing_time(*o.last_modified)) s.modified = batch::Instant::whole_second(*t);
    return s;
}

// Follows symlinks, so size and time are those of the link's target. Any stat failure, not just a
// missing file, yields nullopt.
std::optional<batch::SyncSide> local_side(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    batch::SyncSide s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified = batch::Instant::from_seconds(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    return s;
}

batch::SyncSide walked_side(std::uint64_t size, batch::Instant modified) {
    return {.size = size, .modified = modified};
}

// A directory that doesn't exist yet has no extras, so the result is empty, not an error.
Result<std::vector<ManifestAction>> find_sync_extra_entries(const fs::path& dir,
                                                            const std::unordered_set<std::string>& expected,
                                                            const transfer::NameFilters& filters) {
    std::vector<ManifestAction> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    auto files = transfer::walk_local_files(dir);
    if (!files) return fail(files.error());
    for (const auto& f : *files) {
        auto rel = transfer::local_relative_key(f, dir);
        if (!rel) return fail(rel.error());
        // A name the filters reject is left alone even when the source has no such file.
        if (!filters.destination_passes(*rel) || expected.contains(*rel)) continue;
        struct stat st {};
        // lstat measures a symlink itself, not what it points to. If it fails, the entry is still
        // planned, with size 0.
        std::uint64_t size = ::lstat(f.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        ManifestAction a;
        a.operation = "delete-extra";
        a.relative_key = std::move(*rel);
        a.source = f.string();
        a.target = hl::Endpoint(hl::LocalPath{a.source});
        a.size = size;
        out.push_back(std::move(a));
    }
    return out;
}

// The filters don't narrow the expected set, so a destination file whose source counterpart is
// filtered out is still kept. With a/x.txt in the source and a/x.txt and b.txt in the destination,
// only b.txt can become an extra.
Result<std::vector<ManifestAction>> plan_sync_local_source(const fs::path& source_dir, const fs::path& destination_dir,
                                                           const transfer::NameFilters& filters) {
    auto files = transfer::walk_local_files(source_dir);
    if (!files) return fail(files.error());
    // The paths the copies write: a local destination takes each file's path
    // below the source, without the include-parent segment, so the set must
    // not hold it either (else every copy would be deleted as an extra).
    std::unordered_set<std::string> expected;
    expected.reserve(files->size());
    for (const auto& f : *files) {
        auto rel = transfer::local_relative_key(f, source_dir);
        if (!rel) return fail(rel.error());
        expected.insert(std::move(*rel));
    }
    return find_sync_extra_entries(destination_dir, expected, filters);
}

// An absent prefix is listed as given but becomes an empty string for selecting and mapping the
// extras.
Result<std::vector<ManifestAction>> plan_sync_delete_extra(const ZubClient& client, bool hierarchical,
                                                           std::size_t list_limit, const std::string& bucket,
                                                           const std::optional<std::string>& prefix,
                                                           const std::unordered_set<std::string>& expected,
                                                           const transfer::NameFilters& filters) {
    auto listed = hl::list_objects_paged(list_limit, hierarchical, client, bucket, prefix);
    if (!listed) return fail(listed.error());
    const std::string dest_prefix = prefix.value_or("");
    auto extra = transfer::select_extra_objects(std::move(*listed), dest_prefix, filters, expected);
    std::vector<ManifestAction> out;
    transfer::map_sync_delete_extra_items(out, extra, bucket, dest_prefix);
    return out;
}

// Falls back to the relative key when the target is absent, local or an object location without a
// key. The view points into the action, so it must not outlive or survive changes to it.
std::string_view sync_destination_key(const ManifestAction& a) {
    if (const hl::ObjectLocation* o = a.target ? a.target->object() : nullptr; o && o->key) return *o->key;
    return a.relative_key;
}

// Entries that compare equal keep their planned order.
void sort_sync_entries(std::vector<ManifestAction>& actions) {
    std::stable_sort(actions.begin(), actions.end(), [](const ManifestAction& a, const ManifestAction& b) {
        return batch::deepest_first(sync_destination_key(a), sync_destination_key(b));
    });
}

// Overwrites whatever operation the transfer planner set, so every copy carries the sync label.
std::vector<ManifestAction> collect_sync_plan(const std::vector<TransferItem>& items) {
    auto actions = std::move(transfer::plan_transfer_actions(items).actions);
    for (auto& a : actions) a.operation = "sync-copy";
    return actions;
}

}  // namespace mirel::zub

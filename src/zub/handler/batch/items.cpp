/*
 * Plans the items of a batch: local files or listed objects become pairs of source and destination
 * with a relative key and a size. collect_batch_items branches on the source, walking a local
 * folder or listing a bucket under a normalized prefix, and plans one item per entry found. A
 * local file that cannot be planned ends the collection, while a listed key that the local
 * destination refuses stays in the batch as a refused item. Around this sit the claim check on an
 * item's destination and the removal of emptied source folders.
 */
#include "zub/handler/batch/items.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/batch/tree.hpp"
#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {

namespace fs = std::filesystem;
namespace hl = high_level;

namespace {

CliError io_error(const std::error_code& ec, const fs::path& p) {
    return CliError::io(IoError::from_errno(ec.value(), p.string()));
}

// A destination without a key joins under an empty prefix, at the top of the bucket.
hl::Endpoint remote_destination(const hl::ObjectLocation& d, std::string_view key) {
    return hl::object_at(d.bucket, transfer::join_object_key(d.key.value_or(""), key));
}

}  // namespace

bool has_trailing_slash(std::string_view t) { return !t.empty() && t.back() == '/'; }

// Leaves exactly one slash at the end: "a" and "a//" both give "a/". An empty key or one made of
// slashes gives nullopt, so the caller never gets a bare "/".
std::optional<std::string> append_slash(std::string_view key) {
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    if (key.empty()) return std::nullopt;
    return fmt::format("{}/", key);
}

void normalize_prefix_field(hl::ZubUri& uri) {
    if (uri.key) uri.key = normalize_dir_prefix(*uri.key);
}


// Falls back to the endpoint's text when the source is local or its key is absent or empty.
std::string source_object_key(const TransferItem& item) {
    if (const hl::ObjectLocation* u = item.source.object(); u && u->key && !u->key->empty()) return *u->key;
    return item.source.text();
}

// std::unique drops only equal neighbours, so the sort has to come first; it also puts the deepest
// keys ahead.
void sort_dedup_strings(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return batch::deepest_first(a, b); });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}


// Removes the folders that hold nothing, the root included. With root/a/b and no files, b goes
// first, which empties a, and then the root; one file in b keeps all three. A root that is no
// directory, or cannot be resolved, counts as success with nothing done.
Result<void> remove_empty_local_dirs(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return {};
    fs::path croot = fs::canonical(root, ec);
    if (ec) return {};
    // The same walk as every other: a directory link is neither entered nor
    // removed.
    std::vector<fs::path> dirs, stack{root};
    // The whole tree is read before anything is removed, so no folder vanishes under the walk. A
    // level that cannot be read ends the call with every folder still in place.
    while (!stack.empty()) {
        fs::path d = std::move(stack.back());
        stack.pop_back();
        auto level = transfer::read_local_level(croot, d);
        if (!level) return fail(level.error());
        for (auto& sub : level->dirs) {
            // The copy has to be made before the next line moves the path onto the stack.
            dirs.push_back(sub);
            stack.push_back(std::move(sub));
        }
    }
    std::stable_sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) {
        return batch::deepest_first(a.generic_string(), b.generic_string());
    });
    // "." or ".." cannot be removed by that name; the root goes whatever its spelling.
    dirs.push_back(removable_dir_name(root));
    for (const auto& d : dirs) {
        fs::directory_iterator it(d, ec);
        if (ec) return fail(io_error(ec, d));
        // A default iterator is the end, so equality means the folder is empty. fs::remove does
        // not delete a folder with content: a file that arrives after this test makes it fail and
        // is kept.
        if (it == fs::directory_iterator()) {
            fs::remove(d, ec);
            if (ec) return fail(io_error(ec, d));
        }
    }
    return {};
}

Result<fs::path> local_path_for_key(const fs::path& root, std::string_view key, LocalResolver* resolver) {
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    // A key of nothing but slashes means the root itself. For "a/b/" the slash is dropped before
    // the join, and plan_listed_object_item puts it back.
    if (key.empty()) return root;
    return safe_local_join(root, key, resolver);
}

// Returns the refusal, or nullopt when the item may go ahead. The upload check comes before the
// trailing slash test, since an upload ending in a slash would otherwise leave unchecked.
std::optional<CliError> claim_destination(support::DestinationClaims& claims, const TransferItem& item) {
    // An upload's key is spelled by local names: one that no download could
    // give back (a folder marker, an empty or dot segment) is never sent.
    const std::string &source = item.source.text(), &destination = item.destination.text();
    if (!item.source.is_object() && item.destination.is_object())
        if (auto refused = support::refuse_unreturnable_upload(source, item.relative_key)) return refused;
    // A destination that names a directory claims nothing, so several items may share it.
    if (has_trailing_slash(destination)) return std::nullopt;
    Result<void> r;
    // Claims are made only when one side is remote; a copy between two local paths keeps the
    // default success of r.
    if (item.destination.is_object()) r = claims.claim_remote(destination, source);
    else if (item.source.is_object()) r = claims.claim_local(fs::path(destination), source);
    if (r) return std::nullopt;
    return r.error();
}

Result<TransferItem> plan_local_file_item(const fs::path& source_dir, const fs::path& file,
                                          const hl::Endpoint& destination,
                                          const std::optional<std::string>& key_prefix) {
    auto rel = transfer::local_relative_path(file, source_dir);
    if (!rel) return fail(rel.error());
    // An upload keeps the name as the local names spell it, for the check
    // of claim_destination; the two differ only for names it refuses.
    auto key = destination.is_object() ? transfer::upload_relative_name(file, source_dir, key_prefix)
                                       : transfer::local_relative_key(file, source_dir, key_prefix);
    if (!key) return fail(key.error());
    TransferItem item;
    item.relative_key = std::move(*key);
    item.source = hl::LocalPath{file.string()};
    if (const hl::ObjectLocation* d = destination.object()) {
        item.destination = remote_destination(*d, item.relative_key);
    } else {
        // The path below the source, not the key: a name that is not
        // UTF-8 keeps its bytes.
        item.destination = hl::LocalPath{(fs::path(destination.text()) / *rel).string()};
    }
    struct stat st {};
    // stat follows links, so the size is that of the link's target. A file it cannot read is still
    // planned, with size 0, and the batch total then falls short.
    item.size = ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return item;
}

Result<TransferItem> plan_listed_object_item(std::string_view bucket, std::string_view source_prefix,
                                             const hl::Endpoint& destination,
                                             const std::optional<std::string>& key_prefix,
                                             const hl::ListedObject& object, LocalResolver* resolver) {
    TransferItem item;
    item.relative_key = transfer::listed_relative_key(object.key, source_prefix, key_prefix);
    item.source = hl::object_at(bucket, object.key);
    if (const hl::ObjectLocation* d = destination.object()) {
        item.destination = remote_destination(*d, item.relative_key);
    } else {
        // The only step that can fail: a remote destination takes any key, while a local one must
        // pass the join below its root.
        auto p = local_path_for_key(fs::path(destination.text()), item.relative_key, resolver);
        if (!p) return fail(p.error());
        std::string local = p->string();
        // A folder marker keeps its trailing separator: it names a directory.
        if (has_trailing_slash(object.key) && !local.ends_with('/')) local.push_back('/');
        item.destination = hl::LocalPath{std::move(local)};
    }
    // These values are as old as the listing. transfer_policy gives the transfer only the two
    // ends, so they serve planning and reports.
    item.etag = object.etag;
    item.last_modified = object.last_modified;
    item.size = object.size;
    return item;
}

// All or nothing: the tree is walked in full, and the first file that cannot be planned fails the
// call without a partial list.
Result<std::vector<TransferItem>> collect_local_source_items(std::string_view source,
                                                             const hl::Endpoint& destination, bool include_parent) {
    fs::path root{std::string(source)};
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return fail(CliError::validation(fmt::format(fmt::runtime(kRecursiveSourceMessage), source)));
    // The source is a local directory here.
    auto segment = include_parent_segment(hl::Endpoint(hl::LocalPath{std::string(source)}), include_parent);
    if (!segment) return fail(segment.error());
    auto files = transfer::walk_local_files(root);
    if (!files) return fail(files.error());
    std::vector<TransferItem> out;
    out.reserve(files->size());
    for (const auto& f : *files) {
        auto item = plan_local_file_item(root, f, destination, *segment);
        if (!item) return fail(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

bool use_hierarchical_listing(const EditionContext& edition, bool bucket_is_hns,
                              std::optional<cli::RecursiveListMode> mode) {
    // Empty means that no mode was asked for, which is passed on as distinct from an explicit
    // Auto.
    std::optional<hl::ListMode> m;
    if (mode)
        m = *mode == cli::RecursiveListMode::Flat           ? hl::ListMode::Flat
            : *mode == cli::RecursiveListMode::Hierarchical ? hl::ListMode::Hierarchical
                                                            : hl::ListMode::Auto;
    return hl::force_hierarchical_listing(edition, bucket_is_hns, m);
}

// Never fails: a refusal travels inside the item, so one bad key does not stop the others, and the
// settled hook of transfer_policy turns it into a failed outcome.
PlannedItem plan_listed_object(std::string_view bucket, std::string_view source_prefix,
                               const hl::Endpoint& destination, const std::optional<std::string>& key_prefix,
                               const hl::ListedObject& object, LocalResolver* resolver) {
    auto item = plan_listed_object_item(bucket, source_prefix, destination, key_prefix, object, resolver);
    if (item) return PlannedItem{std::move(*item), std::nullopt};
    // Only a local destination refuses a key.
    TransferItem t;
    // The failed plan returned no item, so its fields are built again from the object.
    t.relative_key = transfer::listed_relative_key(object.key, source_prefix, key_prefix);
    t.source = hl::object_at(bucket, object.key);
    std::string shown(destination.text());
    // Plain text for the report, not a path that passed the join: "/out" and "a/b" give
    // "/out/a/b", "/out/" gains no second slash, and an empty destination gains none.
    if (!shown.empty() && shown.back() != '/') shown.push_back('/');
    t.destination = hl::LocalPath{shown + t.relative_key};
    t.etag = object.etag;
    t.last_modified = object.last_modified;
    t.size = object.size;
    return PlannedItem{std::move(t), std::move(item.error())};
}

// The client may be null only for a local source. Remote items are planned after the listing is
// complete and keep its order.
Result<std::vector<PlannedItem>> collect_batch_items(const ZubClient* client, const hl::Endpoint& source_end,
                                                     const hl::Endpoint& destination_end, bool include_parent,
                                                     const CollectSettings& s) {
    std::vector<PlannedItem> out;
    if (!source_end.is_object()) {
        auto local = collect_local_source_items(source_end.text(), destination_end, include_parent);
        if (!local) return fail(local.error());
        out.reserve(local->size());
        for (auto& it : *local) out.push_back(PlannedItem{std::move(it), std::nullopt});
        return out;
    }
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    // A copy, so that normalizing the prefix leaves the caller's endpoint untouched.
    auto uri = std::optional<hl::ObjectLocation>(*source_end.object());
    normalize_prefix_field(*uri);
    const std::string prefix = uri->key.value_or("");
    auto segment = include_parent_segment(source_end, include_parent);
    if (!segment) return fail(segment.error());
    // The kind of bucket helps to choose the listing mode, so it has to be known before the
    // listing starts.
    auto hns = hl::is_hns_bucket(*client, uri->bucket);
    if (!hns) return fail(hns.error());
    bool hierarchical = use_hierarchical_listing(client->edition(), *hns, s.list_mode);
    std::optional<std::string> list_prefix;
    // An empty prefix is passed as none, which lists the whole bucket.
    if (!prefix.empty()) list_prefix = prefix;
    auto objects = hl::list_objects_paged(s.list_concurrency, hierarchical, *client, uri->bucket, list_prefix,
                                          s.progress);
    if (!objects) return fail(objects.error());
    out.reserve(objects->size());
    for (const auto& o : *objects)
        out.push_back(plan_listed_object(uri->bucket, prefix, destination_end, *segment, o, s.resolver));
    return out;
}

}  // namespace mirel::zub

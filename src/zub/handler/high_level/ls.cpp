// qo-zub ls: one level of a bucket, or the buckets.
#include "zub/handler/high_level/commands.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

namespace {

// An explicit output choice wins; the default format is consulted only when none was given.
bool output_is_tabular(const GlobalArgs& g) {
    OutputFormat f = g.output ? *g.output : default_output_format();
    return f == OutputFormat::Table || f == OutputFormat::Csv;
}

// The listing itself is asked for without a limit, and max_keys is applied to the reply here. With
// five buckets and max_keys 2, two are shown, client_side_truncated is true and the pagination
// count is 2.
Result<int> list_buckets_arm(GlobalArgs& g, const ZubClient& client, const cli::LsArgs& a,
                             const std::optional<std::string>& manifest) {
    auto listed = list_buckets(client, std::nullopt, std::nullopt);
    if (!listed) return fail(listed.error());
    json data = *listed->data;
    // The fields below are assigned by name, which the JSON library refuses on an array or a
    // string, so any reply that is not an object becomes an empty one. Other fields of an object
    // reply are kept.
    if (!data.is_object()) data = json::object();
    json all = data.contains("buckets") && data["buckets"].is_array() ? data["buckets"] : json::array();
    json shown = json::array();
    for (std::size_t i = 0; i < all.size() && i < a.max_keys; ++i) shown.push_back(all[i]);
    if (manifest) {
        std::vector<ListingEntry> items;
        for (const auto& b : shown) {
            std::optional<std::string> created;
            // A date that is absent or not a string leaves the manifest's field empty rather than
            // failing the listing.
            if (b.contains("creation_date") && b["creation_date"].is_string()) created = b["creation_date"];
            items.push_back(bucket_listing_entry(b.value("name", ""), created));
        }
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub ls"), items); !r) return fail(r.error());
    }
    std::size_t total = all.size();
    // Copied, not moved, because the size of the shown list is still needed for the truncation
    // flag and the pagination count.
    data["buckets"] = shown;
    data["client_side_truncated"] = shown.size() < total;
    data["manifest_path"] = opt_text(manifest);
    auto env = high_level_envelope("qo-zub ls", std::move(data))
                   .with_pagination(Pagination{std::nullopt, std::nullopt, shown.size()});
    if (listed->request_id && !listed->request_id->empty()) env = std::move(env).with_request_id(*listed->request_id);
    auto cols = parse_ls_columns(a.columns, {"name", "location", "bucket_type", "creation_date"});
    if (auto r = output_result_with_columns(g, std::move(env), cols); !r) return fail(r.error());
    return 0;
}

// With human set, size becomes formatted text instead of a number; absent optional fields go
// through opt_text.
json entry_row(const LsEntry& e, bool human) {
    return json{{"key", e.key},
                {"entry_type", e.entry_type},
                {"size", human ? json(human_size(e.size)) : json(e.size)},
                {"last_modified", opt_text(e.last_modified)},
                {"etag", opt_text(e.etag)},
                {"storage_class", opt_text(e.storage_class)}};
}

}  // namespace

// Turns objects whose key ends in a slash into prefixes, so a folder shows once and as a
// directory. Listing "a/" with objects "a/", "a/b/" and "a/c.txt" and the prefix "a/b/" leaves the
// object "a/c.txt" and the single prefix "a/b/".
void fold_directory_markers(std::vector<ListedObject>& objects, std::vector<std::string>& prefixes,
                            const std::optional<std::string>& listed_prefix) {
    std::set<std::string> known(prefixes.begin(), prefixes.end());
    std::vector<ListedObject> kept;
    for (auto& o : objects) {
        // The marker of the folder being listed is the folder itself, not something inside it, so
        // it is dropped without becoming a prefix.
        if (listed_prefix && listed_prefix->ends_with('/') && o.key == *listed_prefix) continue;
        if (known.count(o.key)) continue;
        if (!o.key.empty() && o.key.back() == '/') {
            // Recorded as known too, so the same key met again is dropped by the check above
            // instead of adding a second prefix.
            known.insert(o.key);
            prefixes.push_back(o.key);
            continue;
        }
        kept.push_back(std::move(o));
    }
    // Kept objects were moved out one by one, so the old vector holds hollow elements until this
    // replaces it.
    objects = std::move(kept);
}

// The map gives one entry per key, in key order. Prefixes are written second, so where an object
// and a prefix share a key the directory entry wins.
std::vector<LsEntry> build_ls_entries(const std::vector<ListedObject>& objects, const std::vector<std::string>& prefixes) {
    std::map<std::string, LsEntry> by_key;
    for (const auto& o : objects)
        by_key[o.key] = LsEntry{o.key, o.last_modified, o.etag, o.storage_class, "file", o.size};
    for (const auto& p : prefixes) by_key[p] = LsEntry{p, std::nullopt, std::nullopt, std::nullopt, "directory", 0};
    std::vector<LsEntry> out;
    out.reserve(by_key.size());
    for (auto& [k, e] : by_key) out.push_back(std::move(e));
    return out;
}

// Stable sorting keeps ties in the order they came in, which is key order after build_ls_entries.
// By size, directories count as 0 and so come first, together with empty files. An unknown field
// fails and leaves the entries as they were.
Result<void> sort_ls_entries(std::vector<LsEntry>& entries, const std::optional<std::string>& sort) {
    if (!sort || *sort == "key" || *sort == "name") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) { return a.key < b.key; });
    } else if (*sort == "size") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) { return a.size < b.size; });
    } else if (*sort == "mtime" || *sort == "last-modified") {
        std::stable_sort(entries.begin(), entries.end(), [](const LsEntry& a, const LsEntry& b) {
            // Times are compared as text, and a missing one counts as empty, so directories come
            // before every dated object.
            return a.last_modified.value_or("") < b.last_modified.value_or("");
        });
    } else {
        return fail(CliError::validation(
            fmt::format("unsupported ls sort field '{}': expected key, size, or last-modified", *sort)));
    }
    return {};
}

// Splits on commas, trims each piece and drops blank ones: " key , ,size" gives key and size. A
// list with nothing left, such as ",", falls back to the defaults, so the result is empty only if
// the defaults are.
std::vector<std::string> parse_ls_columns(const std::optional<std::string>& columns,
                                          const std::vector<std::string>& defaults) {
    if (!columns) return defaults;
    std::vector<std::string> out;
    std::string_view rest = *columns;
    while (true) {
        auto comma = rest.find(',');
        // When no comma is left the position is npos, and substr then takes the whole remainder,
        // so the last column needs no separate step.
        std::string piece(rest.substr(0, comma));
        auto b = piece.find_first_not_of(" \t\r\n");
        auto e = piece.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) out.push_back(piece.substr(b, e - b + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out.empty() ? defaults : out;
}

Result<int> handle_ls(GlobalArgs& g, const ZubClient& client, const cli::LsArgs& a,
                      const std::optional<ObjectLocation>& target) {
    auto manifest = expand_optional_path(a.manifest_path);
    // Checked ahead of both arms, so a zero limit fails before any request, for buckets and for
    // objects alike.
    if (a.max_keys == 0) return fail(CliError::validation("qo-zub ls --max-keys must be greater than 0"));
    if (!target) return list_buckets_arm(g, client, a, manifest);
    const ObjectLocation* uri = &*target;
    auto level = list_ls_level(client, uri->bucket, uri->key, a.max_keys, a.continuation_token);
    if (!level) return fail(level.error());
    // Must run before the entries, the manifest and the JSON are built, since all three read these
    // two lists and would otherwise show folder markers as files.
    fold_directory_markers(level->objects, level->prefixes, uri->key);
    auto entries = build_ls_entries(level->objects, level->prefixes);
    // Only the merged entries are sorted, and only what this call listed; the objects and
    // common_prefixes fields keep their listing order. A bad sort field fails here even when the
    // output shows no entries.
    if (auto r = sort_ls_entries(entries, a.sort); !r) return fail(r.error());
    bool tabular = output_is_tabular(g);
    auto cols = parse_ls_columns(a.columns, {"entry_type", "key", "size", "last_modified", "storage_class"});
    if (manifest) {
        std::vector<ListingEntry> items;
        for (const auto& o : level->objects) items.push_back(object_listing_entry(uri->bucket, uri->key, o));
        for (const auto& p : level->prefixes) {
            // The helper builds an entry from the key alone, so the type is set here to mark it as
            // a directory in the manifest.
            auto dir = key_listing_entry(uri->bucket, uri->key, p);
            dir.item_type = "directory";
            items.push_back(std::move(dir));
        }
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub ls"), items); !r) return fail(r.error());
    }
    json objects = json::array();
    for (const auto& o : level->objects) objects.push_back(to_json(o));
    json data{{"bucket", uri->bucket},
              {"common_prefixes", level->prefixes},
              {"human_readable", a.human_readable},
              {"manifest_path", opt_text(manifest)},
              {"next_continuation_token", opt_text(level->next_token)},
              {"objects", std::move(objects)},
              {"prefix", opt_text(uri->key)}};
    // Table and CSV need files and directories in one row set, so the merged entries are added for
    // them alone; other formats get the separate lists.
    if (tabular) {
        json rows = json::array();
        for (const auto& e : entries) rows.push_back(entry_row(e, a.human_readable));
        data["entries"] = std::move(rows);
    }
    auto env = high_level_envelope("qo-zub ls", std::move(data))
                   .with_pagination(Pagination{level->next_token, std::nullopt, entries.size()});
    if (auto r = output_result_with_columns(g, std::move(env), cols); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level

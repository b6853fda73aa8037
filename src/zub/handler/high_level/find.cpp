// qo-zub find: the keys below a prefix that match, all or nothing.
#include "zub/handler/high_level/commands.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "zub/handler/listing/streamed_rows.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

// Two routes lead to the same output. Without a manifest, and when streamed output is available,
// matches go straight from the listing to the row writer; otherwise all objects are collected
// first. Both routes apply the same filters through find_object_matches, so a change to the
// matching rule must reach both calls.
Result<int> handle_find(GlobalArgs& g, const ZubClient& client, const cli::FindArgs& a, const ObjectLocation& target) {
    auto manifest = expand_optional_path(a.manifest_path);
    const ObjectLocation* uri = &target;
    std::optional<SizeFilter> size;
    // Both filters are parsed before any request goes out, so a malformed value fails without
    // touching the bucket.
    if (a.size) {
        auto s = parse_zub_size_filter(*a.size);
        if (!s) return fail(s.error());
        size = *s;
    }
    std::optional<TimeFilter> mtime;
    if (a.mtime) {
        // The current time is read once here, so every object is measured against the same moment
        // however long the listing runs.
        auto t = parse_zub_mtime_filter(*a.mtime, std::chrono::system_clock::now());
        if (!t) return fail(t.error());
        mtime = *t;
    }
    auto spinner = transfer::start_traverse_progress(
        "qo-zub find",
        progress_enabled_for_mode(g, a.list_echo, a.progress, stderr_is_terminal()),
        target.text);
    // Shared by both routes so that their data has the same fields; the streamed route passes an
    // empty array because its rows are written separately.
    auto data_of = [&](json matches) {
        return json{{"path", target.text}, {"matches", std::move(matches)}, {"manifest_path", opt_text(manifest)}};
    };
    // A manifest is written from the complete list of entries, so asking for one rules out the
    // streamed route.
    if (!manifest && StreamedRows::available(g)) {
        // Each page rendered as it arrives and spooled: memory stays flat
        // whatever the bucket holds, and a listing that fails part-way
        // prints nothing.
        auto hns = is_hns_bucket(client, uri->bucket);
        if (!hns) return fail(hns.error());
        StreamedRows rows(g, "matches");
        auto head = Envelope::make_success("qo-zub find", data_of(json::array()));
        if (auto r = rows.begin(head); !r) return fail(r.error());
        auto listed = for_each_object_in_order(client, force_hierarchical_listing(client.edition(), *hns, std::nullopt), uri->bucket,
                                               uri->key, [&](ListedObject&& o) -> Result<bool> {
                                                   // A miss and a match both return true, so neither
                                                   // ends the listing; a row that cannot be added ends
                                                   // it with an error.
                                                   if (!find_object_matches(o, a.name, a.storage_class, size, mtime))
                                                       return true;
                                                   if (auto r = rows.add(to_json(o)); !r) return fail(r.error());
                                                   return true;
                                               });
        if (!listed) return fail(listed.error());
        transfer::finish_traverse_progress(std::move(spinner), rows.rows());
        // The match count is known only now, so pagination joins the envelope after the listing
        // and before the finish.
        auto whole = std::move(head).with_pagination(Pagination{std::nullopt, std::nullopt, rows.rows()});
        if (auto r = rows.finish(std::move(whole)); !r) return fail(r.error());
        return 0;
    }
    auto objects = discover_preview_objects(client, uri->bucket, uri->key);
    if (!objects) return fail(objects.error());
    json matches = json::array();
    std::vector<ListingEntry> items;
    for (const auto& o : *objects) {
        if (!find_object_matches(o, a.name, a.storage_class, size, mtime)) continue;
        matches.push_back(to_json(o));
        items.push_back(object_listing_entry(uri->bucket, uri->key, o));
    }
    transfer::finish_traverse_progress(std::move(spinner), matches.size());
    auto summary = summarize_list_items(std::move(items));
    // Written before the result is printed: if the manifest fails, the command reports that error
    // and no success envelope.
    if (manifest)
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub find"), summary.entries); !r) return fail(r.error());
    // Counted before the array is moved into the envelope, after which its size would no longer be
    // the number of matches.
    std::size_t n = matches.size();
    auto env = Envelope::make_success("qo-zub find", data_of(std::move(matches)))
                   .with_pagination(Pagination{std::nullopt, std::nullopt, n});
    if (auto r = output_result(g, std::move(env)); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level

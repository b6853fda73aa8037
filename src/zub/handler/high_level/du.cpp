// qo-zub du: the usage statistics of a prefix, bounded whatever the tree.
#include "zub/handler/high_level/commands.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/storage_cost.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/prefix_walk.hpp"
#include "zub/handler/transfer/progress.hpp"

namespace mirel::zub::high_level {

using nlohmann::json;

namespace {

// The two texts are bound by position: the first speaks of older STANDARD samples, the second of
// objects priced at 0 because they carry no storage class. Swapping them would still compile and
// attach the wrong advice.
constexpr du::CostHints kCostHints{
    "STANDARD 中存在较旧对象样本，可结合访问日志评估转 IA/归档的生命周期规则。",
    "部分对象缺少 storage_class，成本估算使用 0 单价，请补充 --storage-price 后复算。"};

json counts_json(const du::Categories& m) { return du::categories_json(m, "object_count"); }

// A sample without a time or storage class leaves the key out instead of writing null.
json sample_json(const du::Sample& s) {
    json o{{"key", s.name}, {"size", s.size}};
    if (s.last_modified) o["last_modified"] = *s.last_modified;
    if (s.storage_class) o["storage_class"] = *s.storage_class;
    return o;
}

}  // namespace

DuStats new_du_stats(std::uint64_t top_k) {
    DuStats s;
    // Assigns the base part only; the request id list and its omitted counter belong to DuStats
    // and keep their defaults.
    static_cast<du::Stats&>(s) = du::new_stats(static_cast<std::size_t>(top_k));
    return s;
}

// Counts one object under a directory label taken from its key relative to `prefix` and cut to
// `max_depth` parts. With "a/b/c.txt" left after the prefix, the label is "a/b" without a depth,
// "a" at depth 1 and "." at depth 0. An object directly under the prefix also goes to ".".
void add_du_object(DuStats& s, const std::optional<std::string>& prefix, const ListedObject& o,
                   std::optional<std::uint32_t> max_depth) {
    std::string rest = transfer::listed_relative_key(o.key, prefix.value_or(""));
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::vector<std::string> comps;
    std::size_t start = 0;
    // Running up to and including rest.size() pushes the last part, which has no slash after it.
    // An empty `rest` gives one empty part, dropped below like any object name.
    for (std::size_t i = 0; i <= rest.size(); ++i)
        if (i == rest.size() || rest[i] == '/') {
            comps.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    // The last part is the object's own name, not a directory.
    if (!comps.empty()) comps.pop_back();
    std::string dir;
    if (!max_depth || *max_depth > 0) {
        std::size_t keep = max_depth ? std::min<std::size_t>(*max_depth, comps.size()) : comps.size();
        for (std::size_t i = 0; i < keep; ++i) dir += (i ? "/" : "") + comps[i];
    }
    du::Sample sample{o.key, o.size, std::nullopt, o.last_modified, o.storage_class};
    // A listing time without a 'T' stays in the sample as text but gets no time_ms. The parsed
    // value is in seconds, hence the factor 1000.
    if (o.last_modified)
        if (auto t = parse_listing_time(*o.last_modified); t && o.last_modified->find('T') != std::string::npos)
            sample.time_ms = *t * 1000;
    du::add_file(s, std::move(sample), dir.empty() ? "." : dir);
}

// Folds one level into the total and keeps at most 1024 request ids, counting the rest. With 1000
// ids held and 30 arriving, 24 are kept and 6 are added to request_ids_omitted.
void merge_du_stats(DuStats& total, DuStats&& part) {
    total.request_ids_omitted += part.request_ids_omitted;
    for (auto& id : part.request_ids) {
        if (total.request_ids.size() < 1024) total.request_ids.push_back(std::move(id));
        else ++total.request_ids_omitted;
    }
    // Moves from the base part alone; the ids live in the derived part and were taken above.
    du::merge(total, std::move(static_cast<du::Stats&>(part)));
}

Result<std::map<std::string, double>> parse_zub_storage_prices(const std::vector<std::string>& entries) {
    return parse_storage_prices(entries);
}

json estimate_du_cost(const DuStats& s, const std::map<std::string, double>& prices, std::int64_t now_ms) {
    return du::cost_estimate(s, prices, now_ms, kCostHints);
}

Result<int> handle_du(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::DuArgs& a,
                      const ObjectLocation& target) {
    // Checked before any request, since top_k sizes the sample lists of every level as well as
    // those of the total.
    if (a.top_k > 1000) return fail(CliError::validation("du --top-k must be less than or equal to 1000"));
    auto manifest = expand_optional_path(a.manifest_path);
    const ObjectLocation* uri = &target;
    auto prices = parse_zub_storage_prices(a.storage_price);
    if (!prices) return fail(prices.error());
    // The bucket is asked first: one that cannot be read fails whatever
    // the options say.
    auto hns = is_hns_bucket(client, uri->bucket);
    if (!hns) return fail(hns.error());
    auto concurrency = resolve_list_concurrency(runtime.profile, a.list_concurrency);
    if (!concurrency) return fail(concurrency.error());

    // Level by level, at most `concurrency` levels at once; each level folds
    // its pages into statistics of its own as they arrive, so memory holds
    // statistics and prefixes still to visit, never a whole listing.
    struct DuLevel {
        DuStats stats;
        // Full prefixes ending in one '/', each listed once per level; the walk visits them next.
        std::vector<std::string> children;
        // Stays empty unless a manifest was asked for, as it grows with the number of objects.
        std::vector<ListingEntry> items;
    };
    const bool keep_items = manifest.has_value();
    // Lists one level and writes to its own DuLevel alone. Several calls may run at once, so
    // anything captured from outside must stay read-only here.
    auto list = [&](const std::string& prefix) -> Result<DuLevel> {
        DuLevel level{new_du_stats(a.top_k), {}, {}};
        // The listed prefix without its trailing slashes. Listing "logs/" can return a marker
        // object "logs/" too; comparing it with "logs" keeps the level from becoming its own child
        // and being walked without end.
        std::string own = prefix;
        while (!own.empty() && own.back() == '/') own.pop_back();
        std::unordered_set<std::string> seen;
        auto child = [&](std::string folder) {
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            if (folder.empty() || folder == own) return;
            folder += '/';
            // One folder can arrive both as a common prefix and as a marker object, and must be
            // walked once or its objects would count twice.
            if (seen.insert(folder).second) level.children.push_back(std::move(folder));
        };
        // The bucket's root is listed with no prefix parameter at all.
        const auto at = prefix.empty() ? std::nullopt : std::optional<std::string>(prefix);
        auto r = for_each_object_page(client, uri->bucket, at, std::string("/"), [&](ObjectPage&& page) -> Result<bool> {
            if (!page.request_id.empty()) level.stats.request_ids.push_back(page.request_id);
            for (auto& p : page.prefixes) child(std::move(p));
            for (auto& o : page.objects) {
                // A key ending in '/' is a folder marker: it is walked as a child and not counted
                // as an object. A key made of slashes alone names no folder and is counted as an
                // object.
                if (!o.key.empty() && o.key.back() == '/' && o.key.find_first_not_of('/') != std::string::npos) {
                    child(o.key);
                    continue;
                }
                // The label is relative to the prefix du was given, not to this level's, so labels
                // from different levels fall into the same groups.
                add_du_object(level.stats, uri->key, o, a.max_depth);
                if (keep_items) level.items.push_back(object_listing_entry(uri->bucket, uri->key, o));
            }
            return true;
        });
        if (!r) {
            // A cancelled listing is told once, by the run's closing line.
            if (!r.error().cancelled()) write_stderr_text(scan_failure_line(uri->bucket, prefix, r.error().message()));
            return fail(r.error());
        }
        return level;
    };
    auto spinner = transfer::start_traverse_progress(
        "qo-zub du",
        progress_enabled_for_mode(g, a.list_echo, a.progress, stderr_is_terminal()),
        target.text);
    DuStats stats = new_du_stats(a.top_k);
    std::vector<ListingEntry> items;
    std::unordered_set<std::string> directories;
    // The callback below changes stats, items and directories without a lock, so it must not run
    // in parallel with itself.
    auto walked = walk_prefixes<DuLevel>(
        uri->key.value_or(""), *concurrency, list,
        [&](DuLevel&& level, std::vector<std::string>& children) {
            merge_du_stats(stats, std::move(level.stats));
            for (auto& it : level.items) items.push_back(std::move(it));
            // Must come before the children are moved out. The set guards the count alone; the
            // whole list is still handed back to be walked.
            for (auto& c : level.children)
                if (directories.insert(c).second) ++stats.directory_count;
            children = std::move(level.children);
            return true;
        });
    if (!walked) return fail(walked.error());
    transfer::finish_traverse_progress(std::move(spinner), stats.count);
    std::optional<json> groups, cost;
    // Tests whether a depth was given, not its value: --max-depth 0 still prints groups, with
    // everything under ".".
    if (a.max_depth) groups = counts_json(stats.directories);
    if (a.cost) {
        auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        cost = estimate_du_cost(stats, *prices, now_ms);
    }
    // Written before the result is printed, so a manifest_path in the output names a file whose
    // writing succeeded.
    if (manifest)
        if (auto r = write_listing_manifest(*manifest, display_command(g.edition, "qo-zub du"), items); !r) return fail(r.error());
    json data{{"path", target.text},
              {"bucket", uri->bucket},
              {"prefix", opt_text(uri->key)},
              {"object_count", stats.count},
              {"directory_count", stats.directory_count},
              {"total_bytes", stats.total_bytes},
              {"storage_classes", counts_json(stats.storage_classes)}};
    if (a.human_readable) data["human_readable"] = human_size(stats.total_bytes);
    if (groups) data["groups"] = *groups;
    if (cost) data["cost"] = *cost;
    if (manifest) data["manifest_path"] = *manifest;
    if (g.verbose) {
        json largest = json::array(), oldest = json::array();
        for (const auto& s : stats.largest) largest.push_back(sample_json(s));
        for (const auto& s : stats.oldest) oldest.push_back(sample_json(s));
        // The limit of 1024 request ids repeats the number in merge_du_stats; change both
        // together. The bucket mode is reported here but does not alter the walk.
        data["diagnostics"] = json{
            {"directories", counts_json(stats.directories)},
            {"file_types", counts_json(stats.file_types)},
            {"largest_objects", largest},
            {"limits", {{"category_buckets", 1024}, {"overflow_bucket", "(other)"}, {"service_request_ids", 1024}}},
            {"oldest_objects", oldest},
            {"service_request_ids", stats.request_ids},
            {"service_request_ids_omitted", stats.request_ids_omitted},
            {"size_histogram", counts_json(stats.size_histogram)},
            {"storage_classes", counts_json(stats.storage_classes)},
            {"traversal",
             {{"bucket_mode", *hns ? "hns" : "fns"},
              {"delimiter", "/"},
              {"memory_model", "O(category_bucket_limit + top_k + optional_manifest_items + request_id_limit)"},
              {"page_size", 1000},
              {"prefix_concurrency", std::max<std::size_t>(*concurrency, 1)},
              {"streaming", true}}}};
    }
    if (auto r = output_result(g, high_level_envelope("qo-zub du", std::move(data))); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::high_level

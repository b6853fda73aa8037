/*
 * Measures how much storage a folder tree uses by listing it level by level and folding each file
 * into counters, category maps and bounded sample lists. Every level fills its own statistics
 * object, and these are merged into one for the run, so folding and merging must treat each field
 * alike. The merged statistics then feed the optional manifest, the optional cost estimate and the
 * JSON report, in that order, because writing the manifest takes the rows away. Rows and
 * per-directory groups are collected only when an output needs them, which keeps memory small on
 * large trees.
 */
#include "filaro/handler/du.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/storage_cost.hpp"
#include "core/support/bounded_top.hpp"
#include "core/support/prefix_walk.hpp"
#include "filaro/handler/context.hpp"
#include "filaro/handler/dispatch.hpp"
#include "filaro/handler/find.hpp"
#include "filaro/handler/progress.hpp"
#include "filaro/handler/transfer_options.hpp"

namespace mirel::filaro {

using nlohmann::json;

namespace {

constexpr std::int64_t kOldSampleMs = 7'776'000'000;  // 90 days

// Changes only the letters a to z, independent of the locale, so the bytes of UTF-8 text outside
// ASCII pass through untouched.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A key seen for the first time starts from a default entry. The byte sum uses saturating_add, the
// count is a plain addition.
void add(std::map<std::string, DuCountBytes>& m, const std::string& key, DuCountBytes v) {
    auto& e = m[key];
    e.count += v.count;
    e.bytes = saturating_add(e.bytes, v.bytes);
}

// Upper bounds are inclusive: 1024 bytes fall in "0-1K" and 1025 in "1K-1M". A negative size lands
// in the first bucket, which agrees with du_fold_entry counting it as 0 bytes. The labels must
// match the ones seeded in new_filaro_du_stats, or the histogram gets extra keys.
const char* size_bucket(std::int64_t size) {
    if (size <= 1024) return "0-1K";
    if (size <= 1048576) return "1K-1M";
    if (size <= 104857600) return "1M-100M";
    return ">100M";
}

// Looks for the dot only in the last path component, so "v1.2/README" gives "(none)". Only the
// part after the last dot counts: "a/b.tar.GZ" gives "gz". A name ending in a dot has no
// extension, while ".profile" gives "profile".
std::string extension_of(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return "(none)";
    return lower_ascii(std::string(name.substr(dot + 1)));
}

// Builds the group name from the leading components of the path below root. With root "a/b" and a
// limit of 2, "a/b/c/d/e.txt" gives "c/d", while "a/b/x.txt" gives "x.txt", because the file name
// counts as a component when the limit is not used up. Without a limit the whole relative path is
// the key, and a limit of 0 puts everything under ".".
std::string depth_key(std::string_view path, std::string_view root, std::optional<std::uint32_t> max_depth) {
    if (max_depth && *max_depth == 0) return ".";
    std::string base(root);
    // The slash makes the prefix test respect component borders, so root "a/b" does not cut into
    // "a/bc/file".
    if (!base.empty() && !base.ends_with('/')) base += '/';
    if (path.starts_with(base)) path.remove_prefix(base.size());
    std::string key;
    std::uint32_t kept = 0;
    for (std::size_t start = 0; start <= path.size();) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        // An empty component, as in "c//d" or after a trailing slash, is skipped and does not use
        // up depth.
        if (end > start) {
            if (max_depth && kept == *max_depth) break;
            if (!key.empty()) key += '/';
            key += path.substr(start, end - start);
            ++kept;
        }
        start = end + 1;
    }
    return key.empty() ? "." : key;
}

// Keeps one list for two orders: oldest first by age, or largest first by size. Ties are settled
// by path, so the order does not depend on which level was merged first.
void push_sample(std::vector<FilaroDuSample>& list, FilaroDuSample s, std::size_t top_k, bool by_age) {
    push_bounded(list, std::move(s), top_k, [by_age](const FilaroDuSample& a, const FilaroDuSample& b) {
        if (by_age) {
            // A missing time is compared as the largest possible one, so it sorts behind every
            // known time.
            const auto ta = a.updated_at.value_or(std::numeric_limits<std::int64_t>::max());
            const auto tb = b.updated_at.value_or(std::numeric_limits<std::int64_t>::max());
            if (ta != tb) return ta < tb;
        } else if (a.size != b.size) {
            return a.size > b.size;
        }
        return a.file_path < b.file_path;
    });
}

json stats_json(const std::map<std::string, DuCountBytes>& m) {
    json o = json::object();
    for (const auto& [k, v] : m) o[k] = json{{"bytes", v.bytes}, {"file_count", v.count}};
    return o;
}

// The storage class and the time are left out when unknown instead of being written as null.
json sample_json(const FilaroDuSample& s) {
    json o{{"file_path", s.file_path}, {"size", s.size}};
    if (s.storage_class) o["storage_class"] = *s.storage_class;
    if (s.updated_at) o["updated_at"] = *s.updated_at;
    return o;
}

json samples_json(const std::vector<FilaroDuSample>& list) {
    json a = json::array();
    for (const auto& s : list) a.push_back(sample_json(s));
    return a;
}

std::int64_t now_ms() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Clamped at 0 because du_cost_estimate subtracts sample times from this value and counts on
    // it not being negative.
    return ms < 0 ? 0 : ms;
}

}  // namespace

FilaroDuStats new_filaro_du_stats(std::size_t top_k, bool keep_rows, bool keep_directories) {
    FilaroDuStats s;
    s.top_k = top_k;
    s.keep_rows = keep_rows;
    s.keep_directories = keep_directories;
    // All four buckets exist from the start, so the histogram shows them with zeros even when no
    // file falls in them. Merging such zero entries changes nothing.
    for (auto k : {"0-1K", "1K-1M", "1M-100M", ">100M"}) s.size_buckets[k] = {};
    return s;
}

Result<std::size_t> validate_filaro_du_top_k(std::uint64_t top_k) {
    // The limit bounds the two sample lists that each level carries, and it makes the cast below
    // lossless. 0 is accepted.
    if (top_k > 1000) return fail(CliError::validation("du --top-k must be less than or equal to 1000"));
    return static_cast<std::size_t>(top_k);
}

// Adds one file to every statistic at once. The root is the target's path, not the level being
// listed, so the group keys of different levels fit together when they are merged.
void du_fold_entry(FilaroDuStats& s, const FileInfo& f, const std::string& instance, const std::string& space,
                   std::string_view root, std::optional<std::uint32_t> max_depth) {
    const std::uint64_t size = f.size > 0 ? static_cast<std::uint64_t>(f.size) : 0;
    const DuCountBytes one{1, size};
    s.file_count += 1;
    s.total_bytes = saturating_add(s.total_bytes, size);
    if (s.keep_rows) s.rows.push_back(remote_file_row("du", f, instance, space));
    add(s.by_extension, extension_of(f.file_path), one);
    if (s.keep_directories) add(s.by_depth, depth_key(f.file_path, root, max_depth), one);
    add(s.size_buckets, size_bucket(f.size), one);
    // A file without a storage class counts as STANDARD. Upper case makes different spellings
    // share one entry, and this spelling is also the key looked up in the price map.
    std::string cls = upper_ascii(f.storage_class.empty() ? std::string("STANDARD") : f.storage_class);
    add(s.by_storage_class, cls, one);
    FilaroDuSample sample{f.updated_at > 0 ? std::optional(f.updated_at) : std::nullopt, f.file_path, std::move(cls),
                          size};
    // The copy for the oldest list must be made before the sample is moved into the largest list.
    // Files without a time above 0 never become age samples.
    if (sample.updated_at) push_sample(s.oldest, sample, s.top_k, true);
    push_sample(s.largest, std::move(sample), s.top_k, false);
}

// Trailing slashes are removed first, so "a/b/" and "a/b" are one folder. Gives false for an empty
// prefix and for a folder already counted; folder_count therefore equals the size of the set.
bool du_add_folder(FilaroDuStats& s, std::string_view prefix) {
    while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    if (prefix.empty() || !s.folders.emplace(prefix).second) return false;
    ++s.folder_count;
    return true;
}

// Consumes the statistics of one level. The top_k of the run applies, and both sides should be
// made with the same options, as filaro_du does.
void merge_filaro_du_stats(FilaroDuStats& run, FilaroDuStats&& task) {
    run.file_count += task.file_count;
    run.total_bytes = saturating_add(run.total_bytes, task.total_bytes);
    // Folders are added again by name instead of summing the two counts, so one that both sides
    // know is counted once.
    for (const auto& f : task.folders) du_add_folder(run, f);
    run.rows.insert(run.rows.end(), std::make_move_iterator(task.rows.begin()),
                    std::make_move_iterator(task.rows.end()));
    for (const auto& [k, v] : task.by_extension) add(run.by_extension, k, v);
    for (const auto& [k, v] : task.by_depth) add(run.by_depth, k, v);
    for (const auto& [k, v] : task.size_buckets) add(run.size_buckets, k, v);
    for (const auto& [k, v] : task.by_storage_class) add(run.by_storage_class, k, v);
    // Merging the short lists loses nothing: a file among the top k of the run is also among the
    // top k of its own level, so it is still present here.
    for (auto& x : task.largest) push_sample(run.largest, std::move(x), run.top_k, false);
    for (auto& x : task.oldest) push_sample(run.oldest, std::move(x), run.top_k, true);
}

json du_cost_estimate(const FilaroDuStats& s, const std::map<std::string, double>& prices, std::int64_t now) {
    json by = json::object();
    double total = 0;
    for (const auto& [cls, c] : s.by_storage_class) {
        // Bytes are converted with 1024 * 1024 * 1024 to the unit, so 5368709120 bytes are 5; at a
        // price of 0.12 the class costs 0.6 a month.
        const double gb = static_cast<double>(c.bytes) / 1073741824.0;
        auto it = prices.find(cls);
        // A class without a price is charged 0, and its "priced" field is false, which tells it
        // apart from a class whose price really is 0.
        const double price = it == prices.end() ? 0.0 : it->second;
        by[cls] = json{{"bytes", c.bytes},
                       {"estimated_cny_month", round4(price * gb)},
                       {"gb", round4(gb)},
                       {"price_cny_per_gb_month", price},
                       {"priced", it != prices.end()}};
        // The unrounded product is added, so the rounding of single classes does not build up in
        // the total.
        total += price * gb;
    }
    json hints = json::array();
    auto st = s.by_storage_class.find("STANDARD");
    if (st != s.by_storage_class.end() && st->second.bytes > 0)
        for (const auto& o : s.oldest) {
            // Samples carry only times above 0 and the clock is never below
            // 0, so the difference cannot overflow.
            const bool older = o.updated_at && now - *o.updated_at > kOldSampleMs;
            // One old sample is enough; the loop stops there so the same hint is not repeated.
            if (older) {
                hints.push_back("STANDARD 中存在较旧文件样本，可结合访问日志评估转 IA/归档的生命周期规则。");
                break;
            }
        }
    return json{{"by_storage_class", std::move(by)},
                {"currency", "CNY"},
                {"disclaimer", "估算值，仅包含存储容量单价，不含请求、流量、取回、数据处理等费用；以实际账单为准。"},
                {"estimated_total_cny_month", round4(total)},
                {"period", "month"},
                {"savings_opportunities", std::move(hints)}};
}

// Optional fields appear only when their option was given, so readers must test for them.
// "total_bytes" and "total_size" carry the same number.
json render_du_report(const GlobalArgs& g, const FilaroTarget& target, const FilaroDuStats& s, const cli::DuArgs& a,
                      std::optional<json> cost, const std::optional<std::string>& manifest_path,
                      std::size_t concurrency) {
    json data{{"files", s.file_count},
              {"folders", s.folder_count},
              {"storage_classes", stats_json(s.by_storage_class)},
              {"target", format_filaro_uri(target)},
              {"total_bytes", s.total_bytes},
              {"total_size", s.total_bytes}};
    if (cost) data["cost"] = std::move(*cost);
    // The groups come from by_depth, which is filled only if the statistics were made with
    // keep_directories; filaro_du sets that for a depth limit and for verbose output, the two
    // cases that read it.
    if (a.max_depth) data["groups"] = stats_json(s.by_depth);
    if (a.human_readable) data["human_readable"] = human_size(s.total_bytes);
    if (manifest_path) data["manifest_path"] = *manifest_path;
    if (g.verbose)
        data["diagnostics"] =
            json{{"directories", stats_json(s.by_depth)},
                 {"file_types", stats_json(s.by_extension)},
                 {"largest_files", samples_json(s.largest)},
                 {"oldest_files", samples_json(s.oldest)},
                 {"size_histogram", stats_json(s.size_buckets)},
                 {"storage_classes", stats_json(s.by_storage_class)},
                 {"traversal",
                  {{"delimiter", "/"},
                   {"memory_model", "O(category_count + top_k + manifest_items)"},
                   {"page_size", 1000},
                   {"prefix_concurrency", std::max<std::size_t>(concurrency, 1)},
                   {"streaming", true}}}};
    return data;
}

// The arguments are taken by value because resolving a target by name rewrites them.
Result<int> filaro_du(const GlobalArgs& g, const FilaroCommandContext& ctx, cli::DuArgs a) {
    const FilaroClient& c = ctx.client;
    if (a.by_name) {
        if (auto r = resolve_single_target(c, a, false); !r) return fail(r.error());
        a.by_name = false;
    }
    // The remaining options are all checked before the walk starts, so a bad price or concurrency
    // is reported before any folder is listed.
    auto top_k = validate_filaro_du_top_k(a.top_k);
    if (!top_k) return fail(top_k.error());
    auto t = resolve_target_arguments(a.path, a.instance, a.space, a.folder, std::nullopt);
    if (!t) return fail(t.error());
    auto prices = parse_storage_prices(a.storage_price);
    if (!prices) return fail(prices.error());
    const auto manifest_path = expand_optional_filaro_path(a.manifest_path);
    auto concurrency = resolve_list_concurrency(ctx.profile, a.list_concurrency);
    if (!concurrency) return fail(concurrency.error());

    // Each folder level is listed by a task of its own into statistics of its
    // own; only this thread merges them, so nothing is shared.
    struct Level {
        FilaroDuStats stats;
        std::vector<std::string> children;
    };
    // Rows grow with the number of files, so they are kept only when a manifest will be written.
    const bool keep_rows = manifest_path.has_value();
    const bool keep_directories = a.max_depth.has_value() || g.verbose;
    // The lambda may run in several tasks at a time: it only reads what it captures by reference
    // and writes to its own Level.
    auto list = [&](const std::string& prefix) -> Result<Level> {
        Level l{new_filaro_du_stats(*top_k, keep_rows, keep_directories), {}};
        auto children = list_folder_level(c, *t, prefix, [&](FileInfo&& f) {
            du_fold_entry(l.stats, f, t->instance, t->space, t->path, a.max_depth);
        });
        if (!children) return fail(children.error());
        // The child folders are recorded before the list is moved into the level. The target
        // folder itself is not a child of any level, so it is not counted.
        for (const auto& ch : *children) du_add_folder(l.stats, ch);
        l.children = std::move(*children);
        return l;
    };
    FilaroDuStats stats = new_filaro_du_stats(*top_k, keep_rows, keep_directories);
    auto spinner = start_traversal_spinner("qo-filaro du", format_filaro_uri(*t),
                                           scan_displays(g, a.list_echo, a.progress, stderr_is_terminal()).list_echo);
    auto walked = walk_prefixes<Level>(walk_start_prefix(*t), *concurrency, list,
                                       [&](Level&& l, std::vector<std::string>& children) {
                                           merge_filaro_du_stats(stats, std::move(l.stats));
                                           // Hands the child prefixes to the walk, which needs
                                           // them to go deeper.
                                           children = std::move(l.children);
                                           return true;
                                       });
    spinner.reset();  // cleared before anything else is written
    // If the walk gives an error the command ends here, so no manifest and no totals are produced
    // from a partly listed tree.
    if (!walked) return fail(walked.error());

    // The returned count covers files and folders together: three files in two subfolders give 5.
    const std::uint64_t returned = stats.file_count + stats.folder_count;
    if (manifest_path) {
        // This empties stats.rows. The cost estimate and the report below read only counters, maps
        // and samples, so it does no harm to move the rows first.
        auto listing = FilaroListing::with_totals(std::move(stats.rows));
        if (auto r = write_manifest_csv("qo-filaro du", manifest_path, &listing); !r) return fail(r.error());
    }
    std::optional<json> cost;
    // The clock is read only after the walk, and only when a cost was asked for.
    if (a.cost) cost = du_cost_estimate(stats, *prices, now_ms());
    json data = render_du_report(g, *t, stats, a, std::move(cost), manifest_path, *concurrency);
    Pagination p;
    p.total_returned = returned;
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro du", std::move(data)).with_pagination(p)));
        !r)
        return fail(r.error());
    return 0;
}

void register_filaro_du() {
    register_filaro_high_level("du", [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
        // std::get throws if the command holds another type, so the word "du" must always be
        // paired with DuArgs.
        return filaro_du(g, ctx, std::get<cli::DuArgs>(cmd));
    });
}

}  // namespace mirel::filaro

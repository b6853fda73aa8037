/*
 * Adds up the files under a drive space or folder and reports counts, bytes and, on request, a
 * cost estimate. filaro_du checks its options, walks the tree one folder level at a time, folds
 * the files of a level into that level's own statistics and merges the levels into one total. From
 * the total it writes the manifest, if wanted, and then renders and emits the report. Whether rows
 * and directories are kept is decided before the walk, because what was not gathered then cannot
 * be reported later.
 */
#include "filaro/handler/listing/du.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/storage_cost.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/prefix_walk.hpp"
#include "filaro/handler/listing/find.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/progress.hpp"
#include "filaro/handler/shared/router.hpp"

namespace mirel::filaro {

using nlohmann::json;

namespace {

std::string depth_key(std::string_view path, std::string_view root, std::optional<std::uint32_t> max_depth) {
    if (max_depth && *max_depth == 0) return ".";
    std::string base(root);
    // The slash keeps the root a/b from being cut off the front of a/bc/x, which is not below it.
    if (!base.empty() && !base.ends_with('/')) base += '/';
    if (path.starts_with(base)) path.remove_prefix(base.size());
    std::string key;
    std::uint32_t kept = 0;
    // A start equal to the size is still allowed: it finds no slash and an empty segment, and the
    // step past the end then stops the loop.
    for (std::size_t start = 0; start <= path.size();) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        // Empty segments are dropped and do not use up depth, so c//d gives the same key as c/d.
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

json stats_json(const du::Categories& m) { return du::categories_json(m, "file_count"); }

json sample_json(const du::Sample& s) {
    json o{{"file_path", s.name}, {"size", s.size}};
    if (s.storage_class) o["storage_class"] = *s.storage_class;
    if (s.time_ms) o["updated_at"] = *s.time_ms;
    return o;
}

json samples_json(const std::vector<du::Sample>& list) {
    json a = json::array();
    for (const auto& s : list) a.push_back(sample_json(s));
    return a;
}

std::int64_t now_ms() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A clock set before 1970 reads as 0, so the age arithmetic never starts from a negative time.
    return ms < 0 ? 0 : ms;
}

}  // namespace

FilaroDuStats new_filaro_du_stats(std::size_t top_k, bool keep_rows, bool keep_directories) {
    FilaroDuStats s;
    // The cast assigns only the du::Stats part, which carries top_k; the members added by
    // FilaroDuStats keep their defaults until set below.
    static_cast<du::Stats&>(s) = du::new_stats(top_k);
    s.keep_rows = keep_rows;
    s.keep_directories = keep_directories;
    return s;
}

// 1000 itself is accepted. The limit bounds the sample lists that each folder level's statistics
// may hold.
Result<std::size_t> validate_filaro_du_top_k(std::uint64_t top_k) {
    if (top_k > 1000) return fail(CliError::validation("du --top-k must be less than or equal to 1000"));
    return static_cast<std::size_t>(top_k);
}

void du_fold_entry(FilaroDuStats& s, const FileInfo& f, const std::string& instance, const std::string& space,
                   std::string_view root, std::optional<std::uint32_t> max_depth) {
    // A negative size counts as 0; a plain cast to unsigned would turn -1 into an enormous total.
    const std::uint64_t size = f.size > 0 ? static_cast<std::uint64_t>(f.size) : 0;
    if (s.keep_rows) s.rows.push_back(remote_file_row("du", f, instance, space));
    std::optional<std::string> directory;
    // Without keep_directories the optional stays empty and no key is built.
    if (s.keep_directories) directory = depth_key(f.file_path, root, max_depth);
    du::add_file(s,
                 du::Sample{f.file_path, size, f.updated_at > 0 ? std::optional(f.updated_at) : std::nullopt,
                            std::nullopt, f.storage_class},
                 directory);
}

// Trailing slashes go first, so a/b/ and a/b are one folder. The empty prefix is the space itself
// and is not counted.
bool du_add_folder(FilaroDuStats& s, std::string_view prefix) {
    while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    // The set decides whether the count goes up, which keeps folder_count equal to the number of
    // distinct folders.
    if (prefix.empty() || !s.folders.emplace(prefix).second) return false;
    ++s.folder_count;
    return true;
}

void merge_filaro_du_stats(FilaroDuStats& run, FilaroDuStats&& task) {
    // Folders are added again one by one instead of summing the two counts, so a folder known to
    // both sides is counted once.
    for (const auto& f : task.folders) du_add_folder(run, f);
    run.rows.insert(run.rows.end(), std::make_move_iterator(task.rows.begin()),
                    std::make_move_iterator(task.rows.end()));
    // Only the du::Stats part is moved here; folders and rows were taken over above.
    du::merge(run, std::move(static_cast<du::Stats&>(task)));
}

json du_cost_estimate(const FilaroDuStats& s, const std::map<std::string, double>& prices, std::int64_t now) {
    return du::cost_estimate(s, prices, now,
                             {"STANDARD 中存在较旧文件样本，可结合访问日志评估转 IA/归档的生命周期规则。", {}});
}

json render_du_report(const GlobalArgs& g, const FilaroTarget& target, const FilaroDuStats& s, const cli::DuArgs& a,
                      std::optional<json> cost, const std::optional<std::string>& manifest_path,
                      std::size_t concurrency) {
    json data{{"files", s.count},
              {"folders", s.folder_count},
              {"storage_classes", stats_json(s.storage_classes)},
              {"target", format_filaro_uri(target)},
              {"total_bytes", s.total_bytes},
              {"total_size", s.total_bytes}};
    if (cost) data["cost"] = std::move(*cost);
    // The directory map has entries only if keep_directories was set during the fold; filaro_du
    // sets it for max_depth and for verbose, the two cases that read the map here.
    if (a.max_depth) data["groups"] = stats_json(s.directories);
    if (a.human_readable) data["human_readable"] = human_size(s.total_bytes);
    if (manifest_path) data["manifest_path"] = *manifest_path;
    if (g.verbose)
        data["diagnostics"] =
            json{{"directories", stats_json(s.directories)},
                 {"file_types", stats_json(s.file_types)},
                 {"largest_files", samples_json(s.largest)},
                 {"oldest_files", samples_json(s.oldest)},
                 {"size_histogram", stats_json(s.size_histogram)},
                 {"storage_classes", stats_json(s.storage_classes)},
                 {"traversal",
                  {{"delimiter", "/"},
                   {"memory_model", "O(category_count + top_k + manifest_items)"},
                   {"page_size", 1000},
                   {"prefix_concurrency", std::max<std::size_t>(concurrency, 1)},
                   {"streaming", true}}}};
    return data;
}

Result<int> filaro_du(const GlobalArgs& g, const FilaroCommandContext& ctx, const cli::DuArgs& a,
                      FilaroTarget target) {
    const FilaroClient& c = ctx.client;
    if (a.by_name) {
        if (auto r = resolve_target_names(c, target); !r) return fail(r.error());
    }
    const FilaroTarget* t = &target;
    // The numeric options are checked before the walk, so a bad value fails before any folder is
    // listed.
    auto top_k = validate_filaro_du_top_k(a.top_k);
    if (!top_k) return fail(top_k.error());
    // Prices are parsed even when no cost was asked for, so a malformed one is an error either
    // way.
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
    // Rows grow with the number of files, so they are kept only when a manifest will be written
    // from them.
    const bool keep_rows = manifest_path.has_value();
    const bool keep_directories = a.max_depth.has_value() || g.verbose;
    // Runs in the walk's tasks: it only reads what it captures and writes to its own Level.
    auto list = [&](const std::string& prefix) -> Result<Level> {
        Level l{new_filaro_du_stats(*top_k, keep_rows, keep_directories), {}};
        auto children = list_folder_level(c, *t, prefix, [&](FileInfo&& f) {
            du_fold_entry(l.stats, f, t->instance, t->space, t->path, a.max_depth);
        });
        if (!children) return fail(children.error());
        // A folder is counted when its parent lists it, so the starting folder is not part of the
        // count.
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
                                           // The child prefixes go back to the walk through the
                                           // out parameter; the statistics were moved out just
                                           // before, so the Level is used up here.
                                           children = std::move(l.children);
                                           return true;
                                       });
    spinner.reset();  // cleared before anything else is written
    if (!walked) return fail(walked.error());

    // 12 files in 3 folders give 15, although the manifest rows describe files only.
    const std::uint64_t returned = stats.count + stats.folder_count;
    if (manifest_path) {
        // This takes the rows out of the statistics; the report below needs only the counts and
        // maps. A manifest that cannot be written ends the command before a result is emitted.
        auto listing = FilaroListing::with_totals(std::move(stats.rows));
        if (auto r = write_manifest_csv("qo-filaro du", manifest_path, &listing); !r) return fail(r.error());
    }
    std::optional<json> cost;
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
    register_filaro_high_level<cli::DuArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroTarget>(ctx.target);
            if (!t) return fail(t.error());
            // std::get throws if the command holds other arguments, so the handler must stay
            // registered for DuArgs.
            return filaro_du(g, ctx, std::get<cli::DuArgs>(cmd), std::move(*t));
        });
}

}  // namespace mirel::filaro

#include "zub/handler/batch/rm.hpp"

#include <algorithm>
#include <cstdlib>
#include <stop_token>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/interrupt.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/high_level/listing.hpp"
#include "zub/handler/high_level/manifest.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {
namespace hl = high_level;
using nlohmann::json;

namespace {

constexpr std::string_view kLabel = "qo-zub rm";

bool batch_option_given(const cli::RmArgs& a) {
    return a.report_path || a.report_failures_only || a.manifest_path || a.no_manifest || a.batch_concurrency ||
           a.list_concurrency;
}

std::size_t key_depth(std::string_view k) {
    std::size_t n = 0;
    bool in = false;
    for (char c : k) {
        if (c == '/') in = false;
        else if (!in) {
            in = true;
            ++n;
        }
    }
    return n;
}


bool passes(const cli::RmArgs& a, std::string_view key) {
    if (a.exclude && hl::glob_match(*a.exclude, key)) return false;
    if (a.include && !hl::glob_match(*a.include, key)) return false;
    return true;
}

struct Item {
    std::string operation;  // "delete"
    std::string key;
    std::string version_or_upload;  // version id, or empty
};

struct Outcome {
    Item item;
    std::optional<CliError> error;
};

Outcome run_item(const ZubClient& client, const std::string& bucket, Item&& it) {
    StrMap query;
    if (!it.version_or_upload.empty()) query["versionId"] = it.version_or_upload;
    auto r = execute_object_request(client, "qo-zub rm", "DELETE", bucket, it.key, std::move(query), {}, std::nullopt);
    Outcome o{std::move(it), std::nullopt};
    if (!r) o.error = r.error();
    return o;
}

std::string source_text(const std::string& bucket, const Item& it) {
    std::string s = fmt::format("zub://{}/{}", bucket, it.key);
    if (!it.version_or_upload.empty()) s += "?versionId=" + it.version_or_upload;
    return s;
}

// Every item goes through the pool; each outcome is booked on this thread,
// also those still in flight when a booking fails.
Result<void> delete_items(const ZubClient& client, const std::string& bucket, std::vector<Item> items,
                          std::size_t limit, BatchReport& report, ProgressBar* bar) {
    std::size_t next = 0;
    auto r = support::run_bounded<Item, Outcome>(
        limit, support::interrupt_token(),
        [&]() -> std::optional<Item> {
            if (next >= items.size()) return std::nullopt;
            return std::move(items[next++]);
        },
        [&](Item&& it) { return run_item(client, bucket, std::move(it)); },
        [&](Outcome&& o) -> Result<void> {
            std::string src = source_text(bucket, o.item);
            if (bar) bar->inc();
            if (o.error) report.record_failed(o.item.operation, src, *o.error);
            else report.record_succeeded(o.item.operation, src);
            return {};
        });
    if (!r) return fail(r.error());
    return {};
}

Result<int> single(GlobalArgs& g, const cli::RmArgs& a, const std::string& target, const ZubClient& client) {
    if (batch_option_given(a))
        return fail(CliError::validation(fmt::format("{}: --report-path/--report-failures-only/--manifest-path/"
                                                     "--no-manifest/--batch-concurrency/--list-concurrency are only "
                                                     "valid for batch mode",
                                                     kLabel)));
    // Deleting only the current version while the user asked for every
    // version (or for pending uploads) would look like success: refuse.
    if (a.all_versions || a.include_uploads)
        return fail(CliError::validation(
            "qo-zub rm: --all-versions and --include-uploads require --recursive (use a prefix target)"));
    auto uri = hl::parse_zub_uri(target, false);
    if (!uri) return fail(uri.error());
    auto env = execute_object_request(client, kLabel, "DELETE", uri->bucket, *uri->key, {}, {}, std::nullopt);
    if (!env) return fail(env.error());
    env->command = hl::display_command(kLabel);
    if (auto r = output_result(g, std::move(*env)); !r) return fail(r.error());
    return 0;
}

}  // namespace

void sort_deepest_first(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end(), [](const std::string& x, const std::string& y) {
        auto dx = key_depth(x), dy = key_depth(y);
        if (dx != dy) return dx > dy;
        if (x.size() != y.size()) return x.size() > y.size();
        return x < y;
    });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

Result<int> handle_rm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::RmArgs& a) {
    auto target = hl::resolve_object_target(a.path, a.bucket, a.key, kLabel);
    if (!target) return fail(target.error());
    if (!a.recursive) return single(g, a, *target, client);

    auto started = start_batch(g, runtime.profile, kLabel, *target, a);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    auto& prefix = b.prefix;
    auto& spinner = b.spinner;
    const bool show_bar = b.show_bar;
    auto hns = hl::is_hns_bucket(client, b.uri.bucket);
    if (!hns) return fail(hns.error());
    std::optional<hl::ListMode> list_mode;
    if (a.recursive_list_mode)
        list_mode = *a.recursive_list_mode == cli::RecursiveListMode::Flat           ? hl::ListMode::Flat
                    : *a.recursive_list_mode == cli::RecursiveListMode::Hierarchical ? hl::ListMode::Hierarchical
                                                                                      : hl::ListMode::Auto;
    bool hierarchical = hl::force_hierarchical_listing(*hns, list_mode);
    const char* fns = std::getenv("MIREL_ZUB_FORCE_FNS_DELETE");
    std::string mode_word;
    if (a.recursive_delete_mode)
        mode_word = *a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct ? "direct" : "bottom-up";
    if (a.recursive_delete_mode && fns && std::string_view(fns) == "1")
        return fail(CliError::validation(fmt::format(
            "zub-cli recursive delete uses FNS-style planned object deletes; --recursive-delete-mode {} is not supported",
            mode_word)));
    if (a.recursive_delete_mode && !*hns)
        return fail(CliError::validation(
            fmt::format("qo-zub rm --recursive-delete-mode {} is only supported for HNS buckets", mode_word)));
    bool direct = a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct;
    bool bottom_up = *hns && !direct && !(fns && std::string_view(fns) == "1");
    if (direct && a.all_versions)
        return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct cannot be combined with --all-versions"));

    BatchReport report;
    json data;
    if (direct && spinner) spinner->finish_and_clear();
    if (direct) {
        if (a.include || a.exclude)
            return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct does not support --include/--exclude"));
        if (!prefix)
            return fail(CliError::validation("qo-zub rm --recursive-delete-mode direct requires an HNS directory object target"));
        auto env = execute_object_request(client, "qo-zub rm recursive direct", "DELETE", b.uri.bucket, *prefix,
                                          {{"recursive", "true"}}, {}, std::nullopt);
        if (!env) return fail(env.error());
        if (auto r = report.open(b.report_path, kLabel, a.report_failures_only); !r) return fail(r.error());
        report.summary.planned = 1;
        report.record_succeeded("delete", *target);
        if (auto r = report.finalize(); !r) return fail(r.error());
        data = {{"path", *target}, {"recursive_delete_mode", "direct"}, {"report_path", b.report_path},
                {"status", "succeeded"}, {"summary", summary_json(report.summary)}};
        if (auto r = output_result(g, hl::high_level_envelope("qo-zub rm recursive", std::move(data))); !r)
            return fail(r.error());
        return 0;
    }

    std::vector<Item> items;
    std::vector<hl::ListingItem> listed;
    const std::string prefix_text = prefix.value_or("");
    auto list_entry = [&](const std::string& key, const std::optional<std::string>& version) {
        hl::ListingItem li;
        li.source = fmt::format("zub://{}/{}", b.uri.bucket, key);
        li.relative_key = key.substr(std::min(prefix_text.size(), key.size()));
        li.item_type = "object";
        li.version_id = version;
        listed.push_back(std::move(li));
    };
    if (a.all_versions) {
        auto v = hl::list_object_versions_paged(client, b.uri.bucket, prefix, std::nullopt);
        if (!v) return fail(v.error());
        for (auto& [key, version] : v->entries) {
            if (!passes(a, key)) continue;
            list_entry(key, version);
            items.push_back(Item{"delete", key, version});
        }
    } else {
        auto keys = hl::list_prefix_objects(b.list_limit, hierarchical, client, b.uri.bucket, prefix);
        if (!keys) return fail(keys.error());
        if (bottom_up) {
            if (prefix && std::find(keys->begin(), keys->end(), *prefix) == keys->end()) keys->push_back(*prefix);
            sort_deepest_first(*keys);
        }
        for (auto& key : *keys) {
            if (!passes(a, key)) continue;
            list_entry(key, std::nullopt);
            items.push_back(Item{"delete", key, {}});
        }
    }
    if (spinner) spinner->finish_with_message(fmt::format("{} object(s)", items.size()));
    if (b.manifest_path)
        if (auto r = hl::write_listing_manifest(*b.manifest_path, kLabel, listed); !r) return fail(r.error());
    if (auto r = report.open(b.report_path, kLabel, a.report_failures_only); !r) return fail(r.error());
    report.summary.planned = items.size();
    std::optional<ProgressBar> bar;
    if (show_bar && !items.empty())
        bar.emplace("qo-zub rm [{bar:30.red/blue}] {pos}/{len} files ({per_sec}, ETA {eta})", "{wide_bar} {pos}/{len}",
                    std::string(kLabel), items.size());
    ProgressBar* bar_ptr = bar ? &*bar : nullptr;

    Result<void> run;
    if (bottom_up && !a.all_versions) {
        // Children before their folders: each depth runs as one pool pass.
        std::size_t i = 0;
        while (run && i < items.size()) {
            std::size_t j = i;
            auto d = key_depth(items[i].key);
            while (j < items.size() && key_depth(items[j].key) == d) ++j;
            std::vector<Item> level(std::make_move_iterator(items.begin() + i), std::make_move_iterator(items.begin() + j));
            run = delete_items(client, b.uri.bucket, std::move(level), b.limit, report, bar_ptr);
            i = j;
        }
    } else {
        run = delete_items(client, b.uri.bucket, std::move(items), b.limit, report, bar_ptr);
    }
    if (run && a.include_uploads) {
        // Pending uploads under the prefix, each booked as it ends.
        run = hl::abort_incomplete_uploads(client, b.uri.bucket, prefix, [&](const hl::AbortOutcome& o) -> Result<void> {
            ++report.summary.planned;
            if (o.error) report.record_failed("abort-upload", o.source, *o.error);
            else report.record_succeeded("abort-upload", o.source);
            return {};
        });
    }
    if (bar) bar->finish_with_message("");
    auto fin = report.finalize();
    if (!run) return fail(run.error());
    if (!fin) return fail(fin.error());
    bool failed = report.summary.failed > 0;
    data = {{"manifest_path", b.manifest_path ? json(*b.manifest_path) : json(nullptr)},
            {"path", *target},
            {"report_path", b.report_path},
            {"status", failed ? "partial_failure" : "succeeded"},
            {"summary", summary_json(report.summary)}};
    std::string cmd = a.all_versions ? "qo-zub rm all-versions" : "qo-zub rm recursive";
    if (auto r = output_result(g, hl::high_level_envelope(cmd, std::move(data))); !r) return fail(r.error());
    return failed ? 1 : 0;
}

}  // namespace mirel::zub::batch

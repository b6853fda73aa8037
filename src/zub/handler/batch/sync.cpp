#include "zub/handler/batch/sync.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/collection_steps.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/sync_compare.hpp"
#include "zub/handler/high_level/listing.hpp"
#include "zub/handler/high_level/support.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/sync_paths.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::batch {

namespace fs = std::filesystem;
namespace hl = high_level;
using nlohmann::json;
using transfer::ManifestAction;

namespace {

constexpr std::string_view kLabel = "qo-zub sync";
constexpr std::string_view kDeleteLabel = "qo-zub sync delete-extra";

// Keys are outside input: a line feed or an escape sequence in one must not
// forge a line or drive the terminal.
void warn(const std::string& text) { write_stderr_text(utf8::escape_controls(text) + "\n"); }

transfer::NameFilters filters_of(const cli::SyncArgs& a) { return {a.include, a.exclude}; }

Result<void> write_action_manifest(const std::optional<std::string>& path, const std::vector<ManifestAction>& actions) {
    if (!path) return {};
    auto w = transfer::ReportWriter::open(fs::path(*path), transfer::kManifestColumns);
    if (!w) return fail(w.error());
    const std::string command = hl::display_command(kLabel);
    for (const auto& a : actions)
        if (auto r = w->write_line(transfer::manifest_row(command, a)); !r) return fail(r.error());
    return {};
}

// The report of one run and the counters of its summary.
struct Run {
    transfer::BatchReport report;
    std::uint64_t planned = 0;
    std::uint64_t copied = 0, skipped = 0, deleted = 0;

    bool healthy() const { return !report.first_error(); }
    void copy_failed(const std::string& source, const std::optional<std::string>& destination, const CliError& e) {
        report.record_failed("sync-copy", source, destination, e);
        warn(fmt::format("warn: sync failed source={} destination={} error={}", source, destination.value_or(""),
                         e.display()));
    }
    Result<void> finalize() {
        if (auto e = report.first_error())
            return fail(CliError::unknown(fmt::format("failed to stream transfer report: {}", *e)));
        std::uint64_t rows = report.succeeded + report.failed + report.skipped;
        if (rows < planned)
            return fail(CliError::unknown(
                fmt::format("transfer report is missing {} manifest action result(s)", planned - rows)));
        return {};
    }
};

Result<Run> open_run(const std::string& report_path, const std::optional<std::string>& manifest_path,
                     bool failures_only, std::vector<ManifestAction> actions) {
    auto numbered = transfer::number_manifest_actions(std::move(actions));
    if (auto r = write_action_manifest(manifest_path, numbered.actions); !r) return fail(r.error());
    auto report = transfer::BatchReport::open(fs::path(report_path), hl::display_command(kLabel), failures_only,
                                              numbered.actions);
    if (!report) return fail(report.error());
    return Run{std::move(*report), numbered.count};
}

Result<int> print_summary(GlobalArgs& g, const cli::SyncArgs& a, const Run& run, const std::string& report_path,
                          const std::optional<std::string>& manifest_path, std::string_view copied_name) {
    const bool failed = run.report.failed > 0;
    json data = {{std::string(copied_name), run.copied},
                 {"deleted", run.deleted},
                 {"destination", a.destination},
                 {"failed", run.report.failed},
                 {"manifest_path", manifest_path ? json(*manifest_path) : json(nullptr)},
                 {"report_path", report_path},
                 {"skipped", run.skipped},
                 {"source", a.source},
                 {"status", failed ? "partial_failure" : "succeeded"}};
    if (auto r = output_result(g, hl::high_level_envelope(kLabel, std::move(data))); !r) return fail(r.error());
    return failed ? 1 : 0;
}

// ---- copies ----

// What the copy phase asks of a direction: whether item i is up to date
// (decided on the driver's thread, so an unchanged item costs no request),
// and the copy itself (run on a worker).
struct CopyPlan {
    const std::vector<SyncItem>& items;
    std::function<Result<bool>(const SyncItem&)> up_to_date;
    std::function<Result<transfer::TransferOutcome>(const SyncItem&)> copy;
};

struct CopyDone {
    std::size_t index;
    Result<transfer::TransferOutcome> outcome;
};

Result<void> run_copies(const CopyPlan& plan, std::size_t limit, Run& run, ProgressBar* bar) {
    std::size_t next = 0;
    std::optional<CliError> stop;
    auto r = support::run_bounded<std::size_t, CopyDone>(
        limit, std::stop_token{},
        [&]() -> std::optional<std::size_t> {
            while (!stop && next < plan.items.size()) {
                const SyncItem& it = plan.items[next];
                auto fresh = plan.up_to_date(it);
                if (!fresh) {
                    stop = fresh.error();
                    return std::nullopt;
                }
                if (!*fresh) {
                    if (bar) bar->set_message(progress_item_text(it.source));
                    return next++;
                }
                ++run.skipped;
                run.report.record_skipped("sync-copy", it.source, it.destination);
                if (bar) bar->inc();
                ++next;
            }
            return std::nullopt;
        },
        [&](std::size_t&& i) { return CopyDone{i, plan.copy(plan.items[i])}; },
        [&](CopyDone&& d) -> Result<void> {
            const SyncItem& it = plan.items[d.index];
            if (bar) bar->inc();
            if (!d.outcome) run.copy_failed(it.source, it.destination, d.outcome.error());
            else if (d.outcome->skipped) {
                ++run.skipped;
                run.report.record_skipped("sync-copy", it.source, it.destination);
            } else {
                ++run.copied;
                run.report.record_succeeded("sync-copy", it.source, it.destination);
            }
            return {};
        });
    if (!r) return fail(r.error());
    if (stop) return fail(*stop);
    return {};
}

std::unique_ptr<ProgressBar> item_bar(bool show, std::size_t n) {
    if (!show || n == 0) return nullptr;
    return std::make_unique<ProgressBar>("qo-zub sync [{bar:30.red/blue}] {pos}/{len} files ({per_sec}, ETA {eta})",
                                         "{wide_bar} {pos}/{len}", std::string(kLabel), n);
}

// ---- deletions ----

Result<void> delete_target(const ZubClient* client, const ManifestAction& a) {
    if (!hl::is_remote(a.source)) {
        // unlink, never a recursive remove: the walk only yields files, and
        // a link is removed itself, not what it points at.
        if (::unlink(a.source.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, a.source)));
        return {};
    }
    auto u = hl::parse_zub_uri(a.source, false);
    if (!u) return fail(u.error());
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    StrMap headers;
    // An object changed since it was listed is not removed.
    if (a.etag) headers["if-match"] = *a.etag;
    auto r = execute_object_request(*client, hl::display_command(kDeleteLabel), "DELETE", u->bucket, *u->key, {},
                                    std::move(headers), std::nullopt);
    if (!r) return fail(r.error());
    return {};
}

struct DeleteDone {
    std::size_t index;
    Result<void> result;
};

void delete_batch(const ZubClient* client, const std::vector<ManifestAction>& actions, std::size_t limit, Run& run,
                  ProgressBar* bar) {
    std::size_t next = 0;
    (void)support::run_bounded<std::size_t, DeleteDone>(
        limit, std::stop_token{},
        [&]() -> std::optional<std::size_t> {
            // A report that lost a row stops every further deletion.
            if (next >= actions.size() || !run.healthy()) return std::nullopt;
            return next++;
        },
        [&](std::size_t&& i) { return DeleteDone{i, delete_target(client, actions[i])}; },
        [&](DeleteDone&& d) -> Result<void> {
            const ManifestAction& a = actions[d.index];
            if (bar) bar->inc();
            if (d.result) {
                ++run.deleted;
                run.report.record_succeeded("delete-extra", a.source, std::nullopt);
            } else {
                run.report.record_failed("delete-extra", a.source, std::nullopt, d.result.error());
                warn(fmt::format("warn: sync delete-extra failed {}: {}", a.source, d.result.error().display()));
            }
            return {};
        });
    for (; next < actions.size(); ++next) {
        run.report.record_skipped("delete-extra", actions[next].source, std::nullopt);
        if (bar) bar->inc();
    }
}

// Runs only after every copy succeeded and while the report holds every row;
// otherwise each planned deletion is booked as skipped. Files and objects
// first, then folder markers level by level, deepest first.
void delete_extras(const ZubClient* client, std::vector<ManifestAction> extras, std::size_t limit, Run& run,
                   bool show_bar) {
    if (extras.empty()) return;
    if (run.report.failed > 0 || !run.healthy()) {
        for (const auto& a : extras) {
            ++run.skipped;
            run.report.record_skipped("delete-extra", a.source, std::nullopt);
        }
        return;
    }
    std::unique_ptr<ProgressBar> bar;
    if (show_bar)
        bar = std::make_unique<ProgressBar>(
            "qo-zub sync delete-extra [{bar:30.red/blue}] {pos}/{len} ({per_sec}, ETA {eta})", "{wide_bar} {pos}/{len}",
            std::string(kDeleteLabel), extras.size());
    sort_sync_entries(extras);
    std::vector<ManifestAction> files, markers;
    for (auto& a : extras)
        (hl::is_remote(a.source) && sync_destination_key(a).ends_with('/') ? markers : files).push_back(std::move(a));
    delete_batch(client, files, limit, run, bar.get());
    for (std::size_t i = 0; i < markers.size();) {
        std::size_t j = i;
        const auto depth = key_depth(sync_destination_key(markers[i]));
        while (j < markers.size() && key_depth(sync_destination_key(markers[j])) == depth) ++j;
        std::vector<ManifestAction> level(std::make_move_iterator(markers.begin() + i),
                                          std::make_move_iterator(markers.begin() + j));
        delete_batch(client, level, limit, run, bar.get());
        i = j;
    }
    if (bar) bar->finish_and_clear();
}

// ---- the per-item transfer settings ----

Result<transfer::TransferItemContext> item_context(const Profile& pr, const cli::SyncArgs& a) {
    transfer::TransferItemContext ctx;
    auto opts = transfer::validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta);
    if (!opts) return fail(opts.error());
    ctx.object_options = std::move(*opts);
    std::string text = a.checkpoint_threshold ? *a.checkpoint_threshold : pr.checkpoint_threshold.value_or("20MB");
    auto threshold = transfer::parse_size_string(text);
    if (!threshold || *threshold == 0)
        return fail(CliError::validation(
            fmt::format("invalid checkpoint_threshold '{}': expected <number>[B|KB|MB|GB|TB]", text)));
    ctx.checkpoint_threshold = *threshold;
    std::uint64_t mc = a.multipart_concurrency ? *a.multipart_concurrency : pr.multipart_concurrency.value_or(4);
    if (mc == 0) return fail(CliError::validation("multipart_concurrency must be a positive integer"));
    ctx.multipart_concurrency = mc;
    ctx.checkpoint = true;
    ctx.checkpoint_dir = a.checkpoint_dir ? a.checkpoint_dir : pr.checkpoint_dir;
    ctx.progress_in_bytes = a.progress_granularity == cli::ProgressGranularity::Byte;
    // The sync decides what to copy; a copy it starts always replaces.
    ctx.overwrite_strategy = cli::OverwriteStrategy::Force;
    ctx.suppress_item_report = true;
    ctx.quiet_item_output = true;
    return ctx;
}

std::optional<hl::ListMode> list_mode_of(const cli::SyncArgs& a) {
    if (!a.recursive_list_mode) return std::nullopt;
    switch (*a.recursive_list_mode) {
        case cli::RecursiveListMode::Flat: return hl::ListMode::Flat;
        case cli::RecursiveListMode::Hierarchical: return hl::ListMode::Hierarchical;
        default: return hl::ListMode::Auto;
    }
}

Result<std::vector<hl::ListedObject>> list_all(const ZubClient& client, const cli::SyncArgs& a, std::size_t limit,
                                               const std::string& bucket, const std::optional<std::string>& prefix) {
    auto hns = hl::is_hns_bucket(client, bucket);
    if (!hns) return fail(hns.error());
    return hl::list_objects_paged(limit, hl::force_hierarchical_listing(*hns, list_mode_of(a)), client, bucket, prefix);
}

std::string prefix_form(const std::optional<std::string>& key) {
    std::string p = key.value_or("");
    while (p.starts_with('/')) p.erase(0, 1);
    if (!p.empty() && !p.ends_with('/')) p += '/';
    return p;
}

void finish_spinner(std::unique_ptr<ProgressBar>& spinner, std::size_t n) {
    if (spinner) spinner->finish_with_message(fmt::format("{} item(s)", n));
    spinner.reset();
}

void warn_empty_source(const cli::SyncArgs& a) {
    if (a.delete_)
        warn(fmt::format("warn: sync source {} is empty; --delete removes every destination entry under {}", a.source,
                         a.destination));
}

}  // namespace

bool sync_goes_up(const cli::SyncArgs& a) {
    std::error_code ec;
    return !hl::is_remote(a.source) && hl::is_remote(a.destination) &&
           fs::is_directory(fs::path(a.source), ec);
}

// ---- local to local ----

Result<int> run_sync_batch(GlobalArgs& g, const ZubRuntime& runtime, const cli::SyncArgs& a) {
    const Profile& pr = runtime.profile;
    auto report_path = resolve_report_path(pr, a.report_path, kLabel);
    if (!report_path) return fail(report_path.error());
    auto manifest_path = resolve_manifest_path(pr, a.manifest_path, a.no_manifest, kLabel);
    if (!manifest_path) return fail(manifest_path.error());
    std::error_code ec;
    const fs::path src{a.source}, dst{a.destination};
    if (!fs::is_directory(src, ec))
        return fail(CliError::validation(
            fmt::format("recursive source '{}' must be a local directory or zub:// prefix", a.source)));
    auto seg = include_parent_segment(a.source, a.include_parent);
    if (!seg) return fail(seg.error());
    auto files = transfer::walk_local_files(src);
    if (!files) return fail(files.error());
    const auto filters = filters_of(a);
    std::vector<SyncItem> items;
    items.reserve(files->size());
    for (const auto& f : *files) {
        auto rel = transfer::local_file_key(f, src, "", std::nullopt, filters);
        if (!rel) return fail(rel.error());
        if (!*rel) continue;
        std::string key = *seg ? transfer::join_object_key(**seg, **rel) : **rel;
        auto side = local_side(f);
        items.push_back(SyncItem{key, f.string(), (dst / key).string(), side ? side->size : 0, {}, {}});
    }
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        auto e = plan_sync_local_source(src, dst, a.source, a.include_parent, filters);
        if (!e) return fail(e.error());
        extras = std::move(*e);
    }
    auto actions = collect_sync_plan(items);
    actions.insert(actions.end(), extras.begin(), extras.end());
    auto opened = open_run(*report_path, *manifest_path, a.report_failures_only, std::move(actions));
    if (!opened) return fail(opened.error());
    Run& run = *opened;

    transfer::TransferItemContext ctx;
    ctx.suppress_item_report = true;
    ctx.quiet_item_output = true;
    const SyncRules rules{a.size_only, a.exact_timestamps};
    for (const auto& it : items) {
        auto theirs = local_side(it.destination);
        if (theirs) {
            auto ours = local_side(it.source);
            if (!ours) return fail(CliError::io(IoError::from_errno(errno, it.source)));
            if (sync_up_to_date(*ours, *theirs, rules)) {
                ++run.skipped;
                run.report.record_skipped("sync-copy", it.source, it.destination);
                continue;
            }
        }
        // Through a private sibling renamed over the destination: a failed
        // copy never leaves half a file, and a link at the destination is
        // replaced rather than written through.
        auto r = transfer::copy_local_to_local(ctx, g, it.source, it.destination);
        if (!r) run.copy_failed(it.source, it.destination, r.error());
        else {
            ++run.copied;
            run.report.record_succeeded("sync-copy", it.source, it.destination);
        }
    }
    delete_extras(nullptr, std::move(extras), 1, run, false);
    if (auto r = run.finalize(); !r) return fail(r.error());
    return print_summary(g, a, run, *report_path, *manifest_path, "copied");
}

// ---- local directory up to a prefix ----

Result<int> handle_sync_upload(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a) {
    const Profile& pr = runtime.profile;
    auto started = start_batch(g, pr, kLabel, a.destination, a);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    const std::string bucket = b.uri.bucket;
    const std::string dest_prefix = b.prefix.value_or("");
    auto seg = include_parent_segment(a.source, a.include_parent);
    if (!seg) return fail(seg.error());
    const fs::path root{a.source};
    auto files = transfer::walk_local_files(root);
    if (!files) return fail(files.error());
    auto listed = list_all(client, a, b.list_limit, bucket, b.prefix);
    if (!listed) return fail(listed.error());
    transfer::ObjectIndex index;
    index.reserve(listed->size());
    transfer::index_objects_by_key(index, std::move(*listed));
    const auto filters = filters_of(a);
    std::unordered_set<std::string> planned_keys;
    auto uploads = transfer::collect_sync_upload_items(*files, root, dest_prefix, *seg, filters, planned_keys);
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        if (uploads.empty() && planned_keys.empty()) warn_empty_source(a);
        auto extra_objects = transfer::select_extra_objects(index, dest_prefix, filters, planned_keys);
        transfer::map_sync_delete_extra_items(extras, extra_objects, bucket, dest_prefix);
    }
    finish_spinner(b.spinner, uploads.size() + extras.size());

    std::vector<SyncItem> items;
    items.reserve(uploads.size());
    for (auto& u : uploads)
        items.push_back(SyncItem{transfer::strip_key_prefix(u.key, dest_prefix), u.local_path.string(),
                                 fmt::format("zub://{}/{}", bucket, u.key), u.size, {}, {}});
    auto actions = collect_sync_plan(items);
    actions.insert(actions.end(), extras.begin(), extras.end());
    auto opened = open_run(b.report_path, b.manifest_path, a.report_failures_only, std::move(actions));
    if (!opened) return fail(opened.error());
    Run& run = *opened;
    auto ctx = item_context(pr, a);
    if (!ctx) return fail(ctx.error());

    const SyncRules rules{a.size_only, a.exact_timestamps};
    CopyPlan plan{items,
                  [&](const SyncItem& it) -> Result<bool> {
                      auto o = index.find(uploads[&it - items.data()].key);
                      if (o == index.end()) return false;
                      auto ours = local_side(it.source);
                      return ours && sync_up_to_date(*ours, listed_side(o->second), rules);
                  },
                  [&](const SyncItem& it) {
                      return transfer::transfer_one_item(*ctx, g, &client, it.source, it.destination);
                  }};
    auto bar = item_bar(b.show_bar, items.size());
    auto copied = run_copies(plan, b.limit, run, bar.get());
    if (bar) bar->finish_and_clear();
    if (!copied) return fail(copied.error());
    delete_extras(&client, std::move(extras), b.limit, run, b.show_bar);
    if (auto r = run.finalize(); !r) return fail(r.error());
    return print_summary(g, a, run, b.report_path, b.manifest_path, "uploaded");
}

// ---- a prefix down to a local directory, or across to another prefix ----

Result<int> handle_sync_remote(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a) {
    const Profile& pr = runtime.profile;
    if (!hl::is_remote(a.source))
        return fail(CliError::validation(
            fmt::format("recursive source '{}' must be a local directory or zub:// prefix", a.source)));
    auto started = start_batch(g, pr, kLabel, a.source, a);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    const std::string bucket = b.uri.bucket;
    const std::string src_prefix = b.prefix.value_or("");
    auto seg = include_parent_segment(a.source, a.include_parent);
    if (!seg) return fail(seg.error());
    auto listed = list_all(client, a, b.list_limit, bucket, b.prefix);
    if (!listed) return fail(listed.error());
    const auto filters = filters_of(a);
    // Every listed key, filtered or not: --delete keeps what the source has.
    std::vector<std::string> source_keys;
    if (a.delete_) {
        source_keys.reserve(listed->size());
        for (const auto& o : *listed) source_keys.push_back(o.key);
        if (listed->empty()) warn_empty_source(a);
    }
    std::erase_if(*listed, [&](const hl::ListedObject& o) {
        return !cli::passes_include_exclude(relative_listed_key(o.key, src_prefix), filters.include, filters.exclude);
    });
    auto planned = plan_listed_object_items(bucket, src_prefix, a.destination, *seg, std::move(*listed));
    if (!planned) return fail(planned.error());

    const bool remote_dest = hl::is_remote(a.destination);
    transfer::ObjectIndex dest_index;
    std::string dest_bucket, dest_prefix;
    if (remote_dest) {
        auto du = hl::parse_zub_uri(a.destination, true);
        if (!du) return fail(du.error());
        dest_bucket = du->bucket;
        dest_prefix = prefix_form(du->key);
        if (b.spinner) b.spinner->set_message(progress_item_text(a.destination));
        auto dl = list_all(client, a, b.list_limit, dest_bucket,
                           dest_prefix.empty() ? std::nullopt : std::optional<std::string>(dest_prefix));
        if (!dl) return fail(dl.error());
        dest_index.reserve(dl->size());
        transfer::index_objects_by_uri(dest_index, dest_bucket, std::move(*dl));
    }
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        if (remote_dest) {
            std::unordered_set<std::string> expected;
            expected.reserve(source_keys.size());
            transfer::collect_sync_source_keys(expected, source_keys, src_prefix, *seg, dest_prefix);
            auto extra_objects = transfer::select_extra_objects(dest_index, dest_prefix, filters, expected);
            transfer::map_sync_delete_extra_items(extras, extra_objects, dest_bucket, dest_prefix);
        } else {
            std::unordered_set<std::string> expected;
            expected.reserve(source_keys.size());
            for (const auto& k : source_keys) {
                std::string rel = relative_listed_key(k, src_prefix);
                expected.insert(*seg ? transfer::join_object_key(**seg, rel) : rel);
            }
            auto e = find_sync_extra_entries(fs::path(a.destination), expected, filters);
            if (!e) return fail(e.error());
            extras = std::move(*e);
        }
    }
    auto& items = planned->items;
    finish_spinner(b.spinner, items.size() + planned->refused.size() + extras.size());

    auto actions = collect_sync_plan(items);
    for (const auto& [source, why] : planned->refused)
        actions.push_back(ManifestAction{.operation = "sync-copy", .source = source});
    actions.insert(actions.end(), extras.begin(), extras.end());
    auto opened = open_run(b.report_path, b.manifest_path, a.report_failures_only, std::move(actions));
    if (!opened) return fail(opened.error());
    Run& run = *opened;
    auto ctx = item_context(pr, a);
    if (!ctx) return fail(ctx.error());
    // A key that would land outside the destination directory is never
    // downloaded, whatever the options say.
    for (const auto& [source, why] : planned->refused) run.copy_failed(source, std::nullopt, why);

    const SyncRules rules{a.size_only, a.exact_timestamps};
    CopyPlan plan{items,
                  [&](const SyncItem& it) -> Result<bool> {
                      hl::ListedObject src{"", it.last_modified, it.etag, std::nullopt, it.size};
                      if (remote_dest) {
                          auto o = dest_index.find(it.destination);
                          if (o == dest_index.end()) return false;
                          return sync_up_to_date(listed_side(src), listed_side(o->second), rules);
                      }
                      auto theirs = local_side(it.destination);
                      return theirs && sync_up_to_date(listed_side(src), *theirs, rules);
                  },
                  [&](const SyncItem& it) {
                      return transfer::transfer_one_item(*ctx, g, &client, it.source, it.destination);
                  }};
    auto bar = item_bar(b.show_bar, items.size());
    auto copied = run_copies(plan, b.limit, run, bar.get());
    if (bar) bar->finish_and_clear();
    if (!copied) return fail(copied.error());
    delete_extras(&client, std::move(extras), b.limit, run, b.show_bar);
    if (auto r = run.finalize(); !r) return fail(r.error());
    return print_summary(g, a, run, b.report_path, b.manifest_path, "copied");
}

}  // namespace mirel::zub::batch

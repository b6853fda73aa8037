#include "zub/handler/batch/sync.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/batch/book.hpp"
#include "core/batch/tree.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/local_names.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/item_bar.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/batch/sync_compare.hpp"
#include "zub/handler/listing/path_traversal.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/sync_paths.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub {

namespace fs = std::filesystem;
namespace hl = high_level;
using nlohmann::json;
using transfer::ManifestAction;

namespace {

constexpr std::string_view kSyncLabel = "qo-zub sync";
constexpr std::string_view kPlanLabel = "qo-zub sync plan";
constexpr std::string_view kDeleteLabel = "qo-zub sync delete-extra";

// Keys are outside input: a line feed or an escape sequence in one must not
// forge a line or drive the terminal.
void warn(const std::string& text) { write_stderr_text(utf8::escape_controls(text) + "\n"); }

std::string upload_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: sync upload failed source={} error={}", end.source, e.display());
}

std::string sync_copy_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: sync failed source={} destination={} error={}", end.source,
                       end.destination.value_or(""), e.display());
}

std::string delete_failed_warning(const batch::ItemEnd& end, const CliError& e) {
    return fmt::format("warn: sync delete-extra failed {}: {}", end.source, e.display());
}

transfer::NameFilters filters_of(const cli::SyncArgs& a) { return {a.include, a.exclude}; }
batch::SyncRules rules_of(const cli::SyncArgs& a) { return {a.size_only, a.exact_timestamps}; }

void keep_passing(std::vector<TransferItem>& items, const transfer::NameFilters& f) {
    std::erase_if(items, [&](const TransferItem& it) { return !f.passes(it.relative_key); });
}

// The --include-parent segment as a local source's names spell it.
std::optional<std::string> local_segment_name(const std::optional<std::string>& segment) {
    if (!segment) return std::nullopt;
    return support::local_name_as_remote(*segment);
}

// The destination; without --delete (no critical confirmation) a typed path
// that climbs is what the entry already confirmed, so one --confirm serves both.
Result<void> guard_items(const GlobalArgs& g, const cli::SyncArgs& a, const hl::TransferEnds& ends,
                         const std::vector<TransferItem>& items) {
    std::string target = a.destination;
    if (!a.delete_)
        if (auto r = hl::path_traversal_target(ends.source, ends.destination, std::nullopt); r && r->resource)
            target = *r->resource;
    return hl::guard_path_traversal(g, kSyncLabel, a.force, a.delete_, target, items);
}

// The report of one run and the counters of its summary.
struct SyncRun {
    BatchReport report;
    std::uint64_t copied = 0, skipped = 0, deleted = 0;

    // What Ctrl-C cancelled is told once, by the run's closing line; a
    // failure `reach` tells, once after the copies.
    void copy_failed(const TransferItem& it, const CliError& e, const net::UnreachableLatch* reach = nullptr) {
        const bool upload = !it.source.is_object() && it.destination.is_object();
        batch::book_item(report, {"sync-copy", it.source.text(), it.destination.text(), &e},
                         {.reach = reach, .warn = upload ? upload_failed_warning : sync_copy_failed_warning});
    }
    void copy_skipped(const TransferItem& it) {
        ++skipped;
        batch::book_item(report, {"sync-copy", it.source.text(), it.destination.text(), nullptr, true});
    }
    void copy_done(const TransferItem& it) {
        ++copied;
        batch::book_item(report, {"sync-copy", it.source.text(), it.destination.text()});
    }
    // One the run stopped before: its row says so.
    void copy_not_started(const TransferItem& it) {
        ++skipped;
        report.record_not_started("sync-copy", it.source.text(), it.destination.text());
    }
};

Result<SyncRun> open_run(const EditionContext& edition, const std::string& report_path, const std::optional<std::string>& manifest_path,
                     bool failures_only, std::vector<ManifestAction> actions) {
    auto plan = transfer::make_manifest_plan(std::move(actions));
    if (auto r = transfer::write_manifest(manifest_path, hl::display_command(edition, kSyncLabel), plan); !r) return fail(r.error());
    auto report = transfer::open_batch_report(plan.count, report_path, hl::display_command(edition, kSyncLabel), failures_only, &plan);
    if (!report) return fail(report.error());
    return SyncRun{std::move(*report)};
}

// The copies of a run: those it sends, and those refused before anything is
// sent, each with why.
struct SyncItems {
    std::vector<TransferItem> sent{}, refused{};
    std::vector<CliError> why{};
};

// Sorts the planned copies: one the listing refused, or whose destination an
// earlier one already claimed, is refused and never sent.
class SyncItemSorter {
public:
    // True when the item is sent.
    bool add(TransferItem it, std::optional<CliError> refusal = std::nullopt) {
        if (!refusal) refusal = claim_destination(claims_, it);
        if (refusal) {
            items_.why.push_back(std::move(*refusal));
            items_.refused.push_back(std::move(it));
            return false;
        }
        items_.sent.push_back(std::move(it));
        return true;
    }
    void reserve(std::size_t n) { items_.sent.reserve(n); }
    SyncItems take() && { return std::move(items_); }

private:
    support::DestinationClaims claims_;
    SyncItems items_;
};

// The manifest and report of a run (the copies sent, the refused ones, then
// the extras), each refused copy booked as failed.
Result<SyncRun> open_sync_run(const EditionContext& edition, const cli::SyncArgs& a, const std::string& report_path,
                          const std::optional<std::string>& manifest_path, const SyncItems& items,
                          const std::vector<ManifestAction>& extras) {
    auto actions = collect_sync_plan(items.sent);
    auto refused_actions = collect_sync_plan(items.refused);
    actions.insert(actions.end(), refused_actions.begin(), refused_actions.end());
    actions.insert(actions.end(), extras.begin(), extras.end());
    auto run = open_run(edition, report_path, manifest_path, a.report_failures_only, std::move(actions));
    if (!run) return fail(run.error());
    for (std::size_t i = 0; i < items.refused.size(); ++i) run->copy_failed(items.refused[i], items.why[i]);
    return run;
}

Result<int> print_summary(GlobalArgs& g, const cli::SyncArgs& a, const SyncRun& run, const std::string& report_path,
                          const std::optional<std::string>& manifest_path, std::string_view copied_name) {
    const bool failed = run.report.summary.failed > 0;
    json data = {{std::string(copied_name), run.copied},
                 {"deleted", run.deleted},
                 {"destination", a.destination},
                 {"failed", run.report.summary.failed},
                 {"manifest_path", manifest_path ? json(*manifest_path) : json(nullptr)},
                 {"report_path", report_path},
                 {"skipped", run.skipped},
                 {"source", a.source},
                 {"status", batch_status(run.report)}};
    if (run.report.summary.unknown > 0) data["unknown"] = run.report.summary.unknown;
    if (auto r = output_result(g, hl::high_level_envelope(kSyncLabel, std::move(data))); !r) return fail(r.error());
    return failed ? 1 : 0;
}

// ---- copies ----

// What the copy phase asks of a direction: whether item i is up to date
// (decided on the driver's thread, so an unchanged item costs no request),
// and the copy itself (run on a worker).
struct CopyPlan {
    const std::vector<TransferItem>& items;
    std::function<Result<bool>(const TransferItem&)> up_to_date;
    std::function<Result<transfer::TransferOutcome>(const TransferItem&)> copy;
};

Result<void> run_copies(const CopyPlan& plan, std::size_t limit, SyncRun& run, const transfer::TransferItemContext& ctx,
                        ItemBar& bar) {
    using Done = std::pair<std::size_t, Result<transfer::TransferOutcome>>;
    std::optional<CliError> stop;
    batch::Policy<std::size_t, Done> p;
    p.shape = support::PoolShape{limit, 0};
    p.reach = ctx.reach.get();
    // Up to date: booked here as skipped, no request sent.
    p.admit = [&](std::size_t& i) -> Result<bool> {
        const TransferItem& it = plan.items[i];
        auto fresh = plan.up_to_date(it);
        if (!fresh) {
            stop = fresh.error();
            return fail(fresh.error());
        }
        if (!*fresh) return true;
        run.copy_skipped(it);
        bar.ended(it.source.text(), [&](transfer::BatchProgress& b) {
            transfer::progress_item_finished(b, transfer::ItemEnd::Skipped, it.size,
                                             transfer::progress_units_for_file(it.size, ctx.progress_in_bytes,
                                                                               ctx.checkpoint, ctx.checkpoint_threshold));
        });
        return false;
    };
    p.run = [&](std::size_t&& i, const batch::HandOn<Done>&) -> std::optional<Done> {
        return Done{i, plan.copy(plan.items[i])};
    };
    name_items_as_they_start<std::size_t, Done>(
        p, bar, [&](const std::size_t& i) -> std::string_view { return plan.items[i].source.text(); });
    p.unsent = [](std::size_t&& i, CliError&& e) { return Done{i, fail(std::move(e))}; };
    p.failure = [](const Done& d) { return transfer_failure(d.second); };
    p.book = [&](Done&& d) -> Result<void> {
        const TransferItem& it = plan.items[d.first];
        bar.ended(it.source.text(), [&](transfer::BatchProgress& b) { book_on_batch_bar(b, ctx, it.size, d.second); });
        if (!d.second) run.copy_failed(it, d.second.error(), ctx.reach.get());
        else if (d.second->skipped) run.copy_skipped(it);
        else run.copy_done(it);
        return {};
    };
    // Cut short by Ctrl-C: what never started keeps its row; the bar ends at
    // the count done. A check that failed ends the run without them.
    p.not_started = [&](std::size_t&& i) {
        if (!stop) run.copy_not_started(plan.items[i]);
    };
    std::vector<std::size_t> order(plan.items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    (void)batch::run_planned(p, std::move(order));
    if (stop) return fail(*stop);
    return {};
}

// ---- deletions ----

Result<void> delete_target(const ZubClient* client, const ManifestAction& a) {
    if (!a.target) return fail(CliError::validation(fmt::format("nothing to delete for '{}'", a.source)));
    const hl::ObjectLocation* o = a.target->object();
    if (!o) {
        const std::string& path = a.target->text();
        // unlink, never a recursive remove: the walk only yields files, and
        // a link is removed itself, not what it points at.
        if (auto kept = support::check_local_path(path); !kept) return fail(kept.error());
        if (::unlink(path.c_str()) != 0) return fail(CliError::io(IoError::from_errno(errno, path)));
        return {};
    }
    if (auto k = hl::require_key(*o); !k) return fail(k.error());
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    // An object changed since it was listed is not removed.
    auto r = delete_object_if_match(*client, kDeleteLabel, o->bucket, *o->key, a.etag);
    if (!r) return fail(r.error());
    return {};
}

// How a direction deletes its extras: in the order planned, one at a time;
// or up to `limit` at once, files and objects first, then folder markers
// level by level, deepest first.
struct DeleteOrder {
    std::size_t limit = 1;
    bool by_levels = false;
};

// Runs only after every copy succeeded and while the report holds every row;
// otherwise each planned deletion still gets its row. A folder marker is
// attempted once everything below it was.
void delete_extras(const ZubClient* client, std::vector<ManifestAction> extras, DeleteOrder order, SyncRun& run,
                   std::optional<std::string_view> bar_label) {
    if (extras.empty()) return;
    std::unique_ptr<ProgressBar> bar;
    if (bar_label && batch::phase_open(run.report, batch::Gate::Clean))
        bar = std::make_unique<ProgressBar>(fmt::format("{} [{{bar:30.red/blue}}] {{pos}}/{{len}} ({{per_sec}}, ETA {{eta}})",
                                                        *bar_label),
                                            "{wide_bar} {pos}/{len}", std::string(*bar_label), extras.size());
    batch::TreeDelete<ManifestAction, Result<void>> t;
    t.phase.limit = order.by_levels ? order.limit : 1;
    // The summary's skipped counts copies only.
    t.phase.name = [](const ManifestAction& a) { return batch::ItemName{"delete-extra", a.source}; };
    t.phase.task = [client](const ManifestAction& a) { return delete_target(client, a); };
    t.phase.book = [&](ManifestAction&& a, Result<void>&& r) {
        if (r) ++run.deleted;
        batch::book_item(run.report, {"delete-extra", a.source, std::nullopt, r ? nullptr : &r.error()},
                         {.bar = bar.get(), .warn = delete_failed_warning});
    };
    t.phase.passed = [&](const ManifestAction&) {
        if (bar) bar->inc();
    };
    t.path = [](const ManifestAction& a) { return sync_destination_key(a); };
    t.folder = [by_levels = order.by_levels](const ManifestAction& a) {
        return by_levels && a.target && a.target->object() && sync_destination_key(a).ends_with('/');
    };
    t.keep_above_failures = false;
    if (order.by_levels) sort_sync_entries(extras);
    batch::FolderGuard nothing_kept;
    (void)batch::delete_tree(run.report, t, std::move(extras), nothing_kept);
    if (bar) bar->finish_and_clear();
}

// ---- the per-item transfer settings ----

struct ItemSettings {
    TransferOptions options;
    transfer::TransferItemContext ctx;
};

Result<ItemSettings> item_settings(const Profile& pr, const cli::SyncArgs& a) {
    auto o = resolve_transfer_options(pr, transfer_option_flags(a));
    if (!o) return fail(o.error());
    auto ctx = transfer::item_context(pr, a, *o, true, false, transfer::ItemRun::InBatch);
    if (!ctx) return fail(ctx.error());
    return ItemSettings{*o, std::move(*ctx)};
}

// Whether a bucket is listed level by level: its namespace, unless
// --recursive-list-mode says otherwise.
Result<bool> listing_mode_of(const ZubClient& client, const cli::SyncArgs& a, const std::string& bucket) {
    auto hns = hl::is_hns_bucket(client, bucket);
    if (!hns) return fail(hns.error());
    return use_hierarchical_listing(client.edition(), *hns, a.recursive_list_mode);
}

Result<std::vector<hl::ListedObject>> list_all(const ZubClient& client, const cli::SyncArgs& a, std::size_t limit,
                                               const std::string& bucket, const std::optional<std::string>& prefix,
                                               hl::DiscoveryProgress& discovery) {
    auto hierarchical = listing_mode_of(client, a, bucket);
    if (!hierarchical) return fail(hierarchical.error());
    return hl::list_objects_paged(limit, *hierarchical, client, bucket, prefix, &discovery);
}

void warn_empty_source(const cli::SyncArgs& a) {
    if (a.delete_)
        warn(fmt::format("warn: sync source {} is empty; --delete removes every destination entry under {}", a.source,
                         a.destination));
}

// --delete plans its extras from listings of its own, after the copies were
// planned: the source listed once more for the keys it holds, then a
// "zub://" destination listed afresh (a local one walked).
Result<std::vector<ManifestAction>> plan_remote_extras(const ZubClient& client, const cli::SyncArgs& a,
                                                       std::size_t list_limit, const BatchStart& b,
                                                       const std::optional<std::string>& segment,
                                                       const transfer::NameFilters& filters, bool remote_dest,
                                                       const std::string& dest_bucket,
                                                       const std::optional<std::string>& dest_key) {
    auto source_mode = listing_mode_of(client, a, b.uri.bucket);
    if (!source_mode) return fail(source_mode.error());
    std::optional<bool> dest_mode;
    if (remote_dest) {
        auto m = listing_mode_of(client, a, dest_bucket);
        if (!m) return fail(m.error());
        dest_mode = *m;
    }
    // Every listed key, filtered or not: --delete keeps what the source has.
    auto source_keys = hl::list_prefix_objects(list_limit, *source_mode, client, b.uri.bucket, b.prefix);
    if (!source_keys) return fail(source_keys.error());
    if (source_keys->empty()) warn_empty_source(a);
    const std::string src_prefix = b.prefix.value_or("");
    std::unordered_set<std::string> expected;
    expected.reserve(source_keys->size());
    if (!remote_dest) {
        transfer::collect_sync_local_paths(expected, *source_keys, src_prefix, segment);
        return find_sync_extra_entries(fs::path(a.destination), expected, filters);
    }
    transfer::collect_sync_source_keys(expected, *source_keys, src_prefix, segment, dest_key.value_or(""));
    return plan_sync_delete_extra(client, *dest_mode, list_limit, dest_bucket, dest_key, expected, filters);
}

// The end both remote directions share: the copies over the pool, the
// guarded deletions under the bar named `delete_bar`, the report's last check
// and the summary.
Result<int> copy_then_delete(GlobalArgs& g, const cli::SyncArgs& a, const ZubClient& client,
                             const ItemSettings& settings, const BatchStart& b, SyncRun& run, CopyPlan& plan,
                             std::vector<ManifestAction> extras, DeleteOrder order, std::string_view copied_name,
                             std::string_view delete_bar) {
    plan.copy = [&](const TransferItem& it) {
        support::note_batch_run();
        return transfer::transfer_one_item(settings.ctx, g, &client, it.source, it.destination);
    };
    const std::size_t limit = settings.options.batch_concurrency;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(plan.items.size());
    for (const auto& it : plan.items) sizes.push_back(it.size);
    ItemBar bar(start_batch_bar(settings.ctx, hl::display_command(g.edition, kSyncLabel), sizes, b.show_bar));
    auto copied = run_copies(plan, limit, run, settings.ctx, bar);
    bar.finish();
    if (!copied) return fail(copied.error());
    delete_extras(&client, std::move(extras), order, run,
                  b.show_bar ? std::optional<std::string_view>(delete_bar) : std::nullopt);
    if (auto r = run.report.finalize(); !r) return fail(r.error());
    return print_summary(g, a, run, b.report_path, b.manifest_path, copied_name);
}

}  // namespace

bool sync_goes_up(const hl::TransferEnds& ends) {
    std::error_code ec;
    return !ends.source.is_object() && ends.destination.is_object() &&
           fs::is_directory(fs::path(ends.source.text()), ec);
}

// ---- local to local ----

Result<int> run_sync_batch(GlobalArgs& g, const ZubRuntime& runtime, const cli::SyncArgs& a,
                           const hl::TransferEnds& ends) {
    const Profile& pr = runtime.profile;
    // This road copies one file after another, but its options are held to
    // the same rules as every other: a zero limit is refused, not ignored.
    if (auto o = resolve_transfer_options(pr, transfer_option_flags(a)); !o) return fail(o.error());
    auto report_path = resolve_report_path(g.edition, pr, a.report_path, kSyncLabel);
    if (!report_path) return fail(report_path.error());
    auto manifest_path = resolve_manifest_path(g.edition, pr, a.manifest_path, a.no_manifest, kSyncLabel);
    if (!manifest_path) return fail(manifest_path.error());
    auto items = collect_local_source_items(a.source, ends.destination, a.include_parent);
    if (!items) return fail(items.error());
    auto seg = include_parent_segment(ends.source, a.include_parent);
    if (!seg) return fail(seg.error());
    auto filters = filters_of(a);
    // The copies match names with the segment in front; the destination's
    // names lack it, and the extras are matched with it put back.
    filters.segment_on_source = local_segment_name(*seg);
    keep_passing(*items, filters);
    if (auto ok = guard_items(g, a, ends, *items); !ok) return fail(ok.error());
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        auto e = plan_sync_local_source(a.source, a.destination, filters);
        if (!e) return fail(e.error());
        extras = std::move(*e);
    }
    const SyncItems planned{.sent = std::move(*items)};
    auto opened = open_sync_run(g.edition, a, *report_path, *manifest_path, planned, extras);
    if (!opened) return fail(opened.error());
    SyncRun& run = *opened;

    transfer::TransferItemContext ctx;
    ctx.suppress_item_report = true;
    ctx.quiet_item_output = true;
    const batch::SyncRules rules = rules_of(a);
    // One file after another on this thread; after Ctrl-C nothing new starts
    // and the rest keep their rows. A source that cannot be looked at ends
    // the run.
    std::optional<CliError> stop;
    using Done = std::pair<const TransferItem*, Result<transfer::TransferOutcome>>;
    batch::Policy<const TransferItem*, Done> p;
    p.on_driver_thread = true;
    p.admit = [&](const TransferItem*& it) -> Result<bool> {
        auto theirs = local_side(it->destination.text());
        if (!theirs) return true;
        auto ours = local_side(it->source.text());
        if (!ours) {
            stop = CliError::io(IoError::from_errno(errno, it->source.text()));
            return fail(*stop);
        }
        if (!batch::sync_up_to_date(*ours, *theirs, rules, kSyncPolicy)) return true;
        run.copy_skipped(*it);
        return false;
    };
    // Through a private sibling renamed over the destination: a failed copy
    // never leaves half a file, and a link at the destination is replaced
    // rather than written through.
    p.run = [&](const TransferItem*&& it, const batch::HandOn<Done>&) -> std::optional<Done> {
        return Done{it, transfer::copy_local_to_local(ctx, g, it->source.text(), it->destination.text())};
    };
    p.book = [&](Done&& d) -> Result<void> {
        if (!d.second) run.copy_failed(*d.first, d.second.error());
        else run.copy_done(*d.first);
        return {};
    };
    p.not_started = [&](const TransferItem*&& it) {
        if (!stop) run.copy_not_started(*it);
    };
    std::vector<const TransferItem*> order;
    order.reserve(planned.sent.size());
    for (const auto& it : planned.sent) order.push_back(&it);
    (void)batch::run_planned(p, std::move(order));
    if (stop) return fail(*stop);
    delete_extras(nullptr, std::move(extras), {}, run, std::nullopt);
    if (auto r = run.report.finalize(); !r) return fail(r.error());
    return print_summary(g, a, run, *report_path, *manifest_path, "copied");
}

// ---- local directory up to a prefix ----

Result<int> handle_sync_upload(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a, const hl::TransferEnds& ends) {
    const Profile& pr = runtime.profile;
    auto settings = item_settings(pr, a);
    if (!settings) return fail(settings.error());
    const TransferOptions& opts = settings->options;
    auto started = start_batch(g, pr, kSyncLabel, *ends.destination.object(), a, kPlanLabel);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    const std::string bucket = b.uri.bucket;
    const std::string dest_prefix = b.prefix.value_or("");
    auto seg = include_parent_segment(ends.source, a.include_parent);
    if (!seg) return fail(seg.error());
    const fs::path root{a.source};
    // The destination is listed while the local tree is walked.
    auto listing = std::async(std::launch::async, [&] {
        return list_all(client, a, opts.list_concurrency, bucket, b.prefix, b.discovery);
    });
    auto files = transfer::walk_local_files(root);
    auto listed = listing.get();
    if (!files) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(files.error());
    }
    if (!listed) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(listed.error());
    }
    transfer::ObjectIndex index;
    index.reserve(listed->size());
    transfer::index_objects_by_key(index, std::move(*listed));
    auto filters = filters_of(a);
    // The uploads match names below the source; the objects carry the
    // segment in front, and the extras are matched without it.
    filters.segment_on_destination = local_segment_name(*seg);
    std::unordered_set<std::string> planned_keys;
    auto uploads = transfer::collect_sync_upload_items(*files, root, dest_prefix, *seg, filters, planned_keys);
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        if (planned_keys.empty()) warn_empty_source(a);
        auto extra_objects = transfer::select_extra_objects(index, dest_prefix, filters, planned_keys);
        transfer::map_sync_delete_extra_items(extras, extra_objects, bucket, dest_prefix);
        // Folders of a hierarchical namespace go after what they hold.
        if (!extras.empty()) {
            auto hns = hl::is_hns_bucket(client, bucket);
            if (!hns) {
                transfer::finish_and_clear_progress(b.discovery);
                return fail(hns.error());
            }
            if (*hns) sort_sync_entries(extras);
        }
    }
    transfer::finish_discovery_progress(b.discovery, uploads.size() + extras.size(), "item(s)");

    // A second local file whose key another one already took (two names
    // that differ only in bytes that are not UTF-8), or a name whose key no
    // download could give back, is booked as a failure and never sent.
    std::vector<const transfer::SyncUploadItem*> walked;  // the walk's facts of each item sent
    walked.reserve(uploads.size());
    SyncItems planned;
    {
        SyncItemSorter sorter;
        sorter.reserve(uploads.size());
        for (const auto& u : uploads) {
            TransferItem it{.crc64 = std::nullopt,
                            .relative_key = u.relative_name,
                            .source = hl::LocalPath{u.local_path.string()},
                            .destination = hl::object_at(bucket, u.key),
                            .etag = std::nullopt,
                            .last_modified = std::nullopt,
                            .size = u.size};
            if (sorter.add(std::move(it))) walked.push_back(&u);
        }
        planned = std::move(sorter).take();
    }
    const std::vector<TransferItem>& items = planned.sent;
    if (auto ok = guard_items(g, a, ends, items); !ok) return fail(ok.error());
    auto opened = open_sync_run(g.edition, a, b.report_path, b.manifest_path, planned, extras);
    if (!opened) return fail(opened.error());
    SyncRun& run = *opened;

    CopyPlan plan{items,
                  [&](const TransferItem& it) -> Result<bool> {
                      const auto& u = *walked[static_cast<std::size_t>(&it - items.data())];
                      auto o = index.find(u.key);
                      if (o == index.end()) return false;
                      // What the walk's stat found; the file is not asked again.
                      return batch::sync_up_to_date(walked_side(u.size, u.modified), listed_side(o->second),
                                                    rules_of(a), kSyncPolicy);
                  },
                  {}};
    return copy_then_delete(g, a, client, *settings, b, run, plan, std::move(extras), {}, "uploaded",
                            "qo-zub sync --delete");
}

// ---- a prefix down to a local directory, or across to another prefix ----

Result<int> handle_sync_remote(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client,
                               const cli::SyncArgs& a, const hl::TransferEnds& ends) {
    const Profile& pr = runtime.profile;
    if (!ends.source.is_object())
        return fail(CliError::validation(fmt::format(fmt::runtime(kRecursiveSourceMessage), a.source)));
    auto settings = item_settings(pr, a);
    if (!settings) return fail(settings.error());
    bound_downloads_to(settings->ctx, ends.destination);
    // Two buckets' regions are checked once for every item.
    if (ends.destination.is_object()) {
        if (auto r = transfer::check_remote_copy_region(client, ends.source, ends.destination); !r) return fail(r.error());
        settings->ctx.regions_checked = true;
    }
    const TransferOptions& opts = settings->options;
    auto started = start_batch(g, pr, kSyncLabel, *ends.source.object(), a, kPlanLabel);
    if (!started) return fail(started.error());
    BatchStart& b = *started;
    auto seg = include_parent_segment(ends.source, a.include_parent);
    if (!seg) return fail(seg.error());
    auto collected = collect_batch_items(&client, ends.source, ends.destination, a.include_parent,
                                         CollectSettings{opts.list_concurrency, a.recursive_list_mode, &b.discovery});
    if (!collected) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(collected.error());
    }
    // Both sides name an entry alike (the segment in front).
    const auto filters = filters_of(a);
    // Refused keys (no local path may take them) are booked as failures and
    // never sent.
    SyncItems planned;
    {
        SyncItemSorter sorter;
        for (auto& it : *collected)
            if (filters.passes(it.item.relative_key)) sorter.add(std::move(it.item), std::move(it.refused));
        planned = std::move(sorter).take();
    }
    const std::vector<TransferItem>& items = planned.sent;
    const bool remote_dest = ends.destination.is_object();
    transfer::ObjectIndex dest_index;
    std::string dest_bucket;
    std::optional<std::string> dest_key;
    if (remote_dest) {
        auto du = std::optional<hl::ObjectLocation>(*ends.destination.object());
        normalize_prefix_field(*du);
        dest_bucket = du->bucket;
        dest_key = du->key;
        transfer::set_discovery_message(b.discovery, a.destination);
        auto dl = list_all(client, a, opts.list_concurrency, dest_bucket, du->key, b.discovery);
        if (!dl) {
            transfer::finish_and_clear_progress(b.discovery);
            return fail(dl.error());
        }
        dest_index.reserve(dl->size());
        transfer::index_objects_by_uri(dest_index, dest_bucket, std::move(*dl));
    }
    // Refused keys get their own failed row; only what is sent is guarded.
    if (auto ok = guard_items(g, a, ends, items); !ok) {
        transfer::finish_and_clear_progress(b.discovery);
        return fail(ok.error());
    }
    std::vector<ManifestAction> extras;
    if (a.delete_) {
        auto e = plan_remote_extras(client, a, opts.list_concurrency, b, *seg, filters, remote_dest, dest_bucket,
                                    dest_key);
        if (!e) {
            transfer::finish_and_clear_progress(b.discovery);
            return fail(e.error());
        }
        extras = std::move(*e);
    }
    transfer::finish_discovery_progress(b.discovery, items.size() + planned.refused.size() + extras.size(), "item(s)");

    auto opened = open_sync_run(g.edition, a, b.report_path, b.manifest_path, planned, extras);
    if (!opened) return fail(opened.error());
    SyncRun& run = *opened;

    CopyPlan plan{items,
                  [&](const TransferItem& it) -> Result<bool> {
                      hl::ListedObject src{"", it.last_modified, it.etag, std::nullopt, it.size};
                      if (remote_dest) {
                          auto o = dest_index.find(it.destination.text());
                          if (o == dest_index.end()) return false;
                          return batch::sync_up_to_date(listed_side(src), listed_side(o->second), rules_of(a),
                                                        kSyncPolicy);
                      }
                      // A folder marker is up to date once its directory exists.
                      std::error_code ec;
                      const std::string& destination = it.destination.text();
                      if (destination.ends_with('/')) return fs::is_directory(fs::path(destination), ec);
                      auto theirs = local_side(destination);
                      return theirs && batch::sync_up_to_date(listed_side(src), *theirs, rules_of(a), kSyncPolicy);
                  },
                  {}};
    return copy_then_delete(g, a, client, *settings, b, run, plan, std::move(extras),
                            {.limit = settings->options.batch_concurrency, .by_levels = true}, "copied", kDeleteLabel);
}

}  // namespace mirel::zub

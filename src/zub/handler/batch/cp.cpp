#include "zub/handler/batch/cp.hpp"
#include "zub/handler/listing/relative_key.hpp"

#include <filesystem>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/sync_resume.hpp"
#include "core/support/interrupt.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/cli/collection_steps.hpp"
#include "zub/handler/batch/item_bar.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/listing/path_traversal.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {

namespace hl = high_level;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kLabel = "qo-zub cp";

using Planned = PlannedItem;

struct Run {
    const GlobalArgs& g;
    const ZubClient* client;
    const cli::CpArgs& a;
    const hl::TransferEnds& ends;
    TransferOptions options;
    transfer::TransferItemContext ctx;
    std::optional<std::string> report_path;
    std::optional<std::string> manifest_path;
    bool progress = false;
};

bool passes(const cli::CpArgs& a, std::string_view key) { return cli::passes_include_exclude(key, a.include, a.exclude); }

// The destination, unless the typed paths themselves climb: then the text
// the entry already asked to confirm, so that one --confirm serves both.
std::string traversal_target(const hl::TransferEnds& ends) {
    auto r = hl::path_traversal_target(ends.source, ends.destination, std::nullopt);
    if (r && r->resource) return *r->resource;
    return ends.destination.text();
}

template <class Items>
Result<void> guard_items(const Run& run, const Items& items) {
    return hl::guard_path_traversal(run.g, kLabel, run.a.force, false, traversal_target(run.ends), items);
}

Result<int> print_summary(const Run& run, const BatchReport& report, std::optional<std::uint64_t> total_bytes) {
    json data = batch_summary_data(run.a.source, run.a.destination, run.report_path, run.manifest_path, report);
    if (total_bytes) {
        data["total_bytes"] = *total_bytes;
        data["total_bytes_human"] = transfer::total_bytes_human(*total_bytes);
    }
    if (auto r = output_result(run.g, hl::high_level_envelope(kLabel, std::move(data))); !r) return fail(r.error());
    return report.summary.failed > 0 ? 1 : 0;
}

// What the streamed copy walks: its items pushed from the core's producer
// thread as they are found, planned, filtered and given their destinations
// there; nothing is collected ahead.
using Walk = batch::Producer<Planned>;

// Listing pages queued ahead of the copies: two pages of a flat listing.
constexpr std::size_t kWalkAhead = 2000;

// The remote source: flat pages one after another, or level by level.
Result<Walk> remote_walk(const Run& run) {
    auto uri = std::optional<hl::ObjectLocation>(*run.ends.source.object());
    normalize_prefix_field(*uri);
    auto segment = include_parent_segment(run.ends.source, run.a.include_parent);
    if (!segment) return fail(segment.error());
    auto hns = hl::is_hns_bucket(*run.client, uri->bucket);
    if (!hns) return fail(hns.error());
    const bool hierarchical = use_hierarchical_listing(run.g.edition, *hns, run.a.recursive_list_mode);
    std::string bucket = uri->bucket, prefix = uri->key.value_or("");
    // Keys this run writes into the source itself (a destination inside the
    // source prefix): never listed back as new work, or the copy would chase
    // its own output page after page.
    std::optional<std::string> own_output;
    if (const hl::ObjectLocation* d = run.ends.destination.object())
        if (d->bucket == bucket) {
            std::string dest_prefix = normalize_dir_prefix(d->key.value_or(""));
            if (*segment) dest_prefix = normalize_dir_prefix(transfer::join_object_key(dest_prefix, **segment));
            if (dest_prefix.size() > prefix.size() && dest_prefix.starts_with(prefix)) own_output = dest_prefix;
        }
    return Walk([&run, hierarchical, bucket, prefix, own_output, segment = *segment](
                    const std::function<bool(Planned&&)>& push) -> Result<void> {
        const ZubClient& client = *run.client;
        support::DestinationClaims claims;  // the destinations of the items handed out
        auto hand_out = [&](const hl::ListedObject& o) {
            if (own_output && o.key.starts_with(*own_output)) return true;
            auto planned = plan_listed_object(bucket, prefix, run.ends.destination, segment, o, &claims.resolver());
            if (!passes(run.a, planned.item.relative_key)) return true;
            if (!planned.refused) planned.refused = claim_destination(claims, planned.item);
            return push(std::move(planned));
        };
        if (hierarchical)
            return hl::scan_prefix_hierarchy(client, bucket, prefix, run.options.list_concurrency,
                                             [&](hl::LevelResult&& level) {
                                                 for (const auto& o : level.objects)
                                                     if (!hand_out(o)) return false;
                                                 return true;
                                             });
        std::optional<std::string> token;
        std::optional<std::string> listed_prefix;
        if (!prefix.empty()) listed_prefix = prefix;
        for (std::size_t pages = 1;; ++pages) {
            auto page = list_objects_page(client, bucket, listed_prefix, std::nullopt, token);
            if (!page) return fail(page.error());
            const bool more = page->next_continuation_token.has_value();
            if (more)
                if (auto ok = hl::check_page_advance("ListObjects", pages, token, *page->next_continuation_token); !ok)
                    return ok;
            for (const auto& o : page->objects)
                if (!hand_out(o)) return {};
            if (!more) return {};
            token = std::move(page->next_continuation_token);
        }
    });
}

Result<Walk> local_walk(const Run& run) {
    fs::path root{run.a.source};
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return fail(CliError::validation(fmt::format(fmt::runtime(kRecursiveSourceMessage), run.a.source)));
    auto segment = include_parent_segment(run.ends.source, run.a.include_parent);
    if (!segment) return fail(segment.error());
    auto walker = LocalWalker::open(root);
    if (!walker) return fail(walker.error());
    auto w = std::make_shared<LocalWalker>(std::move(*walker));
    return Walk([&run, w, root, seg = *segment](const std::function<bool(Planned&&)>& push) -> Result<void> {
        support::DestinationClaims claims;
        for (;;) {
            auto f = w->next();
            if (!f) return fail(f.error());
            if (!*f) return {};
            auto item = plan_local_file_item(root, **f, run.ends.destination, seg);
            if (!item) return fail(item.error());
            if (!passes(run.a, item->relative_key)) continue;
            auto clash = claim_destination(claims, *item);
            if (!push(Planned{std::move(*item), std::move(clash)})) return {};
        }
    });
}

// Twice as many items queued as run, so no worker waits for the driver to
// hand it the next one, and the driver tops the queue up in runs.
PoolShape item_pool_shape(const Run& run) {
    const std::size_t n = std::clamp<std::size_t>(run.options.batch_concurrency, 1, kMaxItemWorkers);
    return PoolShape{n, 2 * n};
}

// Items run as they are found; nothing is collected ahead.
Result<int> streaming_driver(Run& run) {
    auto spinner = transfer::start_item_progress(hl::display_command(run.g.edition, kLabel), run.progress);
    auto report = transfer::open_batch_report(0, run.report_path, hl::display_command(run.g.edition, kLabel), run.a.report_failures_only);
    if (!report) return fail(report.error());
    std::optional<CliError> planning;
    std::uint64_t submitted = 0;
    bool confirmed = false;
    Result<Walk> walk = run.ends.source.is_object() ? remote_walk(run) : local_walk(run);
    if (!walk) {
        planning = walk.error();
        transfer::finish_item_progress(std::move(spinner), submitted);
    } else {
        auto p = transfer_policy(run.ctx, run.g, run.client, item_pool_shape(run));
        p.admit = [&](Planned& planned) -> Result<bool> {
            // The first climbing item confirms the target for the whole run:
            // one question, not one per file.
            if (!planned.refused && !confirmed) {
                const TransferItem& it = planned.item;
                if (auto ok = guard_items(run, std::span<const TransferItem>(&it, 1)); !ok) return fail(ok.error());
                confirmed = hl::transfer_item_climbs(it.source, it.destination);
            }
            ++submitted;
            return true;
        };
        p.book = [&](ItemOutcome&& o) -> Result<void> {
            record_item_outcome(spinner.get(), *report, o, true, run.ctx.reach.get());
            return {};
        };
        // Handed out but never started (Ctrl-C): its row says so; the
        // spinner counts only what ran.
        p.not_started = [&](Planned&& planned) {
            --submitted;
            record_transfer_not_started(*report, planned.item.source, planned.item.destination);
        };
        p.finish = [&] { transfer::finish_item_progress(std::move(spinner), submitted); };
        // What was listed before a listing error is still copied.
        planning = batch::run_produced(p, std::max<std::size_t>(run.options.batch_concurrency * 4, kWalkAhead), *walk,
                                       true)
                       .taking;
    }
    if (auto f = report->finalize(); !f) return fail(f.error());
    if (auto e = batch::run_error(planning)) return fail(*e);
    return print_summary(run, *report, std::nullopt);
}

// Every item planned and written to the manifest before the first transfer.
Result<int> planned_batch(Run& run) {
    auto discovery = transfer::start_discovery_progress(
        list_echo_enabled(run.g, run.a.list_echo, stderr_is_terminal()),
        hl::display_command(run.g.edition, "qo-zub cp plan"), run.a.source);
    support::DestinationClaims claims;
    auto items = collect_batch_items(run.client, run.ends.source, run.ends.destination, run.a.include_parent,
                                     CollectSettings{run.options.list_concurrency, run.a.recursive_list_mode,
                                                     &discovery, &claims.resolver()});
    if (!items) {
        transfer::finish_and_clear_progress(discovery);
        return fail(items.error());
    }
    std::vector<Planned> plan;
    for (auto& planned : *items) {
        if (!passes(run.a, planned.item.relative_key)) continue;
        if (!planned.refused) planned.refused = claim_destination(claims, planned.item);
        plan.push_back(std::move(planned));
    }
    items->clear();
    // Refused keys get their own failed row; only what is sent is guarded.
    std::vector<TransferItem> sent;
    for (const auto& p : plan)
        if (!p.refused) sent.push_back(p.item);
    if (auto ok = guard_items(run, sent); !ok) {
        transfer::finish_and_clear_progress(discovery);
        return fail(ok.error());
    }
    sent.clear();
    transfer::finish_discovery_progress(discovery, plan.size(), "item(s)");
    std::vector<TransferItem> plain;
    plain.reserve(plan.size());
    for (const auto& p : plan) plain.push_back(p.item);
    auto manifest = transfer::plan_transfer_actions(plain);
    plain.clear();
    if (auto w = transfer::write_manifest(run.manifest_path, hl::display_command(run.g.edition, kLabel), manifest); !w) return fail(w.error());
    auto report =
        transfer::open_batch_report(manifest.count, run.report_path, hl::display_command(run.g.edition, kLabel), run.a.report_failures_only, &manifest);
    if (!report) return fail(report.error());
    std::vector<std::uint64_t> sizes;
    sizes.reserve(plan.size());
    for (const auto& p : plan) sizes.push_back(p.item.size);
    ItemBar bar(start_batch_bar(run.ctx, hl::display_command(run.g.edition, kLabel), sizes, run.progress));
    sizes.clear();
    auto p = transfer_policy(run.ctx, run.g, run.client, item_pool_shape(run));
    name_items_as_they_start<Planned, ItemOutcome>(
        p, bar, [](const Planned& planned) -> std::string_view { return planned.item.source.text(); });
    p.book = [&](ItemOutcome&& o) -> Result<void> {
        record_item_outcome(nullptr, *report, o, true, run.ctx.reach.get());
        bar.ended(o.source.text(),
                  [&](transfer::BatchProgress& b) { book_on_batch_bar(b, run.ctx, o.size, o.result); });
        return {};
    };
    // Queued but never started, or never handed out (Ctrl-C): its row says
    // so; the bar ends at the count done.
    p.not_started = [&](Planned&& planned) {
        record_transfer_not_started(*report, planned.item.source, planned.item.destination);
    };
    p.finish = [&] { bar.finish(); };
    auto planning = batch::run_planned(p, std::move(plan)).taking;
    if (auto f = report->finalize(); !f) return fail(f.error());
    if (auto e = batch::run_error(planning)) return fail(*e);
    // The bytes moved, not the bytes planned: an item cut short or never
    // started moved none.
    return print_summary(run, *report, report->summary.succeeded_bytes);
}

// Local directory to local directory, one file after another.
Result<int> local_batch(Run& run) {
    auto items = collect_local_source_items(run.a.source, run.ends.destination, run.a.include_parent);
    if (!items) return fail(items.error());
    std::erase_if(*items, [&](const TransferItem& i) { return !passes(run.a, i.relative_key); });
    if (auto ok = guard_items(run, *items); !ok) return fail(ok.error());
    auto manifest = transfer::plan_transfer_actions(*items);
    if (auto w = transfer::write_manifest(run.manifest_path, hl::display_command(run.g.edition, kLabel), manifest); !w) return fail(w.error());
    auto report =
        transfer::open_batch_report(manifest.count, run.report_path, hl::display_command(run.g.edition, kLabel), run.a.report_failures_only, &manifest);
    if (!report) return fail(report.error());
    // One file after another on this thread; after Ctrl-C nothing new starts
    // and the rest keep their rows. The copy prints its own warning.
    batch::Policy<TransferItem, ItemOutcome> p;
    p.on_driver_thread = true;
    p.run = [&run](TransferItem&& item, const batch::HandOn<ItemOutcome>&) -> std::optional<ItemOutcome> {
        return ItemOutcome{item.source, item.destination, item.size,
                           transfer::copy_local_to_local(run.ctx, run.g, item.source.text(), item.destination.text())};
    };
    p.book = [&](ItemOutcome&& o) -> Result<void> {
        record_item_outcome(nullptr, *report, o, false);
        return {};
    };
    p.not_started = [&](TransferItem&& item) { record_transfer_not_started(*report, item.source, item.destination); };
    (void)batch::run_planned(p, std::move(*items));
    if (auto f = report->finalize(); !f) return fail(f.error());
    return print_summary(run, *report, std::nullopt);
}

}  // namespace

Result<int> handle_cp_recursive(const GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client,
                                const cli::CpArgs& a, const hl::TransferEnds& ends, const TransferOptions& options) {
    const Profile& pr = runtime.profile;
    const bool remote = ends.source.is_object() || ends.destination.is_object();
    const bool progress = should_show_progress(g, pr.progress_enabled, a.progress, stderr_is_terminal());
    transfer::ObjectOptions object_options;
    if (remote) {
        auto opts = transfer::validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta);
        if (!opts) return fail(opts.error());
        object_options = std::move(*opts);
        if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    }
    auto report_path = resolve_report_path(g.edition, pr, a.report_path, kLabel);
    if (!report_path) return fail(report_path.error());
    auto manifest_path = resolve_manifest_path(g.edition, pr, a.manifest_path, a.no_manifest, kLabel);
    if (!manifest_path) return fail(manifest_path.error());
    // The streaming driver counts items on its spinner; per-file bars would
    // draw over one another.
    const bool file_progress = !remote && progress;
    Run run{g,
            client,
            a,
            ends,
            options,
            transfer::item_context(options, std::move(object_options), a.checkpoint, a.checkpoint_dir,
                                   pr.checkpoint_dir, file_progress, transfer::ItemRun::InBatch),
            std::move(*report_path),
            std::move(*manifest_path),
            progress};
    // handle_cp checked the two buckets' regions before the batch began.
    run.ctx.regions_checked = true;
    // A file's checkpoint resumes that file alone: a sync copies only what
    // this run did not.
    if (remote)
        support::note_copy_resumes_by_sync(sync_resume(hl::display_command(g.edition, "qo-zub sync"),
                                                       cli::SyncArgs::args(), a.source, a.destination, g.given));
    // Rows tell only success, skip or failure.
    run.ctx.bare_outcome = true;
    bound_downloads_to(run.ctx, ends.destination);
    if (!remote) return local_batch(run);
    if (a.no_manifest) return streaming_driver(run);
    return planned_batch(run);
}

}  // namespace mirel::zub

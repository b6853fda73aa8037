// Recursive mv with a remote side: the overlap check, the one-request rename
// on hierarchical buckets, the planned batch (all copies, then the source
// deletions) and the streamed batch of --no-manifest.
#include "zub/handler/batch/mv.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/progress_handles.hpp"
#include "core/batch/book.hpp"
#include "core/batch/tree.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "zub/cli/collection_steps.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/item_bar.hpp"
#include "zub/handler/batch/item_tasks.hpp"
#include "zub/handler/batch/mv_support.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/listing/path_traversal.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub {
namespace fs = std::filesystem;
namespace hl = high_level;
using nlohmann::json;

namespace {

constexpr std::string_view kMvLabel = "qo-zub mv";

// What every road of a recursive move works from.
struct MvRun {
    // g, runtime, client, a and ends are borrowed from the caller of handle_mv, so a run cannot
    // outlive that call. The copy and delete hooks built further down capture the run itself by
    // reference, which ties them to the same lifetime.
    GlobalArgs& g;
    const ZubRuntime& runtime;
    const ZubClient* client;
    const cli::MvArgs& a;
    const hl::TransferEnds& ends;
    std::optional<std::string> report_path;
    std::optional<std::string> manifest_path;
    TransferOptions options;
    transfer::TransferItemContext ctx;
    bool show_progress = false;
    bool list_echo = false;
    // Built once from the source of the move and read by refuse_item for each copy, so an item is
    // judged against the whole source and not only against its own key.
    MoveScope scope;
};

// A move is critical: the entry confirms its source, and so does this gate.
template <class Items>
Result<void> guard_items(const MvRun& run, const Items& items) {
    // Items is a template parameter because the planned road passes its whole vector at once,
    // while the streamed road passes a span holding a single item, as its full list is never in
    // memory.
    return hl::guard_path_traversal(run.g, kMvLabel, run.a.force, true, run.a.source, items);
}

std::unique_ptr<ProgressBar> discovery_spinner(const MvRun& run, std::string_view prefix) {
    return start_scanning_spinner(run.list_echo, std::string(prefix), progress_item_text(run.a.source));
}

// A copy that must not be sent: onto itself or onto a source (the delete
// afterwards would lose the data), or onto a destination another item took.
std::optional<CliError> refused_copy(const MvRun& run, const TransferItem& item, const std::optional<CliError>& clash) {
    // A refusal found while planning or claiming wins, so the failed row carries that reason and
    // the scope check is not asked at all.
    if (clash) return clash;
    return refuse_item(run.scope, item);
}

// An error in the result becomes a failed row, while a success may still be marked skipped. Code
// that decides about the source has to test both, since a skipped copy must not lead to a delete.
Result<transfer::TransferOutcome> copy_item(const MvRun& run, const TransferItem& item) {
    support::note_batch_run();
    return transfer::transfer_one_item(run.ctx, run.g, run.client, item.source, item.destination);
}

// The copy phase's hooks over items `Item` (what `item_of` finds the
// transfer item in) with outcomes `Done` ({item, outcome}).
template <class Item, class Done>
batch::Policy<Item, Done> copy_policy(const MvRun& run,
                                      const std::function<const TransferItem&(const Item&)>& item_of,
                                      const std::function<const std::optional<CliError>&(const Item&)>& clash_of) {
    // Item is an index into the item list on the planned road and the item itself on the streamed
    // road. The two accessors hide that difference, so the rules for refusing and sending a copy
    // are written once. What they return is a reference, so the storage behind it must stay in
    // place while copies run.
    batch::Policy<Item, Done> p;
    p.shape = support::PoolShape{run.options.batch_concurrency, 0};
    p.reach = run.ctx.reach.get();
    // A refused item is turned into its outcome here and the transfer is never called.
    // refused_copy returns its error by value, so moving the item into Done cannot pull the error
    // away, even though on the streamed road the refusal is stored inside that item.
    p.settled = [&run, item_of, clash_of](Item& it) -> std::optional<Done> {
        if (auto refused = refused_copy(run, item_of(it), clash_of(it))) return Done{std::move(it), fail(*refused)};
        return std::nullopt;
    };
    p.run = [&run, item_of](Item&& it, const batch::HandOn<Done>&) -> std::optional<Done> {
        // The copy has to finish before the item is moved into Done, because item_of hands out a
        // reference into it.
        auto out = copy_item(run, item_of(it));
        return Done{std::move(it), std::move(out)};
    };
    // An item dropped before its transfer still becomes a Done holding the error, so it can be
    // booked like any other failure.
    p.unsent = [](Item&& it, CliError&& e) { return Done{std::move(it), fail(std::move(e))}; };
    p.failure = [](const Done& d) { return transfer_failure(d.second); };
    return p;
}

// Patterns see the key relative to the source, not the full object key or local path. The planned,
// streamed and local moves all filter through here, so one pair of patterns selects the same way
// on each.
bool passes_filters(const cli::MvArgs& a, std::string_view relative_key) {
    return cli::passes_include_exclude(relative_key, a.include, a.exclude);
}

// Gathers the complete item list in memory. The planned road calls it, and so does the feed of the
// streamed road when the source is local or listed hierarchically. The progress and resolver
// settings stay null.
Result<std::vector<PlannedItem>> collect_items(const MvRun& run) {
    CollectSettings settings;
    settings.list_concurrency = run.options.list_concurrency;
    settings.list_mode = run.a.recursive_list_mode;
    return collect_batch_items(run.client, run.ends.source, run.ends.destination, run.a.include_parent, settings);
}

// Wraps the source in an otherwise default TransferItem, because mv_delete_source takes an item.
// The client may be null for a local source: run_mv_batch passes nullptr and no etag.
Result<void> delete_source(const ZubClient* client, const hl::Endpoint& source, const std::optional<std::string>& etag) {
    TransferItem item;
    item.source = source;
    item.etag = etag;
    return mv_delete_source(client, item);
}

// The delete of one source once its copy went: an object or local file, or
// on a hierarchical bucket a folder marker (the source prefix's own marker
// too), which goes only after everything below it.
struct SourceDelete {
    hl::Endpoint source;
    // Taken from the listed item; the prefix's own marker has none, since it is built from the
    // source location and not from a listing.
    std::optional<std::string> etag;
    std::string key;
    bool folder = false;
    // False keeps the source: the entry stays in the list but its delete is not issued.
    bool copied = true;
    bool on_bar = true;  // the prefix's own marker is not on the bar
};

// The trailing slash counts only on a hierarchical bucket. There "a/b/" becomes a folder that
// waits for what lies below it; on a flat bucket the same key is an ordinary object and folder
// stays false. The flag is worked out before key is moved into the result.
SourceDelete source_delete(const TransferItem& item, bool copied, bool hierarchical) {
    std::string key = source_object_key(item);
    const bool folder = hierarchical && key.ends_with('/');
    return SourceDelete{item.source, item.etag, std::move(key), folder, copied, true};
}

// The source deletes of a move behind `gate`, each booked as it ends, the
// bar stepped once per source.
batch::TreeDelete<SourceDelete, Result<void>> source_deletes(const MvRun& run, BatchReport& report, ProgressBar* bar,
                                                             batch::Gate gate) {
    // The returned hooks keep references to run and report and the raw bar pointer, so all three
    // must outlive the phase. The gate is left to the caller: Clean where a failed copy must hold
    // back the deletes, Unbroken where each source depends only on its own copy.
    batch::TreeDelete<SourceDelete, Result<void>> t;
    t.phase.gate = gate;
    t.phase.limit = run.options.batch_concurrency;
    t.phase.name = [](const SourceDelete& d) { return batch::ItemName{"delete-source", d.source.text()}; };
    t.phase.runs = [](const SourceDelete& d) { return d.copied; };
    t.phase.task = [&run](const SourceDelete& d) { return delete_source(run.client, d.source, d.etag); };
    t.phase.book = [&report, bar](SourceDelete&& d, Result<void>&& r) {
        // The bar's length counts items only, so the extra prefix marker is recorded with a null
        // bar; stepping for it would push the count past the end.
        record_delete_source_result(d.on_bar ? bar : nullptr, report, d.source.text(), r);
    };
    // A source that is passed over still takes one step, which lets the bar reach its full length
    // when some copies were skipped.
    t.phase.passed = [bar](const SourceDelete& d) {
        if (bar && d.on_bar) bar->inc();
    };
    t.path = [](const SourceDelete& d) -> std::string_view { return d.key; };
    t.folder = [](const SourceDelete& d) { return d.folder; };
    t.went = [](const Result<void>& r) { return r.has_value(); };
    return t;
}

// The source prefix's own marker on a hierarchical bucket, deleted last,
// unless an item already is that marker.
template <class Items, class SourceOf>
std::optional<SourceDelete> prefix_marker_delete(const hl::Endpoint& source, const Items& items, SourceOf source_of) {
    // Yields nothing when the source has no marker, or when the items already contain it, as a
    // second delete of the same key would add a false row. For a source prefix "a/" whose listing
    // returned "a/" itself, the listed item does the job.
    auto marker = source_prefix_marker(source);
    if (!marker) return std::nullopt;
    for (const auto& it : items)
        if (source_of(it) == marker->uri) return std::nullopt;
    return SourceDelete{hl::object_at(marker->bucket, marker->key), std::nullopt, marker->key, true, true, false};
}

// ---- the rename road ----

Result<int> rename_road(MvRun& run, const hl::MvPrefixRenamePlan& plan) {
    // The manifest and the report are both opened before the request goes out, so a path that
    // cannot be written stops the move while the source is still untouched.
    auto actions = transfer::plan_mv_rename_actions(plan.source_prefix, plan.source_uri, plan.destination_uri);
    if (auto r = transfer::write_manifest(run.manifest_path, hl::display_command(run.g.edition, kMvLabel), actions); !r) return fail(r.error());
    auto report =
        transfer::open_batch_report(actions.count, run.report_path, hl::display_command(run.g.edition, kMvLabel), run.a.report_failures_only, &actions);
    if (!report) return fail(report.error());
    // A single PUT on the source prefix does the whole move on the server. The request names one
    // bucket and passes the destination as a prefix, so no object is listed, copied or deleted one
    // by one.
    auto reply = execute_object_request(*run.client, "qo-zub mv recursive rename", "PUT", plan.bucket,
                                        plan.source_prefix,
                                        {{"name", plan.destination_prefix}, {"recursive", "true"}, {"rename", ""}},
                                        {{"x-zub-recursive-mkdir", "true"}}, std::nullopt);
    // A refused rename is the run's one failed row, not the command's error.
    batch::book_item(*report, {"rename-recursive", plan.source_uri, plan.destination_uri,
                                    reply ? nullptr : &reply.error()});
    // A refused rename still closes the report and prints the summary before returning exit code
    // 1. Only a failure to write those turns into the command's own error.
    if (!reply) {
        if (auto r = report->finalize(); !r) return fail(r.error());
        if (auto r = batch_summary_json(run.g, kMvLabel, run.a.source, run.a.destination, run.report_path,
                                        run.manifest_path, *report);
            !r)
            return fail(r.error());
        return 1;
    }
    if (auto r = report->finalize(); !r) return fail(r.error());
    json data = {{"destination", plan.destination_uri},
                 {"manifest_path", run.manifest_path ? json(*run.manifest_path) : json(nullptr)},
                 {"operation", "rename-recursive"},
                 {"report_path", run.report_path ? json(*run.report_path) : json(nullptr)},
                 {"source", plan.source_uri},
                 {"status", "succeeded"},
                 {"summary", serialize_batch_counts(*report)}};
    auto env = hl::high_level_envelope("qo-zub mv recursive rename", std::move(data));
    if (reply->request_id) env = std::move(env).with_request_id(*reply->request_id);
    if (auto r = output_result(run.g, std::move(env)); !r) return fail(r.error());
    return 0;
}

// ---- the planned road ----

Result<int> planned_road(MvRun& run) {
    const cli::MvArgs& a = run.a;
    const hl::TransferEnds& ends = run.ends;
    auto spinner = discovery_spinner(run, "qo-zub mv plan");
    auto collected = collect_items(run);
    if (!collected) return fail(collected.error());
    // A refused key keeps its item: a failed copy row, nothing sent.
    std::vector<TransferItem> items, sent;
    // Runs parallel to items: clashes[i] belongs to items[i]. Both are filled in the same pass and
    // keep their length from then on, because the copy hooks return references into them.
    std::vector<std::optional<CliError>> clashes;
    batch::FolderGuard kept;
    for (auto& p : *collected) {
        if (!passes_filters(a, p.item.relative_key)) {
            // A filtered item stays at the source, so the folders above it must stay too. With
            // "a/b/x" excluded, the markers "a/b/" and "a/" are held back in the delete phase.
            kept.keep(source_object_key(p.item));
            continue;
        }
        // The copy into sent has to come before the move in the next step, which empties p.item.
        if (!p.refused) sent.push_back(p.item);
        items.push_back(std::move(p.item));
        clashes.push_back(std::move(p.refused));
    }
    collected->clear();
    // Only what is sent is guarded.
    if (auto ok = guard_items(run, sent); !ok) {
        if (spinner) spinner->finish_and_clear();
        return fail(ok.error());
    }
    sent.clear();
    if (spinner) spinner->finish_with_message(fmt::format("{} item(s)", items.size()));
    bool hns = false;
    if (ends.source.is_object()) {
        const hl::ObjectLocation* u = ends.source.object();
        auto h = hl::is_hns_bucket(*run.client, u->bucket);
        if (!h) return fail(h.error());
        // Decides whether keys ending in a slash are treated as folders. It stays false for a
        // local source, whose directories are removed by a separate step at the end.
        hns = *h;
    }
    auto actions = plan_mv_batch(items, ends.source, hns);
    if (auto r = transfer::write_manifest(run.manifest_path, hl::display_command(run.g.edition, kMvLabel), actions); !r) return fail(r.error());
    auto opened = transfer::open_batch_report(actions.count, run.report_path, hl::display_command(run.g.edition, kMvLabel), a.report_failures_only, &actions);
    if (!opened) return fail(opened.error());
    BatchReport& report = *opened;

    // Copy phase: every item, at most batch_concurrency at once.
    std::vector<char> copied(items.size(), 0);
    {
        support::DestinationClaims claims;
        // Claims are made in list order before the first copy starts, so the winner does not
        // depend on timing. If items 0 and 3 map to one destination, item 0 keeps it and
        // clashes[3] holds the refusal. Items refused earlier are passed over and so do not take a
        // destination from a valid one.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!clashes[i]) clashes[i] = claim_destination(claims, items[i]);
    }
    {
        std::vector<std::uint64_t> sizes;
        sizes.reserve(items.size());
        for (const auto& it : items) sizes.push_back(it.size);
        ItemBar bar(start_batch_bar(run.ctx, hl::display_command(run.g.edition, kMvLabel), sizes, run.show_progress));
        using Done = std::pair<std::size_t, Result<transfer::TransferOutcome>>;
        auto p = copy_policy<std::size_t, Done>(
            run, [&](const std::size_t& i) -> const TransferItem& { return items[i]; },
            [&](const std::size_t& i) -> const std::optional<CliError>& { return clashes[i]; });
        name_items_as_they_start<std::size_t, Done>(
            p, bar, [&](const std::size_t& i) -> std::string_view { return items[i].source.text(); });
        p.book = [&](Done&& done) -> Result<void> {
            const auto& [i, out] = done;
            // The bar argument is null because the batch bar is stepped separately by bar.ended;
            // passing it here as well would count the item twice.
            record_mv_copy_result(nullptr, report, items[i], out, run.ctx.reach.get());
            bar.ended(items[i].source.text(),
                      [&](transfer::BatchProgress& b) { book_on_batch_bar(b, run.ctx, items[i].size, out); });
            // Stays 0 for a failed, skipped or never started copy, and only a 1 lets the source be
            // deleted later.
            copied[i] = out && !out->skipped;
            return {};
        };
        // Interrupted: what never started keeps its row.
        p.not_started = [&](std::size_t&& i) {
            report.record_not_started("copy", items[i].source.text(), items[i].destination.text());
        };
        p.finish = [&] { bar.finish(); };
        // The run works on indexes and leaves the items where they are, because the booking hooks
        // and the delete phase still read them. The returned value is dropped, as the outcomes are
        // already in the report and in copied.
        std::vector<std::size_t> order(items.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        (void)batch::run_planned(p, std::move(order));
    }

    // Sources go only when every copy succeeded and every row was recorded,
    // and never after an interrupt; a skipped copy keeps its source, and on a
    // hierarchical bucket every folder above it.
    std::vector<SourceDelete> deletes;
    // One entry per item, copied or not, plus room for the prefix's own marker.
    deletes.reserve(items.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) deletes.push_back(source_delete(items[i], copied[i], hns));
    if (hns) {
        // Contents must go before the folder that holds them: "a/b/c" comes before "a/b/", and
        // that before "a/". The prefix's own marker is appended after the sort, since it sits
        // above all the listed keys.
        std::stable_sort(deletes.begin(), deletes.end(), [](const SourceDelete& x, const SourceDelete& y) {
            return batch::deepest_first(x.key, y.key);
        });
        if (auto m = prefix_marker_delete(ends.source, items, [](const TransferItem& i) { return i.source.text(); }))
            deletes.push_back(std::move(*m));
    }
    std::unique_ptr<ProgressBar> bar;
    // No bar is drawn when the delete phase would not be allowed to start, for instance after a
    // failed copy.
    if (run.show_progress && !items.empty() && batch::phase_open(report, batch::Gate::Clean))
        bar = std::make_unique<ProgressBar>(
            "qo-zub mv delete-source [{bar:30.red/blue}] {pos}/{len} ({per_sec}, ETA {eta})",
            "{wide_bar} {pos}/{len}", std::string(kMvLabel), items.size());
    const bool deleted =
        batch::delete_tree(report, source_deletes(run, report, bar.get(), batch::Gate::Clean), std::move(deletes), kept);
    if (bar) bar->finish_and_clear();
    // Directories are cleared only for a local source whose delete phase went through. Those that
    // still hold filtered or skipped files are not empty and remain.
    if (deleted && !ends.source.is_object() && batch::phase_open(report, batch::Gate::Unbroken))
        if (auto r = remove_empty_local_dirs(fs::path(a.source)); !r) return fail(r.error());
    if (auto r = report.finalize(); !r) return fail(r.error());
    if (auto r = batch_summary_json(run.g, kMvLabel, a.source, a.destination, run.report_path, run.manifest_path,
                                    report);
        !r)
        return fail(r.error());
    return report.summary.failed > 0 ? 1 : 0;
}

// ---- the streamed road ----

// An item handed out, with the refusal of its key or of a destination an
// earlier item writes.
using FedItem = PlannedItem;

// Items of a remote source listed page by page, or of a local source
// walked; handed out one at a time while copies run.
class ItemFeed {
public:
    ItemFeed(const MvRun& run) : run_(run) {}
    Result<void> start(bool hierarchical) {
        const cli::MvArgs& a = run_.a;
        const hl::TransferEnds& ends = run_.ends;
        // A local source or a hierarchical listing is collected whole and then reversed, because
        // next() takes from the back. Setting done_ keeps next() from asking for pages afterwards.
        // Other sources only store bucket, prefix and parent segment here, and their first page is
        // requested by next().
        if (!ends.source.is_object() || hierarchical) {
            auto all = collect_items(run_);
            if (!all) return fail(all.error());
            ready_ = std::move(*all);
            std::reverse(ready_.begin(), ready_.end());
            done_ = true;
            return {};
        }
        const hl::ObjectLocation* u = ends.source.object();
        bucket_ = u->bucket;
        prefix_ = normalize_dir_prefix(u->key.value_or(""));
        auto seg = include_parent_segment(ends.source, a.include_parent);
        if (!seg) return fail(seg.error());
        segment_ = *seg;
        return {};
    }
    // The next item that passes the filters; nothing at the end or on error.
    std::optional<FedItem> next() {
        // Loops because a page may be empty or filtered out completely, in which case the
        // following one is fetched. Queued items are handed out before done_ or error_ is looked
        // at, so what was listed ahead of an error still gets moved.
        for (;;) {
            if (!ready_.empty()) {
                FedItem it = std::move(ready_.back());
                ready_.pop_back();
                if (!passes_filters(run_.a, it.item.relative_key)) {
                    // Has to be noted as the listing passes by, since the streamed road keeps no
                    // list in which filtered keys could be found again when the folder markers are
                    // deleted.
                    kept_.keep(source_object_key(it.item));
                    continue;
                }
                // Claimed in feed order, so of two items with one destination the earlier keeps
                // it. The claims live as long as the feed and therefore span all pages.
                if (!it.refused) it.refused = claim_destination(claims_, it.item);
                return it;
            }
            if (done_ || error_) return std::nullopt;
            if (auto r = fetch(); !r) error_ = r.error();
        }
    }
    const std::optional<CliError>& error() const { return error_; }
    // What the patterns kept out so far, and the run's skipped copies.
    batch::FolderGuard& kept() { return kept_; }

private:
    Result<void> fetch() {
        std::optional<std::string> prefix;
        // An empty prefix means the whole bucket and is sent as no prefix at all.
        if (!prefix_.empty()) prefix = prefix_;
        std::optional<std::string> sent = token_;
        auto page = list_objects_page(*run_.client, bucket_, prefix, std::nullopt, token_);
        if (!page) return fail(page.error());
        ++pages_;
        // Pushed in reverse so that pop_back returns listing order: a page of a, b, c is stored as
        // c, b, a and a comes out first. This relies on ready_ being empty, which holds because
        // next() fetches only then.
        for (auto it = page->objects.rbegin(); it != page->objects.rend(); ++it)
            ready_.push_back(plan_listed_object(bucket_, prefix_, run_.ends.destination, segment_, *it,
                                                &claims_.resolver()));
        if (!page->is_truncated) {
            done_ = true;
            return {};
        }
        if (!page->next_continuation_token || page->next_continuation_token->empty())
            return fail(CliError::validation("truncated ListObjects JSON response is missing a continuation token"));
        // Compares the token just used with the new one and the page count, so a listing that does
        // not move forward ends in an error and not in an endless loop.
        if (auto r = hl::check_page_advance("ListObjects", pages_, sent, *page->next_continuation_token); !r) return r;
        token_ = page->next_continuation_token;
        return {};
    }
    const MvRun& run_;
    std::string bucket_, prefix_;
    std::optional<std::string> segment_;
    std::optional<std::string> token_;
    std::size_t pages_ = 0;
    std::vector<FedItem> ready_;  // reversed
    // Also owns the resolver handed to plan_listed_object, so planned paths and claims share one
    // cache of resolved links.
    support::DestinationClaims claims_;
    batch::FolderGuard kept_;
    bool done_ = false;
    std::optional<CliError> error_;
};

Result<int> streamed_road(MvRun& run) {
    const cli::MvArgs& a = run.a;
    const hl::TransferEnds& ends = run.ends;
    std::unique_ptr<ProgressBar> spinner;
    if (run.show_progress) {
        spinner = std::make_unique<ProgressBar>("{prefix} {spinner} {pos} item(s) {msg}", "{spinner} {pos}",
                                                std::string(kMvLabel), 0);
    }
    // Opened with a count of zero and no planned actions, because the number of items is unknown
    // until the listing ends.
    auto opened = transfer::open_batch_report(0, run.report_path, hl::display_command(run.g.edition, kMvLabel), a.report_failures_only);
    if (!opened) return fail(opened.error());
    BatchReport& report = *opened;

    // Kept apart from hierarchical: defer says what the bucket is, hierarchical how it is listed.
    // A hierarchical bucket listed flat still has folder markers that must wait.
    bool defer = false;
    // Held back and not returned at once, so that the report is finalized with the rows of
    // whatever did move before the error is handed to the caller.
    std::optional<CliError> discovery_error;
    bool confirmed = false;
    ItemFeed feed(run);
    bool hierarchical = false;
    if (ends.source.is_object()) {
        const hl::ObjectLocation* u = ends.source.object();
        if (auto h = hl::is_hns_bucket(*run.client, u->bucket); !h) discovery_error = h.error();
        else {
            defer = *h;
            hierarchical = use_hierarchical_listing(run.client->edition(), *h, a.recursive_list_mode);
        }
    }
    if (!discovery_error)
        if (auto r = feed.start(hierarchical); !r) discovery_error = r.error();

    // On a hierarchical bucket the folder markers wait until every object
    // went; every other source goes as soon as its own copy did (a copy that
    // failed keeps only its own source).
    std::vector<SourceDelete> deferred;
    // Only the phase part of the tree delete is used, since each call removes one source and has
    // no order to keep. Unbroken lets it go on after some other item's copy failed.
    auto at_once = source_deletes(run, report, spinner.get(), batch::Gate::Unbroken).phase;
    // The delete runs inside the booking of its copy, one source at a time, with no second pool
    // next to the copy workers.
    at_once.on_driver_thread = true;
    using Done = std::pair<FedItem, Result<transfer::TransferOutcome>>;
    auto p = copy_policy<FedItem, Done>(
        run, [](const FedItem& it) -> const TransferItem& { return it.item; },
        [](const FedItem& it) -> const std::optional<CliError>& { return it.refused; });
    p.admit = [&](FedItem& it) -> Result<bool> {
        // The first climbing item confirms the source for the whole run.
        if (!it.refused && !confirmed) {
            // Asked item by item until one that climbs has been accepted; from then on confirmed
            // skips the check. A refused item is not asked about, as it will not be sent.
            if (auto ok = guard_items(run, std::span<const TransferItem>(&it.item, 1)); !ok) return fail(ok.error());
            confirmed = hl::transfer_item_climbs(it.item.source, it.item.destination);
        }
        return true;
    };
    p.book = [&](Done&& d) -> Result<void> {
        const TransferItem& item = d.first.item;
        const auto& out = d.second;
        record_mv_copy_result(spinner.get(), report, item, out, run.ctx.reach.get());
        const bool ok = out && !out->skipped;
        // A source that stays behind also protects the folders above it: after a failed copy of
        // "a/b/x", the deferred markers "a/b/" and "a/" are kept.
        if (!ok) feed.kept().keep(source_object_key(item));
        SourceDelete del = source_delete(item, ok, defer);
        // Folder markers are set aside even when their own copy did not succeed; the copied flag
        // they carry stops the delete later.
        if (del.folder) deferred.push_back(std::move(del));
        else (void)batch::run_phase(report, at_once, std::vector<SourceDelete>{std::move(del)});
        return {};
    };
    if (!discovery_error) {
        auto end = batch::run_streamed<FedItem, Done>(
            p, [&]() -> Result<std::optional<FedItem>> { return feed.next(); });
        discovery_error = end.taking;
    }
    // next() returns nothing both at the end of the listing and on an error, so the feed has to be
    // asked which of the two it was.
    if (!discovery_error && feed.error()) discovery_error = feed.error();

    if (defer) {
        if (auto m = prefix_marker_delete(ends.source, deferred, [](const SourceDelete& d) { return d.source.text(); }))
            deferred.push_back(std::move(*m));
        (void)batch::delete_tree(report, source_deletes(run, report, spinner.get(), batch::Gate::Clean),
                                 std::move(deferred), feed.kept(), !discovery_error);
    }
    // Kept until the report is finalized, so a directory that cannot be removed does not cost the
    // rows already recorded. A discovery error is reported ahead of it.
    Result<void> cleanup;
    if (!ends.source.is_object() && !discovery_error && batch::phase_open(report, batch::Gate::Unbroken))
        cleanup = remove_empty_local_dirs(fs::path(a.source));
    if (spinner) spinner->finish_with_message(fmt::format("{} item(s) processed", spinner->position()));
    if (auto r = report.finalize(); !r) return fail(r.error());
    if (auto e = batch::run_error(discovery_error)) return fail(*e);
    if (!cleanup) return fail(cleanup.error());
    if (auto r = batch_summary_json(run.g, kMvLabel, a.source, a.destination, run.report_path, std::nullopt, report);
        !r)
        return fail(r.error());
    return report.summary.failed > 0 ? 1 : 0;
}

}  // namespace

// An error is an overlap, a plan is a prefix that could be renamed in one request, and an empty
// optional means the move is allowed but has to go item by item. The last case is examined further
// only for a source that is the root of the destination's own bucket.
Result<std::optional<hl::MvPrefixRenamePlan>> check_mv_prefix_overlap(const hl::ObjectLocation& source,
                                                                      const hl::ObjectLocation& destination,
                                                                      bool include_parent) {
    auto plan = hl::plan_mv_prefix_rename(source, destination, include_parent);
    if (!plan || *plan) return plan;
    const hl::ObjectLocation *s = &source, *d = &destination;
    // With the bucket root as source, a destination key "x" normalizes to "x/", which lies under
    // the root, so the move is refused as being inside its source. An empty destination key
    // normalizes to the root itself and gets the message about the same prefix.
    if (s->bucket != d->bucket || !normalize_dir_prefix(s->key.value_or("")).empty()) return plan;
    // Every key of the bucket lies under its root.
    if (normalize_dir_prefix(d->key.value_or("")).empty())
        return fail(CliError::validation("source and destination resolve to the same ZUB prefix"));
    return fail(CliError::validation("recursive mv destination must not be inside the source prefix"));
}

Result<void> check_local_move_overlap(std::string_view source, std::string_view destination) {
    // Both resolved to absolute paths: a destination that does not exist yet
    // would otherwise stay relative, and "." would never hold "new".
    auto s = resolved_path(fs::path(std::string(source)));
    auto d = resolved_path(fs::path(std::string(destination)));
    // Moving "/data/src" to "/data/src/new" is refused, since the copies would land in the very
    // tree being emptied. If either path cannot be resolved there is nothing to compare and the
    // function reports no overlap.
    if (!s || !d || !path_below(*d, *s)) return {};
    return fail(CliError::validation(
        fmt::format("recursive mv destination '{}' must not be the source directory '{}' or inside it", destination,
                    source)));
}

// Settles paths, options and the transfer context before anything is listed or sent, then picks
// the road. The rename is tried first, even with --no-manifest; after that the flag chooses
// between streaming and planning.
Result<int> handle_mv(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, const cli::MvArgs& a,
                      const hl::TransferEnds& ends) {
    const Profile& profile = runtime.profile;
    auto report_path = resolve_report_path(g.edition, profile, a.report_path, kMvLabel);
    if (!report_path) return fail(report_path.error());
    auto manifest_path = resolve_manifest_path(g.edition, profile, a.manifest_path, a.no_manifest, kMvLabel);
    if (!manifest_path) return fail(manifest_path.error());
    auto options = mv_transfer_options(profile, a);
    if (!options) return fail(options.error());
    const bool tty = stderr_is_terminal();
    const bool show_progress = should_show_progress(g, profile.progress_enabled, a.progress, tty);
    auto ctx = transfer::item_context(profile, a, *options, true, show_progress, transfer::ItemRun::InBatch);
    if (!ctx) return fail(ctx.error());
    MvRun run{g, runtime, &client, a, ends, std::optional<std::string>(*report_path), *manifest_path, *options,
              std::move(*ctx), show_progress, list_echo_enabled(g, a.list_echo, tty),
              MoveScope::of(ends.source)};
    bound_downloads_to(run.ctx, ends.destination);

    // Every road between two zub:// locations is checked for overlap first,
    // and the two buckets' regions once for every item.
    if (ends.source.is_object() && ends.destination.is_object()) {
        auto plan = check_mv_prefix_overlap(*ends.source.object(), *ends.destination.object(), a.include_parent);
        if (!plan) return fail(plan.error());
        if (auto r = transfer::check_remote_copy_region(client, ends.source, ends.destination); !r) return fail(r.error());
        // Must be set before a road starts, as the roads pass this same context to each transfer.
        run.ctx.regions_checked = true;
        // A rename takes the whole prefix as it is, so it can neither leave out keys nor change
        // properties. An include pattern, a storage class or non-empty metadata therefore sends
        // the move to the item roads; an empty metadata list does not.
        const bool plain = !a.include && !a.exclude && !a.content_type && !a.storage_class && !a.acl &&
                           (!a.meta || a.meta->empty());
        if (*plan && plain) {
            auto hns = hl::is_hns_bucket(client, (*plan)->bucket);
            if (!hns) return fail(hns.error());
            if (*hns) return rename_road(run, **plan);
        }
    }
    if (a.no_manifest) return streamed_road(run);
    return planned_road(run);
}

// ---- local directory move ----

Result<int> run_mv_batch(GlobalArgs& g, const ZubRuntime& runtime, const cli::MvArgs& a,
                         const hl::TransferEnds& ends, const std::optional<std::string>& report_path,
                         const std::optional<std::string>& manifest_path) {
    const Profile& profile = runtime.profile;
    auto options = mv_transfer_options(profile, a);
    if (!options) return fail(options.error());
    const bool show_progress =
        should_show_progress(g, profile.progress_enabled, a.progress, stderr_is_terminal());
    auto ctx = transfer::item_context(profile, a, *options, true, show_progress, transfer::ItemRun::InBatch);
    if (!ctx) return fail(ctx.error());
    ctx->checkpoint = false;
    // Checked before the walk, so that an overlapping destination is turned down before any file
    // is collected or copied.
    if (auto r = check_local_move_overlap(a.source, a.destination); !r) return fail(r.error());
    auto items = collect_local_source_items(a.source, ends.destination, a.include_parent);
    if (!items) return fail(items.error());
    // Filtered files are dropped here and get no row. They stay on disk, and so do their
    // directories, since the cleanup at the end removes only empty ones.
    std::erase_if(*items, [&](const TransferItem& i) { return !passes_filters(a, i.relative_key); });
    if (auto ok = hl::guard_path_traversal(g, kMvLabel, a.force, true, a.source, *items); !ok) return fail(ok.error());
    const MoveScope scope = MoveScope::of(ends.source);
    auto actions = transfer::plan_mv_actions(*items);
    if (auto r = transfer::write_manifest(manifest_path, hl::display_command(g.edition, kMvLabel), actions); !r) return fail(r.error());
    auto opened = transfer::open_batch_report(actions.count, report_path, hl::display_command(g.edition, kMvLabel), a.report_failures_only, &actions);
    if (!opened) return fail(opened.error());
    BatchReport& report = *opened;

    // One file after another on this thread, every copy first; after Ctrl-C
    // nothing new starts and the rest keep their rows.
    std::vector<char> copied(items->size(), 0);
    std::vector<std::size_t> order(items->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    {
        using Done = std::pair<std::size_t, Result<transfer::TransferOutcome>>;
        batch::Policy<std::size_t, Done> p;
        p.on_driver_thread = true;
        p.run = [&](std::size_t&& i, const batch::HandOn<Done>&) -> std::optional<Done> {
            const TransferItem& it = (*items)[i];
            // Checked right before the copy, so a file that would land on itself or on another
            // source is never opened for writing.
            if (auto refused = refuse_item(scope, it)) return Done{i, fail(*refused)};
            return Done{i, transfer::copy_local_to_local(*ctx, g, it.source.text(), it.destination.text())};
        };
        p.book = [&](Done&& d) -> Result<void> {
            record_mv_copy_result(nullptr, report, (*items)[d.first], d.second);
            // Indexed like items; the delete phase reads it to leave out sources whose copy was
            // skipped.
            copied[d.first] = d.second && !d.second->skipped;
            return {};
        };
        p.not_started = [&](std::size_t&& i) {
            report.record_not_started("copy", (*items)[i].source.text(), (*items)[i].destination.text());
        };
        (void)batch::run_planned(p, order);
    }
    // Only after every copy went through with its row, one source after
    // another; a skipped copy keeps its source.
    batch::Phase<std::size_t, Result<void>> deletes;
    // order was passed to the copy run by value, so the full index list is still there to be moved
    // into this phase.
    deletes.on_driver_thread = true;
    deletes.name = [&](const std::size_t& i) { return batch::ItemName{"delete-source", (*items)[i].source.text()}; };
    deletes.runs = [&](const std::size_t& i) { return copied[i] != 0; };
    deletes.task = [&](const std::size_t& i) { return delete_source(nullptr, (*items)[i].source, std::nullopt); };
    deletes.book = [&](std::size_t&& i, Result<void>&& r) {
        record_delete_source_result(nullptr, report, (*items)[i].source.text(), r);
    };
    // Both conditions are needed: the deletes must have gone through, and the run must still be
    // unbroken once they end.
    if (batch::run_phase(report, deletes, std::move(order)) && batch::phase_open(report, batch::Gate::Unbroken))
        if (auto r = remove_empty_local_dirs(fs::path(a.source)); !r) return fail(r.error());
    if (auto r = report.finalize(); !r) return fail(r.error());
    if (auto r = batch_summary_json(g, kMvLabel, a.source, a.destination, report_path, manifest_path, report); !r)
        return fail(r.error());
    return report.summary.failed > 0 ? 1 : 0;
}

}  // namespace mirel::zub

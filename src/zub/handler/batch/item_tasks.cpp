/*
 * Turns planned items into work for the batch core and books how each one ended. The policy built
 * here takes an item through its refusal check and its transfer to an ItemOutcome, which the task
 * returns or, for a download still pending, hands on later. The recording functions then move that
 * outcome into the report, and the bar functions into the progress totals.
 */
#include "zub/handler/batch/item_tasks.hpp"

#include <memory>

#include "core/support/interrupt.hpp"
#include "core/support/saturating.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/local_files.hpp"

namespace mirel::zub {

// A remote destination leaves the context as it was. Otherwise a new group replaces the one the
// context held, so call this before the items run; copies of the context share the group made
// here.
void bound_downloads_to(transfer::TransferItemContext& ctx, const high_level::Endpoint& destination) {
    if (destination.is_object()) return;
    transfer::GroupCommit::Settings settings;
    settings.root = std::filesystem::path(destination.text());
    ctx.group_commit = std::make_shared<transfer::GroupCommit>(std::move(settings));
}

// The run hook keeps references to ctx and g and a plain client pointer, so all three must outlive
// the run. The latch pointer is read once here: a latch put into ctx later is not seen.
batch::Policy<PlannedItem, ItemOutcome> transfer_policy(const transfer::TransferItemContext& ctx,
                                                        const GlobalArgs& g, const ZubClient* client,
                                                        support::PoolShape shape) {
    batch::Policy<PlannedItem, ItemOutcome> p;
    p.shape = shape;
    p.reach = ctx.reach.get();
    // An item refused while planning gets its failure as its outcome here; nullopt sends any other
    // item on to run.
    p.settled = [](PlannedItem& planned) -> std::optional<ItemOutcome> {
        const TransferItem& item = planned.item;
        if (!planned.refused) return std::nullopt;
        return ItemOutcome{item.source, item.destination, item.size, fail(*planned.refused)};
    };
    p.run = [&ctx, &g, client](PlannedItem&& planned,
                               const batch::HandOn<ItemOutcome>& later) -> std::optional<ItemOutcome> {
        const TransferItem& item = planned.item;
        support::note_batch_run();
        // The callback may fire after this task has returned and the item is gone, so it owns
        // copies of the ends and the size.
        const transfer::LaterOutcome done = [later, source = item.source, destination = item.destination,
                                             size = item.size](Result<transfer::TransferOutcome> r) {
            later(ItemOutcome{source, destination, size, std::move(r)});
        };
        // Each download asks HeadObject itself: what the listing said is not
        // what the object is when its bytes are fetched.
        auto r = transfer::transfer_one_item(ctx, g, client, item.source, item.destination, &done);
        // A pending download reports through done; returning an outcome here as well would book
        // the item twice. A failed result skips this test and is returned at once.
        if (r && r->pending) return std::nullopt;
        return ItemOutcome{item.source, item.destination, item.size, std::move(r)};
    };
    p.unsent = [](PlannedItem&& planned, CliError&& e) {
        const TransferItem& item = planned.item;
        return ItemOutcome{item.source, item.destination, item.size, fail(std::move(e))};
    };
    // The pointer leads into the outcome itself and is valid only as long as that outcome lives.
    p.failure = [](const ItemOutcome& o) { return transfer_failure(o.result); };
    return p;
}

void record_item_outcome(ProgressBar* bar, BatchReport& report, const ItemOutcome& o, bool warn,
                         const net::UnreachableLatch* reach) {
    std::optional<CliError> error;
    if (!o.result) error = o.result.error();
    const bool skipped = o.result && o.result->skipped;
    // An unreachable service is told once, after the run.
    record_transfer_result(bar, report, o.source, o.destination, skipped, error, warn, reach);
    // Skipped and failed items add no bytes. The sum stops at the largest value instead of
    // wrapping to a small one.
    if (o.result && !skipped)
        report.summary.succeeded_bytes = support::saturating_add(report.summary.succeeded_bytes, o.size);
}

bool record_mv_copy_result(ProgressBar* bar, BatchReport& report, const TransferItem& item,
                           const Result<transfer::TransferOutcome>& outcome, const net::UnreachableLatch* reach) {
    std::optional<CliError> error;
    if (!outcome) error = outcome.error();
    // An unreachable service is told once, after the run: the row, no warning.
    return record_mv_copy_result(bar, report, item.source.text(), item.destination.text(), outcome && outcome->skipped,
                                 error, reach);
}

namespace {

// The one place where a size becomes units: the batch total and each finished item both come
// through here, so they add up to the same figure.
std::uint64_t units_of(const transfer::TransferItemContext& ctx, std::uint64_t size) {
    return transfer::progress_units_for_file(size, ctx.progress_in_bytes, ctx.checkpoint, ctx.checkpoint_threshold);
}

}  // namespace

transfer::BatchProgress start_batch_bar(const transfer::TransferItemContext& ctx, std::string label,
                                        const std::vector<std::uint64_t>& sizes, bool enabled) {
    std::uint64_t bytes = 0, units = 0;
    // Units are counted file by file, not from the byte sum, because the checkpoint threshold
    // applies to a single file's size.
    for (auto size : sizes) {
        bytes = support::saturating_add(bytes, size);
        units = support::saturating_add(units, units_of(ctx, size));
    }
    return transfer::start_transfer_progress({.label = std::move(label),
                                              .items = sizes.size(),
                                              .units = units,
                                              .bytes = bytes,
                                              .byte_granularity = ctx.progress_in_bytes,
                                              .enabled = enabled,
                                              .batch_bar = ctx.batch_bar});
}

void book_on_batch_bar(transfer::BatchProgress& bar, const transfer::TransferItemContext& ctx, std::uint64_t size,
                       const Result<transfer::TransferOutcome>& outcome) {
    using transfer::ItemEnd;
    // Failure is tested first, since a failed result has no outcome whose skipped flag could be
    // read; for the same reason it passes 0 as shown below.
    const ItemEnd end = !outcome ? ItemEnd::Failed : outcome->skipped ? ItemEnd::Skipped : ItemEnd::Succeeded;
    transfer::progress_item_finished(bar, end, size, units_of(ctx, size), outcome ? outcome->shown : 0);
}

}  // namespace mirel::zub

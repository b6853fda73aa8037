#pragma once
// What the copy, move and sync runs share per item: the settings each single
// transfer runs with, the hooks of one item that the batch core runs, and the
// booking of its outcome.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/batch/driver.hpp"
#include "core/config/transfer_options.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/error.hpp"
#include "core/support/interrupt.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub {

// A batch whose destination is a local folder: its downloads' group opens
// folders only below it.
void bound_downloads_to(transfer::TransferItemContext& ctx, const high_level::Endpoint& destination);

struct ItemOutcome {
    high_level::Endpoint source;
    high_level::Endpoint destination;
    std::uint64_t size = 0;
    Result<transfer::TransferOutcome> result;
};


// The failure of a transfer, as the run's latch is told it.
inline const CliError* transfer_failure(const Result<transfer::TransferOutcome>& r) {
    return r ? nullptr : &r.error();
}

// The hooks of a copy run that every road shares: a refused item's failure,
// the transfer (a download may end after its task returned: see
// transfer::LaterOutcome; its outcome then goes through the HandOn once the
// file is published), the failure of an item the latch refused, and what
// the latch is told. The road adds its admission, booking and rows.
batch::Policy<PlannedItem, ItemOutcome> transfer_policy(const transfer::TransferItemContext& ctx,
                                                        const GlobalArgs& g, const ZubClient* client,
                                                        support::PoolShape shape);

// One cp item: its word from the two sides, the bar advanced, and with
// `warn` the warning line of a failure, unless `reach` tells it once.
void record_item_outcome(ProgressBar* bar, BatchReport& report, const ItemOutcome& outcome, bool warn = true,
                         const net::UnreachableLatch* reach = nullptr);
// The copy step of an mv item; true unless the copy failed.
bool record_mv_copy_result(ProgressBar* bar, BatchReport& report, const TransferItem& item,
                           const Result<transfer::TransferOutcome>& outcome,
                           const net::UnreachableLatch* reach = nullptr);

// The transfer bar of a planned batch: `sizes` are its items' sizes, each
// counted in parts or bytes under the run's item settings.
transfer::BatchProgress start_batch_bar(const transfer::TransferItemContext& ctx, std::string label,
                                        const std::vector<std::uint64_t>& sizes, bool enabled);
// One finished item on that bar.
void book_on_batch_bar(transfer::BatchProgress& bar, const transfer::TransferItemContext& ctx, std::uint64_t size,
                       const Result<transfer::TransferOutcome>& outcome);

using support::kMaxItemWorkers;
using support::PoolShape;
using support::run_item_stream;

}  // namespace mirel::zub

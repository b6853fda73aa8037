#pragma once
// What the copy and move drivers share per item: the settings each single
// transfer runs with, the task of one item, the booking of its outcome, and
// the bounded stream that runs items as they are found.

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
#include "core/config/transfer_options.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/error.hpp"
#include "core/support/interrupt.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/transfer/progress.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::batch {

// A batch whose destination is a local folder: its downloads' group opens
// folders only below it.
void bound_downloads_to(transfer::TransferItemContext& ctx, const high_level::Endpoint& destination);

struct ItemOutcome {
    high_level::Endpoint source;
    high_level::Endpoint destination;
    std::uint64_t size = 0;
    Result<transfer::TransferOutcome> result;
};

// Runs one item; a refusal found while planning is its outcome, unsent, and
// so is the failure of an item not started once the context's latch found
// the service unreachable.
ItemOutcome run_transfer_item(const transfer::TransferItemContext& ctx, const GlobalArgs& g, const ZubClient* client,
                              const TransferItem& item, const std::optional<CliError>& refused = std::nullopt);
// A batch item's send under the context's latch: refused unsent once the
// service was found unreachable, and its end told to the latch.
Result<transfer::TransferOutcome> send_unless_unreachable(
    const transfer::TransferItemContext& ctx, const std::function<Result<transfer::TransferOutcome>()>& send);
// The same as a pool task whose download may end after the task returned
// (see transfer::LaterOutcome): then nothing is returned here and the
// outcome goes through `handoff` once the file is published.
std::optional<ItemOutcome> start_transfer_item(const transfer::TransferItemContext& ctx, const GlobalArgs& g,
                                               const ZubClient* client, const TransferItem& item,
                                               const std::optional<CliError>& refused,
                                               const support::Handoff<ItemOutcome>& handoff);

// One cp item: its word from the two sides, the bar advanced, and with
// `warn` the warning line of a failure, unless `reach` tells it once.
void record_item_outcome(ProgressBar* bar, BatchReport& report, const ItemOutcome& outcome, bool warn = true,
                         const net::UnreachableLatch* reach = nullptr);
// The one line of a batch that found its service unreachable, if it did.
void tell_unreachable(const transfer::TransferItemContext& ctx);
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

}  // namespace mirel::zub::batch

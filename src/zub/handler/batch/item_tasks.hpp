#pragma once
// What the copy and move drivers share per item: the settings each single
// transfer runs with, the task of one item, the report that books outcomes
// (with destinations and manifest action ids), the manifest file, the
// summary record, and the bounded stream that runs items as they are found.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/support/bounded_pool.hpp"
#include "zub/handler/batch/items.hpp"
#include "zub/handler/batch/options.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::batch {

// The single-transfer settings of a batch item: no result envelope and no
// report of its own (the batch books it).
transfer::TransferItemContext batch_item_context(const TransferOptions& options, transfer::ObjectOptions object_options,
                                                 bool checkpoint, std::optional<std::string> checkpoint_dir,
                                                 bool file_progress);

struct ItemOutcome {
    std::string source;
    std::string destination;
    std::uint64_t size = 0;
    Result<transfer::TransferOutcome> result;
};

// Runs one item; a refusal found while planning is its outcome, unsent.
ItemOutcome run_transfer_item(const transfer::TransferItemContext& ctx, const GlobalArgs& g, const ZubClient* client,
                              const TransferItem& item, const std::optional<CliError>& refused = std::nullopt);

class TransferBatchReport {
public:
    static Result<TransferBatchReport> open(const std::optional<std::string>& path, std::string_view label,
                                            bool failures_only,
                                            const std::optional<std::vector<transfer::ManifestAction>>& manifest);
    // Books one outcome: the operation word from the two sides, the bar
    // advanced, and with `warn` a "warn: copy failed ..." line for a failure.
    void record_transfer_result(const ItemOutcome& outcome, ProgressBar* bar, bool warn = true);
    void record(const transfer::BatchReportItem& item);
    // Closes the file; a row that could not be written, or a planned action
    // left without a row, fails here.
    Result<void> finalize();
    // No row has failed to stream: destructive follow-ups may run.
    bool healthy() const;
    std::uint64_t succeeded() const { return succeeded_; }
    std::uint64_t failed() const { return failed_; }
    std::uint64_t skipped() const { return skipped_; }
    std::uint64_t submitted = 0;

private:
    TransferBatchReport() = default;
    std::optional<transfer::BatchReport> inner_;
    std::optional<std::uint64_t> planned_actions_;
    std::uint64_t succeeded_ = 0, failed_ = 0, skipped_ = 0;
    std::uint64_t rows_ = 0;
};

// One action per item, numbered from 1 in item order.
transfer::NumberedManifest manifest_actions(const std::vector<TransferItem>& items);
// Nothing is written without a path; the file is complete or absent.
Result<void> write_manifest(const std::optional<std::string>& path, std::string_view label,
                            const std::vector<transfer::ManifestAction>& actions);

nlohmann::json batch_summary_json(std::string_view source, std::string_view destination, std::uint64_t succeeded,
                                  std::uint64_t failed, std::uint64_t skipped,
                                  const std::optional<std::string>& report_path,
                                  const std::optional<std::string>& manifest_path);

// Each item in flight is a worker thread; a configured concurrency beyond
// this would only exhaust threads, never transfer faster against one endpoint.
inline constexpr std::size_t kMaxItemWorkers = 256;

// Runs items as `next` finds them, at most `limit` at once, booking each
// outcome on this thread in completion order. An error from `next` stops
// further submission; the items in flight are still run and booked, then
// that error is returned.
template <class In, class Out>
std::optional<CliError> run_item_stream(std::size_t limit, const std::function<Result<std::optional<In>>()>& next,
                                        const std::function<Out(In&&)>& task,
                                        const std::function<void(Out&&)>& record) {
    std::optional<CliError> planning;
    auto r = support::run_bounded<In, Out>(
        std::clamp<std::size_t>(limit, 1, kMaxItemWorkers), std::stop_token{},
        [&]() -> std::optional<In> {
            if (planning) return std::nullopt;
            auto n = next();
            if (!n) {
                planning = n.error();
                return std::nullopt;
            }
            return std::move(*n);
        },
        task,
        [&](Out&& o) -> Result<void> {
            record(std::move(o));
            return {};
        });
    if (!r && !planning) planning = r.error();
    return planning;
}

}  // namespace mirel::zub::batch

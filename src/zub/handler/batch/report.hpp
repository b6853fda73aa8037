#pragma once
// The batch report of rm and restore: one CSV row per item outcome, written
// by the driver's thread only (the one writer of the file), and the counters
// of the summary.

#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/config/profile.hpp"
#include "core/net/unreachable.hpp"
#include "core/support/bounded_channel.hpp"
#include "core/support/error.hpp"
#include "core/support/report_dir.hpp"
#include "zub/client/zub_client.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/report.hpp"

namespace mirel::zub {

// One report design serves every batch driver: the counters, the streamed
// CSV file with its action ids, and the end-of-run checks.
using BatchReport = transfer::BatchReport;
using transfer::ManifestPlan;

nlohmann::json summary_json(const transfer::PlanSummary& s);

// ---- outcome recorders: each books through batch::book_item ----

// A delete of rm: the bar advances, then a "delete" row.
void record_delete_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                          const std::optional<CliError>& error);
// One restore of a batch: the bar advances, then a "restore" row.
void record_restore_item(ProgressBar* bar, BatchReport& report, std::string_view source,
                         const std::optional<CliError>& error);
// A restore target that is a directory marker: always "skipped".
void record_restore_result(ProgressBar* bar, BatchReport& report, std::string_view source);
// One cp item: the bar advances, then a row under the word of its two sides;
// a failure also prints "warn: copy failed source=.. destination=.. error=..".
// Without `warn` the line is left to a transfer that printed its own.
// A failure `reach` tells once, after the run, gets no warning either.
void record_transfer_result(ProgressBar* bar, BatchReport& report, const high_level::Endpoint& source,
                            const high_level::Endpoint& destination, bool skipped,
                            const std::optional<CliError>& error, bool warn = true,
                            const net::UnreachableLatch* reach = nullptr);
// A cp item the run stopped before it began: its row says so, and the bar
// stays at the count of what was done.
void record_transfer_not_started(BatchReport& report, const high_level::Endpoint& source,
                                 const high_level::Endpoint& destination);
// The copy step of an mv item; true unless the copy failed.
// A failure `reach` tells once, after the run, gets no warning of its own.
bool record_mv_copy_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                           std::string_view destination, bool skipped, const std::optional<CliError>& error,
                           const net::UnreachableLatch* reach = nullptr);
// The source delete of an mv item: deleted, or failed with its error; the
// bar advances after booking.
void record_delete_source_result(ProgressBar* bar, BatchReport& report, std::string_view source,
                                 const Result<void>& outcome);

// {"failed","planned","skipped","succeeded"} of the report.
// The summary's status: "partial_failure" when an item failed, "succeeded"
// otherwise; a run that Ctrl-C cut short says "interrupted", since the items
// it never started are in no count.
const char* batch_status(const BatchReport& report);
nlohmann::json serialize_batch_counts(const BatchReport& report);
// The data of the summary of a cp or mv batch.
nlohmann::json batch_summary_data(std::string_view source, std::string_view destination,
                                  const std::optional<std::string>& report_path,
                                  const std::optional<std::string>& manifest_path, const BatchReport& report);
// The summary of a cp or mv batch, printed as a success envelope.
Result<void> batch_summary_json(const GlobalArgs& g, std::string_view command, std::string_view source,
                                std::string_view destination, const std::optional<std::string>& report_path,
                                const std::optional<std::string>& manifest_path, const BatchReport& report);

// Keys handed from a listing thread to the driver's thread; a full feed
// pauses the listing.
class KeyFeed {
public:
    // Runs `producer` on a thread of its own; the feed ends when it returns.
    explicit KeyFeed(std::function<Result<void>(KeyFeed&)> producer);
    ~KeyFeed();
    KeyFeed(const KeyFeed&) = delete;
    KeyFeed& operator=(const KeyFeed&) = delete;

    // False once the driver stopped taking keys.
    bool put(std::string key);
    // The next key; none at the end of the listing or after its error (keys
    // still buffered then are not started).
    std::optional<std::string> take();
    // Stops the producer, waits for it and returns its error.
    Result<void> stop();

private:
    support::BoundedChannel<std::string> keys_{4096};
    std::jthread thread_;
};

// Lists every key under the prefix into the feed: level by level with the
// delimiter "/" (at most `list_limit` levels at once), or page by page.
Result<void> list_keys_into(KeyFeed& feed, const ZubClient& client, std::string_view bucket,
                            const std::optional<std::string>& prefix, bool hierarchical, std::size_t list_limit);

// A listed key reduced to what restore needs.
struct RestoreTarget {
    std::string key;
    bool directory = false;
};
RestoreTarget restore_target_entry(std::string key);

// "~/.zub/reports/<edition>/<stem>-<pid>-<ms>.csv" or the profile's directory;
// `--report-path` is used as given (after "~/" expansion).
Result<std::string> resolve_report_path(const EditionContext& edition, const Profile& profile, const std::optional<std::string>& given,
                                        std::string_view label);
Result<std::optional<std::string>> resolve_manifest_path(const EditionContext& edition, const Profile& profile,
                                                         const std::optional<std::string>& given, bool no_manifest,
                                                         std::string_view label);
using support::per_user_fallback_dir;
using support::writable_report_dir;

// What a recursive rm or restore settles before it lists anything: report and
// manifest paths, the concurrency limits, the bucket and folder prefix, whether
// the item bar shows, and the discovery spinner (drawn when list echo is on).
struct BatchStart {
    std::string report_path;
    std::optional<std::string> manifest_path;
    std::size_t limit = 0;
    std::size_t list_limit = 0;
    high_level::ZubUri uri;
    std::optional<std::string> prefix;
    bool show_bar = false;
    high_level::DiscoveryProgress discovery;
};

struct BatchOptions {
    const std::optional<std::string>& report_path;
    const std::optional<std::string>& manifest_path;
    bool no_manifest;
    std::optional<std::uint64_t> batch_concurrency, list_concurrency;
    Switch progress, list_echo;
    // The discovery spinner's label when it is not the command label.
    std::string_view spinner_label = {};
};

Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const high_level::ObjectLocation& target, const BatchOptions& o);

template <class Args>
Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const high_level::ObjectLocation& target, const Args& a,
                               std::string_view spinner_label = {}) {
    return start_batch(g, profile, label, target,
                       BatchOptions{a.report_path, a.manifest_path, a.no_manifest, a.batch_concurrency,
                                    a.list_concurrency, a.progress, a.list_echo,
                                    spinner_label});
}

// The end of a listed or streamed rm or restore: the report closed first, then
// the work's error, then the summary printed under `command`. A run that
// Ctrl-C cut short says "interrupted": items it never started are in no
// count, so it must not claim success. Exit code 1 when an item failed.
Result<int> finish_batch(GlobalArgs& g, BatchReport& report, const Result<void>& run, std::string_view command,
                         const std::string& target, const std::string& report_path,
                         const std::optional<std::string>& manifest_path);

}  // namespace mirel::zub

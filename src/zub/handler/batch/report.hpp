#pragma once
// The batch report of rm and restore: one CSV row per item outcome, written
// by the driver's thread only (the one writer of the file), and the counters
// of the summary.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/progress.hpp"
#include "core/config/profile.hpp"
#include "zub/handler/high_level/support.hpp"
#include "zub/handler/transfer/report.hpp"

namespace mirel::zub::batch {

struct PlanSummary {
    std::uint64_t planned = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
};

// The batch drivers' side of the shared report writer: the plan counters,
// and a "warn: " line on standard error for each failure.
class BatchReport {
public:
    // Creates the file with its header; without a path only the counters run.
    Result<void> open(const std::optional<std::string>& path, std::string_view label, bool failures_only);
    void record_succeeded(std::string_view operation, std::string_view source);
    void record_skipped(std::string_view operation, std::string_view source);
    // Counts the failure, writes its row and a "warn: " line on standard error
    // with control characters in the source escaped.
    void record_failed(std::string_view operation, std::string_view source, const CliError& error);
    // Closes the file; a row that could not be written surfaces here.
    Result<void> finalize();

    PlanSummary summary;

private:
    std::optional<transfer::BatchReport> inner_;
};

nlohmann::json summary_json(const PlanSummary& s);

// "~/.zub/reports/<edition>/<stem>-<pid>-<ms>.csv" or the profile's directory;
// `--report-path` is used as given (after "~/" expansion).
Result<std::string> resolve_report_path(const Profile& profile, const std::optional<std::string>& given,
                                        std::string_view label);
Result<std::optional<std::string>> resolve_manifest_path(const Profile& profile,
                                                         const std::optional<std::string>& given, bool no_manifest,
                                                         std::string_view label);
// The directory made writable; on permission denied a per-user fallback under
// the temporary directory, created 0700 and refused when it is a link or
// belongs to someone else.
Result<std::string> writable_report_dir(const std::string& dir);
Result<std::string> per_user_fallback_dir(const std::string& base);

// What a recursive rm or restore settles before it lists anything: report and
// manifest paths, the concurrency limits, the bucket and folder prefix, whether
// the item bar shows, and the discovery spinner when list echo is on.
struct BatchStart {
    std::string report_path;
    std::optional<std::string> manifest_path;
    std::size_t limit = 0;
    std::size_t list_limit = 0;
    high_level::ZubUri uri;
    std::optional<std::string> prefix;
    bool show_bar = false;
    std::unique_ptr<ProgressBar> spinner;
};

struct BatchOptions {
    const std::optional<std::string>& report_path;
    const std::optional<std::string>& manifest_path;
    bool no_manifest;
    std::optional<std::uint64_t> batch_concurrency, list_concurrency;
    bool progress, no_progress, list_echo, no_list_echo;
};

Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const std::string& target, const BatchOptions& o);

template <class Args>
Result<BatchStart> start_batch(const GlobalArgs& g, const Profile& profile, std::string_view label,
                               const std::string& target, const Args& a) {
    return start_batch(g, profile, label, target,
                       BatchOptions{a.report_path, a.manifest_path, a.no_manifest, a.batch_concurrency,
                                    a.list_concurrency, a.progress, a.no_progress, a.list_echo, a.no_list_echo});
}

}  // namespace mirel::zub::batch

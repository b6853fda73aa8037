#pragma once
// The batch report of rm and restore: one CSV row per item outcome, written
// by the driver's thread only (the one writer of the file), and the counters
// of the summary.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/error.hpp"
#include "core/config/profile.hpp"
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

}  // namespace mirel::zub::batch

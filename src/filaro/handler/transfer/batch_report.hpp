#pragma once
// The report of a drive batch (cp -r, mv, rm, sync): one CSV row per item
// outcome, streamed by the driver's thread (the one writer of the file) into
// parts of at most 50 MiB, the counters of its summary, and the planned rows
// of the manifest. Destructive follow-ups wait for healthy(): a step whose row
// could not be written does not run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/batch/report.hpp"
#include "core/config/profile.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/error.hpp"
#include "filaro/handler/listing/listing.hpp"

namespace mirel::filaro {

using FilaroManifestRow = FilaroListingRow;

// The drive's face of the one batch report: the 6-column file, its summary
// counting every booked row (`summary.booked`) as "total", and the planned
// rows of the manifest.
class FilaroBatchReport : public batch::Report {
public:
    explicit FilaroBatchReport(std::string command);
    FilaroBatchReport(FilaroBatchReport&&) noexcept = default;

    // Creates the file (and its folder) with its header; without a path only
    // the counters run.
    Result<void> open(const std::optional<std::string>& path, bool failures_only);

    // Replaces the planned rows; returns their count.
    std::uint64_t set_manifest(std::vector<FilaroManifestRow> rows);
    // Appends planned rows (an empty list leaves an absent manifest absent).
    void extend_manifest(std::vector<FilaroManifestRow> rows);
    const std::optional<FilaroListing>& manifest() const { return manifest_; }

    // {"failed","skipped","succeeded","total"}, and "unknown" when an item's
    // outcome is.
    nlohmann::json summary_json() const;

    const std::string& command() const { return command_; }

private:
    std::string command_;
    std::optional<FilaroListing> manifest_;
};

// The one row of a single-file transfer as a one-row report. Nothing is
// written without a report path, nor for a row other than "failed" when
// only failures are reported.
struct SingleTransferRow {
    std::string_view command, operation, status, source;
    std::optional<std::string_view> destination;
    std::optional<std::string_view> error;
};
Result<void> finish_single_transfer(const SingleTransferRow& row, const std::optional<std::string>& report_path,
                                    bool failures_only);

// `--report-path` ("~" and "~/" expanded) or "<dir>/<slug>-<pid>-<ms>.csv" in the
// profile's batch_report_dir (default ~/.zub/reports/qo-filaro).
Result<std::string> resolve_batch_report_path(const Profile& profile, const std::optional<std::string>& given,
                                              std::string_view label);
// None with --no-manifest; else `--manifest-path` or
// "<dir>/<slug>-manifest-<pid>-<ms>.csv".
Result<std::optional<std::string>> resolve_filaro_manifest_path(const Profile& profile,
                                                                const std::optional<std::string>& given,
                                                                bool no_manifest, std::string_view label);
// "qo-filaro sync" -> "sync"; other spaces become "-".
std::string filaro_command_slug(std::string_view label);

// The summary status: "interrupted" after Ctrl-C (items never started are in
// no count), "partial_failure" when a row failed, else "succeeded".
const char* batch_status(const FilaroBatchReport& report);
// 130 after Ctrl-C, 1 when a row failed, else 0.
int batch_exit_code(const FilaroBatchReport& report);

}  // namespace mirel::filaro

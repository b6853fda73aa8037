#pragma once
// The report of a drive batch run: a row per finished step with its outcome,
// the counters of the summary, the planned-transfer manifest, the CSV file
// (streamed into parts of at most 50 MiB by the shared writer), and where
// report and manifest files go when no path is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/error.hpp"
#include "core/config/profile.hpp"
#include "filaro/handler/listing.hpp"
#include "filaro/handler/target.hpp"

namespace mirel {
class ProgressBar;
}

namespace mirel::filaro {

struct FilaroReportRow {
    std::string operation;
    std::string source;
    std::optional<std::string> destination;
    std::string status;  // "succeeded", "skipped" or "failed"
    std::optional<std::string> error;
};

class FilaroBatchReport {
public:
    explicit FilaroBatchReport(std::string command);

    void record_succeeded(std::string source, std::optional<std::string> destination, std::string operation);
    void record_skipped(std::string source, std::optional<std::string> destination, std::string operation);
    void record_failed(std::string source, std::optional<std::string> destination, std::string operation,
                       const CliError& error);
    void record_failed_text(std::string source, std::optional<std::string> destination, std::string operation,
                            std::string error);
    // Replaces the manifest; gives its row count.
    std::uint64_t set_manifest(std::vector<FilaroListingRow> rows);
    // Appends rows (an empty list leaves an absent manifest absent).
    void extend_manifest(std::vector<FilaroListingRow> rows);
    // {"failed","skipped","succeeded","total"}.
    nlohmann::json summary_json() const;

    const std::string& command() const { return command_; }
    const std::vector<FilaroReportRow>& rows() const { return rows_; }
    const std::optional<FilaroListing>& manifest() const { return manifest_; }
    std::uint64_t total() const { return total_; }
    std::uint64_t succeeded() const { return succeeded_; }
    std::uint64_t failed() const { return failed_; }
    std::uint64_t skipped() const { return skipped_; }

private:
    void record(std::string source, std::optional<std::string> destination, std::string operation,
                std::string status, std::optional<std::string> error);
    std::string command_;
    std::vector<FilaroReportRow> rows_;
    std::optional<FilaroListing> manifest_;
    std::uint64_t total_ = 0, succeeded_ = 0, failed_ = 0, skipped_ = 0;
};

// The six cells of a row's report line.
std::vector<std::string> report_row_cells(const FilaroBatchReport& report, const FilaroReportRow& row);
// Nothing without a path; with `failures_only` only failed rows (a header
// alone when there were none).
Result<void> write_batch_report_csv(const std::optional<std::string>& path, const FilaroBatchReport& report,
                                    bool failures_only);

// ---- moves ----

enum class DeleteStep : std::uint8_t { Deleted, Skipped, Failed };
struct FilaroMoveOutcome {
    std::optional<CliError> transfer;  // none: the transfer succeeded
    DeleteStep delete_step = DeleteStep::Skipped;
    std::optional<CliError> delete_error;  // with DeleteStep::Failed
    std::string source;
    std::string delete_source;
    std::optional<std::string> destination;
    std::string operation;
};
// Two rows per moved item, the transfer's first; a failed transfer makes the
// delete-source row "skipped" whatever the deletion did.
void record_delete_source_outcome(ProgressBar* bar, FilaroBatchReport& report, FilaroMoveOutcome outcome);
// One "delete-source" row per manifest row, same source, size, etag, CRC-64.
std::vector<FilaroListingRow> delete_source_manifest_rows(const FilaroBatchReport& report);

// ---- where the files go ----

// "sync" of "qo-filaro sync"; further words joined by "-".
std::string report_command_slug(std::string_view label);
// "filaro://instance/space/path" with the path exactly as given.
std::string format_filaro_file_uri(const FilaroTarget& t, std::string_view path);
// --report-path (with "~" expanded), else "<dir>/<slug>-<pid>-<ms>.csv" in
// the profile's batch_report_dir (or ~/.zub/reports/qo-filaro), made
// writable, with the per-user fallback on permission denied.
Result<std::string> resolve_batch_report_path(const Profile& profile, const std::optional<std::string>& report_path,
                                              std::string_view label);
// None with --no-manifest; else --manifest-path, or
// "<dir>/<slug>-manifest-<pid>-<ms>.csv".
Result<std::optional<std::string>> resolve_filaro_manifest_path(const Profile& profile,
                                                                const std::optional<std::string>& manifest_path,
                                                                bool no_manifest, std::string_view label);

}  // namespace mirel::filaro

/*
 * Collects the outcome of each step of a batch run in memory and later turns it into a CSV report,
 * a summary object and a manifest. The public record functions all go through one private
 * function, which keeps the counters and the row list in step. The manifest is a separate list
 * that can be replaced or extended, and the delete-source rows are derived from it. The path
 * resolvers at the end choose the output files; without an explicit path they first make the
 * report directory writable, so they touch the disk before any row is written.
 */
#include "filaro/handler/batch_report.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/progress.hpp"
#include "core/agent/report_dir.hpp"
#include "core/support/csv_parts.hpp"

namespace mirel::filaro {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultReportDir = "~/.zub/reports/qo-filaro";
constexpr std::string_view kProbePrefix = ".filaro-write-probe-";

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The dereference relies on expand_optional_filaro_path giving a value whenever it receives one,
// which is the case here because a string is always passed.
std::string expand_tilde(const std::string& text) { return *expand_optional_filaro_path(text); }

// The profile's directory (trailing "/" removed; only slashes: the working
// directory), made writable.
Result<fs::path> report_dir(const Profile& profile) {
    // Slashes are removed before the tilde is expanded, so "~/" reaches the expansion as "~".
    std::string dir = profile.batch_report_dir.value_or(std::string(kDefaultReportDir));
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    dir = expand_tilde(dir);
    if (dir.empty()) {
        if (int e = ensure_dir_writable(".", kProbePrefix); e != 0) return fail(CliError::io_errno(e));
        // An empty path joined with a file name gives just that name, so the callers can use the
        // same "dir / name" expression for the working directory.
        return fs::path();
    }
    auto w = writable_report_dir(dir, kProbePrefix);
    if (!w) return fail(w.error());
    // Use the path that came back, not dir: the two can differ when the per-user fallback was
    // taken.
    return fs::path(*w);
}

}  // namespace

FilaroBatchReport::FilaroBatchReport(std::string command) : command_(std::move(command)) {}

// All rows enter here, so total_ stays the sum of the other three counters and equals the number
// of rows.
void FilaroBatchReport::record(std::string source, std::optional<std::string> destination, std::string operation,
                               std::string status, std::optional<std::string> error) {
    ++total_;
    // The status is compared before it is moved into the row below. Any word other than the two
    // tested counts as skipped, so a new status would need its own branch.
    if (status == "succeeded") ++succeeded_;
    else if (status == "failed") ++failed_;
    else ++skipped_;
    // The row is filled by position and starts with the operation, unlike the parameter list,
    // which starts with the source.
    rows_.push_back({std::move(operation), std::move(source), std::move(destination), std::move(status),
                     std::move(error)});
}

void FilaroBatchReport::record_succeeded(std::string source, std::optional<std::string> destination,
                                         std::string operation) {
    record(std::move(source), std::move(destination), std::move(operation), "succeeded", std::nullopt);
}

void FilaroBatchReport::record_skipped(std::string source, std::optional<std::string> destination,
                                       std::string operation) {
    record(std::move(source), std::move(destination), std::move(operation), "skipped", std::nullopt);
}

void FilaroBatchReport::record_failed(std::string source, std::optional<std::string> destination,
                                      std::string operation, const CliError& error) {
    // Only the display text of the error is kept, so a row does not depend on the CliError after
    // this call.
    record(std::move(source), std::move(destination), std::move(operation), "failed", error.display());
}

void FilaroBatchReport::record_failed_text(std::string source, std::optional<std::string> destination,
                                           std::string operation, std::string error) {
    record(std::move(source), std::move(destination), std::move(operation), "failed", std::move(error));
}

std::uint64_t FilaroBatchReport::set_manifest(std::vector<FilaroListingRow> rows) {
    // The totals are computed from the full list here, which is why both ways of changing the
    // manifest end in this function.
    manifest_ = FilaroListing::with_totals(std::move(rows));
    return manifest_->count;
}

void FilaroBatchReport::extend_manifest(std::vector<FilaroListingRow> rows) {
    if (rows.empty()) return;
    if (!manifest_) {
        set_manifest(std::move(rows));
        return;
    }
    // The rows are taken out of the old listing, which stays in place without them until
    // set_manifest replaces it. Going through set_manifest makes the totals cover old and new rows
    // together.
    auto all = std::move(manifest_->rows);
    all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    set_manifest(std::move(all));
}

json FilaroBatchReport::summary_json() const {
    return json{{"failed", failed_}, {"skipped", skipped_}, {"succeeded", succeeded_}, {"total", total_}};
}

// The order must match the header list given to ReportWriter::open; a missing destination or error
// becomes an empty cell so that the columns stay aligned.
std::vector<std::string> report_row_cells(const FilaroBatchReport& report, const FilaroReportRow& row) {
    return {report.command(), row.operation, row.source, row.destination.value_or(""), row.status,
            row.error.value_or("")};
}

Result<void> write_batch_report_csv(const std::optional<std::string>& path, const FilaroBatchReport& report,
                                    bool failures_only) {
    // Having no path is a success, so callers need not test for it first.
    if (!path) return {};
    auto w = ReportWriter::open(*path, {"command", "operation", "source", "destination", "status", "error"});
    if (!w) return fail(w.error());
    for (const auto& row : report.rows()) {
        if (failures_only && row.status != "failed") continue;
        // The first row that cannot be written ends the report with that error, and close is not
        // called on this way out.
        if (auto r = w->write_line(report_row_cells(report, row)); !r) return r;
    }
    // The result of close is passed on, so a failure that only shows at the end still reaches the
    // caller.
    return w->close();
}

void record_delete_source_outcome(ProgressBar* bar, FilaroBatchReport& report, FilaroMoveOutcome o) {
    if (o.transfer) {
        // The outcome's strings are copied, not moved, because the same object still supplies the
        // second row.
        report.record_failed(o.source, o.destination, o.operation, *o.transfer);
        report.record_skipped(o.delete_source, std::nullopt, "delete-source");
    } else {
        report.record_succeeded(o.source, o.destination, o.operation);
        switch (o.delete_step) {
            case DeleteStep::Deleted: report.record_succeeded(o.delete_source, std::nullopt, "delete-source"); break;
            case DeleteStep::Skipped: report.record_skipped(o.delete_source, std::nullopt, "delete-source"); break;
            case DeleteStep::Failed:
                // A failed deletion without an error of its own still gets a text, so its row
                // never has an empty reason.
                report.record_failed(o.delete_source, std::nullopt, "delete-source",
                                     o.delete_error.value_or(CliError::unknown("the source was not deleted")));
                break;
        }
    }
    // Advances by two, one for each row recorded above, so a bar for ten moved items needs a
    // length of 20. The bar may be null.
    if (bar) bar->inc(2);
}

std::vector<FilaroListingRow> delete_source_manifest_rows(const FilaroBatchReport& report) {
    std::vector<FilaroListingRow> out;
    // Without a manifest the result is an empty list, not an error.
    if (!report.manifest()) return out;
    out.reserve(report.manifest()->rows.size());
    for (const auto& r : report.manifest()->rows) out.push_back({"delete-source", r.source, std::nullopt, r.size, r.etag, r.crc64});
    return out;
}

std::string report_command_slug(std::string_view label) {
    std::string s(label);
    // 10 is the length of "qo-filaro " with its space. For example "qo-filaro mv" becomes "mv",
    // and a label "qo-filaro a b" becomes "a-b" after the loop below.
    for (std::size_t p; (p = s.find("qo-filaro ")) != std::string::npos;) s.erase(p, 10);
    for (char& c : s)
        if (c == ' ') c = '-';
    return s;
}

std::string format_filaro_file_uri(const FilaroTarget& t, std::string_view path) {
    return fmt::format("filaro://{}/{}/{}", t.instance, t.space, path);
}

Result<std::string> resolve_batch_report_path(const Profile& profile, const std::optional<std::string>& report_path,
                                              std::string_view label) {
    // An explicit path wins before the format and the directory are looked at, so an unsupported
    // batch_report_format does not matter then and no directory is probed.
    if (report_path) return expand_tilde(*report_path);
    if (profile.batch_report_format && *profile.batch_report_format != "csv")
        return fail(CliError::validation(fmt::format("unsupported batch_report_format '{}': only csv is supported",
                                                     *profile.batch_report_format)));
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    // The process id and the milliseconds keep runs of the same command from sharing a file name.
    return (*dir / fmt::format("{}-{}-{}.csv", report_command_slug(label), ::getpid(), now_ms())).string();
}

Result<std::optional<std::string>> resolve_filaro_manifest_path(const Profile& profile,
                                                                const std::optional<std::string>& manifest_path,
                                                                bool no_manifest, std::string_view label) {
    // The switch is tested first, so it wins even when a manifest path is given as well.
    if (no_manifest) return std::optional<std::string>();
    if (manifest_path) return std::optional<std::string>(expand_tilde(*manifest_path));
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    // The word "manifest" keeps this name apart from the report's, even if both are made by one
    // process in the same millisecond.
    return std::optional<std::string>(
        (*dir / fmt::format("{}-manifest-{}-{}.csv", report_command_slug(label), ::getpid(), now_ms())).string());
}

}  // namespace mirel::filaro

/*
 * Turns the outcomes of a drive batch into CSV cells, summary JSON, a status word and an exit
 * code, and chooses where report and manifest files go. A face object handed to the base report
 * supplies the columns, the cells and the closing error, while the base keeps the counters in
 * `summary` that the status, exit code and JSON read. The order of use is to resolve a path,
 * open() it, record rows and then finalize(), as the single-file helper does in one go.
 */
#include "filaro/handler/transfer/batch_report.hpp"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/transfer_options.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/private_file.hpp"
#include "core/support/report_dir.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kReportHeader = {"command", "operation", "source", "destination", "status", "error"};

// Trailing slashes go first, so "~/out//" becomes "~/out" and the later "{dir}/{name}" join has a
// single one. An empty setting means the current folder.
Result<std::string> report_dir(const Profile& profile) {
    std::string dir = profile.batch_report_dir.value_or("~/.zub/reports/qo-filaro");
    while (!dir.empty() && dir.ends_with('/')) dir.pop_back();
    return support::writable_report_dir(dir.empty() ? "." : support::expand_tilde(dir).string(),
                                        ".filaro-write-probe-");
}

}  // namespace

namespace {

class DriveReportFace final : public batch::ReportFace {
public:
    explicit DriveReportFace(const std::string& command) : command_(command) {}

    std::vector<std::string> columns() const override { return kReportHeader; }

    // The order must follow kReportHeader, since nothing here ties a cell to its column by name. A
    // row's note wins over its error, and a row with neither gets an empty cell, as does a missing
    // destination.
    std::vector<std::string> cells(const batch::Row& row, std::uint64_t) const override {
        std::string error = row.note ? std::string(*row.note) : row.error ? row.error->display() : std::string();
        return {command_,
                std::string(row.operation),
                std::string(row.source),
                std::string(row.destination.value_or("")),
                std::string(batch::status_word(row.status)),
                std::move(error)};
    }

    // The write's own error, as it was.
    Result<void> finish(const batch::Trouble* trouble) override {
        // A trouble without an error of its own has only text, which is wrapped as an I/O error so
        // that the caller gets a CliError either way.
        if (!trouble) return {};
        return fail(trouble->error ? *trouble->error : CliError::io(IoError{IoKind::Other, trouble->text}));
    }

private:
    std::string command_;
};

}  // namespace

// The base is built before command_, so the face copies the text before the move empties it;
// swapping the two uses would give the face a moved-from string.
FilaroBatchReport::FilaroBatchReport(std::string command)
    : batch::Report(std::make_unique<DriveReportFace>(command)), command_(std::move(command)) {}

Result<void> FilaroBatchReport::open(const std::optional<std::string>& path, bool failures_only) {
    if (path) {
        fs::path p(*path);
        // A bare name such as "report.csv" has no parent and needs no folder.
        if (p.has_parent_path()) {
            std::error_code ec;
            fs::create_directories(p.parent_path(), ec);
            if (ec) return fail(CliError::io_errno(ec.value()));
        }
    }
    return batch::Report::open(path, failures_only);
}

std::uint64_t FilaroBatchReport::set_manifest(std::vector<FilaroManifestRow> rows) {
    manifest_ = FilaroListing::with_totals(std::move(rows));
    return manifest_->count;
}

void FilaroBatchReport::extend_manifest(std::vector<FilaroManifestRow> rows) {
    // This return comes before a manifest could be created, which is what keeps an absent one
    // absent.
    if (rows.empty()) return;
    if (!manifest_) {
        set_manifest(std::move(rows));
        return;
    }
    for (auto& r : rows) manifest_->rows.push_back(std::move(r));
    // The totals are made anew from the whole list, as those in manifest_ do not cover the rows
    // just appended.
    manifest_ = FilaroListing::with_totals(std::move(manifest_->rows));
}

nlohmann::json FilaroBatchReport::summary_json() const {
    nlohmann::json out{{"failed", summary.failed},
                       {"skipped", summary.skipped},
                       {"succeeded", summary.succeeded},
                       {"total", summary.booked}};
    if (summary.unknown > 0) out["unknown"] = summary.unknown;
    return out;
}

Result<void> finish_single_transfer(const SingleTransferRow& row, const std::optional<std::string>& report_path,
                                    bool failures_only) {
    // Leaving before open() means that no file is created either, not even one with just a header.
    if (!report_path || (failures_only && row.status != "failed")) return {};
    FilaroBatchReport report{std::string(row.command)};
    // The failures-only choice was settled above, so the report is opened unfiltered.
    if (auto r = report.open(report_path, false); !r) return r;
    // A status other than "skipped" and "succeeded" is recorded as a failure, with empty text when
    // the row has no error.
    if (row.status == "skipped") report.record_skipped(row.operation, row.source, row.destination);
    else if (row.status == "succeeded") report.record_succeeded(row.operation, row.source, row.destination);
    else report.record_failed_text(row.operation, row.source, row.destination, row.error.value_or(""));
    return report.finalize();
}

std::string filaro_command_slug(std::string_view label) { return support::report_file_stem(label, "qo-filaro "); }

Result<std::string> resolve_batch_report_path(const Profile& profile, const std::optional<std::string>& given,
                                              std::string_view label) {
    // A given path skips the profile's format check and the write probe of the folder.
    if (given) return support::expand_tilde(*given).string();
    if (auto r = check_batch_report_format(profile); !r) return fail(r.error());
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    // The process id and the milliseconds keep concurrent and repeated runs of one command from
    // sharing a file.
    return fmt::format("{}/{}-{}-{}.csv", *dir, filaro_command_slug(label), ::getpid(), support::report_time_ms());
}

Result<std::optional<std::string>> resolve_filaro_manifest_path(const Profile& profile,
                                                                const std::optional<std::string>& given,
                                                                bool no_manifest, std::string_view label) {
    // This is tested first, so it wins even when a manifest path is given too.
    if (no_manifest) return std::optional<std::string>{};
    if (given) return std::optional<std::string>(support::expand_tilde(*given).string());
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    return std::optional<std::string>(fmt::format("{}/{}-manifest-{}-{}.csv", *dir, filaro_command_slug(label),
                                                  ::getpid(), support::report_time_ms()));
}

const char* batch_status(const FilaroBatchReport& report) { return batch::run_status(report.summary); }

int batch_exit_code(const FilaroBatchReport& report) {
    // An interruption outranks failed rows. Without one, skipped rows alone still give 0.
    if (support::interrupted()) return support::kInterruptedExitCode;
    return report.summary.failed ? 1 : 0;
}

}  // namespace mirel::filaro

#include "filaro/handler/transfer/batch_report.hpp"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/transfer_options.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/interrupted_items.hpp"
#include "core/support/private_file.hpp"
#include "core/support/report_dir.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kReportHeader = {"command", "operation", "source", "destination", "status", "error"};

Result<std::string> report_dir(const Profile& profile) {
    std::string dir = profile.batch_report_dir.value_or("~/.zub/reports/qo-filaro");
    while (!dir.empty() && dir.ends_with('/')) dir.pop_back();
    return support::writable_report_dir(dir.empty() ? "." : support::expand_tilde(dir).string(),
                                        ".filaro-write-probe-");
}

}  // namespace

Result<void> FilaroBatchReport::open(const std::optional<std::string>& path, bool failures_only) {
    failures_only_ = failures_only;
    if (!path) return {};
    fs::path p(*path);
    if (p.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        if (ec) return fail(CliError::io_errno(ec.value()));
    }
    auto w = ReportWriter::open(p, kReportHeader);
    if (!w) return fail(w.error());
    writer_.emplace(std::move(*w));
    return {};
}

void FilaroBatchReport::row(std::string_view operation, std::string_view source,
                            std::optional<std::string_view> destination, std::string_view status,
                            std::string_view error) {
    ++total;
    // An outcome nobody knows needs the same look as a failure.
    if (!writer_ || write_error_ || (failures_only_ && status != "failed" && status != "unknown")) return;
    auto r = writer_->write_line({command_, std::string(operation), std::string(source),
                                  std::string(destination.value_or("")), std::string(status), std::string(error)});
    if (!r) write_error_ = r.error();
}

void FilaroBatchReport::record_succeeded(std::string_view operation, std::string_view source,
                                         std::optional<std::string_view> destination) {
    ++succeeded;
    row(operation, source, destination, "succeeded", "");
}

void FilaroBatchReport::record_skipped(std::string_view operation, std::string_view source,
                                       std::optional<std::string_view> destination) {
    ++skipped;
    row(operation, source, destination, "skipped", "");
}

void FilaroBatchReport::record_failed(std::string_view operation, std::string_view source,
                                      std::optional<std::string_view> destination, const CliError& error) {
    if (error.cancelled() && operation == "download") {
        ++skipped;
        row(operation, source, destination, "skipped", support::kItemNothingWritten);
        return;
    }
    if (error.cancelled()) {
        ++unknown;
        row(operation, source, destination, "unknown", support::kItemOutcomeUnknown);
        return;
    }
    record_failed_text(operation, source, destination, error.display());
}

void FilaroBatchReport::record_not_started(std::string_view operation, std::string_view source,
                                           std::optional<std::string_view> destination) {
    ++skipped;
    row(operation, source, destination, "skipped", support::kItemNotStarted);
}

void FilaroBatchReport::record_failed_text(std::string_view operation, std::string_view source,
                                           std::optional<std::string_view> destination, std::string_view error) {
    ++failed;
    row(operation, source, destination, "failed", error);
}

void FilaroBatchReport::record_not_run(std::string_view operation, std::string_view source,
                                       std::optional<std::string_view> destination) {
    if (support::interrupted()) record_not_started(operation, source, destination);
    else record_skipped(operation, source, destination);
}

std::uint64_t FilaroBatchReport::set_manifest(std::vector<FilaroManifestRow> rows) {
    manifest_ = FilaroListing::with_totals(std::move(rows));
    return manifest_->count;
}

void FilaroBatchReport::extend_manifest(std::vector<FilaroManifestRow> rows) {
    if (rows.empty()) return;
    if (!manifest_) {
        set_manifest(std::move(rows));
        return;
    }
    for (auto& r : rows) manifest_->rows.push_back(std::move(r));
    manifest_ = FilaroListing::with_totals(std::move(manifest_->rows));
}

nlohmann::json FilaroBatchReport::summary_json() const {
    nlohmann::json out{{"failed", failed}, {"skipped", skipped}, {"succeeded", succeeded}, {"total", total}};
    if (unknown > 0) out["unknown"] = unknown;
    return out;
}

bool FilaroBatchReport::healthy() const {
    if (write_error_) return false;
    if (writer_) {
        if (auto r = writer_->flush(); !r) write_error_ = r.error();
    }
    return !write_error_;
}

Result<void> FilaroBatchReport::finalize() {
    if (writer_) {
        auto r = writer_->close();
        writer_.reset();
        if (!r && !write_error_) write_error_ = r.error();
    }
    if (write_error_) return fail(*write_error_);
    return {};
}

Result<void> finish_single_transfer(const SingleTransferRow& row, const std::optional<std::string>& report_path,
                                    bool failures_only) {
    if (!report_path || (failures_only && row.status != "failed")) return {};
    FilaroBatchReport report{std::string(row.command)};
    if (auto r = report.open(report_path, false); !r) return r;
    if (row.status == "skipped") report.record_skipped(row.operation, row.source, row.destination);
    else if (row.status == "succeeded") report.record_succeeded(row.operation, row.source, row.destination);
    else report.record_failed_text(row.operation, row.source, row.destination, row.error.value_or(""));
    return report.finalize();
}

std::string filaro_command_slug(std::string_view label) { return support::report_file_stem(label, "qo-filaro "); }

Result<std::string> resolve_batch_report_path(const Profile& profile, const std::optional<std::string>& given,
                                              std::string_view label) {
    if (given) return support::expand_tilde(*given).string();
    if (auto r = check_batch_report_format(profile); !r) return fail(r.error());
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    return fmt::format("{}/{}-{}-{}.csv", *dir, filaro_command_slug(label), ::getpid(), support::report_time_ms());
}

Result<std::optional<std::string>> resolve_filaro_manifest_path(const Profile& profile,
                                                                const std::optional<std::string>& given,
                                                                bool no_manifest, std::string_view label) {
    if (no_manifest) return std::optional<std::string>{};
    if (given) return std::optional<std::string>(support::expand_tilde(*given).string());
    auto dir = report_dir(profile);
    if (!dir) return fail(dir.error());
    return std::optional<std::string>(fmt::format("{}/{}-manifest-{}-{}.csv", *dir, filaro_command_slug(label),
                                                  ::getpid(), support::report_time_ms()));
}

const char* batch_status(const FilaroBatchReport& report) {
    if (support::interrupted()) return "interrupted";
    return report.failed ? "partial_failure" : "succeeded";
}

int batch_exit_code(const FilaroBatchReport& report) {
    if (support::interrupted()) return support::kInterruptedExitCode;
    return report.failed ? 1 : 0;
}

}  // namespace mirel::filaro

#include "core/batch/report.hpp"

#include <limits>

#include "core/support/interrupt.hpp"
#include "core/support/interrupted_items.hpp"

namespace mirel::batch {

Report::Report(std::unique_ptr<ReportFace> face) : face_(std::move(face)) {}

Result<void> Report::open(const std::optional<std::string>& path, bool failures_only) {
    failures_only_ = failures_only;
    writer_.reset();
    trouble_.reset();
    next_number_ = 1;
    if (!path) return {};
    auto w = ReportWriter::open(*path, face_->columns());
    if (!w) return fail(w.error());
    writer_.emplace(std::move(*w));
    return {};
}

void Report::record_succeeded(std::string_view operation, std::string_view source,
                              std::optional<std::string_view> destination) {
    ++summary.succeeded;
    book({operation, source, destination, ItemStatus::Succeeded});
}

void Report::record_skipped(std::string_view operation, std::string_view source,
                            std::optional<std::string_view> destination) {
    ++summary.skipped;
    book({operation, source, destination, ItemStatus::Skipped});
}

void Report::record_failed(std::string_view operation, std::string_view source,
                           std::optional<std::string_view> destination, const CliError& error) {
    if (error.cancelled() && operation == "download") {
        ++summary.skipped;
        book({operation, source, destination, ItemStatus::Skipped, nullptr, support::kItemNothingWritten});
        return;
    }
    if (error.cancelled()) {
        ++summary.unknown;
        book({operation, source, destination, ItemStatus::Unknown, &error, support::kItemOutcomeUnknown});
        return;
    }
    ++summary.failed;
    book({operation, source, destination, ItemStatus::Failed, &error});
}

void Report::record_failed_text(std::string_view operation, std::string_view source,
                                std::optional<std::string_view> destination, std::string_view error) {
    ++summary.failed;
    book({operation, source, destination, ItemStatus::Failed, nullptr, error});
}

void Report::record_not_started(std::string_view operation, std::string_view source,
                                std::optional<std::string_view> destination) {
    ++summary.skipped;
    book({operation, source, destination, ItemStatus::Skipped, nullptr, support::kItemNotStarted});
}

void Report::record_not_run(std::string_view operation, std::string_view source,
                            std::optional<std::string_view> destination) {
    if (support::interrupted()) record_not_started(operation, source, destination);
    else record_skipped(operation, source, destination);
}

void Report::book(const Row& row) {
    ++summary.booked;
    if (!writer_) return;
    const std::uint64_t in_order = next_number_;
    if (next_number_ != std::numeric_limits<std::uint64_t>::max()) ++next_number_;
    // Every row takes its number, even one failures-only leaves out.
    auto number = face_->number(row, in_order);
    if (!number) {
        if (!trouble_) trouble_ = Trouble{std::move(number.error()), std::nullopt};
        return;
    }
    // An outcome nobody knows needs the same look as a failure.
    if (failures_only_ && row.status != ItemStatus::Failed && row.status != ItemStatus::Unknown) return;
    if (auto r = writer_->write_line(face_->cells(row, *number)); !r && !trouble_)
        trouble_ = Trouble{r.error().display(), r.error()};
}

bool Report::healthy() const {
    if (writer_)
        if (auto r = writer_->flush(); !r && !trouble_) trouble_ = Trouble{r.error().display(), r.error()};
    return !trouble_;
}

Result<void> Report::finalize() {
    if (!writer_) return {};
    auto closed = writer_->close();
    writer_.reset();
    if (!closed && !trouble_) trouble_ = Trouble{closed.error().display(), closed.error()};
    return face_->finish(trouble_ ? &*trouble_ : nullptr);
}

std::optional<CliError> run_error(const std::optional<CliError>& error) {
    if (support::interrupted()) return std::nullopt;
    return error;
}

std::optional<CliError> run_error(const Result<void>& run) {
    return run_error(run ? std::nullopt : std::optional<CliError>(run.error()));
}

const char* run_status(const Counts& counts) {
    if (support::interrupted()) return "interrupted";
    return counts.failed > 0 ? "partial_failure" : "succeeded";
}

}  // namespace mirel::batch

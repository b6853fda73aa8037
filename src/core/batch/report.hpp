#pragma once
// The report of a batch run: the counters of its summary and, with a path,
// the streamed CSV file (its only writer). Every family books an item the
// same way; what its file looks like (the columns, the cells of a row, a row
// it refuses, the checks at the end) is its face. Rows are booked on the
// driver's thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/outcome.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/error.hpp"

namespace mirel::batch {

struct Counts {
    // Set by the driver: the items it planned or admitted.
    std::uint64_t planned = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
    // Cancelled by Ctrl-C while its request was out: the service may or may
    // not have carried it out.
    std::uint64_t unknown = 0;
    // Every row booked, whatever its status.
    std::uint64_t booked = 0;
    // Sizes of the items that succeeded, added by the driver.
    std::uint64_t succeeded_bytes = 0;
};

// One booked row as the face sees it.
struct Row {
    std::string_view operation{};
    std::string_view source{};
    std::optional<std::string_view> destination{};
    ItemStatus status = ItemStatus::Succeeded;
    // The error of a failure, and of a cancelled request whose outcome is unknown.
    const CliError* error = nullptr;
    // What the row says in place of the error's own text.
    std::optional<std::string_view> note{};
};

// The first row that could not be booked: a write that failed (its error
// kept) or a row the face refused.
struct Trouble {
    std::string text;
    std::optional<CliError> error;
};

class ReportFace {
public:
    virtual ~ReportFace() = default;
    virtual std::vector<std::string> columns() const = 0;
    // The number of a row about to be written: `in_order` counts the rows of
    // the file as they come (1, 2, ...). A text instead refuses the row: it is
    // not written and the run fails at its end.
    virtual std::expected<std::uint64_t, std::string> number(const Row& row, std::uint64_t in_order) {
        (void)row;
        return in_order;
    }
    virtual std::vector<std::string> cells(const Row& row, std::uint64_t number) const = 0;
    // The file is closed; `trouble` is the first row that could not be
    // booked, if any. Runs once per opened file.
    virtual Result<void> finish(const Trouble* trouble) = 0;
};

class Report {
public:
    explicit Report(std::unique_ptr<ReportFace> face);
    Report(Report&&) noexcept = default;
    Report& operator=(Report&&) = delete;
    virtual ~Report() = default;

    // Creates the file with the face's header (stale parts of an earlier run
    // of this program removed); without a path only the counters run.
    Result<void> open(const std::optional<std::string>& path, bool failures_only);

    // Count one outcome and write its row.
    void record_succeeded(std::string_view operation, std::string_view source,
                          std::optional<std::string_view> destination = std::nullopt);
    void record_skipped(std::string_view operation, std::string_view source,
                        std::optional<std::string_view> destination = std::nullopt);
    // An error that Ctrl-C's cancellation caused is no failure of the item:
    // a download wrote nothing ("skipped"); anything else reached the service,
    // which may have done it ("unknown").
    void record_failed(std::string_view operation, std::string_view source,
                       std::optional<std::string_view> destination, const CliError& error);
    // A failure known by its text only.
    void record_failed_text(std::string_view operation, std::string_view source,
                            std::optional<std::string_view> destination, std::string_view error);
    // A planned item the run stopped before it began: "skipped", saying so.
    void record_not_started(std::string_view operation, std::string_view source,
                            std::optional<std::string_view> destination = std::nullopt);
    // A planned step that does not run: not started after Ctrl-C, else skipped.
    void record_not_run(std::string_view operation, std::string_view source,
                        std::optional<std::string_view> destination = std::nullopt);

    const std::optional<Trouble>& trouble() const { return trouble_; }
    // Destructive steps run only while this holds, so none goes unrecorded:
    // every row booked so far is written out before it answers.
    bool healthy() const;
    // Closes the file and runs the face's checks: a row that could not be
    // booked fails the run here.
    Result<void> finalize();

    Counts summary;

protected:
    ReportFace& face() const { return *face_; }

private:
    void book(const Row& row);

    std::unique_ptr<ReportFace> face_;
    // healthy() writes out the gathered rows first.
    mutable std::optional<ReportWriter> writer_;
    mutable std::optional<Trouble> trouble_;
    bool failures_only_ = false;
    std::uint64_t next_number_ = 1;
};

// The status of a run's summary: "interrupted" after Ctrl-C (the items it
// never started are in no count, so it must not claim success),
// "partial_failure" when an item failed, else "succeeded".
const char* run_status(const Counts& counts);

// The error a run's command ends with instead of its summary: none once
// Ctrl-C stopped the run, so a listing it cut short still ends with the
// summary of what was done.
std::optional<CliError> run_error(const Result<void>& run);
std::optional<CliError> run_error(const std::optional<CliError>& error);

}  // namespace mirel::batch

#pragma once
// CSV files of reports and manifests: one line per row, streamed into
// numbered part files of at most 50 MiB each, so a huge run never holds its
// report in memory and never grows one file without bound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"

namespace mirel {

// A cell quoted only when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view v);
std::string csv_line(const std::vector<std::string>& cells);

inline constexpr std::uint64_t kReportPartLimit = 52428800;

// Part n (n >= 2) of a report: "<stem>.part-<nnnn>.csv" beside part 1.
std::filesystem::path report_part_path(const std::filesystem::path& base, std::uint32_t part);

// The report or manifest at `base`, its numbered parts and their list are
// the run's own files (run_files.hpp), never its items. Opening the writer
// claims them too.
void claim_report_files(const std::filesystem::path& base);

// Reads a "<base>.parts" list: false unless it begins with this program's
// marker line; otherwise `each` gets every recorded part name (bare file
// names, in order) until it returns false. Lines too long to be a name are
// skipped unread, so a huge file takes no more memory than a name.
bool read_report_ledger(const std::filesystem::path& base, std::istream& in,
                        const std::function<bool(const std::string&)>& each);

struct OpenPart {
    int fd = -1;
    std::uint64_t bytes = 0;
};
// Opens a part, writing the header into an empty file only.
Result<OpenPart> open_report_part(const std::filesystem::path& base, std::uint32_t part, std::string_view header,
                                  bool truncate);

class ReportWriter {
public:
    // Removes the numbered parts an earlier run of this program recorded
    // beside the base (a list kept in "<base>.parts"), never other files.
    static Result<ReportWriter> open(const std::filesystem::path& base, const std::vector<std::string>& header,
                                     std::uint64_t part_limit = kReportPartLimit);
    ReportWriter(ReportWriter&& o) noexcept;
    ReportWriter& operator=(ReportWriter&&) = delete;
    ~ReportWriter();
    // Rows gather in memory and go out in large writes (a batch of ten
    // thousand unchanged files would otherwise cost as many writes).
    Result<void> write_line(const std::vector<std::string>& cells);
    // Writes what gathered.
    Result<void> flush();
    std::uint32_t part() const { return part_; }
    // Writes what gathered and closes the current part; its error is the
    // last write's.
    Result<void> close();

private:
    ReportWriter() = default;
    std::filesystem::path base_;
    std::string header_;
    int fd_ = -1;
    std::uint32_t part_ = 1;
    std::uint64_t bytes_ = 0;  // of the current part, the gathered rows included
    std::uint64_t limit_ = kReportPartLimit;
    bool ledger_owned_ = false;
    std::string pending_;
};

}  // namespace mirel

#pragma once
// Batch report and manifest CSV files: one row per finished item (or planned
// action), streamed into numbered part files of at most 50 MiB.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/agent/error.hpp"

namespace mirel::zub::transfer {

std::string csv_line(const std::vector<std::string>& cells);

inline constexpr std::uint64_t kReportPartLimit = 52428800;

// Part n (n >= 2) of a report: "<stem>.part-<nnnn>.csv" beside part 1.
std::filesystem::path report_part_path(const std::filesystem::path& base, std::uint32_t part);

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
    Result<void> write_line(const std::vector<std::string>& cells);
    std::uint32_t part() const { return part_; }

private:
    ReportWriter() = default;
    std::filesystem::path base_;
    std::string header_;
    int fd_ = -1;
    std::uint32_t part_ = 1;
    std::uint64_t bytes_ = 0;
    std::uint64_t limit_ = kReportPartLimit;
};

struct BatchReportItem {
    std::string operation;
    std::string source;
    std::optional<std::string> destination;
    std::string status;  // "succeeded", "failed" or "skipped"
    std::optional<std::string> error_kind;
    std::optional<std::int32_t> error_code;
    std::optional<std::string> message;
    bool retryable = false;
};
BatchReportItem build_report_item(std::string operation, std::string source, std::optional<std::string> destination,
                                  std::string status, const CliError* error);
std::vector<std::string> build_report_row(std::string_view command, const BatchReportItem& item,
                                          std::optional<std::uint64_t> action_id);
extern const std::vector<std::string> kReportColumns;

struct ManifestAction {
    std::string operation;
    std::string relative_key;
    std::string source;
    std::optional<std::string> destination;
    std::uint64_t size = 0;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::uint64_t> crc64;
    std::uint8_t schema_version = 2;
    std::uint64_t action_id = 0;
    std::optional<std::uint64_t> depends_on_action_id;
};
extern const std::vector<std::string> kManifestColumns;
struct NumberedManifest {
    std::vector<ManifestAction> actions;
    std::uint64_t count = 0, bytes = 0;
};
NumberedManifest number_manifest_actions(std::vector<ManifestAction> actions);
std::vector<std::string> manifest_row(std::string_view command, const ManifestAction& a);

class BatchReport {
public:
    static Result<BatchReport> open(const std::optional<std::filesystem::path>& path, std::string command_label,
                                    bool failures_only, const std::optional<std::vector<ManifestAction>>& manifest);
    void record_succeeded(std::string op, std::string source, std::optional<std::string> dest);
    void record_skipped(std::string op, std::string source, std::optional<std::string> dest);
    void record_failed(std::string op, std::string source, std::optional<std::string> dest, const CliError& e);
    void record(const BatchReportItem& item);
    std::uint64_t succeeded = 0, failed = 0, skipped = 0;
    const std::optional<std::string>& first_error() const { return first_error_; }

private:
    std::optional<ReportWriter> writer_;
    std::string command_;
    bool failures_only_ = false;
    bool has_manifest_ = false;
    std::map<std::tuple<std::string, std::string, std::optional<std::string>>, std::deque<std::uint64_t>> queues_;
    std::uint64_t next_action_id_ = 1;
    std::optional<std::string> first_error_;
};

// "qo-zub cp" -> "cp", spaces to "-".
std::string report_file_stem(std::string_view command);
std::string version_uri(std::string_view bucket, std::string_view key, std::string_view version_id);

// One row appended to a single command's report (header only into an empty file).
Result<void> write_single_item_report(const std::optional<std::filesystem::path>& path, std::string_view operation,
                                      std::string_view source, const std::optional<std::string>& destination,
                                      std::string_view status);

}  // namespace mirel::zub::transfer

#pragma once
// Batch report and manifest CSV files: one row per finished item (or planned
// action), streamed into numbered part files of at most 50 MiB.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/batch/book.hpp"
#include "core/batch/report.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/error.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::transfer {

using mirel::csv_line;
using mirel::kReportPartLimit;
using mirel::open_report_part;
using mirel::OpenPart;
using mirel::read_report_ledger;
using mirel::report_part_path;
using mirel::ReportWriter;

struct BatchReportItem {
    std::string operation;
    std::string source;
    std::optional<std::string> destination;
    std::string status;  // "succeeded", "failed", "skipped" or "unknown"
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
    std::string operation{};
    std::string relative_key{};
    std::string source{};
    std::optional<std::string> destination{};
    std::uint64_t size = 0;
    std::optional<std::string> etag{};
    std::optional<std::string> last_modified{};
    std::optional<std::uint64_t> crc64{};
    std::uint8_t schema_version = 2;
    std::uint64_t action_id = 0;
    std::optional<std::uint64_t> depends_on_action_id{};
    // What a sync delete-extra row removes, made with the row (its `source`
    // is that end's text); rows read from a file or planned from items have
    // none. Never written out.
    std::optional<high_level::Endpoint> target{};
};
extern const std::vector<std::string> kManifestColumns;
struct NumberedManifest {
    std::vector<ManifestAction> actions;
    std::uint64_t count = 0, bytes = 0;
};
NumberedManifest number_manifest_actions(std::vector<ManifestAction> actions);
std::vector<std::string> manifest_row(std::string_view command, const ManifestAction& a);

// The actions of one batch in plan order, numbered 1..count.
struct ManifestPlan {
    std::vector<ManifestAction> actions;
    std::uint64_t count = 0;
    std::uint64_t total_bytes = 0;
};
ManifestPlan make_manifest_plan(std::vector<ManifestAction> actions);

// "copy" when both ends are object locations, "upload", "download" or "local-copy".
std::string transfer_operation_name(const high_level::Endpoint& source, const high_level::Endpoint& destination);

// The text of a planned item's end, whether the item holds texts or targets.
inline const std::string& target_text(const std::string& s) { return s; }
inline const std::optional<std::string>& target_text(const std::optional<std::string>& s) { return s; }
inline const std::string& target_text(const high_level::Endpoint& e) { return e.text(); }

// An action of a planned item; works on any item type carrying the planned
// fields (relative_key, source, destination, size, etag, last_modified, crc64).
template <class Item>
ManifestAction manifest_action_from_item(const Item& item, std::string operation) {
    ManifestAction a;
    a.operation = std::move(operation);
    a.relative_key = item.relative_key;
    a.source = target_text(item.source);
    a.destination = target_text(item.destination);
    a.size = item.size;
    a.etag = item.etag;
    a.last_modified = item.last_modified;
    a.crc64 = item.crc64;
    return a;
}
// One action per cp item, its word from the two sides.
template <class Item>
ManifestPlan plan_transfer_actions(const std::vector<Item>& items) {
    std::vector<ManifestAction> out;
    out.reserve(items.size());
    for (const auto& it : items)
        out.push_back(manifest_action_from_item(it, transfer_operation_name(it.source, it.destination)));
    return make_manifest_plan(std::move(out));
}
// Two actions per mv item: its copy, then the source delete depending on it.
template <class Item>
ManifestPlan plan_mv_actions(const std::vector<Item>& items) {
    std::vector<ManifestAction> out;
    out.reserve(items.size() * 2);
    for (const auto& it : items) {
        out.push_back(manifest_action_from_item(it, "copy"));
        ManifestAction del = manifest_action_from_item(it, "delete-source");
        del.destination.reset();
        out.push_back(std::move(del));
    }
    ManifestPlan plan = make_manifest_plan(std::move(out));
    for (std::size_t i = 1; i < plan.actions.size(); i += 2)
        plan.actions[i].depends_on_action_id = plan.actions[i - 1].action_id;
    return plan;
}
// The one action of a hierarchical rename.
ManifestPlan plan_mv_rename_actions(std::string relative_key, std::string source, std::string destination);

// mv on a hierarchical bucket: when enabled and no item already removes the
// source folder's own marker object ("<key>/"), one more "delete-source"
// action for it, the plan renumbered.
ManifestPlan plan_source_marker_delete(ManifestPlan plan, std::string_view bucket,
                                       const std::optional<std::string>& source_key,
                                       const std::vector<std::string>& item_sources, bool enabled);

// SHA-256 over the three fields, each as 0x00 when absent or 0x01, its
// length (64-bit big endian) and its bytes: an absent destination and an
// empty one give different keys.
using ActionKey = std::array<std::uint8_t, 32>;
ActionKey action_key(std::string_view operation, std::string_view source,
                     std::optional<std::string_view> destination);

// Writes the 12-column manifest; nothing without a path.
Result<void> write_manifest(const std::optional<std::string>& path, std::string_view label, const ManifestPlan& plan);

// The counts of a batch summary.
using PlanSummary = ::mirel::batch::Counts;
// {"failed","planned","skipped","succeeded"}, and "unknown" when an item's
// outcome is.
nlohmann::json serialize_plan_summary(const PlanSummary& s);

// "warn: <operation> <source> failed: <error>".
std::string item_failed_warning(const ::mirel::batch::ItemEnd& end, const CliError& error);

// The object family's face of the one batch report: the 11-column file.
// With a plan every row takes the id of a planned action with the same
// (operation, source, destination), and a row that matches none fails the
// run; without one rows are numbered as they are recorded.
class BatchReport : public ::mirel::batch::Report {
public:
    BatchReport();
    BatchReport(BatchReport&&) noexcept = default;

    Result<void> open(const std::optional<std::string>& path, std::string_view label, bool failures_only,
                      const ManifestPlan* plan = nullptr);

    // The earlier factory form: a manifest given as its numbered actions.
    static Result<BatchReport> open(const std::optional<std::filesystem::path>& path, std::string command_label,
                                    bool failures_only, const std::optional<std::vector<ManifestAction>>& manifest);

    using ::mirel::batch::Report::record_failed;
    // The same, plus the "warn: " line of item_failed_warning on standard
    // error (none for a cancellation).
    void record_failed(std::string_view operation, std::string_view source, const CliError& error);

    // The first row that could not be written, or that matched no action.
    std::optional<std::string> first_error() const;
    // Planned action ids that no row has taken yet.
    std::uint64_t missing_actions() const;
};

// A report opened with its planned count (the plan's count when one is given).
Result<BatchReport> open_batch_report(std::uint64_t planned, const std::optional<std::string>& path,
                                      std::string_view label, bool failures_only, const ManifestPlan* plan = nullptr);

// "qo-zub cp" -> "cp", spaces to "-".
std::string report_file_stem(std::string_view command);
// The folder of a run's default report, the one its dry run plans: the
// profile's batch_report_dir (or the built-in default) through
// edition_scoped_dir.
std::string report_dir_for(const std::optional<std::string>& profile, bool internal_edition);
std::string version_uri(std::string_view bucket, std::string_view key, std::string_view version_id);

// One row appended to a single command's report (header only into an empty file).
Result<void> write_single_row_report(const std::filesystem::path& path, const std::vector<std::string>& cells);
Result<void> write_single_item_report(const std::optional<std::filesystem::path>& path, std::string_view operation,
                                      std::string_view source, const std::optional<std::string>& destination,
                                      std::string_view status);

Result<void> write_single_error_report(const std::optional<std::filesystem::path>& path, std::string_view operation,
                                       std::string_view source, const std::optional<std::string>& destination,
                                       const CliError& error);

}  // namespace mirel::zub::transfer

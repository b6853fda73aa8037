/*
 * Turns planned and finished transfer items into CSV rows and matches the two against each other.
 * Planned actions are numbered by position, written out by write_manifest, and loaded into the
 * report's face as queues of ids keyed by a hash of operation, source and destination. Each result
 * row of a planned batch then takes the next id under its key, and finish fails while ids are left
 * over. Opening a BatchReport fills those queues, so it comes before any recording. Reports of a
 * single item bypass the queues and write one row directly.
 */
#include "zub/handler/transfer/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/report_dir.hpp"
#include "zub/handler/listing/manifest.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

// The order is a contract with build_report_row, which fills its cells by position: a column added
// or moved here needs the same change there.
const std::vector<std::string> kReportColumns = {"command", "operation",  "source",    "destination",
                                                 "status",  "error_kind", "error_code", "message",
                                                 "retryable", "schema_version", "action_id"};
// Same order as the cells of manifest_row, which are matched to these names by position only.
const std::vector<std::string> kManifestColumns = {
    "command", "operation", "relative_key",   "source",    "destination", "size", "etag", "crc64", "last_modified",
    "schema_version", "action_id", "depends_on_action_id"};

// A null `error` leaves kind, code and message unset and `retryable` false, so successes and skips
// pass through here too.
BatchReportItem build_report_item(std::string operation, std::string source, std::optional<std::string> destination,
                                  std::string status, const CliError* error) {
    BatchReportItem it{std::move(operation), std::move(source), std::move(destination), std::move(status), {}, {}, {},
                       false};
    if (error) {
        it.error_kind = std::string(error->kind_name());
        it.error_code = error->exit_code();
        it.message = error->display();
        auto v = error->variant();
        // Only rate limiting, failed transfers and HTTP errors are marked retryable; any other
        // variant, such as a validation error, is written as "false".
        it.retryable = v == CliError::Variant::RateLimited || v == CliError::Variant::TransferFailed ||
                       v == CliError::Variant::Http;
    }
    return it;
}

// Absent optional values become empty cells, so the row has 11 cells whatever is set. The literal
// "2" is the schema_version cell, the same value number_manifest_actions gives to the planned
// actions.
std::vector<std::string> build_report_row(std::string_view command, const BatchReportItem& i,
                                          std::optional<std::uint64_t> action_id) {
    return {std::string(command),
            i.operation,
            i.source,
            i.destination.value_or(""),
            i.status,
            i.error_kind.value_or(""),
            i.error_code ? std::to_string(*i.error_code) : "",
            i.message.value_or(""),
            i.retryable ? "true" : "false",
            "2",
            action_id ? std::to_string(*action_id) : ""};
}

// Ids follow the position in the vector and overwrite earlier ones: sizes 10, 0 and 5 get ids 1, 2
// and 3, with count 3 and bytes 15. depends_on_action_id is left alone, so renumbering a plan
// keeps its dependencies right only if the existing actions stay in their places.
NumberedManifest number_manifest_actions(std::vector<ManifestAction> actions) {
    NumberedManifest m;
    for (auto& a : actions) {
        a.action_id = ++m.count;
        a.schema_version = 2;
        m.bytes += a.size;
    }
    m.actions = std::move(actions);
    return m;
}

std::vector<std::string> manifest_row(std::string_view command, const ManifestAction& a) {
    // An unset number gives an empty cell, which keeps it apart from a real 0.
    auto opt = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string(); };
    return {std::string(command), a.operation, a.relative_key, a.source, a.destination.value_or(""),
            std::to_string(a.size), a.etag.value_or(""), opt(a.crc64), a.last_modified.value_or(""),
            std::to_string(a.schema_version), std::to_string(a.action_id), opt(a.depends_on_action_id)};
}

ManifestPlan make_manifest_plan(std::vector<ManifestAction> actions) {
    auto n = number_manifest_actions(std::move(actions));
    return ManifestPlan{std::move(n.actions), n.count, n.bytes};
}

std::string transfer_operation_name(const high_level::Endpoint& source, const high_level::Endpoint& destination) {
    if (source.is_object() && destination.is_object()) return "copy";
    if (destination.is_object()) return "upload";
    if (source.is_object()) return "download";
    return "local-copy";
}


// A rename is planned as one action however many objects lie below the source, and its size stays
// 0, so the plan's byte total is 0 as well.
ManifestPlan plan_mv_rename_actions(std::string relative_key, std::string source, std::string destination) {
    ManifestAction a;
    a.operation = "rename-recursive";
    a.relative_key = std::move(relative_key);
    a.source = std::move(source);
    a.destination = std::move(destination);
    return make_manifest_plan({std::move(a)});
}

// Hands the plan back unchanged when disabled, without a source key, for the bucket root, or when
// the marker is already among the items. For the key "/logs/" the slashes are trimmed and one is
// put back, giving the marker "logs/".
ManifestPlan plan_source_marker_delete(ManifestPlan plan, std::string_view bucket,
                                       const std::optional<std::string>& source_key,
                                       const std::vector<std::string>& item_sources, bool enabled) {
    if (!enabled || !source_key) return plan;
    std::string key = *source_key;
    while (key.starts_with('/')) key.erase(0, 1);
    while (key.ends_with('/')) key.pop_back();
    if (key.empty()) return plan;  // the bucket root has no marker
    key += '/';
    std::string uri = fmt::format("zub://{}/{}", bucket, key);
    if (std::find(item_sources.begin(), item_sources.end(), uri) != item_sources.end()) return plan;
    ManifestAction a;
    a.operation = "delete-source";
    a.relative_key = key;
    a.source = std::move(uri);
    // Appending at the end keeps the earlier ids through the renumbering: after four actions the
    // marker gets id 5, and a delete that depends on action 3 still points to it.
    plan.actions.push_back(std::move(a));
    return make_manifest_plan(std::move(plan.actions));
}

// The presence byte and length before each field keep the boundaries in the hash. Without them
// ("ab", "c") and ("a", "bc") would run together into the same bytes and share a key.
ActionKey action_key(std::string_view operation, std::string_view source,
                     std::optional<std::string_view> destination) {
    std::vector<std::uint8_t> bytes;
    // The 27 extra bytes are three fields with one presence byte and eight length bytes each; an
    // absent field uses just one of its nine.
    bytes.reserve(operation.size() + source.size() + (destination ? destination->size() : 0) + 27);
    auto field = [&](std::optional<std::string_view> f) {
        if (!f) {
            bytes.push_back(0);
            return;
        }
        bytes.push_back(1);
        const std::uint64_t n = f->size();
        // Most significant byte first: a length of 5 is written as seven zero bytes and then 5.
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(n >> shift));
        bytes.insert(bytes.end(), f->begin(), f->end());
    };
    field(operation);
    field(source);
    field(destination);
    std::string digest = crypto::sha256(bytes);
    ActionKey key{};
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun; `key` starts
    // zeroed.
    std::copy_n(digest.begin(), std::min(digest.size(), key.size()), key.begin());
    return key;
}

// Stops at the first row that cannot be written and returns its error. On the normal way out the
// result of close is returned, so a failure that shows up only on closing still reaches the
// caller.
Result<void> write_manifest(const std::optional<std::string>& path, std::string_view label, const ManifestPlan& plan) {
    if (!path) return {};
    auto w = ReportWriter::open(*path, kManifestColumns);
    if (!w) return fail(w.error());
    const std::string command = std::string(label);
    for (const auto& a : plan.actions)
        if (auto r = w->write_line(manifest_row(command, a)); !r) return r;
    return w->close();
}

nlohmann::json serialize_plan_summary(const PlanSummary& s) {
    nlohmann::json out{{"failed", s.failed}, {"planned", s.planned}, {"skipped", s.skipped}, {"succeeded", s.succeeded}};
    // The member is left out at zero, so readers must treat its absence as none.
    if (s.unknown > 0) out["unknown"] = s.unknown;
    return out;
}

namespace {

// Supplies the columns, ids and cells of the object report. It moves between rows only by the ids
// left in `queues_`: reset fills them, number removes them, and finish checks that none remain.
class ObjectReportFace final : public ::mirel::batch::ReportFace {
public:
    // Copies the ids out of the plan and keeps no pointer to it, so the plan may be destroyed once
    // this returns. Actions with identical operation, source and destination share one queue in
    // plan order.
    void reset(std::string command, const ManifestPlan* plan) {
        command_ = std::move(command);
        queues_.clear();
        planned_ = plan != nullptr;
        if (plan)
            for (const auto& a : plan->actions)
                queues_[action_key(a.operation, a.source, a.destination)].push_back(a.action_id);
    }

    std::vector<std::string> columns() const override { return kReportColumns; }

    // Without a plan the running number is used as it is. With one, each call uses up an id: if
    // two equal actions have ids 3 and 7, the first matching row gets 3, the second 7, and a third
    // fails.
    std::expected<std::uint64_t, std::string> number(const ::mirel::batch::Row& row, std::uint64_t in_order) override {
        if (!planned_) return in_order;
        auto q = queues_.find(action_key(row.operation, row.source, row.destination));
        // An exhausted key stays in the map with an empty queue, so both tests are needed: the
        // first catches an unplanned row, the second one row too many. Calling front on the empty
        // queue would be undefined.
        if (q == queues_.end() || q->second.empty())
            return std::unexpected(
                fmt::format("report action is missing from manifest: operation={} source={} destination={}",
                            row.operation, row.source, row.destination.value_or("")));
        const std::uint64_t id = q->second.front();
        q->second.pop_front();
        return id;
    }

    std::vector<std::string> cells(const ::mirel::batch::Row& row, std::uint64_t number) const override {
        auto item = build_report_item(std::string(row.operation), std::string(row.source),
                                      row.destination ? std::optional<std::string>(*row.destination) : std::nullopt,
                                      std::string(::mirel::batch::status_word(row.status)), row.error);
        // A note replaces the message taken from the error, while the error's kind, code and
        // retryable flag stay in the row.
        if (row.note) item.message = std::string(*row.note);
        return build_report_row(command_, item, number);
    }

    // Trouble while writing rows is reported first, since the ids still queued may merely be its
    // consequence. After that, a planned report with untaken ids fails, so an action without a
    // result does not go unnoticed.
    Result<void> finish(const ::mirel::batch::Trouble* trouble) override {
        if (trouble)
            return fail(CliError::io(
                IoError{IoKind::Other, fmt::format("failed to stream transfer report: {}", trouble->text)}));
        if (planned_)
            if (auto missing = missing_actions(); missing > 0)
                return fail(CliError::transfer_failed(
                    fmt::format("transfer report is missing {} manifest action result(s)", missing)));
        return {};
    }

    std::uint64_t missing_actions() const {
        std::uint64_t n = 0;
        for (const auto& [key, ids] : queues_) n += ids.size();
        return n;
    }

private:
    std::string command_;
    bool planned_ = false;
    std::map<ActionKey, std::deque<std::uint64_t>> queues_;
};

}  // namespace

std::string item_failed_warning(const ::mirel::batch::ItemEnd& end, const CliError& error) {
    return fmt::format("warn: {} {} failed: {}", end.operation, end.source, error.display());
}

// The face is created here as an ObjectReportFace, and the static_casts in open and
// missing_actions rely on exactly that type.
BatchReport::BatchReport() : ::mirel::batch::Report(std::make_unique<ObjectReportFace>()) {}

// Resetting the face comes before the base class opens the file, so the queues are in place before
// a row can ask for its number.
Result<void> BatchReport::open(const std::optional<std::string>& path, std::string_view label, bool failures_only,
                               const ManifestPlan* plan) {
    // Without a file there are no rows to match to the plan.
    static_cast<ObjectReportFace&>(face()).reset(std::string(label), path ? plan : nullptr);
    return ::mirel::batch::Report::open(path, failures_only);
}

// Takes the actions as already numbered: their ids go into the queues as given, and only the count
// and byte total are worked out again. The plan is local to this call, which is enough because
// reset copies what it needs. The planned count of 0 matters only without a manifest.
Result<BatchReport> BatchReport::open(const std::optional<fs::path>& path, std::string command_label,
                                      bool failures_only, const std::optional<std::vector<ManifestAction>>& manifest) {
    std::optional<ManifestPlan> plan;
    if (manifest) {
        plan.emplace();
        plan->actions = *manifest;
        plan->count = manifest->size();
        for (const auto& a : *manifest) plan->total_bytes += a.size;
    }
    std::optional<std::string> p;
    if (path) p = path->string();
    return open_batch_report(0, p, command_label, failures_only, plan ? &*plan : nullptr);
}

Result<BatchReport> open_batch_report(std::uint64_t planned, const std::optional<std::string>& path,
                                      std::string_view label, bool failures_only, const ManifestPlan* plan) {
    BatchReport r;
    if (auto o = r.open(path, label, failures_only, plan); !o) return fail(o.error());
    // With a plan its own count wins and `planned` is ignored.
    r.summary.planned = plan ? plan->count : planned;
    return r;
}

void BatchReport::record_failed(std::string_view op, std::string_view source, const CliError& e) {
    ::mirel::batch::book_item(*this, {op, source, std::nullopt, &e}, {.warn = item_failed_warning});
}

// Returns a copy of the text, or nothing while no trouble has been recorded.
std::optional<std::string> BatchReport::first_error() const {
    if (!trouble()) return std::nullopt;
    return trouble()->text;
}

std::uint64_t BatchReport::missing_actions() const {
    return static_cast<const ObjectReportFace&>(face()).missing_actions();
}

std::string report_file_stem(std::string_view command) { return support::report_file_stem(command, "qo-zub "); }

std::string report_dir_for(const std::optional<std::string>& profile, bool internal_edition) {
    constexpr std::string_view kDefaultReportDir = "~/.zub/reports";
    return edition_scoped_dir(profile.value_or(std::string(kDefaultReportDir)), kDefaultReportDir, internal_edition);
}

std::string version_uri(std::string_view bucket, std::string_view key, std::string_view version_id) {
    return fmt::format("zub://{}/{}?versionId={}", bucket, key, version_id);
}

// Does nothing and succeeds without a path. The command and action_id cells stay empty, as a
// single item belongs to no numbered plan.
Result<void> write_single_item_report(const std::optional<fs::path>& path, std::string_view operation,
                                      std::string_view source, const std::optional<std::string>& destination,
                                      std::string_view status) {
    if (!path) return {};
    auto item = build_report_item(std::string(operation), std::string(source), destination, std::string(status),
                                  nullptr);
    return write_single_row_report(*path, build_report_row("", item, std::nullopt));
}

}  // namespace mirel::zub::transfer

namespace mirel::zub::transfer {

Result<void> write_single_row_report(const fs::path& path, const std::vector<std::string>& cells) {
    auto part = open_report_part(path, 1, csv_line(kReportColumns), false);
    if (!part) return fail(part.error());
    Result<void> r;
    // The error is built at once from errno, before close can overwrite it.
    if (!fdio::write_all(part->fd, csv_line(cells))) r = fail(CliError::io(IoError::from_errno(errno, path.string())));
    // close stands on the left of the condition so that it runs even after a failed write;
    // otherwise the descriptor would leak. Its own failure is returned only if the write
    // succeeded, so the first error is the one the caller sees.
    if (::close(part->fd) != 0 && r) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    return r;
}

// The failed counterpart of write_single_item_report: the status is fixed to "failed", and the
// error fills the kind, code, message and retryable cells.
Result<void> write_single_error_report(const std::optional<fs::path>& path, std::string_view operation,
                                       std::string_view source, const std::optional<std::string>& destination,
                                       const CliError& error) {
    if (!path) return {};
    auto item = build_report_item(std::string(operation), std::string(source), destination, "failed", &error);
    return write_single_row_report(*path, build_report_row("", item, std::nullopt));
}

}  // namespace mirel::zub::transfer

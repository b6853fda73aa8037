#include "zub/handler/transfer/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/support/crypto.hpp"
#include "core/support/fd_io.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/manifest.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

const std::vector<std::string> kReportColumns = {"command", "operation",  "source",    "destination",
                                                 "status",  "error_kind", "error_code", "message",
                                                 "retryable", "schema_version", "action_id"};
const std::vector<std::string> kManifestColumns = {
    "command", "operation", "relative_key",   "source",    "destination", "size", "etag", "crc64", "last_modified",
    "schema_version", "action_id", "depends_on_action_id"};

namespace {

std::string stem_of(const fs::path& base) {
    std::string name = base.filename().string();
    if (name.empty()) return "report";
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

fs::path ledger_path(const fs::path& base) { return fs::path(base.string() + ".parts"); }
constexpr std::string_view kLedgerMark = "# mirel-cli report parts";

// "<stem>.part-NNNN.csv" exactly as a part number above 1 is written.
bool is_part_name(const fs::path& base, std::string_view name) {
    const std::string prefix = stem_of(base) + ".part-";
    if (!name.starts_with(prefix) || !name.ends_with(".csv")) return false;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.size() < 4 || digits.size() > 10 || !all_digits) return false;
    const auto n = std::stoull(std::string(digits));
    return n >= 2 && n <= 0xffffffffULL && fmt::format("{:04}", n) == digits;
}

// One line of at most `cap` bytes into `line`; false at the end of input or
// when the line is longer (the rest of it is then consumed and dropped).
bool bounded_line(std::istream& in, std::string& line, std::size_t cap, bool& more) {
    line.clear();
    more = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        more = true;
        if (c == '\n') return true;
        if (line.size() == cap) {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    return more;
}

Result<void> write_fd(int fd, std::string_view text, const fs::path& p) {
    if (!fdio::write_all(fd, text)) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    return {};
}

}  // namespace

bool read_report_ledger(const fs::path& base, std::istream& in, const std::function<bool(const std::string&)>& each) {
    // A part name is the stem (one file name) and about twenty bytes more.
    constexpr std::size_t kCap = 4096;
    std::string name;
    bool more = false;
    if (!bounded_line(in, name, kCap, more) || name != kLedgerMark) return false;
    for (;;) {
        bool whole = bounded_line(in, name, kCap, more);
        if (!more) return true;
        if (whole && is_part_name(base, name) && !each(name)) return true;
    }
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += high_level::csv_field(cells[i]);
    }
    return out + "\n";
}

fs::path report_part_path(const fs::path& base, std::uint32_t part) {
    if (part <= 1) return base;
    return base.parent_path() / fmt::format("{}.part-{:04}.csv", stem_of(base), part);
}

Result<OpenPart> open_report_part(const fs::path& base, std::uint32_t part, std::string_view header, bool truncate) {
    fs::path p = report_part_path(base, part);
    if (p.has_parent_path() && !p.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), p.parent_path().string())));
    }
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
    if (fd < 0) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return fail(CliError::io(IoError::from_errno(e, p.string())));
    }
    if (st.st_size == 0) {
        if (auto r = write_fd(fd, header, p); !r) {
            ::close(fd);
            return fail(r.error());
        }
        return OpenPart{fd, header.size()};
    }
    return OpenPart{fd, static_cast<std::uint64_t>(st.st_size)};
}

Result<ReportWriter> ReportWriter::open(const fs::path& base, const std::vector<std::string>& header,
                                        std::uint64_t part_limit) {
    if (base.has_parent_path() && !base.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(base.parent_path(), ec);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), base.parent_path().string())));
    }
    // Only parts this program recorded are removed; a file that merely looks
    // like a part may be the user's, and so may a ".parts" file without our
    // first line.
    {
        std::ifstream in(ledger_path(base));
        std::optional<CliError> failed;
        const bool ours = read_report_ledger(base, in, [&](const std::string& name) {
            fs::path p = base.parent_path() / name;
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) != 0) {
                failed = CliError::io(IoError::from_errno(errno, p.string()));
                return false;
            }
            return true;
        });
        if (failed) return fail(*failed);
        if (ours) {
            in.close();
            ::unlink(ledger_path(base).c_str());
        }
    }
    ReportWriter w;
    w.base_ = base;
    w.header_ = csv_line(header);
    w.limit_ = part_limit;
    auto first = open_report_part(base, 1, w.header_, true);
    if (!first) return fail(first.error());
    w.fd_ = first->fd;
    w.bytes_ = first->bytes;
    return w;
}

ReportWriter::ReportWriter(ReportWriter&& o) noexcept
    : base_(std::move(o.base_)), header_(std::move(o.header_)), fd_(o.fd_), part_(o.part_), bytes_(o.bytes_),
      limit_(o.limit_), ledger_owned_(o.ledger_owned_) {
    o.fd_ = -1;
}

Result<void> ReportWriter::close() {
    if (fd_ < 0) return {};
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, report_part_path(base_, part_).string())));
    return {};
}

ReportWriter::~ReportWriter() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> ReportWriter::write_line(const std::vector<std::string>& cells) {
    std::string line = csv_line(cells);
    if (bytes_ > header_.size() && bytes_ + line.size() > limit_) {
        ++part_;
        // Noted before it exists, so a later run can remove it.
        {
            // The list is ours only when this run created it: a file of that
            // name already there is left alone (its parts then stay too).
            const std::string entry = report_part_path(base_, part_).filename().string() + "\n";
            const fs::path lp = ledger_path(base_);
            if (part_ == 2) {
                int fd = ::open(lp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                ledger_owned_ = fd >= 0 && fdio::write_all(fd, std::string(kLedgerMark) + "\n" + entry);
                if (fd >= 0) ::close(fd);
            } else if (ledger_owned_) {
                int fd = ::open(lp.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    (void)fdio::write_all(fd, entry);
                    ::close(fd);
                }
            }
        }
        auto next = open_report_part(base_, part_, header_, true);
        if (!next) return fail(next.error());
        ::close(fd_);
        fd_ = next->fd;
        bytes_ = next->bytes;
    }
    if (auto r = write_fd(fd_, line, report_part_path(base_, part_)); !r) return r;
    bytes_ += line.size();
    return {};
}

BatchReportItem build_report_item(std::string operation, std::string source, std::optional<std::string> destination,
                                  std::string status, const CliError* error) {
    BatchReportItem it{std::move(operation), std::move(source), std::move(destination), std::move(status), {}, {}, {},
                       false};
    if (error) {
        it.error_kind = std::string(error->kind_name());
        it.error_code = error->exit_code();
        it.message = error->display();
        auto v = error->variant();
        it.retryable = v == CliError::Variant::RateLimited || v == CliError::Variant::TransferFailed ||
                       v == CliError::Variant::Http;
    }
    return it;
}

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
    auto opt = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string(); };
    return {std::string(command), a.operation, a.relative_key, a.source, a.destination.value_or(""),
            std::to_string(a.size), a.etag.value_or(""), opt(a.crc64), a.last_modified.value_or(""),
            std::to_string(a.schema_version), std::to_string(a.action_id), opt(a.depends_on_action_id)};
}

ManifestPlan make_manifest_plan(std::vector<ManifestAction> actions) {
    auto n = number_manifest_actions(std::move(actions));
    return ManifestPlan{std::move(n.actions), n.count, n.bytes};
}

std::string transfer_operation_name(std::string_view source, std::string_view destination) {
    const bool src = source.starts_with("zub://"), dst = destination.starts_with("zub://");
    if (src && dst) return "copy";
    if (dst) return "upload";
    if (src) return "download";
    return "local-copy";
}

ManifestPlan plan_mv_rename_actions(std::string relative_key, std::string source, std::string destination) {
    ManifestAction a;
    a.operation = "rename-recursive";
    a.relative_key = std::move(relative_key);
    a.source = std::move(source);
    a.destination = std::move(destination);
    return make_manifest_plan({std::move(a)});
}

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
    plan.actions.push_back(std::move(a));
    return make_manifest_plan(std::move(plan.actions));
}

ActionKey action_key(std::string_view operation, std::string_view source,
                     std::optional<std::string_view> destination) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(operation.size() + source.size() + (destination ? destination->size() : 0) + 27);
    auto field = [&](std::optional<std::string_view> f) {
        if (!f) {
            bytes.push_back(0);
            return;
        }
        bytes.push_back(1);
        const std::uint64_t n = f->size();
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(n >> shift));
        bytes.insert(bytes.end(), f->begin(), f->end());
    };
    field(operation);
    field(source);
    field(destination);
    std::string digest = crypto::sha256(bytes);
    ActionKey key{};
    std::copy_n(digest.begin(), std::min(digest.size(), key.size()), key.begin());
    return key;
}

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
    return {{"failed", s.failed}, {"planned", s.planned}, {"skipped", s.skipped}, {"succeeded", s.succeeded}};
}

Result<void> BatchReport::open(const std::optional<std::string>& path, std::string_view label, bool failures_only,
                               const ManifestPlan* plan) {
    command_ = std::string(label);
    failures_only_ = failures_only;
    writer_.reset();
    queues_.clear();
    has_manifest_ = false;
    next_action_id_ = 1;
    first_error_.reset();
    if (!path) return {};
    if (plan) {
        has_manifest_ = true;
        std::uint64_t top = 0;
        for (const auto& a : plan->actions) {
            queues_[action_key(a.operation, a.source, a.destination)].push_back(a.action_id);
            top = std::max(top, a.action_id);
        }
        next_action_id_ = top == std::numeric_limits<std::uint64_t>::max() ? top : top + 1;
    }
    auto w = ReportWriter::open(*path, kReportColumns);
    if (!w) return fail(w.error());
    writer_.emplace(std::move(*w));
    return {};
}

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
    r.summary.planned = plan ? plan->count : planned;
    return r;
}

void BatchReport::record_succeeded(std::string_view op, std::string_view source,
                                   std::optional<std::string_view> dest) {
    ++summary.succeeded;
    record(build_report_item(std::string(op), std::string(source),
                             dest ? std::optional<std::string>(*dest) : std::nullopt, "succeeded", nullptr));
}
void BatchReport::record_skipped(std::string_view op, std::string_view source, std::optional<std::string_view> dest) {
    ++summary.skipped;
    record(build_report_item(std::string(op), std::string(source),
                             dest ? std::optional<std::string>(*dest) : std::nullopt, "skipped", nullptr));
}
void BatchReport::record_failed(std::string_view op, std::string_view source, std::optional<std::string_view> dest,
                                const CliError& e) {
    ++summary.failed;
    record(build_report_item(std::string(op), std::string(source),
                             dest ? std::optional<std::string>(*dest) : std::nullopt, "failed", &e));
}
void BatchReport::record_failed(std::string_view op, std::string_view source, const CliError& e) {
    record_failed(op, source, std::nullopt, e);
    // Keys may carry line feeds or escape sequences: the whole line is escaped.
    write_stderr_text(utf8::escape_controls(fmt::format("warn: {} {} failed: {}", op, source, e.display())) + "\n");
}

void BatchReport::record(const BatchReportItem& item) {
    if (!writer_) return;
    std::optional<std::uint64_t> id;
    auto q = has_manifest_ ? queues_.find(action_key(item.operation, item.source, item.destination)) : queues_.end();
    if (q != queues_.end() && !q->second.empty()) {
        id = q->second.front();
        q->second.pop_front();
    } else if (has_manifest_) {
        if (!first_error_)
            first_error_ = fmt::format("report action is missing from manifest: operation={} source={} destination={}",
                                       item.operation, item.source, item.destination.value_or(""));
        return;
    } else {
        id = next_action_id_;
        if (next_action_id_ != std::numeric_limits<std::uint64_t>::max()) ++next_action_id_;
    }
    if (failures_only_ && item.status != "failed") return;
    if (auto r = writer_->write_line(build_report_row(command_, item, id)); !r && !first_error_)
        first_error_ = r.error().display();
}

std::uint64_t BatchReport::missing_actions() const {
    std::uint64_t n = 0;
    for (const auto& [key, ids] : queues_) n += ids.size();
    return n;
}

Result<void> BatchReport::finalize() {
    if (!writer_) return {};
    auto closed = writer_->close();
    writer_.reset();
    if (!closed && !first_error_) first_error_ = closed.error().display();
    if (first_error_)
        return fail(CliError::io(
            IoError{IoKind::Other, fmt::format("failed to stream transfer report: {}", *first_error_)}));
    if (has_manifest_)
        if (auto missing = missing_actions(); missing > 0)
            return fail(CliError::transfer_failed(
                fmt::format("transfer report is missing {} manifest action result(s)", missing)));
    return {};
}

std::string report_file_stem(std::string_view command) {
    std::string s(command);
    for (std::size_t p; (p = s.find("qo-zub ")) != std::string::npos;) s.erase(p, 7);
    for (auto& c : s)
        if (c == ' ') c = '-';
    return s;
}

std::string version_uri(std::string_view bucket, std::string_view key, std::string_view version_id) {
    return fmt::format("zub://{}/{}?versionId={}", bucket, key, version_id);
}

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
    auto r = write_fd(part->fd, csv_line(cells), path);
    if (::close(part->fd) != 0 && r) return fail(CliError::io(IoError::from_errno(errno, path.string())));
    return r;
}

Result<void> write_single_error_report(const std::optional<fs::path>& path, std::string_view operation,
                                       std::string_view source, const std::optional<std::string>& destination,
                                       const CliError& error) {
    if (!path) return {};
    auto item = build_report_item(std::string(operation), std::string(source), destination, "failed", &error);
    return write_single_row_report(*path, build_report_row("", item, std::nullopt));
}

}  // namespace mirel::zub::transfer

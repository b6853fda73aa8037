#include "zub/handler/batch/item_tasks.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/support.hpp"

namespace mirel::zub::batch {

namespace fs = std::filesystem;
using nlohmann::json;

transfer::TransferItemContext batch_item_context(const TransferOptions& o, transfer::ObjectOptions object_options,
                                                 bool checkpoint, std::optional<std::string> checkpoint_dir,
                                                 bool file_progress) {
    transfer::TransferItemContext ctx;
    ctx.object_options = std::move(object_options);
    ctx.checkpoint_dir = std::move(checkpoint_dir);
    ctx.checkpoint_threshold = o.checkpoint_threshold;
    ctx.multipart_concurrency = o.multipart_concurrency;
    ctx.suppress_item_report = true;
    ctx.checkpoint = checkpoint;
    ctx.progress_in_bytes = o.progress_granularity == ProgressGranularity::Byte;
    ctx.file_progress = file_progress;
    ctx.quiet_item_output = true;
    ctx.overwrite_strategy = o.overwrite_strategy;
    return ctx;
}

ItemOutcome run_transfer_item(const transfer::TransferItemContext& ctx, const GlobalArgs& g, const ZubClient* client,
                              const TransferItem& item, const std::optional<CliError>& refused) {
    if (refused) return ItemOutcome{item.source, item.destination, item.size, fail(*refused)};
    return ItemOutcome{item.source, item.destination, item.size,
                       transfer::transfer_one_item(ctx, g, client, item.source, item.destination)};
}

Result<TransferBatchReport> TransferBatchReport::open(const std::optional<std::string>& path, std::string_view label,
                                                      bool failures_only,
                                                      const std::optional<std::vector<transfer::ManifestAction>>& manifest) {
    std::optional<fs::path> p;
    if (path) p = fs::path(*path);
    auto inner = transfer::BatchReport::open(p, high_level::display_command(label), failures_only, manifest);
    if (!inner) return fail(inner.error());
    TransferBatchReport r;
    r.inner_.emplace(std::move(*inner));
    if (manifest && path) r.planned_actions_ = manifest->size();
    return r;
}

void TransferBatchReport::record(const transfer::BatchReportItem& item) {
    ++rows_;
    if (item.status == "failed") ++failed_;
    else if (item.status == "skipped") ++skipped_;
    else ++succeeded_;
    if (inner_) inner_->record(item);
}

void TransferBatchReport::record_transfer_result(const ItemOutcome& o, ProgressBar* bar, bool warn) {
    if (bar) bar->inc();
    std::string op(transfer_operation_name(o.source, o.destination));
    if (!o.result) {
        record(transfer::build_report_item(op, o.source, o.destination, "failed", &o.result.error()));
        if (warn)
            write_stderr_text(utf8::escape_controls(fmt::format("warn: copy failed source={} destination={} error={}",
                                                                o.source, o.destination, o.result.error().display())) +
                              "\n");
        return;
    }
    record(transfer::build_report_item(op, o.source, o.destination, o.result->skipped ? "skipped" : "succeeded",
                                       nullptr));
}

bool TransferBatchReport::healthy() const { return !inner_ || !inner_->first_error(); }

Result<void> TransferBatchReport::finalize() {
    std::optional<std::string> err;
    if (inner_) err = inner_->first_error();
    inner_.reset();  // closes the file
    if (err) return fail(CliError::unknown(fmt::format("failed to stream transfer report: {}", *err)));
    if (planned_actions_ && rows_ < *planned_actions_)
        return fail(CliError::unknown(
            fmt::format("transfer report is missing {} manifest action result(s)", *planned_actions_ - rows_)));
    return {};
}

transfer::NumberedManifest manifest_actions(const std::vector<TransferItem>& items) {
    std::vector<transfer::ManifestAction> actions;
    actions.reserve(items.size());
    for (const auto& i : items)
        actions.push_back(transfer::ManifestAction{.operation = std::string(transfer_operation_name(i.source, i.destination)),
                                                   .relative_key = i.relative_key,
                                                   .source = i.source,
                                                   .destination = i.destination,
                                                   .size = i.size,
                                                   .etag = i.etag,
                                                   .last_modified = i.last_modified,
                                                   .crc64 = i.crc64,
                                                   .schema_version = 2,
                                                   .action_id = 0,
                                                   .depends_on_action_id = std::nullopt});
    return transfer::number_manifest_actions(std::move(actions));
}

Result<void> write_manifest(const std::optional<std::string>& path, std::string_view label,
                            const std::vector<transfer::ManifestAction>& actions) {
    if (!path) return {};
    auto w = transfer::ReportWriter::open(fs::path(*path), transfer::kManifestColumns);
    if (!w) return fail(w.error());
    const std::string cmd = high_level::display_command(label);
    for (const auto& a : actions)
        if (auto r = w->write_line(transfer::manifest_row(cmd, a)); !r) return fail(r.error());
    return {};
}

json batch_summary_json(std::string_view source, std::string_view destination, std::uint64_t succeeded,
                        std::uint64_t failed, std::uint64_t skipped, const std::optional<std::string>& report_path,
                        const std::optional<std::string>& manifest_path) {
    return json{{"source", source},
                {"destination", destination},
                {"succeeded", succeeded},
                {"failed", failed},
                {"skipped", skipped},
                {"report_path", report_path ? json(*report_path) : json(nullptr)},
                {"manifest_path", manifest_path ? json(*manifest_path) : json(nullptr)},
                {"status", failed > 0 ? "partial_failure" : "succeeded"}};
}

}  // namespace mirel::zub::batch

/*
 * Runs the `cp` command for a drive path copied to a local file and turns the other directions
 * away with a validation error. The entry handler resolves the transfer options, refuses flags
 * that only suit batches, then picks the direction from which side carries the drive scheme. A
 * download flows from parsed URI to file target to local destination, and a metadata request comes
 * before any local change because the skip decision, the size test and the download reference all
 * depend on it. Both a skip and a finished download emit one JSON result and return 0.
 */
#include "filaro/handler/transfer_cp.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/item_download.hpp"
#include "filaro/handler/target.hpp"
#include "filaro/handler/transfer_options.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Looks at the prefix only, so a malformed drive URI still counts as the drive side and gets its
// error from the parser later.
bool is_drive_side(std::string_view s) { return s.starts_with(kFilaroScheme); }

CliError not_yet(std::string_view what) {
    return CliError::validation(fmt::format("`qo-filaro cp` {} is not available in this build", what));
}

// A skipped single transfer is still reported, so the user sees why nothing moved.
Result<int> print_skipped(const GlobalArgs& g, std::string_view operation, std::string_view source,
                          std::string_view destination) {
    json v = {{"destination", destination}, {"operation", operation}, {"source", source}, {"status", "skipped"}};
    if (auto r = emit_filaro_result(g, std::move(v)); !r) return fail(r.error());
    return 0;
}

// Each step returns its own error at once, so a failure before the directory step leaves the local
// disk untouched.
Result<int> filaro_download(const GlobalArgs& g, const FilaroClient& c, const cli::CpArgs& a,
                            const FilaroTransferOptions& o) {
    auto src = parse_filaro_uri(a.source, false);
    if (!src) return fail(src.error());
    auto file = require_file_target(*src);
    if (!file) return fail(file.error());
    auto dest_text = local_download_destination(a.destination, *file);
    if (!dest_text) return fail(dest_text.error());
    const fs::path dest(*dest_text);
    // Built from the parsed target rather than the raw argument, so a skipped and a finished
    // transfer report the source in the same form.
    const std::string source_uri = format_filaro_uri(*file);

    auto head = head_file(c, PathRefInput{file->instance, file->space, file->path});
    if (!head) return fail(filaro_error_to_cli_error(head.error()));
    // Decided before the directories are made, so a skipped transfer does not leave empty folders
    // behind.
    auto skip = skip_existing_local_file(dest, head->updated_at, o.overwrite);
    if (!skip) return fail(skip.error());
    if (*skip) return print_skipped(g, "download", source_uri, *dest_text);

    std::error_code ec;
    // A bare name such as `report.csv` has no parent, and there is nothing to create for it.
    if (dest.has_parent_path()) {
        fs::create_directories(dest.parent_path(), ec);
        if (ec) return fail(CliError::io_errno(ec.value()));
    }
    // A negative size becomes 0 before the cast; cast directly, -1 would turn into the largest
    // 64-bit value and pass any threshold.
    const std::uint64_t size = head->size < 0 ? 0 : static_cast<std::uint64_t>(head->size);
    // The flag alone does not refuse the copy: with a threshold of 20MB, a 5MB file still
    // downloads in the ordinary way.
    if (a.checkpoint && size >= o.checkpoint_threshold) return fail(not_yet("ranged download (--checkpoint)"));

    auto limiter = new_bandwidth_limiter(a.bandwidth_limit);
    if (!limiter) return fail(limiter.error());
    DriveFileRef ref{file->instance, file->space, file->path, head->etag, size, head->crc64};
    auto bytes = download_file_item(c, ref, dest, *limiter);
    if (!bytes) return fail(bytes.error());
    json v = {{"bytes", *bytes},
              {"checkpoint", {{"enabled", a.checkpoint}, {"scope", "range_download"}}},
              {"destination", *dest_text},
              {"operation", "download"},
              {"resume_offset", 0},
              {"source", source_uri},
              {"status", "succeeded"}};
    if (auto r = emit_filaro_result(g, std::move(v)); !r) return fail(r.error());
    return 0;
}

Result<int> filaro_cp(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
    const auto& a = std::get<cli::CpArgs>(cmd);
    // Options are resolved before the direction is known, so a bad setting is reported ahead of
    // any complaint about the paths.
    auto o = resolve_filaro_transfer_options(ctx.profile, a);
    if (!o) return fail(o.error());
    if (a.recursive) return fail(not_yet("--recursive"));
    if (auto r = reject_batch_only_options("qo-filaro cp", a.report_path, a.report_failures_only, a.manifest_path,
                                           a.no_manifest, a.batch_concurrency, a.list_concurrency);
        !r)
        return fail(r.error());
    // Of the four combinations only drive to local runs; the last return is reached when neither
    // side is a drive URI.
    const bool from_drive = is_drive_side(a.source), to_drive = is_drive_side(a.destination);
    if (from_drive && !to_drive) return filaro_download(g, ctx.client, a, *o);
    if (from_drive && to_drive) return fail(not_yet("drive-to-drive copy"));
    if (to_drive) return fail(not_yet("upload"));
    return fail(CliError::validation("qo-filaro cp requires one side to be filaro://instance/space/path"));
}

}  // namespace

void add_filaro_transfer_handlers(const HandlerSink& add) { add("cp", filaro_cp); }

}  // namespace mirel::filaro

/*
 * Carries out cp and mv of one file. cp resolves names and settings, then downloads, uploads or
 * has the service copy, depending on which ends are drive locations; each path consults the
 * overwrite strategy before the file is transferred, then books a report row and prints the
 * result. mv renames inside one space, and otherwise copies through move_single_item and deletes
 * the source itself afterwards. Both ask for the interrupt token before the transfer starts, so
 * that a failed one can be checked for Ctrl-C and noted with its two ends.
 */
#include "filaro/handler/transfer/transfer_cp.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/progress.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/batch_report.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "filaro/handler/transfer/item_upload.hpp"
#include "filaro/handler/transfer/move_single.hpp"
#include "filaro/handler/transfer/transfer_options.hpp"
#include "filaro/handler/transfer/transfer_put.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The transfer's report row (a report path is refused outside recursive
// mode, so none is written there).
Result<void> book_row(const cli::CpArgs& a, std::string_view operation, std::string_view status,
                      std::string_view source, std::string_view destination) {
    return finish_single_transfer({"qo-filaro cp", operation, status, source, destination, std::nullopt},
                                  a.report_path, a.report_failures_only);
}

// The row, then the result.
Result<int> finish_and_print(const GlobalArgs& g, const cli::CpArgs& a, json v) {
    // The row's fields are read back from the result, so the callers' objects carry these four
    // keys as strings; an absent key would be booked as empty text.
    const auto text = [&](const char* k) { return v.value(k, std::string()); };
    if (auto r = book_row(a, text("operation"), text("status"), text("source"), text("destination")); !r)
        return fail(r.error());
    // The result is moved away only here, after the row has taken its texts. If the row fails, no
    // success is printed, although the file has been transferred by then.
    if (auto r = emit_filaro_success(g, "qo-filaro cp", std::move(v)); !r) return fail(r.error());
    return 0;
}

// A transfer the overwrite strategy skips gets its row and prints nothing:
// the command ends with 0 and an empty standard output.
Result<int> skipped(const cli::CpArgs& a, std::string_view operation, std::string_view source,
                    std::string_view destination) {
    if (auto r = book_row(a, operation, "skipped", source, destination); !r) return fail(r.error());
    return 0;
}

// Needs a drive source and a local destination, which the choice in filaro_cp sees to; std::get
// throws if the destination holds anything but a LocalPath.
Result<int> filaro_download(const GlobalArgs& g, const FilaroClient& c, const cli::CpArgs& a,
                            const TransferEnds& ends, const TransferOptions& o, bool progress) {
    const DriveLocation& src = *ends.source.drive();
    auto file = require_file_target(src.target);
    if (!file) return fail(file.error());
    auto dest_text = local_download_destination(std::get<LocalPath>(ends.destination.value), *file);
    if (!dest_text) return fail(dest_text.error());
    const fs::path dest(*dest_text);
    const std::string source_uri = format_filaro_uri(*file);

    // This one request serves the whole download: the update time for the skip decision, the size
    // for choosing between ranges and a whole download, and the tag and CRC-64 that travel in the
    // ref.
    auto head = head_file(c, PathRefInput{file->instance, file->space, file->path});
    if (!head) return fail(filaro_error_to_cli_error(head.error()));
    auto skip = skip_existing_local_file(dest, head->updated_at, o.overwrite_strategy);
    if (!skip) return fail(skip.error());
    // Decided before the directories are created, so a skipped download leaves no new ones behind.
    if (*skip) return skipped(a, "download", source_uri, *dest_text);
    auto announced = announced_file_size(head->size, src.text);
    if (!announced) return fail(announced.error());

    std::error_code ec;
    // A bare name such as a.txt has an empty parent path, so there is nothing to create. For a
    // directory that already exists create_directories returns false without an error, which is
    // why ec is tested and not the return value.
    if (dest.has_parent_path()) {
        fs::create_directories(dest.parent_path(), ec);
        if (ec) return fail(CliError::io_errno(ec.value()));
    }
    // The transfer's own limiter, shared by its ranges.
    auto limiter = net::new_bandwidth_limiter(a.bandwidth_limit);
    if (!limiter) return fail(limiter.error());
    remove_stale_download_temporaries(dest);
    const std::uint64_t size = *announced;
    const DriveFileRef ref{file->instance, file->space, file->path, head->etag, size, head->crc64};
    const json checkpoint = {{"enabled", a.checkpoint}, {"scope", "range_download"}};
    json v;
    auto bar = start_file_bar(progress, *dest_text, size);
    // Ranges need both the checkpoint option and the size: with a threshold of 100, a file of 100
    // bytes goes by ranges and one of 99 as a whole. Without the option even a large file is
    // fetched as a whole.
    if (a.checkpoint && size >= o.checkpoint_threshold) {
        auto ranged = ranged_download_item(c, ref, dest, o.multipart_concurrency, *limiter, &bar);
        // The bar is told the outcome before the error returns, so it is finished on failure as
        // well as on success.
        bar.finish(ranged.has_value());
        if (!ranged) return fail(ranged.error());
        v = {{"bytes", ranged->bytes},       {"checkpoint", checkpoint},   {"destination", *dest_text},
             {"operation", "range-download"}, {"range_parts", ranged->parts}, {"source", source_uri},
             {"status", "succeeded"}};
    } else {
        auto bytes = download_file_item(c, ref, dest, *limiter, &bar);
        bar.finish(bytes.has_value());
        if (!bytes) return fail(bytes.error());
        v = {{"bytes", *bytes},         {"checkpoint", checkpoint}, {"destination", *dest_text},
             {"operation", "download"}, {"resume_offset", 0},       {"source", source_uri},
             {"status", "succeeded"}};
    }
    return finish_and_print(g, a, std::move(v));
}

// Needs a local source and a drive destination. Everything that can turn the upload down (the
// source, the target, the skip decision, the bandwidth text) is settled before the first byte is
// sent.
Result<int> filaro_cp_upload(const GlobalArgs& g, const FilaroClient& c, const cli::CpArgs& a,
                             const TransferEnds& ends, const TransferOptions& o, bool progress) {
    const LocalPath& local = std::get<LocalPath>(ends.source.value);
    auto prepared = prepare_local_upload(local, ends.destination.drive()->target, "upload");
    if (!prepared) return fail(prepared.error());
    const fs::path source(local.text);
    // A reference into prepared, which therefore has to outlive every use of dest below.
    const DriveUploadTarget& dest = prepared->dest;
    const std::uint64_t size = prepared->size;
    const std::string dest_uri = format_filaro_uri({dest.instance, dest.space, dest.file_path});
    // The local file's modification time goes with the strategy, as the drive file's update time
    // does for a download.
    auto skip = skip_existing_drive_file(c, dest, prepared->mtime_ms, o.overwrite_strategy);
    if (!skip) return fail(skip.error());
    if (*skip) return skipped(a, "upload", local.text, dest_uri);
    // Made before a multipart upload is begun, so a text that is no size
    // leaves nothing open on the service.
    auto limiter = net::new_bandwidth_limiter(a.bandwidth_limit);
    if (!limiter) return fail(limiter.error());

    const bool parts = use_multipart(size, a.checkpoint, o.checkpoint_threshold);
    // A path is asked for only when parts are sent. It may still be absent, and the upload then
    // runs without one and the result shows null.
    const auto checkpoint = parts ? cp_checkpoint_path(a, ends) : std::nullopt;
    auto bar = start_file_bar(progress, local.text, size);
    // Both forms give the same result type, so the bar, the error and the common fields are
    // handled once; only the parts and the checkpoint are added afterwards for a multipart upload.
    auto up = parts ? multipart_upload_item(c, dest, source, size, o.multipart_concurrency, checkpoint, *limiter, &bar)
                    : upload_single_item(c, dest, source, size, *limiter, &bar);
    bar.finish(up.has_value());
    if (!up) return fail(up.error());
    json v = {{"operation", parts ? "multipart-upload" : "upload"},
              {"source", local.text},
              {"destination", dest_uri},
              {"size", up->size},
              {"etag", up->etag},
              {"request_id", up->request_id},
              {"status", "succeeded"}};
    if (parts) {
        v["parts"] = up->parts;
        // A file path need not be valid UTF-8, and nlohmann's dump throws on invalid UTF-8 by
        // default, so the path goes through lossy first.
        v["checkpoint"] = {{"enabled", a.checkpoint},
                           {"path", checkpoint ? json(utf8::lossy(checkpoint->string())) : json(nullptr)},
                           {"scope", "multipart_upload"}};
    }
    return finish_and_print(g, a, std::move(v));
}

// The service does the copying, so no file bytes pass through this process; that is why this path
// takes neither a limiter nor a progress bar.
Result<int> filaro_cp_remote_copy(const GlobalArgs& g, const FilaroClient& c, const cli::CpArgs& a,
                                  const TransferEnds& ends, const TransferOptions& o) {
    auto src = require_file_target(ends.source.drive()->target);
    if (!src) return fail(src.error());
    const FilaroTarget* dst = &ends.destination.drive()->target;
    // CopyFileInput holds one instance beside two spaces, so a copy may cross spaces but not
    // instances.
    if (src->instance != dst->instance)
        return fail(CliError::validation("qo-filaro remote copy requires source and destination in the same instance"));
    // The path that comes back, not the one in the target, is what the copy writes to and what the
    // skip check and the result name.
    auto path = check_copy_endpoints(*dst, *src);
    if (!path) return fail(path.error());
    const DriveUploadTarget to{dst->instance, dst->space, *path};
    const std::string src_uri = format_filaro_uri(*src);
    const std::string dst_uri = format_filaro_uri({to.instance, to.space, to.file_path});
    // Supplies the update time for the skip decision and the tag for the copy's precondition.
    auto head = head_file(c, PathRefInput{src->instance, src->space, src->path});
    if (!head) return fail(filaro_error_to_cli_error(head.error()));
    auto skip = skip_existing_drive_file(c, to, head->updated_at, o.overwrite_strategy);
    if (!skip) return fail(skip.error());
    if (*skip) return skipped(a, "remote-copy", src_uri, dst_uri);
    // The tag from the head request ties the copy to the version that the skip decision was based
    // on, should the source change in between.
    CopyFileInput in{src->instance, src->space, src->path, to.space, to.file_path, {}, false};
    // An empty tag is no precondition at all, so none is sent.
    if (!head->etag.empty()) in.copy_source_if_match = head->etag;
    auto out = copy_file(c, in);
    if (!out) return fail(filaro_error_to_cli_error(out.error()));
    // copy_status is what the service answered, while status is the command's own outcome and the
    // one the report row takes.
    json v = {{"operation", "remote-copy"},
              {"source", src_uri},
              {"destination", dst_uri},
              {"copy_to_file_path", out->copy_to_file_path},
              {"copy_status", out->status},
              {"request_id", out->response_meta.request_id},
              {"status", "succeeded"}};
    return finish_and_print(g, a, std::move(v));
}

}  // namespace

// At least one end has to be a drive location: two local ends would fall through to the upload,
// which dereferences the destination's drive part. The ends are taken by value because resolving
// names rewrites them.
Result<int> filaro_cp(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::CpArgs& a, TransferEnds ends) {
    // With --by-name the drive ends name their instance and space; the
    // resolved ends serve everything that follows.
    if (auto r = resolve_names(ctx.client, a.by_name, ends); !r) return fail(r.error());
    auto o = resolve_transfer_options(ctx.profile, transfer_option_flags(a));
    if (!o) return fail(o.error());
    // Options that only make sense for a batch are refused before the transfer begins, so the
    // refusal leaves neither end changed.
    if (auto r = reject_batch_options_for_single("qo-filaro cp", a.report_path, a.report_failures_only, a.manifest_path,
                                                 a.no_manifest, a.batch_concurrency, a.list_concurrency);
        !r)
        return fail(r.error());
    const bool from_drive = ends.source.is_drive(), to_drive = ends.destination.is_drive();
    const bool progress =
        transfer_displays(g, ctx.profile.progress_enabled, a.progress, a.list_echo, stderr_is_terminal()).progress;
    // From here on Ctrl-C cancels the requests and the transfer cleans up
    // after itself instead of dying with its temporaries and locks on disk.
    (void)support::interrupt_token();
    auto done = from_drive && !to_drive ? filaro_download(g, ctx.client, a, ends, *o, progress)
                : from_drive             ? filaro_cp_remote_copy(g, ctx.client, a, ends, *o)
                                         : filaro_cp_upload(g, ctx.client, a, ends, *o, progress);
    // Only a failed transfer is noted. A Ctrl-C that arrives after the work succeeded leaves the
    // result as it is.
    if (!done && support::interrupted()) {
        const char* operation = from_drive && to_drive ? "remote copy" : from_drive ? "download" : "upload";
        support::note_interrupted_transfer(operation, ends.source.text(), ends.destination.text());
    }
    return done;
}

// Inside one space the service renames the file. Elsewhere a move deletes
// its source only after a verified copy: a local file once the upload's
// CRC-64 matched, a drive file only under If-Match on the tag that was
// transferred, so a file changed meanwhile (412) stays.
Result<int> filaro_mv(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::MvArgs& m, TransferEnds ends) {
    if (auto r = reject_batch_options_for_single("qo-filaro mv", m.report_path, m.report_failures_only, m.manifest_path,
                                                 m.no_manifest, m.batch_concurrency, m.list_concurrency);
        !r)
        return fail(r.error());
    const FilaroClient& c = ctx.client;
    (void)support::interrupt_token();
    // Has to come before the one-space test, which must compare the resolved ends and not the
    // names as typed.
    if (auto r = resolve_names(c, m.by_name, ends); !r) return fail(r.error());
    if (within_one_space(ends)) {
        auto renamed = rename_single_file(c, m, ends);
        // This branch must return in every case: after a rename the source path is gone, and the
        // deletion further down is meant only for a source that was copied.
        if (!renamed) return fail(renamed.error());
        if (auto r = emit_filaro_success(g, "qo-filaro mv", std::move(*renamed)); !r) return fail(r.error());
        return 0;
    }
    // Only a copy transfers bytes, so only a copy reads the transfer settings.
    auto o = resolve_mv_transfer_options(ctx.profile, m);
    if (!o) return fail(o.error());
    // Any failure here, including the conflict for a copy that was skipped, returns before the
    // deletion, so the source stays.
    auto moved = move_single_item(c, m, ends, *o);
    if (!moved) {
        if (support::interrupted())
            support::note_interrupted_transfer("move", ends.source.text(), ends.destination.text());
        return fail(moved.error());
    }
    if (const auto* src = ends.source.drive()) {
        const FilaroTarget& t = src->target;
        auto del = DeleteFileInput::make(t.instance, t.space, t.path);
        if (!moved->source_etag.empty()) del.if_match = moved->source_etag;
        if (auto r = delete_file(c, del); !r) {
            // By now the copy is complete at the destination, so the note speaks of the source's
            // deletion and not of the move. The last argument is true when the copy is a local
            // file.
            if (support::interrupted())
                support::note_interrupted_source_delete(ends.source.text(), ends.destination.text(),
                                                        !ends.destination.is_drive());
            return fail(filaro_error_to_cli_error(r.error()));
        }
    } else {
        // A refused path ends the command before the removal, so the source stays beside its
        // finished upload.
        if (auto kept = support::check_local_path(ends.source.text()); !kept) return fail(kept.error());
        std::error_code ec;
        // remove returns false with ec clear when the file is already gone, and that counts as
        // done; only a set ec fails the move.
        if (!fs::remove(fs::path(ends.source.text()), ec) && ec) return fail(CliError::io_errno(ec.value()));
    }
    // If the copy reported no destination text, the lookup gives null and the end's own text is
    // shown instead.
    const auto& shown = moved->copy["destination"];
    json v = {{"copy", moved->copy},
              {"destination", shown.is_string() ? shown : json(ends.destination.text())},
              {"operation", "copy_delete"},
              {"source", ends.source.text()},
              {"status", "succeeded"}};
    if (auto r = emit_filaro_success(g, "qo-filaro mv", std::move(v)); !r) return fail(r.error());
    return 0;
}

// The template argument ties the handler to PutArgs, the alternative that filaro_put takes out of
// the command variant.
void register_filaro_transfer() { register_filaro_high_level<cli::PutArgs>(filaro_put); }

}  // namespace mirel::filaro

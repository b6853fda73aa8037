/*
 * Sends one local file to one drive path, either as a single PUT or as a multipart upload whose
 * progress can be recorded in a checkpoint. A caller settles the destination, size and time with
 * prepare_local_upload, may ask skip_existing_drive_file whether to go on, and picks the route
 * with use_multipart. The multipart route carries its state in one UploadCheckpoint, which is
 * loaded or begun, extended as parts finish, and turned into the completion request. Both routes
 * read the local file again after sending to compute the CRC-64 they compare with the service's.
 */
#include "filaro/handler/transfer/item_upload.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/net/throttle.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/local_files.hpp"
#include "core/support/parallel.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/listing/remote_names.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/item_download.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

// The limit is exclusive and the threshold inclusive: exactly 64 MiB without a checkpoint goes up
// in one request, one byte more goes in parts, while a checkpointed file of exactly the threshold
// already goes in parts. The zero test comes first so that a threshold of 0 cannot send an empty
// file down the multipart route.
bool use_multipart(std::uint64_t size, bool checkpoint, std::uint64_t checkpoint_threshold) {
    if (size == 0) return false;
    return size > kSingleUploadLimit || (checkpoint && size >= checkpoint_threshold);
}

// Works from the local file and the parsed destination alone and sends nothing, so a bad source
// costs no request. The size and time returned are a snapshot: later steps plan parts and compare
// times with these values.
Result<LocalUpload> prepare_local_upload(const LocalPath& source, const FilaroTarget& destination,
                                         std::string_view what) {
    const fs::path path(source.text);
    // Before any request: a served call reads regular files only.
    if (auto r = support::check_local_read(path); !r) return fail(r.error());
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted and its target's size
    // is used. A directory, a device and a path that cannot be read all get the same message.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(CliError::validation(fmt::format("{} source must be a file: {}", what, source.text)));
    LocalUpload out{{destination.instance, destination.space, destination.path}, static_cast<std::uint64_t>(st.st_size),
                    0};
    // A destination of "reports/" with source "/tmp/a.txt" becomes "reports/a.txt", whereas
    // "reports" is taken as the complete file path. The name checks below apply just to a name
    // taken from the source.
    if (out.dest.file_path.empty() || out.dest.file_path.ends_with('/')) {
        auto name = path.filename().string();
        if (!utf8::valid(name)) return fail(CliError::validation("source file name is not valid UTF-8"));
        // The name the file takes is its own: it must come back down as it is.
        if (auto refused = refuse_unreturnable_drive_upload(source.text, name)) return fail(std::move(*refused));
        out.dest.file_path += name;
    }
    auto ms = local_file_mtime_ms(path);
    if (!ms) return fail(ms.error());
    out.mtime_ms = *ms;
    return out;
}

// A true result means the drive file stays and nothing should be sent. Equal times count as not
// newer: with the newer strategy, a source at 1000 against a drive file at 1000 is skipped, and
// one at 1001 is sent.
Result<bool> skip_existing_drive_file(const FilaroClient& c, const DriveUploadTarget& d, std::int64_t source_ms,
                                      cli::OverwriteStrategy strategy) {
    if (strategy == cli::OverwriteStrategy::Force) return false;
    auto head = head_file(c, PathRefInput{d.instance, d.space, d.file_path});
    if (!head) {
        auto e = filaro_error_to_cli_error(head.error());
        // Not found is the one error that answers the question. After another failure it is
        // unknown whether a file exists, so the caller gets the error rather than permission to
        // overwrite.
        if (e.kind() == ErrorKind::ResourceNotFound) return false;
        return fail(std::move(e));
    }
    if (strategy == cli::OverwriteStrategy::NoClobber) return true;
    return source_ms <= head->updated_at;
}

Result<void> check_crc64(std::uint64_t remote, std::uint64_t local, std::string_view label) {
    // A remote value of 0 stands for no checksum, so it passes without a comparison.
    if (remote != 0 && remote != local)
        return fail(CliError::transfer_failed(fmt::format("{} CRC64 mismatch: local={}, remote={}", label, local, remote)));
    return {};
}

namespace {

// Takes local before remote, the reverse of check_crc64. Both are plain 64-bit integers, so
// swapped arguments would compile and just misreport which side had which value.
Result<void> check_crc(const fs::path& source, std::uint64_t local, std::uint64_t remote) {
    if (remote != 0 && remote != local)
        return fail(CliError::transfer_failed(
            fmt::format("CRC64 mismatch for '{}': local={}, remote={}", source.string(), local, remote)));
    return {};
}

// The ordered JSON type keeps the keys in the order they are assigned here. A missing upload id is
// written as null, while a missing modification time leaves its key out.
std::string checkpoint_json(const UploadCheckpoint& cp) {
    using oj = nlohmann::ordered_json;
    oj parts = oj::array();
    for (const auto& p : cp.completed_parts) parts.push_back(oj{{"part_number", p.part_number}, {"etag", p.etag}});
    oj j;
    j["instance"] = cp.instance;
    j["space"] = cp.space;
    j["file_path"] = cp.file_path;
    j["source_path"] = cp.source_path;
    j["file_size"] = cp.file_size;
    j["part_size"] = cp.part_size;
    j["upload_id"] = cp.upload_id ? oj(*cp.upload_id) : oj(nullptr);
    j["completed_parts"] = std::move(parts);
    if (cp.source_mtime_ms) j["source_mtime_ms"] = *cp.source_mtime_ms;
    // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
    // library's default handler would throw instead.
    return j.dump(2, ' ', false, oj::error_handler_t::replace);
}

// No path means no checkpoint was asked for and counts as success, so callers save without testing
// for one.
Result<void> save(const std::optional<fs::path>& path, const UploadCheckpoint& cp) {
    if (!path) return {};
    return support::write_file_replacing(*path, checkpoint_json(cp));
}

}  // namespace

// Runs in a fixed order: load or begin the upload, send the parts not yet recorded, complete,
// compare the whole file's checksum, then drop the checkpoint. Failures while sending parts or
// completing go through abort_unless_kept, which decides whether the upload survives on the
// service.
Result<UploadedFile> multipart_upload_item(const FilaroClient& c, const DriveUploadTarget& dest,
                                           const fs::path& source, std::uint64_t size, std::size_t concurrency,
                                           const std::optional<fs::path>& checkpoint,
                                           const std::shared_ptr<net::TokenBucket>& limiter, FileProgress* progress,
                                           bool batch_item) {
    // The lossy text is for the checkpoint and messages; the file itself is opened through source,
    // whose bytes may not be valid UTF-8.
    const std::string shown = utf8::lossy(source.string());
    auto mtime = local_file_mtime_ms(source);
    if (!mtime) return fail(mtime.error());
    // A fresh state, with no upload id to mark that nothing has begun. A checkpoint that loads and
    // validates replaces it whole, including its recorded parts.
    UploadCheckpoint cp{dest.instance, dest.space, dest.file_path, shown, size, kDrivePartSize, {}, {}, *mtime};
    auto loaded = load_upload_checkpoint(checkpoint);
    if (!loaded) return fail(loaded.error());
    if (*loaded) {
        const UploadTask task{dest.instance, dest.space, dest.file_path, shown, size};
        if (auto v = validate_upload_checkpoint(**loaded, task, *mtime); !v) return fail(v.error());
        cp = std::move(**loaded);
    }
    if (!cp.upload_id) {
        InitiateMultipartUploadInput in{dest.instance, dest.space, dest.file_path, {}, {}};
        auto init = initiate_multipart_upload(c, in);
        if (!init) {
            support::note_upload_begin_failed();
            return fail(filaro_error_to_cli_error(init.error()));
        }
        cp.upload_id = init->upload_id;
        // Parts belong to the upload id they were sent under, so any listed beside a missing id
        // are dropped. The new id is saved before the first part goes out, so a run killed midway
        // leaves an id to resume.
        cp.completed_parts.clear();
        if (auto s = save(checkpoint, cp); !s) return fail(s.error());
    }
    const std::string upload_id = *cp.upload_id;
    // With a checkpoint the upload stays open for a later run, whatever
    // failed; a recorded upload the service no longer knows ends the run with
    // the failing request's error, as any other failure does.
    auto abort_unless_kept = [&](CliError e) -> Result<UploadedFile> {
        if (!checkpoint) {
            // Nothing could resume this upload: it is given up even after Ctrl-C.
            abort_upload_on_service(c, dest, upload_id);
        } else if (support::interrupted()) {
            support::note_resume_state_kept(cp.completed_parts.size());
        }
        return fail(std::move(e));
    };

    std::vector<PlannedPart> todo;
    // A part number stands for the same byte range across runs only while the file size and part
    // size stay the same, which is what lets a recorded number replace sending those bytes again.
    for (const auto& p : plan_parts(size, kDrivePartSize)) {
        bool done = std::any_of(cp.completed_parts.begin(), cp.completed_parts.end(),
                                [&](const UploadPartCheckpoint& d) { return d.part_number == p.part_number; });
        if (!done) todo.push_back(p);
    }
    if (progress) {
        // For a 40 MiB file with one 16 MiB part already recorded, 24 MiB are left and the bar
        // starts at 16 MiB.
        std::uint64_t left = 0;
        for (const auto& p : todo) left += p.length;
        progress->set(size - left);
    }
    // Each part moves the bar as its bytes go out; a finished part tops its
    // share up to its length.
    std::vector<net::BodyMeter> sent;
    sent.reserve(todo.size());
    for (const auto& p : todo) sent.emplace_back(p.length, nullptr, nullptr, progress ? progress->counter() : nullptr);
    auto task = [&](std::size_t i) -> Result<PartUploadResult> {
        PartUploadTask t{dest.instance, dest.space, dest.file_path, source, upload_id,
                         todo[i].offset, todo[i].length, todo[i].part_number, limiter, sent[i].step_hook()};
        return upload_part_item(c, t);
    };
    // Appends to the shared checkpoint and rewrites its file without a lock, so it depends on
    // run_in_parallel not calling it twice at once. A save that fails is returned as an error, so
    // it ends the upload too.
    auto on_done = [&](std::size_t i, PartUploadResult&& r) -> Result<void> {
        sent[i].finish();
        cp.completed_parts.push_back({r.part_number, r.etag});
        return save(checkpoint, cp);
    };
    auto parts = support::run_in_parallel<PartUploadResult>(todo.size(), concurrency, task, on_done);
    if (!parts) return abort_unless_kept(parts.error());

    CompleteMultipartUploadInput done{dest.instance, dest.space, dest.file_path, upload_id, {}};
    for (const auto& p : cp.completed_parts) done.parts.push_back({p.part_number, p.etag});
    // Parts were recorded in the order they finished, for example 2, 1, 3; the completion request
    // lists them by ascending number.
    std::sort(done.parts.begin(), done.parts.end(),
              [](const CompletedPartEntry& a, const CompletedPartEntry& b) { return a.part_number < b.part_number; });
    auto completed = complete_multipart_upload(c, done);
    if (!completed) {
        support::note_upload_completion_failed();
        return abort_unless_kept(filaro_error_to_cli_error(completed.error()));
    }
    // The checkpoint stays until the whole file checked: after a mismatch it
    // still names the upload, and a removal that fails fails the run.
    auto local = support::file_crc64(source);
    // From here on the upload is complete on the service, so errors return directly instead of
    // going through abort_unless_kept.
    if (!local) return fail(local.error());
    if (batch_item && completed->hash_crc64_ecma != 0 && completed->hash_crc64_ecma != *local)
        return fail(CliError::transfer_failed(fmt::format("multipart complete CRC64 mismatch for '{}': local={}, remote={}",
                                                          shown, *local, completed->hash_crc64_ecma)));
    if (auto r = check_crc64(completed->hash_crc64_ecma, *local, "multipart complete"); !r) return fail(r.error());
    if (checkpoint)
        if (auto r = support::remove_file_if_exists(*checkpoint); !r) return fail(r.error());
    // A negative size from the service is reported as 0; cast directly, -1 would become
    // 18446744073709551615. The part count includes those an earlier run sent.
    return UploadedFile{static_cast<std::uint64_t>(std::max<std::int64_t>(completed->size, 0)), completed->etag,
                        completed->response_meta.request_id, *local, completed->hash_crc64_ecma, done.parts.size()};
}

// Returns nothing, so a failing abort cannot replace the error that led to it.
void abort_upload_on_service(const FilaroClient& c, const DriveUploadTarget& dest, std::string_view upload_id) {
    const std::string what = "multipart upload " + std::string(upload_id) + " of " +
                             format_filaro_uri({dest.instance, dest.space, dest.file_path});
    support::clean_up_on_service("aborting", what, [&] {
        return abort_multipart_upload(c, dest.instance, dest.space, dest.file_path, upload_id);
    });
}

Result<UploadedFile> upload_single_item(const FilaroClient& c, const DriveUploadTarget& dest, const fs::path& source,
                                        std::uint64_t size, const std::shared_ptr<net::TokenBucket>& limiter,
                                        FileProgress* progress) {
    PutFileInput in{dest.instance, dest.space, dest.file_path, UploadBodyFile{source}, size, {}, {}, limiter, {},
                    progress ? progress->counter() : nullptr};
    auto put = put_file(c, std::move(in));
    if (!put) return fail(filaro_error_to_cli_error(put.error()));
    // Read after the PUT, so a source changed during or after sending shows up as a mismatch when
    // the service gave a checksum. By then the drive already holds the uploaded file.
    auto local = support::file_crc64(source);
    if (!local) return fail(local.error());
    if (auto r = check_crc(source, *local, put->hash_crc64_ecma); !r) return fail(r.error());
    return UploadedFile{static_cast<std::uint64_t>(std::max<std::int64_t>(put->size, 0)), put->etag,
                        put->response_meta.request_id, *local, put->hash_crc64_ecma};
}

}  // namespace mirel::filaro

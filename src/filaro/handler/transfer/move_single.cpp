/*
 * Moves a single file between a local path and a drive, or between two drive paths, and renames
 * files and folders inside one space. move_single_item picks an upload, a download or a remote
 * copy by which ends are on a drive; these make the copy and return a MovedItem, leaving the
 * source in place. The two rename functions instead send one rename request and return the
 * finished JSON, and they need both ends on a drive in the same space, the condition
 * within_one_space tests. Path checks that need no request come before the ones that do.
 */
#include "filaro/handler/transfer/move_single.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/support/interrupt.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/remote_names.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "filaro/handler/transfer/item_upload.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Removes every leading slash, so "//a/b" gives "a/b" and "/" gives an empty string, which callers
// must handle.
std::string strip_leading_slashes(std::string_view p) {
    while (p.starts_with('/')) p.remove_prefix(1);
    return std::string(p);
}

// A skipped copy is an error here rather than a quiet success, so a caller cannot go on to delete
// a source that was not copied.
CliError skipped() { return CliError::conflict("qo-filaro mv copy was skipped; source was not deleted"); }

// Checks the local file first, then asks the drive about an existing file, and only then sends.
// The route depends on size alone, since checkpointing is passed as false: above 64 MiB in parts,
// otherwise in one request.
Result<MovedItem> move_up(const FilaroClient& c, const LocalPath& local, const FilaroTarget& to,
                          const TransferOptions& o, cli::OverwriteStrategy strategy) {
    auto prepared = prepare_local_upload(local, to, "move");
    if (!prepared) return fail(prepared.error());
    const fs::path source(local.text);
    const DriveUploadTarget& dest = prepared->dest;
    const std::uint64_t size = prepared->size;
    auto skip = skip_existing_drive_file(c, dest, prepared->mtime_ms, strategy);
    if (!skip) return fail(skip.error());
    if (*skip) return fail(skipped());
    // A moved upload keeps no checkpoint: its source goes away afterwards.
    // mv takes no --bandwidth-limit.
    auto up = use_multipart(size, false, o.checkpoint_threshold)
                  ? multipart_upload_item(c, dest, source, size, o.multipart_concurrency, std::nullopt, nullptr)
                  : upload_single_item(c, dest, source, size, nullptr);
    if (!up) return fail(up.error());
    // The second field stays empty because a local source has no tag; the other two kinds of move
    // put the tag from the source's HEAD there.
    return MovedItem{{{"destination", format_filaro_uri({dest.instance, dest.space, dest.file_path})},
                      {"etag", up->etag},
                      {"operation", "upload"},
                      {"request_id", up->request_id},
                      {"size", up->size}},
                     {}};
}

// The drive source as a file target: nothing is sent.
Result<FilaroTarget> drive_source_target(const cli::MvArgs& m, const DriveLocation& src) {
    const std::string& path = src.target.path;
    // A path ending in a slash, such as "docs/", counts as a folder without asking the service. An
    // empty path does not count as one here and is left to require_file_target.
    if (auto r = require_recursive_for_directory(src, !path.empty() && path.ends_with('/'), m.recursive); !r)
        return fail(r.error());
    return require_file_target(src.target);
}

// The source's HEAD, refused when it names a folder.
Result<HeadFileOutput> head_drive_source(const FilaroClient& c, const cli::MvArgs& m, const DriveLocation& shown,
                                         const FilaroTarget& src) {
    // Repeats the folder check with the service's answer: "docs" without a slash looks like a file
    // until the HEAD says it is a folder.
    auto head = head_file(c, PathRefInput{src.instance, src.space, src.path});
    if (!head) return fail(filaro_error_to_cli_error(head.error()));
    if (auto r = require_recursive_for_directory(shown, head->is_folder, m.recursive); !r) return fail(r.error());
    return std::move(*head);
}

// Joins the request-free path check and the HEAD. move_across calls the two halves itself, because
// it has further checks to make between them.
Result<std::pair<FilaroTarget, HeadFileOutput>> drive_source(const FilaroClient& c, const cli::MvArgs& m,
                                                             const DriveLocation& shown) {
    auto src = drive_source_target(m, shown);
    if (!src) return fail(src.error());
    auto head = head_drive_source(c, m, shown, *src);
    if (!head) return fail(head.error());
    return std::pair{std::move(*src), std::move(*head)};
}

// The order matters: the skip decision comes before the parent directories are made, so a skipped
// move leaves no new directories behind, and old temporaries are swept before a new one is
// created.
Result<MovedItem> move_down(const FilaroClient& c, const cli::MvArgs& m, const DriveLocation& from,
                            const LocalPath& local, cli::OverwriteStrategy strategy) {
    auto got = drive_source(c, m, from);
    if (!got) return fail(got.error());
    // These names refer into got, which has to outlive their use.
    const auto& [src, head] = *got;
    auto d = local_download_destination(local, src);
    if (!d) return fail(d.error());
    const fs::path dest(*d);
    // Under the newer strategy the drive's update time must be strictly later than the local
    // file's; a tie is a skip and so fails the move.
    auto skip = skip_existing_local_file(dest, head.updated_at, strategy);
    if (!skip) return fail(skip.error());
    if (*skip) return fail(skipped());
    std::error_code ec;
    // A bare file name has no parent to create, and ec then stays clear. Directories that already
    // exist are not an error.
    if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(CliError::io_errno(ec.value()));
    auto size = announced_file_size(head.size, from.text);
    if (!size) return fail(size.error());
    remove_stale_download_temporaries(dest);
    // Size, checksum and tag all come from the same HEAD. The tag goes out as If-Match, so a
    // source rewritten since then is refused rather than checked against the old length and
    // CRC-64.
    const DriveFileRef ref{src.instance, src.space, src.path, head.etag, *size, head.crc64};
    // A body that arrived whole but failed its check ends the move: the
    // source stays, and nothing is fetched again.
    auto bytes = download_file_item(c, ref, dest, nullptr, nullptr, BadBody::Fail);
    if (!bytes) return fail(bytes.error());
    // The tag returned is that of the version downloaded, so the caller can tell it from a later
    // one.
    return MovedItem{{{"bytes", *bytes}, {"destination", *d}, {"operation", "download"}}, head.etag};
}

// Both sides are checked before anything is sent: a move across instances
// costs no request.
Result<MovedItem> move_across(const FilaroClient& c, const cli::MvArgs& m, const DriveLocation& from,
                              const FilaroTarget& dst, cli::OverwriteStrategy strategy) {
    auto got = drive_source_target(m, from);
    if (!got) return fail(got.error());
    const FilaroTarget& src = *got;
    // The copy request below has a field for the destination space but none for a destination
    // instance, so differing instances cannot be expressed.
    if (src.instance != dst.instance)
        return fail(CliError::validation("qo-filaro remote move requires source and destination in the same instance"));
    // Destination first, then source: both have the same type, so a swap would compile. The result
    // is the destination path used from here on, in place of dst.path.
    auto path = check_copy_endpoints(dst, src);
    if (!path) return fail(path.error());
    auto looked = head_drive_source(c, m, from, src);
    if (!looked) return fail(looked.error());
    const HeadFileOutput& head = *looked;
    // The source's drive update time plays the part a local modification time plays in an upload.
    // With the newer strategy, a destination updated at the same moment as the source or later
    // stops the move.
    auto skip = skip_existing_drive_file(c, {dst.instance, dst.space, *path}, head.updated_at, strategy);
    if (!skip) return fail(skip.error());
    if (*skip) return fail(skipped());
    // Copies on the service without passing the content through this machine. The precondition set
    // below ties the copy to the version the HEAD saw.
    CopyFileInput in{src.instance, src.space, src.path, dst.space, *path, {}, false};
    // An empty tag is no precondition at all, so none is sent.
    if (!head.etag.empty()) in.copy_source_if_match = head.etag;
    auto out = copy_file(c, in);
    if (!out) return fail(filaro_error_to_cli_error(out.error()));
    // The status is passed on as the service gave it; it is not interpreted here.
    return MovedItem{{{"copy_status", out->status},
                      {"copy_to_file_path", out->copy_to_file_path},
                      {"destination", format_filaro_uri({dst.instance, dst.space, *path})},
                      {"operation", "remote-copy"},
                      {"request_id", out->response_meta.request_id}},
                     head.etag};
}

}  // namespace

// A local end yields a null pointer, so any pair with one gives false. Instance and space are
// compared as exact text.
bool within_one_space(const TransferEnds& ends) {
    const auto *src = ends.source.drive(), *dst = ends.destination.drive();
    return src && dst && src->target.instance == dst->target.instance && src->target.space == dst->target.space;
}

// Both ends must be drive locations, since the pointers are used without a test. The HEAD inside
// drive_source serves to refuse a missing source or a folder before the rename; its other fields
// are not used.
Result<json> rename_single_file(const FilaroClient& c, const cli::MvArgs& m, const TransferEnds& ends) {
    auto got = drive_source(c, m, *ends.source.drive());
    if (!got) return fail(got.error());
    const FilaroTarget& src = got->first;
    const FilaroTarget& dst = ends.destination.drive()->target;
    auto path = check_copy_endpoints(dst, src);
    if (!path) return fail(path.error());
    // The path that check_copy_endpoints settled on is checked again as a file target, and that
    // checked form is what gets sent and shown.
    auto to = require_file_target({dst.instance, dst.space, *path});
    if (!to) return fail(to.error());
    // Replacing needs --force and a strategy that is unset or Force. With --force and NoClobber or
    // Newer an existing file is kept, and no times are compared.
    const bool keep_existing =
        !m.force || m.overwrite_strategy.value_or(cli::OverwriteStrategy::Force) != cli::OverwriteStrategy::Force;
    auto out = rename_file(c, RenameFileInput{src.instance, src.space, src.path, to->path, keep_existing});
    if (!out) {
        // After an interrupt the failed request may still have reached the service, so both paths
        // are named before the error is returned.
        if (support::interrupted())
            support::note_interrupted_request("rename", format_filaro_uri(src), format_filaro_uri(*to));
        return fail(filaro_error_to_cli_error(out.error()));
    }
    return json{{"destination", format_filaro_uri(*to)},
                {"file_path", out->file_path},
                {"operation", "rename_file"},
                {"request_id", out->response_meta.request_id},
                {"source", format_filaro_uri(src)},
                {"status", "succeeded"}};
}

// Works on path text and sends the rename as its sole direct request. With source "a/b",
// destination "/x/" and --include-parent, the folder goes to "x/b"; without that option it goes to
// "x".
Result<json> rename_single_folder(const FilaroClient& c, const cli::MvArgs& m, const TransferEnds& ends) {
    const FilaroTarget& src = ends.source.drive()->target;
    const FilaroTarget& dst = ends.destination.drive()->target;
    auto trimmed = validate_mv_recursive_source(src);
    if (!trimmed) return fail(trimmed.error());
    const std::string from = strip_leading_slashes(*trimmed);
    // A source made of slashes alone is empty by now. The validator is called with an empty target
    // to reuse its message, which relies on it refusing one, as error() is read without a test.
    if (from.empty()) return fail(validate_mv_recursive_source({}).error());
    // --include-parent keeps the folder's own name under the destination.
    auto base = recursive_source_base(ends.source, m.include_parent);
    if (!base) return fail(base.error());
    std::string to = dst.path;
    while (to.ends_with('/')) to.pop_back();
    // Slashes go from both ends before the join, so "/x/" and "x" name the same folder and "/"
    // becomes empty.
    to = strip_leading_slashes(to);
    if (*base) to = join_remote_path(to, **base);
    // Tested after the join, so a space root is refused when no folder name was added to it.
    if (to.empty())
        return fail(CliError::validation("qo-filaro mv --recursive requires a destination folder path, not a space root"));
    // The request carries one space, the source's, which is why both ends must share it. Only
    // --force allows replacing here; overwrite_strategy is not read.
    auto out = rename_folder(c, RenameFolderInput{src.instance, src.space, from, to, !m.force});
    if (!out) {
        if (support::interrupted())
            support::note_interrupted_request("rename", format_filaro_uri({src.instance, src.space, from}),
                                              format_filaro_uri({dst.instance, dst.space, to}));
        return fail(filaro_error_to_cli_error(out.error()));
    }
    return json{{"destination", format_filaro_uri({dst.instance, dst.space, to})},
                {"folder_path", out->folder_path},
                {"operation", "rename_folder"},
                {"request_id", out->response_meta.request_id},
                {"source", format_filaro_uri(src)},
                {"status", "succeeded"}};
}

// At least one end must be a drive: with two local ends the last line would use a null pointer. An
// end that is not a drive must hold a LocalPath, or std::get throws.
Result<MovedItem> move_single_item(const FilaroClient& c, const cli::MvArgs& m, const TransferEnds& ends,
                                   const TransferOptions& o) {
    // With no strategy given, an existing destination is overwritten without being looked at
    // first.
    const auto strategy = m.overwrite_strategy.value_or(cli::OverwriteStrategy::Force);
    const auto *from = ends.source.drive(), *to = ends.destination.drive();
    if (from && to) return move_across(c, m, *from, to->target, strategy);
    if (from) return move_down(c, m, *from, std::get<LocalPath>(ends.destination.value), strategy);
    return move_up(c, std::get<LocalPath>(ends.source.value), to->target, o, strategy);
}

}  // namespace mirel::filaro

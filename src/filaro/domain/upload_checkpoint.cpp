/*
 * Reads upload and batch checkpoint files back into records, decides whether a loaded upload
 * record may be resumed, and searches folders for uploads that are still open. The record tables
 * say which JSON field fills which member, and both loaders and the scan get their text from
 * read_all, which turns a missing file into an empty optional. Loading does not judge a record: a
 * caller that wants to resume has to pass it to validate_upload_checkpoint first. The loaders
 * return read and decode errors, while the scan passes over such files and goes on.
 */
#include "filaro/domain/upload_checkpoint.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/support/protected_paths.hpp"

namespace mirel::filaro {

const rec::Table<UploadPartCheckpoint>& record_table(rec::tag<UploadPartCheckpoint>) {
    using R = UploadPartCheckpoint;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const rec::Table<R> t{"UploadPartCheckpoint",
                                 {
                                     rec::field(&R::part_number, "part_number").required(),
                                     rec::field(&R::etag, "etag").required(),
                                 }};
    return t;
}

const rec::Table<UploadCheckpoint>& record_table(rec::tag<UploadCheckpoint>) {
    using R = UploadCheckpoint;
    static const rec::Table<R> t{"UploadCheckpoint",
                                 {
                                     rec::field(&R::instance, "instance").required(),
                                     rec::field(&R::space, "space").required(),
                                     rec::field(&R::file_path, "file_path").required(),
                                     rec::field(&R::source_path, "source_path").required(),
                                     rec::field(&R::file_size, "file_size").required(),
                                     rec::field(&R::part_size, "part_size").required(),
                                     rec::field(&R::upload_id, "upload_id").seq_required(),
                                     rec::field(&R::completed_parts, "completed_parts").required(),
                                     rec::field(&R::source_mtime_ms, "source_mtime_ms").omit_when_absent(),
                                 }};
    return t;
}

const rec::Table<BatchCheckpoint>& record_table(rec::tag<BatchCheckpoint>) {
    static const rec::Table<BatchCheckpoint> t{"BatchCheckpoint",
                                               {rec::field(&BatchCheckpoint::completed, "completed").required()}};
    return t;
}

namespace {

// Reads a whole file; a missing file is not an error.
Result<std::optional<std::string>> read_all(const std::filesystem::path& path) {
    // Refused before the file system is asked anything about the path, and with the check's own
    // error.
    if (auto kept = support::check_local_path(path); !kept) return fail(kept.error());
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    // A missing file can show up as an error code or only as the not_found type, so both are
    // tested. Another code, such as a denied permission, is a real failure and must not pass for
    // "no checkpoint".
    if (ec || !std::filesystem::exists(st)) {
        if (!ec || ec == std::errc::no_such_file_or_directory) return std::optional<std::string>();
        return fail(CliError::io(IoError::from_errno(ec.value())));
    }
    // POSIX lets a directory be opened for reading and fails only at the read, so it is reported
    // here.
    if (std::filesystem::is_directory(st)) return fail(CliError::io(IoError::from_errno(EISDIR)));
    auto fd = support::open_local_read(path);
    if (!fd) return fail(fd.error());
    // The file can vanish between the status call and the open; that counts as missing too. Keep
    // other calls out from between the open and these uses of errno, since they could overwrite
    // it.
    if (!*fd) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail(CliError::io(IoError::from_errno(errno)));
    }
    auto text = fdio::read_all(fd->fd);
    if (!text) return fail(CliError::io(IoError::from_errno(text.error())));
    return std::optional<std::string>(std::move(*text));
}

// Splits at "/" and drops empty pieces: "/docs//a/" gives "docs" and "a". The loop runs one step
// past the last character so that a final piece without a slash is pushed as well. The views point
// into `p`, whose text must outlive the result.
std::vector<std::string_view> segments(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            if (i > start) out.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

Result<std::optional<UploadCheckpoint>> load_upload_checkpoint(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::optional<UploadCheckpoint>();
    auto bytes = read_all(*path);
    if (!bytes) return fail(bytes.error());
    // Only a missing file ends here. One that exists but is empty still goes to the decoder.
    if (!*bytes) return std::optional<UploadCheckpoint>();
    auto cp = rec::from_json<UploadCheckpoint>(**bytes);
    if (!cp) return fail(CliError::json(cp.error()));
    return std::optional<UploadCheckpoint>(std::move(*cp));
}

Result<BatchCheckpoint> load_batch_checkpoint(const std::optional<std::filesystem::path>& path) {
    if (!path) return BatchCheckpoint{};
    auto bytes = read_all(*path);
    if (!bytes) return fail(bytes.error());
    // A missing file gives an empty `completed` set, so nothing counts as done yet.
    if (!*bytes) return BatchCheckpoint{};
    auto cp = rec::from_json<BatchCheckpoint>(**bytes);
    if (!cp) return fail(CliError::json(cp.error()));
    return std::move(*cp);
}

namespace {

// Each part the record calls done is a distinct part of the file's plan:
// any other would be listed again when the upload is completed.
bool parts_fit_plan(const std::vector<UploadPartCheckpoint>& parts, std::uint64_t file_size) {
    // Rounds up without adding to file_size first, which could overflow. A file of 40,000,000
    // bytes has 2 full parts and a remainder, so 3 parts; an empty file has 0, and then any listed
    // part is refused.
    const std::uint64_t count = file_size / kDrivePartSize + (file_size % kDrivePartSize != 0);
    std::vector<std::int32_t> numbers;
    numbers.reserve(parts.size());
    for (const auto& p : parts) {
        // The test for less than 1 comes first, so a negative number never reaches the cast, which
        // would make it huge.
        if (p.part_number < 1 || static_cast<std::uint64_t>(p.part_number) > count) return false;
        numbers.push_back(p.part_number);
    }
    // Sorting puts equal numbers side by side for adjacent_find. Gaps are fine: of 3 parts, {3, 1}
    // passes and {1, 1} does not.
    std::sort(numbers.begin(), numbers.end());
    return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

}  // namespace

Result<void> validate_upload_checkpoint(const UploadCheckpoint& cp, const UploadTask& task) {
    // The part size is held against the constant, because part numbers name the same bytes only
    // while the size is the same. The parts are checked last, when file_size is known to equal the
    // task's.
    if (cp.instance == task.instance && cp.space == task.space && cp.file_path == task.file_path &&
        cp.source_path == task.source_path && cp.file_size == task.file_size && cp.part_size == kDrivePartSize &&
        parts_fit_plan(cp.completed_parts, cp.file_size))
        return {};
    return fail(CliError::conflict(
        "checkpoint metadata does not match this Filaro upload task; remove the checkpoint to restart"));
}

Result<void> validate_upload_checkpoint(const UploadCheckpoint& cp, const UploadTask& task,
                                        std::int64_t source_mtime_ms) {
    if (auto r = validate_upload_checkpoint(cp, task); !r) return r;
    // An absent time compares unequal to every number, so a record without one is refused.
    if (cp.source_mtime_ms == source_mtime_ms) return {};
    return fail(CliError::conflict(
        "checkpoint metadata does not match this Filaro upload task; remove the checkpoint to restart"));
}

bool path_is_at_or_under(std::string_view path, std::string_view target) {
    auto p = segments(path);
    auto t = segments(target);
    // Besides being the answer for a longer target, this keeps p[i] in range below.
    if (t.size() > p.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (p[i] != t[i]) return false;
    return true;
}

Result<std::vector<std::pair<std::filesystem::path, UploadCheckpoint>>> scan_abortable_uploads(
    const std::vector<std::filesystem::path>& dirs, std::string_view instance, std::string_view space,
    std::string_view target_path) {
    std::vector<std::pair<std::filesystem::path, UploadCheckpoint>> out;
    for (const auto& dir : dirs) {
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec), end;
        // Only a folder that is not there is passed over: one that cannot be
        // read would hide uploads that are never aborted.
        if (ec == std::errc::no_such_file_or_directory) continue;
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), dir.string())));
        std::vector<std::filesystem::path> files;
        // A failed increment sets `ec` and makes the iterator equal to `end`, so the loop stops
        // and the error is seen after it.
        for (; it != end; it.increment(ec)) {
            if (it->path().extension() == ".json") files.push_back(it->path());
        }
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), dir.string())));
        // Directory order is unspecified; sorting makes the result repeatable within each folder.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            auto bytes = read_all(f);
            if (!bytes || !*bytes) continue;
            auto cp = rec::from_json<UploadCheckpoint>(**bytes);
            if (!cp) continue;
            // Without an upload id there is nothing an abort could name.
            if (!cp->upload_id || cp->upload_id->empty()) continue;
            if (cp->instance != instance || cp->space != space) continue;
            if (!path_is_at_or_under(cp->file_path, target_path)) continue;
            out.emplace_back(f, std::move(*cp));
        }
    }
    return out;
}

}  // namespace mirel::filaro

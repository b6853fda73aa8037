#pragma once
// Drive checkpoint files as read back: one per multipart upload of a file and
// one per recursive transfer, and the scan that finds unfinished uploads
// under a removal target.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/error.hpp"
#include "core/support/record.hpp"

namespace mirel::filaro {

struct UploadPartCheckpoint {
    std::int32_t part_number = 0;
    std::string etag;
};

struct UploadCheckpoint {
    std::string instance;
    std::string space;
    std::string file_path;
    std::string source_path;
    std::uint64_t file_size = 0;
    std::uint64_t part_size = 0;
    std::optional<std::string> upload_id;  // written as null while there is none
    std::vector<UploadPartCheckpoint> completed_parts;
    // The source's modification time (Unix ms) when the upload began: an
    // edit that keeps the size must not resume onto the old parts.
    std::optional<std::int64_t> source_mtime_ms;
};

struct BatchCheckpoint {
    std::set<std::string> completed;
};

const rec::Table<UploadPartCheckpoint>& record_table(rec::tag<UploadPartCheckpoint>);
const rec::Table<UploadCheckpoint>& record_table(rec::tag<UploadCheckpoint>);
const rec::Table<BatchCheckpoint>& record_table(rec::tag<BatchCheckpoint>);

// No path or a missing file: nothing. Other read failures: the I/O error;
// content that does not decode: the JSON error. The file is never changed.
Result<std::optional<UploadCheckpoint>> load_upload_checkpoint(const std::optional<std::filesystem::path>& path);
Result<BatchCheckpoint> load_batch_checkpoint(const std::optional<std::filesystem::path>& path);

// Drive multipart uploads always use this part size.
inline constexpr std::uint64_t kDrivePartSize = 16'777'216;

struct UploadTask {
    std::string_view instance;
    std::string_view space;
    std::string_view file_path;
    std::string_view source_path;
    std::uint64_t file_size = 0;
};

// A loaded checkpoint resumes only the same task with the drive part size,
// its completed parts distinct parts of that file; otherwise the conflict error "checkpoint metadata does not match this
// Filaro upload task; remove the checkpoint to restart".
Result<void> validate_upload_checkpoint(const UploadCheckpoint& cp, const UploadTask& task);
// The same, and the record must hold the source's modification time.
Result<void> validate_upload_checkpoint(const UploadCheckpoint& cp, const UploadTask& task,
                                        std::int64_t source_mtime_ms);

// True when `path` is `target` or lies under it, compared by whole path
// segments ("docs" matches "docs/a" but never "docs2/a"); empty segments and
// leading or trailing slashes do not count. An empty target matches all.
bool path_is_at_or_under(std::string_view path, std::string_view target);

// Upload checkpoints (files with the extension "json") in the directories
// whose upload_id is present and non-empty, whose instance and space match
// and whose file_path is the target path or under it. Unreadable and
// malformed files and missing directories are passed over; a directory that
// cannot be listed is an I/O error.
Result<std::vector<std::pair<std::filesystem::path, UploadCheckpoint>>> scan_abortable_uploads(
    const std::vector<std::filesystem::path>& dirs, std::string_view instance, std::string_view space,
    std::string_view target_path);

}  // namespace mirel::filaro

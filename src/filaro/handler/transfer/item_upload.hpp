#pragma once
// The item layer of drive uploads: one local file to one drive path, in one
// request or as a multipart upload of 16 MiB parts that a checkpoint file can
// resume. Both end with the whole file's CRC-64 compared to the service's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/progress_handles.hpp"
#include "core/net/throttle.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/parts.hpp"

namespace mirel::filaro {

// Files above this size always go up in parts.
inline constexpr std::uint64_t kSingleUploadLimit = 64ull << 20;

struct DriveUploadTarget {
    std::string instance;
    std::string space;
    std::string file_path;
};

struct UploadedFile {
    std::uint64_t size = 0;
    std::string etag;
    std::string request_id;
    std::uint64_t local_crc64 = 0;
    std::uint64_t remote_crc64 = 0;  // 0: the service gave none
    std::size_t parts = 0;           // of a multipart upload: the parts completed
};

// A local file about to go to the drive file a destination names: the
// destination path, with the source's file name appended when the path is
// empty or ends in "/", the file's size and modification time (Unix ms).
// A source that is no regular file: "{what} source must be a file: {source}".
struct LocalUpload {
    DriveUploadTarget dest;
    std::uint64_t size = 0;
    std::int64_t mtime_ms = 0;
};
Result<LocalUpload> prepare_local_upload(const LocalPath& source, const FilaroTarget& destination,
                                         std::string_view what);

// Whether an existing drive file is left alone: force never asks; otherwise
// a HEAD (404: no file, transfer) and no-clobber keeps any file, newer keeps
// one whose update time (Unix ms) is not before the source's.
Result<bool> skip_existing_drive_file(const FilaroClient& c, const DriveUploadTarget& d, std::int64_t source_ms,
                                      cli::OverwriteStrategy strategy);

// The service's CRC-64 (0: none given) against ours:
// "{label} CRC64 mismatch: local={}, remote={}".
Result<void> check_crc64(std::uint64_t remote, std::uint64_t local, std::string_view label);

// Multipart when the file is above 64 MiB, or checkpointed and at least the
// threshold; an empty file always takes the single request.
bool use_multipart(std::uint64_t size, bool checkpoint, std::uint64_t checkpoint_threshold);

// Gives a multipart upload up on the service. After Ctrl-C it is said on
// standard error, sent once and briefly, and what it could not remove is named.
void abort_upload_on_service(const FilaroClient& c, const DriveUploadTarget& dest, std::string_view upload_id);

// A bar, when given, moves as the body goes out.
Result<UploadedFile> upload_single_item(const FilaroClient& c, const DriveUploadTarget& dest,
                                        const std::filesystem::path& source, std::uint64_t size,
                                        const std::shared_ptr<net::TokenBucket>& limiter,
                                        FileProgress* progress = nullptr);

// With a checkpoint path the upload records its id and parts there (no lock
// file), never aborts, and resumes from what the file holds, as it stands: an
// upload id the service no longer knows ends the run with the failing
// request's error. The file goes only once the whole file's CRC-64 checked.
// Without one a failure aborts the upload on the service. A bar, when given, counts the bytes of
// the parts as they go out, resumed ones included. A batch item's whole-file
// CRC-64 mismatch names its file, since its row may sit among many.
Result<UploadedFile> multipart_upload_item(const FilaroClient& c, const DriveUploadTarget& dest,
                                           const std::filesystem::path& source, std::uint64_t size,
                                           std::size_t concurrency,
                                           const std::optional<std::filesystem::path>& checkpoint,
                                           const std::shared_ptr<net::TokenBucket>& limiter,
                                           FileProgress* progress = nullptr, bool batch_item = false);

}  // namespace mirel::filaro

#pragma once
// The item layer of drive downloads: one drive file to one local path. The
// destination is never written in place: the body streams into an
// exclusively created sibling with a running CRC-64, and only a complete file
// of the right length and checksum is synced and renamed over it, so a
// failed or corrupt download leaves the old file as it was.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent/progress_handles.hpp"
#include "core/net/throttle.hpp"
#include "core/support/error.hpp"
#include "core/support/local_files.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"

namespace mirel::filaro {

struct DriveFileRef {
    std::string instance;
    std::string space;
    std::string path;
    std::string etag;         // sent as If-Match when not empty
    std::uint64_t size = 0;   // the length the local file must have
    std::uint64_t crc64 = 0;  // 0: none known
};

// The length a reply announced for a drive file: a negative one is refused,
// never taken as an empty file.
Result<std::uint64_t> announced_file_size(std::int64_t size, std::string_view source);

// What a reply whose body arrived but failed its length or CRC-64 check
// leads to: another GET while the retry budget lasts, or the end.
enum class BadBody { Refetch, Fail };

// Every download of a drive file to a local path refuses, before its GET, a
// destination that is a device, a pipe or a socket
// (support::refuse_special_destination).

// One GET; the bytes written. A bar, when given, follows the bytes written.
Result<std::uint64_t> download_file_item(const FilaroClient& c, const DriveFileRef& src,
                                         const std::filesystem::path& destination,
                                         const std::shared_ptr<net::TokenBucket>& limiter,
                                         FileProgress* progress = nullptr, BadBody bad_body = BadBody::Refetch);

// The same for a batch: the checked file is handed to `group`, which makes
// it durable and names it together with the others of its group and then
// calls `done` (on its own thread). A small file is handed over as its
// bytes. An error here (the GET or the temporary failed) means `done` is
// never called and nothing was left behind.
// A batch's group for its downloads (temporaries named as ours).
support::GroupCommit::Settings download_group_settings();
Result<void> download_file_into_group(const FilaroClient& c, const DriveFileRef& src,
                                      const std::filesystem::path& destination,
                                      const std::shared_ptr<net::TokenBucket>& limiter, support::GroupCommit& group,
                                      support::GroupCommit::Done done);

// Temporaries of a killed earlier run (its process gone) beside one
// destination, or anywhere in a directory: a batch sweeps each directory
// once rather than once per file.
void remove_stale_download_temporaries(const std::filesystem::path& destination);
void remove_stale_download_temporaries_in(const std::filesystem::path& directory);

// Ranged downloads fetch 16 MiB ranges side by side, each into a part file
// beside the destination named from a stem that hashes the file's tag, its
// size and the destination (core/support/range_parts.hpp): a rewritten file
// never reuses old parts, and a later run reuses every part file of the
// exact length. The parts are joined into a temporary sibling with their
// CRC-64s combined, which replaces the destination only when it matches.
std::filesystem::path range_staging_base(const std::filesystem::path& destination, std::string_view etag,
                                         std::uint64_t size);
std::filesystem::path range_part_path(const std::filesystem::path& staging_base, std::uint32_t part_number);

struct RangedDownload {
    std::uint64_t bytes = 0;
    std::size_t parts = 0;
    std::size_t reused = 0;  // parts an earlier run had finished
};

Result<RangedDownload> ranged_download_item(const FilaroClient& c, const DriveFileRef& src,
                                            const std::filesystem::path& destination, std::size_t concurrency,
                                            const std::shared_ptr<net::TokenBucket>& limiter,
                                            FileProgress* progress = nullptr);

// Whether an existing local destination is left alone: force never skips,
// no-clobber skips any existing file, newer skips unless the remote time
// (Unix milliseconds) is strictly later than the local modification time.
Result<bool> skip_existing_local_file(const std::filesystem::path& destination, std::int64_t remote_updated_ms,
                                      cli::OverwriteStrategy strategy);

// Modification time in Unix milliseconds (saturating).
Result<std::int64_t> local_file_mtime_ms(const std::filesystem::path& path);

}  // namespace mirel::filaro

#pragma once
// Checkpoint files of resumable multipart transfers: the record and its file
// format, the identity-derived file name, the lock that keeps two runs off
// one checkpoint, and atomic saving.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/error.hpp"
#include "core/support/record.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::zub::transfer {

struct CompletedPart {
    std::uint32_t part_number = 0;
    std::string etag;
    std::optional<std::uint64_t> crc64;
};
const rec::Table<CompletedPart>& record_table(rec::tag<CompletedPart>);

struct Checkpoint {
    std::string bucket;
    std::string key;
    std::optional<std::string> source_path;
    std::uint64_t file_size = 0;
    std::uint64_t part_size = 0;
    std::optional<std::string> upload_id;
    std::vector<CompletedPart> completed_parts;
};
const rec::Table<Checkpoint>& record_table(rec::tag<Checkpoint>);

// Pretty text in declared member order, no final line break.
std::string checkpoint_text(const Checkpoint& c);
Result<Checkpoint> parse_checkpoint(std::string_view text);

// A loaded record is resumed only when it was made for this very transfer;
// the file name already carries the source's modification time.
bool checkpoint_matches(const Checkpoint& c, std::string_view bucket, std::string_view key,
                        std::string_view source_path, std::uint64_t file_size, std::uint64_t part_size);
// An existing record when it matches; otherwise the mismatch error.
Result<Checkpoint> checkpoint_or_new(std::optional<Checkpoint> loaded, std::string_view bucket, std::string_view key,
                                     std::string_view source_path, std::uint64_t file_size,
                                     std::uint64_t part_size);

std::string task_fingerprint(const ObjectOptions& o);
Result<unsigned __int128> file_mtime_nanos(const struct stat& st);

std::string edition_word(bool internal_edition);
// "~/" expanded with HOME (when set).
std::filesystem::path expand_home(std::string_view path);
std::string edition_scoped_dir(std::string_view dir, bool internal_edition);

struct CheckpointIdentity {
    std::optional<std::string> dir;
    bool internal_edition = false;
    std::string source_identity;
    std::string bucket, key;
    std::uint64_t size = 0;
    unsigned __int128 version_stamp = 0;
    std::uint64_t part_size = 0;
    std::string options_fingerprint;
    std::string profile;
    std::string endpoint;
};
Result<std::filesystem::path> checkpoint_path_for_upload(const CheckpointIdentity& id);

// An exclusive advisory lock (flock) on "<path>.lock" holding "pid=N". The
// system drops it when the process dies, so a crash never blocks a resume;
// a second live run gets "checkpoint is locked: <lock path>".
class FileLock {
public:
    static Result<FileLock> acquire(const std::filesystem::path& lock_path);
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    const std::filesystem::path& path() const { return path_; }

private:
    FileLock(std::filesystem::path p, int fd) : path_(std::move(p)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};
std::filesystem::path lock_path_for(const std::filesystem::path& checkpoint_path);
Result<FileLock> acquire_checkpoint_lock(const std::filesystem::path& checkpoint_path);

Result<std::optional<Checkpoint>> load_checkpoint(const std::filesystem::path& path);
// Written whole and renamed into place. `sync` false skips the fsync, for a
// record whose every entry is checked again before it is trusted.
Result<void> save_checkpoint(const std::filesystem::path& path, const Checkpoint& c, bool sync = true);
Result<void> remove_file_if_exists(const std::filesystem::path& path);

}  // namespace mirel::zub::transfer

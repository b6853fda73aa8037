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

#include "core/support/error.hpp"
#include "core/support/private_file.hpp"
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

// An upload's record: a new one, or the loaded one when its file size and
// part size are the file's (nothing else of it is compared: the file name
// already carries the whole identity, the source's modification time
// included); otherwise the mismatch error.
Result<Checkpoint> checkpoint_or_new(std::optional<Checkpoint> loaded, std::string_view bucket, std::string_view key,
                                     std::string_view source_path, std::uint64_t file_size,
                                     std::uint64_t part_size);

std::string task_fingerprint(const ObjectOptions& o);
Result<unsigned __int128> file_mtime_nanos(const struct stat& st);

std::string edition_word(bool internal_edition);
using support::expand_home;
// The built-in default directory gets the edition's own subdirectory, so the
// reports and checkpoints of the two editions never mix; any other directory
// is kept as given (less its trailing "/").
std::string edition_scoped_dir(std::string_view dir, std::string_view builtin_default, bool internal_edition);

inline constexpr std::string_view kDefaultCheckpointDir = "~/.zub/checkpoints";
// The folder of a run's checkpoints, the one its dry run plans: a
// --checkpoint-dir as given; else the profile's checkpoint_dir (or the
// built-in default) through edition_scoped_dir.
std::string checkpoint_dir_for(const std::optional<std::string>& flag, const std::optional<std::string>& profile,
                               bool internal_edition);

struct CheckpointIdentity {
    std::string dir;  // as checkpoint_dir_for gives it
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

using support::acquire_checkpoint_lock;
using support::CheckpointLock;
using support::FileLock;
using support::lock_path_for;
using support::remove_file_if_exists;

Result<std::optional<Checkpoint>> load_checkpoint(const std::filesystem::path& path);
// Written whole and renamed into place. `sync` false skips the fsync, for a
// record whose every entry is checked again before it is trusted.
Result<void> save_checkpoint(const std::filesystem::path& path, const Checkpoint& c, bool sync = true);

}  // namespace mirel::zub::transfer

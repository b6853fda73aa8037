#pragma once
// The planners of the drive batches, pure functions over in-memory listings:
// the order of a bottom-up remove, the filter of remove entries, the source
// key sets of a sync and the extra entries its --delete removes, and which
// checkpointed uploads lie under a remove target.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch/sync_step.hpp"
#include "core/batch/tree.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/batch_report.hpp"

namespace mirel::filaro {

struct RmPlanEntry {
    std::string path;  // whole path in the space; a folder without its trailing '/'
    bool folder = false;
    bool operator==(const RmPlanEntry&) const = default;
};
// Deeper first; then the longer path; then files before folders; then bytes;
// duplicates dropped.
void sort_rm_plan(std::vector<RmPlanEntry>& plan);
// A listed entry below a remove target or a sync destination whose name the
// listing refuses: it is never deleted, and its row says why.
struct RefusedListedEntry {
    RmPlanEntry entry;
    CliError why;
};
// Exclude wins (a folder also by its path with '/'); an include must match.
bool rm_entry_passes_filter(const RmPlanEntry& e, const std::optional<std::string>& include,
                            const std::optional<std::string>& exclude);

// ---- sync ----

// The relative keys the source holds: files, and every folder above them.
struct SyncSourceKeys {
    std::set<std::string, std::less<>> files;
    batch::FolderGuard folders;
    void add_file(std::string_view key);
    void add_folder(std::string_view key);
};

// The drive's weighing of the facts: the times decide, and two known
// checksums that disagree copy whatever the times say.
inline constexpr batch::SyncPolicy kSyncPolicy{.checksum = batch::SyncChecksum::Crc64,
                                               .weight = batch::ChecksumWeight::Vetoes,
                                               .exact_compares_texts = false};
// One side of a drive sync: a size, the instant of its last update (to the
// millisecond) and a CRC-64 (0: none known).
batch::SyncSide drive_side(std::uint64_t size, batch::Instant updated, std::uint64_t crc64);

// The "delete-extra" and "delete-extra-folder" rows of a drive destination:
// files and folders under `root` (a prefix ending in '/' or empty) whose key
// passes the filters and that the source lacks. A folder that still holds
// something that stays (a source key, a filtered entry) is never planned.
// Deepest first. An entry under `root` whose name the listing refuses is
// never planned and keeps its folders; when its name passes the filters it
// goes to `refused` (its path, its "delete-extra" or "delete-extra-folder"
// kind and why), for a row of its own.
std::vector<FilaroManifestRow> plan_drive_delete_extra(const FilaroTarget& destination, std::string_view root,
                                                       const std::vector<FileInfo>& files,
                                                       const std::vector<std::string>& folders,
                                                       const SyncSourceKeys& source,
                                                       const std::optional<std::string>& include,
                                                       const std::optional<std::string>& exclude,
                                                       std::vector<RefusedListedEntry>* refused = nullptr);
// What stands before the path in the source of a drive row of `destination`.
std::string drive_row_prefix(const FilaroTarget& destination);
// Deepest first by the path inside the space (a local path as it stands),
// then the longer path, then bytes. A drive row's source begins with
// `drive_prefix`; local rows are sorted with none.
void sort_delete_rows(std::vector<FilaroManifestRow>& rows, std::string_view drive_prefix = {});

// ---- uploads under a remove target ----

std::vector<std::filesystem::path> include_uploads_checkpoint_dirs(const Profile& profile,
                                                                   const std::optional<std::string>& dir);
bool checkpoint_matches_target(const UploadCheckpoint& cp, const FilaroTarget& t);
std::string upload_report_target(const UploadCheckpoint& cp, std::string_view upload_id);

}  // namespace mirel::filaro

/*
 * Decides what a drive remove or sync may delete, and in which order, before anything is deleted.
 * Remove entries are filtered and sorted here, while a sync compares its destination listing with
 * the source keys and turns the surplus into manifest rows. Both orders put contents ahead of the
 * folder that holds them, so a folder's turn comes once its planned entries have had theirs. The
 * last functions choose checkpoint directories, match saved uploads to a target and name them for
 * a report.
 */
#include "filaro/handler/batch/batch_plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/private_file.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

// The comparison reaches both fields of an entry, so only true duplicates tie and they end up
// adjacent, which the erase below relies on. A file and a folder sharing one path are not
// duplicates: both stay, file first.
void sort_rm_plan(std::vector<RmPlanEntry>& plan) {
    std::sort(plan.begin(), plan.end(), [](const RmPlanEntry& a, const RmPlanEntry& b) {
        auto da = batch::path_depth(a.path), db = batch::path_depth(b.path);
        if (da != db) return da > db;
        if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
        if (a.folder != b.folder) return !a.folder;
        return a.path < b.path;
    });
    plan.erase(std::unique(plan.begin(), plan.end()), plan.end());
}

bool rm_entry_passes_filter(const RmPlanEntry& e, const std::optional<std::string>& include,
                            const std::optional<std::string>& exclude) {
    // A pattern may ask for the slash, so a folder is tried as "logs" and as "logs/". Either
    // spelling is enough to exclude it, and either is enough to include it.
    const std::string slashed = e.path + "/";
    if (exclude && (filaro_passes_include_exclude(e.path, std::nullopt, exclude) == false ||
                    (e.folder && !filaro_passes_include_exclude(slashed, std::nullopt, exclude))))
        return false;
    if (!include) return true;
    return filaro_passes_include_exclude(e.path, include, std::nullopt) ||
           (e.folder && filaro_passes_include_exclude(slashed, include, std::nullopt));
}

void SyncSourceKeys::add_folder(std::string_view key) { folders.keep(key); }

// For "a/b/c.txt" the folder "a/b" is kept; a key without a slash lies directly under the root and
// adds no folder.
void SyncSourceKeys::add_file(std::string_view key) {
    files.emplace(key);
    auto slash = key.rfind('/');
    if (slash != std::string_view::npos) add_folder(key.substr(0, slash));
}

batch::SyncSide drive_side(std::uint64_t size, batch::Instant updated, std::uint64_t crc64) {
    batch::SyncSide s{.size = size, .modified = updated};
    // Zero leaves the checksum unset, so it can't pass for a known value that disagrees with the
    // other side.
    if (crc64 != 0) s.crc64 = crc64;
    return s;
}

// The closing slash ends the space name, so a space "data" doesn't match rows of "data2".
std::string drive_row_prefix(const FilaroTarget& d) { return format_filaro_uri({d.instance, d.space, {}}) + "/"; }

void sort_delete_rows(std::vector<FilaroManifestRow>& rows, std::string_view drive_prefix) {
    auto inner = [drive_prefix](const FilaroManifestRow& r) -> std::string {
        std::string_view s = r.source;
        // Instance and space are cut off so that only the path in the space is ordered. Its
        // backslashes stay, since only local rows have theirs turned into slashes, and that in a
        // copy used for comparing.
        if (!drive_prefix.empty() && s.starts_with(drive_prefix)) return std::string(s.substr(drive_prefix.size()));
        std::string local(s);
        std::replace(local.begin(), local.end(), '\\', '/');
        return local;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const FilaroManifestRow& a, const FilaroManifestRow& b) {
        return batch::deepest_first(inner(a), inner(b));
    });
}

std::vector<FilaroManifestRow> plan_drive_delete_extra(const FilaroTarget& dest, std::string_view root,
                                                       const std::vector<FileInfo>& files,
                                                       const std::vector<std::string>& folders,
                                                       const SyncSourceKeys& source,
                                                       const std::optional<std::string>& include,
                                                       const std::optional<std::string>& exclude,
                                                       std::vector<RefusedListedEntry>* refused) {
    std::vector<FilaroManifestRow> out;
    // Collects what stays. It must be filled from all files and all folders before any folder row
    // is made, because a folder listed late can keep a parent listed early.
    batch::FolderGuard guard;
    // A listed path outside the destination folder is never touched; one
    // inside it with a name we refuse stays, and so do its folders.
    auto refuse = [&](const std::string& path, bool folder, const CliError& why) {
        if (!path.starts_with(root)) return;
        const std::string_view rel = std::string_view(path).substr(root.size());
        guard.keep(rel);
        if (refused && filaro_passes_include_exclude(rel, include, exclude))
            refused->push_back({{path, folder}, why});
    };
    for (const auto& f : files) {
        auto key = remote_relative_key(f.file_path, root, std::nullopt);
        if (!key) {
            refuse(f.file_path, false, key.error());
            continue;
        }
        // A file that stays, filtered out or present in the source, also holds the folders above
        // it.
        if (!filaro_passes_include_exclude(*key, include, exclude) || source.files.contains(*key)) {
            guard.keep(*key);
            continue;
        }
        FilaroManifestRow r;
        r.operation = "delete-extra";
        r.source = format_filaro_uri({dest.instance, dest.space, f.file_path});
        // A negative size becomes 0; the bare cast would turn -1 into a huge unsigned number.
        r.size = f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size);
        if (!f.etag.empty()) r.etag = f.etag;
        if (f.hash_crc64_ecma != 0) r.crc64 = f.hash_crc64_ecma;
        out.push_back(std::move(r));
    }
    // This pass plans nothing, it only marks folders that stay.
    for (const auto& folder : folders) {
        auto key = remote_relative_key(folder, root, std::nullopt);
        if (!key) {
            refuse(folder, true, key.error());
            continue;
        }
        if (!filaro_passes_include_exclude(*key, include, exclude) || source.folders.kept(*key)) {
            guard.keep(*key);
            continue;
        }
    }
    // Refused folders are passed over silently here, as the pass above has already reported them.
    for (const auto& folder : folders) {
        auto key = remote_relative_key(folder, root, std::nullopt);
        if (!key || guard.kept(*key)) continue;
        FilaroManifestRow r;
        r.operation = "delete-extra-folder";
        r.source = format_filaro_uri({dest.instance, dest.space, folder});
        out.push_back(std::move(r));
    }
    sort_delete_rows(out, drive_row_prefix(dest));
    return out;
}

// ---- uploads ----

std::vector<fs::path> include_uploads_checkpoint_dirs(const Profile& profile, const std::optional<std::string>& dir) {
    std::vector<std::string> texts = {std::string(kDefaultCheckpointDir), "~/.zub/checkpoints/filaro"};
    if (dir) texts.push_back(*dir);
    if (profile.checkpoint_dir) texts.push_back(*profile.checkpoint_dir);
    std::vector<fs::path> out;
    for (const auto& t : texts) out.push_back(support::expand_tilde(t).lexically_normal());
    // A trailing slash survives normalising, so "/x/" is cut to "/x" here; otherwise the two would
    // count as different directories below. The comparison is by text alone.
    for (auto& p : out)
        if (p.has_filename() == false && p.has_parent_path()) p = p.parent_path();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// A checkpoint without an upload id names no upload and never matches. An empty target path takes
// in the whole space, and one ending in '/' takes in what lies at or under it.
bool checkpoint_matches_target(const UploadCheckpoint& cp, const FilaroTarget& t) {
    if (!cp.upload_id || cp.upload_id->empty()) return false;
    if (cp.instance != t.instance || cp.space != t.space) return false;
    if (t.path.empty()) return true;
    // A file target matches that file alone, never what lies below its name.
    if (!t.path.ends_with('/')) return cp.file_path == t.path;
    return path_is_at_or_under(cp.file_path, t.path);
}

std::string upload_report_target(const UploadCheckpoint& cp, std::string_view upload_id) {
    std::string uri = cp.space.empty()       ? fmt::format("filaro://{}", cp.instance)
                      : cp.file_path.empty() ? fmt::format("filaro://{}/{}", cp.instance, cp.space)
                                             : fmt::format("filaro://{}/{}/{}", cp.instance, cp.space, cp.file_path);
    return fmt::format("{}?uploadId={}", uri, upload_id);
}

}  // namespace mirel::filaro

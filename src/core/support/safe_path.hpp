#pragma once
// Turns a remote relative path (an object key, a drive file path) into a local
// path under a destination root. Remote names are outside input: a key like
// "../../.bashrc" must never write outside the directory the user chose, and
// no option unlocks that.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/support/error.hpp"

namespace mirel {

// resolved_path for the many files of one run: each folder is resolved once,
// and read once for the names in it that are links (only a link there
// changes where a file leads), so a file costs no system call. What is made
// in a folder after it was read is taken to be no link. Not for sharing
// between threads.
class LocalResolver {
public:
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& path);

private:
    struct Folder {
        std::optional<std::filesystem::path> real;
        std::unordered_set<std::string> links;
    };
    const Folder& folder(const std::string& dir);
    std::optional<std::string> cwd_;
    std::unordered_map<std::string, Folder> folders_;
};

// Joins `remote` (segments separated by '/') under `root`. Refused, as a
// validation error: an empty path, an absolute path, a ".." segment, a
// backslash, a NUL byte, a drive letter ("C:"), a segment longer than a
// folder entry takes, or a result that is not under the root once existing
// symbolic links are followed. "." and empty segments are dropped.
Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote);

// The strict form for every local path built from a remote key: besides the
// refusals above, "." and empty segments ("a//b", "a/", "./a") and any ':'
// are refused rather than dropped, so two different keys never land on one
// file and no platform reads a segment as a drive or stream name.
// With `resolver`, links are followed through its cache.
Result<std::filesystem::path> safe_local_join(const std::filesystem::path& root, std::string_view key,
                                              LocalResolver* resolver = nullptr);

// The rule of safe_local_join on the text alone: why no download would take
// `remote` ('/'-separated, below a destination) as a local path, or nothing
// when it would. Every upload asks it of the name it would create, so a name
// it sends always comes back down.
std::optional<std::string_view> remote_name_refusal(std::string_view remote);

// `path` below `root`, as a relative path (empty for the root itself), or
// nothing when it does not lie below it. Both are made absolute and
// lexically normal first, so the spelling of the root does not matter: "."
// holds "./a", "sub/" holds "sub/a", ".." holds "../a". Links are not
// followed.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

// `path` made absolute with every existing link followed ("." and ".." taken
// as the system takes them, after the link before them); the part that does
// not exist yet is normalised lexically. Nothing when it cannot be resolved
// (a link loop, a name too long).
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// The name by which the directory `dir` can be removed: one typed as ".",
// "./" or ".." (or ending so) cannot be removed by that name and is resolved
// as the system resolves it; any other path is returned as given.
std::filesystem::path removable_dir_name(const std::filesystem::path& dir);

// True when both paths exist and name one file (same device and inode).
bool same_local_file(const std::filesystem::path& a, const std::filesystem::path& b);

// A local copy or move onto its own source would truncate the data it reads
// (and a move would then delete it): refused as a validation error.
Result<void> refuse_copy_onto_itself(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace mirel

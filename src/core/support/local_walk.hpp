#pragma once
// The one walk of a local tree. A directory is entered only when it is a
// real directory: a link to a directory, wherever it points, is never
// entered, so nothing that acts on the walked files (a sync --delete, a
// move) reaches outside the tree and no walk can loop. By default a link to a
// regular file counts as that file when its target stays inside the root;
// with `links_as_entries` every link is handed back as a link instead and
// never read through. Dangling links, devices and entries that cannot be read
// are skipped; a directory that cannot be read ends the walk with its I/O
// error. The run's own files (run_files.hpp) are never walked.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/support/error.hpp"

namespace mirel::support {

// One directory level, sorted by path component-wise.
Result<std::vector<std::filesystem::path>> list_local_dir(const std::filesystem::path& dir);

// One level of the walk: its files, subdirectories and (with
// `links_as_entries`) links, each in path order.
struct LocalLevel {
    std::vector<std::filesystem::path> files, dirs, links;
};
Result<LocalLevel> read_local_level(const std::filesystem::path& canonical_root, const std::filesystem::path& dir,
                                    bool links_as_entries = false);

struct LocalEntry {
    std::filesystem::path path;
    bool link = false;
};

// The depth-first form for the streaming drivers: one directory's files in
// path order, then its subdirectories in ascending order, each completely.
class LocalWalker {
public:
    static Result<LocalWalker> open(const std::filesystem::path& root, bool links_as_entries = false);
    // The next regular file, or nothing at the end (links are passed over).
    Result<std::optional<std::filesystem::path>> next();
    // The next file or link, or nothing at the end.
    Result<std::optional<LocalEntry>> next_entry();

private:
    LocalWalker() = default;
    std::filesystem::path canonical_root_;
    bool links_as_entries_ = false;
    std::vector<std::filesystem::path> stack_;
    std::vector<LocalEntry> entries_;  // current directory's entries, reversed
};

// The whole tree at once: every file of the walk, sorted by path.
Result<std::vector<std::filesystem::path>> walk_local_files(const std::filesystem::path& root);

}  // namespace mirel::support

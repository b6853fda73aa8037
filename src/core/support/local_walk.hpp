#pragma once
// The one walk of a local tree. By default a directory is entered only when
// it is a real directory: a link to a directory, wherever it points, is never
// entered, so nothing that acts on the walked files (a sync --delete, a
// move) reaches outside the tree and no walk can loop; a link to a regular
// file counts as that file when its target stays inside the root. With
// `LocalLinks::AsEntries` every link is handed back as a link instead and
// never read through; with `LocalLinks::FollowInside` a link whose target
// stays inside the root is walked as that file or directory under the link's
// own name. Dangling links, devices and entries that cannot be read are
// skipped; a directory that cannot be read ends the walk with its I/O error.
// The run's own files (run_files.hpp) are never walked, by any name.

#include <cstdint>
#include <filesystem>
#include <memory>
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
    // Reached through a followed link: the file as it lies inside the root,
    // which is what is read (`path` keeps the name the walk gave it).
    std::filesystem::path resolved{};
    // The file to read.
    const std::filesystem::path& file() const { return resolved.empty() ? path : resolved; }
};

// How a walker meets a symbolic link.
enum class LocalLinks : std::uint8_t {
    // A link to a regular file inside the root is that file; no other link
    // is walked or handed back.
    FilesInside,
    // Every link is handed back as a link, never read through.
    AsEntries,
    // A link to a regular file or a directory inside the root is walked as
    // it, under the link's own name. A link whose target lies outside the
    // root, or a directory that leads back to one the walk is already inside
    // (a loop), is handed back as a link and never read through.
    FollowInside,
};

// The depth-first form for the streaming drivers: one directory's files in
// path order, then its subdirectories in ascending order, each completely.
class LocalWalker {
public:
    static Result<LocalWalker> open(const std::filesystem::path& root, LocalLinks links = LocalLinks::FilesInside);
    // The next regular file, or nothing at the end (links are passed over).
    Result<std::optional<std::filesystem::path>> next();
    // The next file or link, or nothing at the end.
    Result<std::optional<LocalEntry>> next_entry();

private:
    // The directories a pending one lies inside, innermost first, by device
    // and inode (kept only when links are followed).
    struct Inside;
    struct Pending {
        std::filesystem::path dir;
        std::shared_ptr<const Inside> inside;
        bool through_link = false;  // its path passes through a followed link
    };
    LocalWalker() = default;
    // Sorts the followed links of one level among its files and directories.
    void follow_links(const Pending& at, LocalLevel& level, std::vector<LocalEntry>& files,
                      std::vector<Pending>& dirs) const;
    std::filesystem::path canonical_root_;
    LocalLinks links_ = LocalLinks::FilesInside;
    std::vector<Pending> stack_;
    std::vector<LocalEntry> entries_;  // current directory's entries, reversed
};

// The whole tree at once: every file of the walk, sorted by path.
Result<std::vector<std::filesystem::path>> walk_local_files(const std::filesystem::path& root);

}  // namespace mirel::support

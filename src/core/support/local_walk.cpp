/*
 * Walks a local tree depth first without recursion, holding a stack of pending directories and a
 * buffer of the current directory's entries. When the buffer runs dry, next_entry pops a
 * directory, reads it with read_local_level, and refills both. If links are followed, follow_links
 * sits between the two steps and decides what each link counts as. LocalWalker::open must come
 * first, since it fixes the canonical root that link targets are compared with; next and
 * walk_local_files are built on next_entry.
 */
#include "core/support/local_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "core/support/protected_paths.hpp"
#include "core/support/run_files.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

// Compares whole components, not characters: "/a/b" holds "/a/b/c" and itself, but not "/a/bc".
// Both paths must be canonical, because a ".." or a link left in `p` would be compared as a plain
// name.
bool inside(const fs::path& canonical_root, const fs::path& p) {
    auto r = canonical_root.begin(), e = canonical_root.end();
    auto q = p.begin();
    for (; r != e; ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

CliError io_error(const std::error_code& ec, const fs::path& p) {
    return CliError::io(IoError::from_errno(ec.value(), p.string()));
}

}  // namespace

Result<std::vector<fs::path>> list_local_dir(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> out;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(io_error(ec, dir));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(io_error(ec, dir));
        out.push_back(it->path());
    }
    // A failed increment turns the iterator into the end one, so the loop stops before its own
    // check. Without this test a listing cut short would pass as complete.
    if (ec) return fail(io_error(ec, dir));
    std::stable_sort(out.begin(), out.end());
    return out;
}

Result<LocalLevel> read_local_level(const fs::path& canonical_root, const fs::path& dir, bool links_as_entries) {
    std::error_code ec;
    LocalLevel level;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(io_error(ec, dir));
    // Asked once per directory, so the test on each entry needs just its file name.
    const RunFilesHere run_files = run_files_in(dir);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(io_error(ec, dir));
        const fs::directory_entry& e = *it;
        // The type of the entry itself, links not followed. With the followed type, a link to a
        // directory would land in `dirs` and be entered.
        auto own = e.symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        // The run's report, manifest and checkpoints are never its items.
        if (!fs::is_directory(own) && !run_files.empty() && run_files.holds(e.path().filename().native())) continue;
        if (fs::is_directory(own)) {
            level.dirs.push_back(e.path());
        } else if (fs::is_regular_file(own)) {
            level.files.push_back(e.path());
        } else if (fs::is_symlink(own)) {
            if (links_as_entries) {
                level.links.push_back(e.path());
                continue;
            }
            // A chain of links or a target with ".." is judged by where it finally ends. The
            // run-file test looks at the target too, since the link may have a different name.
            fs::path target = fs::canonical(e.path(), ec);
            if (!ec && inside(canonical_root, target) && fs::is_regular_file(target, ec) && !is_run_file(target))
                level.files.push_back(e.path());
            ec.clear();
        }
    }
    if (ec) return fail(io_error(ec, dir));
    std::sort(level.files.begin(), level.files.end());
    std::sort(level.dirs.begin(), level.dirs.end());
    std::sort(level.links.begin(), level.links.end());
    return level;
}

// One directory on the way down to a pending one. Nodes are shared and const: siblings point to
// the same `up`, so none of them copies the chain. Device and inode identify a directory even when
// a link gives it another path.
struct LocalWalker::Inside {
    dev_t dev;
    ino_t ino;
    std::shared_ptr<const Inside> up;
};

namespace {

// Device and inode of a directory, links followed.
std::optional<std::pair<dev_t, ino_t>> directory_id(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

Result<LocalWalker> LocalWalker::open(const fs::path& root, LocalLinks links) {
    // What a walk yields is read (an upload) or acted on (a delete).
    if (auto kept = check_local_read(root); !kept) return fail(kept.error());
    LocalWalker w;
    std::error_code ec;
    w.canonical_root_ = fs::canonical(root, ec);
    if (ec) return fail(io_error(ec, root));
    w.links_ = links;
    // The walk starts from `root` as the caller spelled it, so the paths handed out keep that
    // spelling; the canonical form serves for comparisons.
    Pending start{root, nullptr};
    // The root heads the chain, so a link "root/a/up" to the root is recognised as a loop.
    if (links == LocalLinks::FollowInside)
        if (auto id = directory_id(root))
            start.inside = std::make_shared<const Inside>(Inside{id->first, id->second, nullptr});
    w.stack_.push_back(std::move(start));
    return w;
}

void LocalWalker::follow_links(const Pending& at, LocalLevel& level, std::vector<LocalEntry>& files,
                               std::vector<Pending>& dirs) const {
    for (auto& f : level.files) {
        // `resolved` stays empty unless a followed link lies on the way, and file() then falls
        // back to `path`.
        LocalEntry e{f, false};
        // Below a followed link the file is read where it lies in the root,
        // and only there.
        if (at.through_link) {
            std::error_code ec;
            e.resolved = fs::canonical(f, ec);
            if (ec || !inside(canonical_root_, e.resolved)) continue;
        }
        files.push_back(std::move(e));
    }
    // A directory is entered unless the walk is inside it already: a loop
    // of links ends there.
    auto enter = [&](const fs::path& d, bool via_link) {
        auto id = directory_id(d);
        if (!id) {
            // A directory that cannot be identified is still queued, so that listing it reports
            // the error instead of the directory silently missing from the walk.
            dirs.push_back({d, at.inside, at.through_link || via_link});
            return true;
        }
        // Compares with the ancestors on this path, not with everything visited. With "b" linking
        // to its sibling "a", a file "f" comes out as both "a/f" and "b/f".
        for (const Inside* p = at.inside.get(); p; p = p->up.get())
            if (p->dev == id->first && p->ino == id->second) return false;
        dirs.push_back({d, std::make_shared<const Inside>(Inside{id->first, id->second, at.inside}),
                        at.through_link || via_link});
        return true;
    };
    // A real directory can close a loop as well. If "x" links to "p/a" and "p/a/up" links to "p",
    // then "x/up/a" is the directory entered as "x"; it is handed back with `link` set, though it
    // is no link itself.
    for (const auto& d : level.dirs)
        if (!enter(d, false)) files.push_back({d, true});
    for (auto& l : level.links) {
        std::error_code ec;
        const fs::path target = fs::canonical(l, ec);
        if (ec) continue;  // dangling
        if (!inside(canonical_root_, target)) {
            files.push_back({std::move(l), true});
            continue;
        }
        const auto st = fs::status(target, ec);
        if (ec) continue;
        if (fs::is_regular_file(st)) {
            // The target is kept as `resolved`, so the file is read at its real place while `path`
            // shows the link's name.
            if (!is_run_file(target)) files.push_back({std::move(l), false, target});
        } else if (fs::is_directory(st)) {
            if (!enter(l, true)) files.push_back({std::move(l), true});
        }
    }
}

Result<std::optional<LocalEntry>> LocalWalker::next_entry() {
    for (;;) {
        if (!entries_.empty()) {
            LocalEntry f = std::move(entries_.back());
            entries_.pop_back();
            return std::optional<LocalEntry>(std::move(f));
        }
        if (stack_.empty()) return std::optional<LocalEntry>{};
        Pending at = std::move(stack_.back());
        stack_.pop_back();
        // The two other modes need the links untouched: AsEntries hands them back, and
        // FollowInside resolves them in follow_links.
        auto level = read_local_level(canonical_root_, at.dir, links_ != LocalLinks::FilesInside);
        if (!level) return fail(level.error());
        std::vector<LocalEntry> all;
        std::vector<Pending> dirs;
        if (links_ == LocalLinks::FollowInside) {
            follow_links(at, *level, all, dirs);
        } else {
            all.reserve(level->files.size() + level->links.size());
            for (auto& f : level->files) all.push_back({std::move(f), false});
            for (auto& l : level->links) all.push_back({std::move(l), true});
            // No chain of ancestors is needed here, as links to directories are not entered in
            // these modes.
            for (auto& d : level->dirs) dirs.push_back({std::move(d), nullptr});
        }
        std::sort(all.begin(), all.end(), [](const LocalEntry& a, const LocalEntry& b) { return a.path < b.path; });
        std::sort(dirs.begin(), dirs.end(), [](const Pending& a, const Pending& b) { return a.dir < b.dir; });
        // Reversed, because entries are taken from the back. The buffer is empty at this point, so
        // assigning drops nothing.
        entries_.assign(std::make_move_iterator(all.rbegin()), std::make_move_iterator(all.rend()));
        // Also reversed: "a" and "b" are pushed as "b", "a", so "a" is popped first. Its own
        // subdirectories then land above "b", which waits until all of "a" is done.
        stack_.insert(stack_.end(), std::make_move_iterator(dirs.rbegin()), std::make_move_iterator(dirs.rend()));
    }
}

Result<std::optional<fs::path>> LocalWalker::next() {
    for (;;) {
        auto e = next_entry();
        if (!e) return fail(e.error());
        if (!*e) return std::optional<fs::path>{};
        // Returns the name the walk gave the file, not `resolved`; a caller that follows links and
        // needs the real place has to use next_entry.
        if (!(*e)->link) return std::optional<fs::path>(std::move((*e)->path));
    }
}

Result<std::vector<fs::path>> walk_local_files(const fs::path& root) {
    auto walker = LocalWalker::open(root);
    if (!walker) return fail(walker.error());
    std::vector<fs::path> out;
    for (;;) {
        auto f = walker->next();
        if (!f) return fail(f.error());
        if (!*f) break;
        out.push_back(std::move(**f));
    }
    // The walk yields a directory's files before its subdirectories, so "b" comes before "a/x";
    // sorting puts "a/x" first.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace mirel::support

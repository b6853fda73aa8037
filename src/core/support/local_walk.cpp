#include "core/support/local_walk.hpp"

#include <algorithm>
#include <iterator>

#include "core/support/protected_paths.hpp"
#include "core/support/run_files.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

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
    if (ec) return fail(io_error(ec, dir));
    std::stable_sort(out.begin(), out.end());
    return out;
}

Result<LocalLevel> read_local_level(const fs::path& canonical_root, const fs::path& dir, bool links_as_entries) {
    std::error_code ec;
    LocalLevel level;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(io_error(ec, dir));
    const RunFilesHere run_files = run_files_in(dir);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(io_error(ec, dir));
        const fs::directory_entry& e = *it;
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
            fs::path target = fs::canonical(e.path(), ec);
            if (!ec && inside(canonical_root, target) && fs::is_regular_file(target, ec))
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

Result<LocalWalker> LocalWalker::open(const fs::path& root, bool links_as_entries) {
    // What a walk yields is read (an upload) or acted on (a delete).
    if (auto kept = check_local_read(root); !kept) return fail(kept.error());
    LocalWalker w;
    std::error_code ec;
    w.canonical_root_ = fs::canonical(root, ec);
    if (ec) return fail(io_error(ec, root));
    w.links_as_entries_ = links_as_entries;
    w.stack_.push_back(root);
    return w;
}

Result<std::optional<LocalEntry>> LocalWalker::next_entry() {
    for (;;) {
        if (!entries_.empty()) {
            LocalEntry f = std::move(entries_.back());
            entries_.pop_back();
            return std::optional<LocalEntry>(std::move(f));
        }
        if (stack_.empty()) return std::optional<LocalEntry>{};
        fs::path dir = std::move(stack_.back());
        stack_.pop_back();
        auto level = read_local_level(canonical_root_, dir, links_as_entries_);
        if (!level) return fail(level.error());
        std::vector<LocalEntry> all;
        all.reserve(level->files.size() + level->links.size());
        for (auto& f : level->files) all.push_back({std::move(f), false});
        for (auto& l : level->links) all.push_back({std::move(l), true});
        std::sort(all.begin(), all.end(), [](const LocalEntry& a, const LocalEntry& b) { return a.path < b.path; });
        entries_.assign(std::make_move_iterator(all.rbegin()), std::make_move_iterator(all.rend()));
        stack_.insert(stack_.end(), std::make_move_iterator(level->dirs.rbegin()),
                      std::make_move_iterator(level->dirs.rend()));
    }
}

Result<std::optional<fs::path>> LocalWalker::next() {
    for (;;) {
        auto e = next_entry();
        if (!e) return fail(e.error());
        if (!*e) return std::optional<fs::path>{};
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
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace mirel::support

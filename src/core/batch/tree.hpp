#pragma once
// The deletes of a tree from the bottom: every file first, then the folders
// a level at a time, deepest first, each level ending before the next
// starts, so a folder is deleted only after what lay below it. A folder
// above anything that stays (kept out before, refused by name, failed, or
// not run) stays with it.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/batch/phase.hpp"

namespace mirel::batch {

// Non-empty '/'-separated segments: "a/b/" and "a//b" are 2, "" and "/" 0.
std::size_t path_depth(std::string_view path);
// More segments first, then the longer path, then byte order.
bool deepest_first(std::string_view a, std::string_view b);

// The folders that must stay because something at or below them stays.
// Paths are '/'-separated; a trailing '/' is not part of the name.
class FolderGuard {
public:
    // Keeps `path` and every folder above it.
    void keep(std::string_view path);
    // Whether `folder` was kept or lies above a kept path.
    bool kept(std::string_view folder) const;

private:
    // Only the paths themselves are held and their folders found by prefix:
    // a path of many segments must not cost the square of its length.
    std::set<std::string, std::less<>> kept_;
};

template <class Item, class Done>
struct TreeDelete {
    // One delete: how it runs, books and is named. Its gate closes the whole
    // tree; its `runs` and `passed` hold for every item.
    Phase<Item, Done> phase;
    std::function<std::string_view(const Item&)> path;  // its place in the tree
    std::function<bool(const Item&)> folder;
    std::function<bool(const Done&)> went;  // the delete succeeded
    // Off: a folder is attempted once what lay below it was, whatever that
    // did (only what was kept before holds it).
    bool keep_above_failures = true;
};

// `guard` holds what stays from before; what fails or does not run joins it.
// False when the gate kept the tree from starting (every item then has the
// row of one not run).
template <class Item, class Done>
bool delete_tree(Report& report, const TreeDelete<Item, Done>& t, std::vector<Item> items, FolderGuard& guard,
                 bool ready = true) {
    std::vector<Item> files, folders;
    for (auto& item : items) (t.folder(item) ? folders : files).push_back(std::move(item));
    items.clear();
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const Item& a, const Item& b) { return deepest_first(t.path(a), t.path(b)); });
    Phase<Item, Done> ph = t.phase;
    ph.runs = [&](const Item& item) {
        if (t.phase.runs && !t.phase.runs(item)) return false;
        return !t.folder(item) || !guard.kept(t.path(item));
    };
    ph.passed = [&](const Item& item) {
        guard.keep(t.path(item));
        if (t.phase.passed) t.phase.passed(item);
    };
    ph.book = [&](Item&& item, Done&& done) {
        if (t.keep_above_failures && !t.went(done)) guard.keep(t.path(item));
        t.phase.book(std::move(item), std::move(done));
    };
    if (!run_phase(report, ph, std::move(files), ready)) {
        for (const auto& item : folders) detail::book_not_run(report, ph, item);
        return false;
    }
    // Within the tree a failure keeps only the folders above it.
    ph.gate = Gate::Unbroken;
    for (std::size_t i = 0; i < folders.size();) {
        std::size_t j = i;
        const std::size_t depth = path_depth(t.path(folders[i]));
        while (j < folders.size() && path_depth(t.path(folders[j])) == depth) ++j;
        std::vector<Item> level(std::make_move_iterator(folders.begin() + static_cast<std::ptrdiff_t>(i)),
                                std::make_move_iterator(folders.begin() + static_cast<std::ptrdiff_t>(j)));
        (void)run_phase(report, ph, std::move(level));
        i = j;
    }
    return true;
}

}  // namespace mirel::batch

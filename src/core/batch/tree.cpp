/*
 * Ranks folders for bottom-up deletion and remembers which must stay. Kept paths are stored alone;
 * a folder above one is found by a prefix search in the sorted set, so both sides drop trailing
 * slashes first.
 */
#include "core/batch/tree.hpp"

namespace mirel::batch {

std::size_t path_depth(std::string_view path) {
    std::size_t n = 0;
    bool in = false;
    for (char c : path) {
        if (c == '/') {
            in = false;
        } else if (!in) {
            in = true;
            ++n;
        }
    }
    return n;
}

bool deepest_first(std::string_view a, std::string_view b) {
    const auto da = path_depth(a), db = path_depth(b);
    if (da != db) return da > db;
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
}

void FolderGuard::keep(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    if (!path.empty()) kept_.emplace(path);
}

bool FolderGuard::kept(std::string_view folder) const {
    while (folder.ends_with('/')) folder.remove_suffix(1);
    if (folder.empty()) return false;
    if (kept_.contains(folder)) return true;
    // The added '/' keeps folder "a/b" from matching a kept "a/bc".
    const std::string below = std::string(folder) + "/";
    auto it = kept_.lower_bound(below);
    return it != kept_.end() && it->starts_with(below);
}

}  // namespace mirel::batch

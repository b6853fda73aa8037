/*
 * Decides which names a listing or transfer keeps and normalizes folder keys. The include/exclude
 * test asks the name matcher once per given pattern, and the matcher picks glob or substring
 * search by the pattern's characters.
 */
#include "zub/cli/collection_steps.hpp"

namespace mirel::zub::cli {

namespace {

bool glob(std::string_view n, std::string_view p) {
    // Iterative matcher with one backtrack point for the last '*'.
    std::size_t ni = 0, pi = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // Lets the last '*' take one more byte and retries: "aab" against "*ab" fails at the
            // second 'a', restarts at index 1 and matches.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool matches_name_pattern(std::string_view name, std::string_view pattern) {
    if (pattern.find_first_of("*?") != std::string_view::npos) return glob(name, pattern);
    return name.find(pattern) != std::string_view::npos;
}

bool passes_include_exclude(std::string_view name, const std::optional<std::string>& include,
                            const std::optional<std::string>& exclude) {
    // Exclude is tested first, so a name matching both patterns is dropped.
    if (exclude && matches_name_pattern(name, *exclude)) return false;
    if (include && !matches_name_pattern(name, *include)) return false;
    return true;
}

std::string folder_key(std::string_view key) {
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    // An empty or all-slash key becomes "/".
    return std::string(key) + "/";
}

}  // namespace mirel::zub::cli

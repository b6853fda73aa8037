#include "core/config/toml_scan.hpp"

#include <vector>

#include <fmt/format.h>

namespace mirel {

std::optional<std::string> toml_nesting_problem(std::string_view text, std::size_t limit) {
    // Levels so far: the last table header's segments, the key segments of
    // every open inline array or table, the brackets themselves, and the
    // dots of the key (or value) being read. Dots inside values (1.5, times)
    // only count a little too much.
    std::size_t header = 0, open_keys = 0, dots = 0;
    std::vector<std::size_t> saved;  // `dots` at each open bracket
    bool line_start = true;
    auto too_deep = [&] { return header + open_keys + saved.size() + dots > limit; };
    auto problem = [&] { return fmt::format("document nests deeper than {} levels", limit); };

    std::size_t i = 0;
    const std::size_t n = text.size();
    auto starts = [&](std::string_view s) { return text.substr(i, s.size()) == s; };
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            if (saved.empty()) dots = 0;
            line_start = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        const bool at_line_start = line_start;
        line_start = false;
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            // Strings are skipped whole; a single-line one ends at the line end
            // at the latest, and the parser reports what is wrong with it.
            const bool basic = c == '"';
            const std::string_view triple = basic ? "\"\"\"" : "'''";
            if (starts(triple)) {
                i += 3;
                while (i < n && !starts(triple)) i += basic && text[i] == '\\' ? 2 : 1;
                i += 3;
                while (i < n && text[i] == c) ++i;  // up to two quotes may close the content
            } else {
                ++i;
                while (i < n && text[i] != c && text[i] != '\n') i += basic && text[i] == '\\' ? 2 : 1;
                if (i < n && text[i] == c) ++i;
            }
            continue;
        }
        if (c == '[' && at_line_start && saved.empty()) {
            // A table header: its segments replace the previous header's.
            header = 1;
            dots = 0;
            ++i;
            while (i < n && text[i] != ']' && text[i] != '\n') {
                if (text[i] == '.') {
                    if (++header > limit) return problem();
                } else if (text[i] == '"' || text[i] == '\'') {
                    const char q = text[i++];
                    while (i < n && text[i] != q && text[i] != '\n') i += q == '"' && text[i] == '\\' ? 2 : 1;
                }
                if (i < n) ++i;
            }
            continue;
        }
        switch (c) {
            case '.':
                ++dots;
                if (too_deep()) return problem();
                break;
            case '[':
            case '{':
                saved.push_back(dots);
                open_keys += dots;
                dots = 0;
                if (too_deep()) return problem();
                break;
            case ']':
            case '}':
                if (!saved.empty()) {
                    open_keys -= saved.back();
                    saved.pop_back();
                }
                dots = 0;
                break;
            case ',':
                dots = 0;
                break;
            default: break;
        }
        ++i;
    }
    return std::nullopt;
}

}  // namespace mirel

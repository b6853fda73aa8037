#pragma once
// List steps shared by the transfer and registry code: the leaf filter of a
// command tree, the include/exclude filter of a recursive transfer, the
// separation of folder markers from listing rows and the skill name filter.
// Each keeps the order of what it keeps.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::zub::cli {

// Glob with '*' and '?' (byte-wise, '*' also crosses '/') when the pattern has
// either; otherwise a substring test. An empty pattern matches everything.
bool matches_name_pattern(std::string_view name, std::string_view pattern);
bool passes_include_exclude(std::string_view name, const std::optional<std::string>& include,
                            const std::optional<std::string>& exclude);
// "a//" -> "a/"; the key of a folder marker row.
std::string folder_key(std::string_view key);

// Nodes without children.
template <class Node>
std::vector<Node> leaf_nodes(std::vector<Node> nodes) {
    std::erase_if(nodes, [](const Node& n) { return !n.subcommands.empty(); });
    return nodes;
}

// Items whose relative key passes the patterns; `key_of` gives the key.
template <class Item, class KeyOf>
std::vector<Item> filter_include_exclude(std::vector<Item> items, const std::optional<std::string>& include,
                                         const std::optional<std::string>& exclude, KeyOf key_of) {
    std::erase_if(items, [&](const Item& i) { return !passes_include_exclude(key_of(i), include, exclude); });
    return items;
}

// Removes folder-marker rows (keys ending in "/", not all slashes); each new
// folder key other than the listed prefix's own goes to `collected` and, the
// first time, to `folders`.
template <class Row, class KeyOf>
std::vector<Row> separate_folder_markers(std::vector<Row> rows, const std::optional<std::string>& prefix_folder_key,
                                         std::set<std::string>& collected, std::vector<std::string>& folders,
                                         KeyOf key_of) {
    std::vector<Row> kept;
    kept.reserve(rows.size());
    for (auto& r : rows) {
        std::string_view k = key_of(r);
        bool marker = k.ends_with('/') && k.find_first_not_of('/') != std::string_view::npos;
        if (!marker) {
            kept.push_back(std::move(r));
            continue;
        }
        std::string fk = folder_key(k);
        if (prefix_folder_key && fk == *prefix_folder_key) continue;
        if (collected.insert(fk).second) folders.push_back(fk);
    }
    return kept;
}

// Definitions whose name equals the filter, or whose command equals or ends with it.
template <class Skill>
std::vector<Skill> filter_skills_by_name(std::vector<Skill> skills, const std::optional<std::string>& filter) {
    if (!filter) return skills;
    std::erase_if(skills, [&](const Skill& s) {
        return !(s.name == *filter || s.command == *filter || std::string_view(s.command).ends_with(*filter));
    });
    return skills;
}

}  // namespace mirel::zub::cli

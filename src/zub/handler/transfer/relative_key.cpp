/*
 * Derives the relative part of a local file or a listed object key and turns it into an object
 * key. Local paths are compared component by component, listed keys as text; both end in
 * key_under_segment, which puts the optional segment in front.
 */
#include "zub/handler/transfer/relative_key.hpp"

#include <algorithm>

#include "zub/handler/transfer/sync_paths.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

Result<fs::path> local_relative_path(const fs::path& file, const fs::path& root) {
    // Normalizing first lets "/a/./b/c.txt" match the root "/a/b/", giving "c.txt".
    auto f = file.lexically_normal(), r = root.lexically_normal();
    auto fi = f.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
        if (ri->empty() && std::next(ri) == r.end()) break;  // trailing separator of the root
        if (fi == f.end() || *fi != *ri) return fail(CliError::validation("failed to derive relative path: prefix not found"));
    }
    fs::path rel;
    for (; fi != f.end(); ++fi) rel /= *fi;
    // A file equal to its root leaves nothing over and fails like a foreign one.
    if (rel.empty()) return fail(CliError::validation("failed to derive relative path: prefix not found"));
    return rel;
}

Result<std::string> local_relative_key(const fs::path& file, const fs::path& root,
                                       const std::optional<std::string>& segment) {
    auto rel = local_relative_path(file, root);
    if (!rel) return fail(rel.error());
    std::string s = rel->string();
    std::replace(s.begin(), s.end(), '\\', '/');
    return key_under_segment(s, segment);
}

std::string listed_relative_key(std::string_view key, std::string_view prefix,
                                const std::optional<std::string>& segment) {
    while (prefix.starts_with('/')) prefix.remove_prefix(1);
    // A key without the prefix keeps its whole text; this is no error.
    if (key.starts_with(prefix)) key.remove_prefix(prefix.size());
    while (key.starts_with('/')) key.remove_prefix(1);
    return key_under_segment(key, segment);
}

std::string key_under_segment(std::string_view rel, const std::optional<std::string>& segment) {
    if (!segment) return std::string(rel);
    return join_object_key(*segment, rel);
}

}  // namespace mirel::zub::transfer

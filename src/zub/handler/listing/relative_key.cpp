/*
 * Turns local paths and listed keys into names relative to a source root or prefix, and joins such
 * names into object keys. The local functions start from local_relative_path, map the result with
 * local_name_as_remote and pass on its failure. local_relative_key and listed_relative_key then
 * end in key_under_segment, which leaves the trimming to join_object_key.
 */
#include "zub/handler/listing/relative_key.hpp"

#include <fmt/format.h>

#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"

namespace mirel::zub::transfer {

namespace fs = std::filesystem;

Result<fs::path> local_relative_path(const fs::path& file, const fs::path& root) {
    // Compared as absolute paths: the walk of "." hands "./a.txt", which
    // lexically is "a.txt" and shares no component with ".".
    auto rel = path_below(file, root);
    // A file equal to the root may leave nothing, and that is refused too, so callers get a
    // non-empty path.
    if (!rel || rel->empty()) return fail(CliError::validation("failed to derive relative path: prefix not found"));
    return std::move(*rel);
}

Result<std::string> local_relative_key(const fs::path& file, const fs::path& root,
                                       const std::optional<std::string>& segment) {
    auto rel = local_relative_path(file, root);
    if (!rel) return fail(rel.error());
    std::optional<std::string> seg;
    if (segment) seg = support::local_name_as_remote(*segment);
    return key_under_segment(support::local_name_as_remote(rel->string()), seg);
}

Result<std::string> upload_relative_name(const fs::path& file, const fs::path& root,
                                         const std::optional<std::string>& segment) {
    auto rel = local_relative_path(file, root);
    if (!rel) return fail(rel.error());
    std::string name = support::local_name_as_remote(rel->string());
    if (!segment) return name;
    // Plain concatenation keeps slashes that join_object_key would trim, so a later check sees the
    // name unaltered.
    return support::local_name_as_remote(*segment) + "/" + name;
}

std::string listed_relative_key(std::string_view key, std::string_view prefix,
                                const std::optional<std::string>& segment) {
    while (prefix.starts_with('/')) prefix.remove_prefix(1);
    // The match is by bytes, not by segment: prefix "logs/20" turns "logs/2024/a" into "24/a".
    if (key.starts_with(prefix)) key.remove_prefix(prefix.size());
    while (key.starts_with('/')) key.remove_prefix(1);
    return key_under_segment(key, segment);
}

std::string join_object_key(std::string_view prefix, std::string_view rel) {
    while (prefix.starts_with('/')) prefix.remove_prefix(1);
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    while (rel.starts_with('/')) rel.remove_prefix(1);
    // A prefix of "/" is empty by now, and joining it would put a "/" in front of the key.
    if (prefix.empty()) return std::string(rel);
    return fmt::format("{}/{}", prefix, rel);
}

std::string key_under_segment(std::string_view rel, const std::optional<std::string>& segment) {
    // Without a segment `rel` keeps its leading "/", while an empty segment still goes through the
    // join and loses it.
    if (!segment) return std::string(rel);
    return join_object_key(*segment, rel);
}

}  // namespace mirel::zub::transfer

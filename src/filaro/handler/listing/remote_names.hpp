#pragma once
// The names of a drive tree's walk: which keys pass --include and --exclude,
// how a listed path becomes a key under the walk's root (refused when it
// cannot be used safely), and the base --include-parent puts in front.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

// Exclude wins; else an include pattern must match; no patterns pass all.
bool filaro_passes_include_exclude(std::string_view key, const std::optional<std::string>& include,
                                   const std::optional<std::string>& exclude);
// Folder and child joined with one '/', either alone when the other is empty.
std::string join_remote_path(std::string_view folder, std::string_view child);
// The path with a trailing '/' unless empty or already there.
std::string ensure_trailing_slash(std::string_view path);
// With --include-parent the source's last segment (of a local path or of a
// drive location's path); none without it.
Result<std::optional<std::string>> recursive_source_base(const Endpoint& source, bool include_parent);
// The key of a listed drive path under the walk's root prefix (ending in '/'
// or empty), the base in front: refused when the path lies outside the root
// or a segment is empty, "." or "..", or holds a control character.
Result<std::string> remote_relative_key(std::string_view path, std::string_view root_prefix,
                                        const std::optional<std::string>& base);
// Why a listed name below a walk's root is refused by remote_relative_key,
// or nothing.
std::optional<std::string_view> listed_name_refusal(std::string_view rel);
// The failed row of an upload whose drive name (below the destination
// folder) a drive download would refuse: by the rule of every download
// (support::refuse_unreturnable_upload) or by the listing's own; nothing
// when the name comes back down.
std::optional<CliError> refuse_unreturnable_drive_upload(std::string_view local, std::string_view name);

}  // namespace mirel::filaro

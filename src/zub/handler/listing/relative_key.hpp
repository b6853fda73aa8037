#pragma once
// The key an item gets below its destination, derived one way for every
// planner of both editions: what follows the source root (a walked local
// file) or the listed prefix (a listed object), with "/" separators, placed
// under the include-parent segment when one is given.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel::zub::transfer {

// The file's path after `root`, compared component by component, as a
// path (a local destination joins this, separators and all); a file that is
// not below the root is "failed to derive relative path: prefix not found".
Result<std::filesystem::path> local_relative_path(const std::filesystem::path& file,
                                                  const std::filesystem::path& root);

// That path as a key: bytes that are not UTF-8 become U+FFFD (a backslash
// is a byte of a name like any other), then placed under the segment,
// itself mapped the same way.
Result<std::string> local_relative_key(const std::filesystem::path& file, const std::filesystem::path& root,
                                       const std::optional<std::string>& segment = std::nullopt);

// The name an upload of `file` takes below its destination, exactly as the
// local names spell it: the mapped segment, "/", the mapped path, nothing
// trimmed or joined away. Equal to local_relative_key for every name a
// download can give back; check it with support::unreturnable_remote_name.
Result<std::string> upload_relative_name(const std::filesystem::path& file, const std::filesystem::path& root,
                                         const std::optional<std::string>& segment = std::nullopt);

// The listed key after `prefix` (leading "/" dropped from both); a key that
// does not start with the prefix stays whole.
std::string listed_relative_key(std::string_view key, std::string_view prefix,
                                const std::optional<std::string>& segment = std::nullopt);

// `prefix` and `rel` joined by one "/" (the prefix's leading and trailing
// "/" and `rel`'s leading "/" dropped; `rel` alone when the prefix is empty).
std::string join_object_key(std::string_view prefix, std::string_view rel);

// `rel` under the segment: the segment without trailing "/", one "/", `rel`
// without leading "/" (the trimmed `rel` alone when the segment is empty).
std::string key_under_segment(std::string_view rel, const std::optional<std::string>& segment);

}  // namespace mirel::zub::transfer

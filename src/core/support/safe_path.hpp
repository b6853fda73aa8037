#pragma once
// Turns a remote relative path (an object key, a drive file path) into a local
// path under a destination root. Remote names are outside input: a key like
// "../../.bashrc" must never write outside the directory the user chose, and
// no option unlocks that.

#include <filesystem>
#include <string_view>

#include "core/agent/error.hpp"

namespace mirel {

// Joins `remote` (segments separated by '/') under `root`. Refused, as a
// validation error: an empty path, an absolute path, a ".." segment, a
// backslash, a NUL byte, a drive letter ("C:"), or a result that is not under
// the root once existing symbolic links are followed. "." and empty segments
// are dropped.
Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote);

}  // namespace mirel

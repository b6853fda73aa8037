#pragma once
// Turns a remote relative path (an object key, a drive file path) into a local
// path under a destination root. Remote names are outside input: a key like
// "../../.bashrc" must never write outside the directory the user chose, and
// no option unlocks that.

#include <filesystem>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel {

// Joins `remote` (segments separated by '/') under `root`. Refused, as a
// validation error: an empty path, an absolute path, a ".." segment, a
// backslash, a NUL byte, a drive letter ("C:"), or a result that is not under
// the root once existing symbolic links are followed. "." and empty segments
// are dropped.
Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote);

// The strict form for every local path built from a remote key: besides the
// refusals above, "." and empty segments ("a//b", "a/", "./a") and any ':'
// are refused rather than dropped, so two different keys never land on one
// file and no platform reads a segment as a drive or stream name.
Result<std::filesystem::path> safe_local_join(const std::filesystem::path& root, std::string_view key);

// True when both paths exist and name one file (same device and inode).
bool same_local_file(const std::filesystem::path& a, const std::filesystem::path& b);

// A local copy or move onto its own source would truncate the data it reads
// (and a move would then delete it): refused as a validation error.
Result<void> refuse_copy_onto_itself(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace mirel

#pragma once
// Reading a settings document from disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"

namespace mirel {

// The whole file as UTF-8 text; nothing when the file does not exist
// (ENOENT only). Any other failure is a ConfigMissing error
// "Failed to read {kind} file {path}: {reason}".
Result<std::optional<std::string>> read_document(const std::filesystem::path& path, std::string_view kind);

}  // namespace mirel

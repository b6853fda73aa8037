#pragma once
// Configuration paths, the `.key` master key, `ENC:` sealing of secrets and
// atomic replacement of files.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"

namespace mirel {

// ~/.zub, or ./.zub without a home directory.
std::filesystem::path default_config_dir(const Environment& env);
std::filesystem::path config_path(const GlobalArgs& args, const Environment& env);
std::filesystem::path credentials_path(const GlobalArgs& args, const Environment& env);
// Parent of a file path, or "." when it has none.
std::filesystem::path config_dir_of(const std::filesystem::path& file);
// For a served tool call: names the configuration folder, the config and
// credentials files, the master keys beside them and the temporaries and
// backups their writes make as the files no local path of the call may
// reach (see core/support/protected_paths.hpp). The caller names the other
// credential sources, then finishes the set. Nothing at a terminal.
void protect_program_files(const GlobalArgs& args, const Environment& env);
// An explicitly given path must exist; the default one is returned unchecked.
Result<std::filesystem::path> require_config_file(const GlobalArgs& args, const Environment& env);
Result<std::filesystem::path> require_credentials_file(const GlobalArgs& args, const Environment& env);

// Creates a missing configuration directory (with its parents), mode 0700;
// the error is the errno of the failure.
std::expected<void, int> create_config_dir(const std::filesystem::path& dir);

// For sealing: loads `.key` of `dir`, creating it exclusively (0600, the
// directory 0700 when created here) when missing. A racing creator's key wins.
Result<std::string> load_or_create_master_key(const std::filesystem::path& dir);
// For opening: loads `.key`; a missing key is an error, never a new key.
Result<std::string> load_master_key(const std::filesystem::path& dir);

bool is_sealed(std::string_view value);  // at least 4 bytes, begins "ENC:"
bool is_placeholder(std::string_view value);  // begins '<' and ends '>'
Result<std::string> encrypt_secret(std::string_view key, std::string_view plain);
Result<std::string> decrypt_secret(std::string_view key, std::string_view sealed);
// Opens a sealed value in place with the key of `dir`; other values stay.
Result<void> decrypt_if_encrypted(std::optional<std::string>& value, const std::filesystem::path& dir);

// Writes `content` to an exclusively created 0600 temporary sibling, fsyncs
// it, keeps a hard-linked backup of an existing target, and renames the
// temporary file over the target. The target is never absent in between.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view content);

// Test hook: called before each step ("create", "write", "fsync", "backup",
// "rename", "remove_backup"); a returned errno makes that step fail.
using AtomicWriteFault = std::function<std::optional<int>(std::string_view step)>;
void set_atomic_write_fault(AtomicWriteFault fault);

// Display form of a secret: "ENC:****", "****" + last four bytes, or "****".
std::string redact_value(std::string_view value);
// Display form of a secret key or token: its presence only ("ENC:****" or
// "****"); unlike the key id, no part of it is ever shown.
std::string redact_secret(std::string_view value);
// True when the lower-cased name contains one of the thirty secret words.
bool is_secret_key_name(std::string_view name);

}  // namespace mirel

#pragma once
// The program's own files, kept from the tool calls an MCP server runs: the
// configuration, the credentials and the master key. The server marks the
// child that runs one call through its environment (no tool argument reaches
// it); the configuration layer names the files at start-up, and every local
// path the call reads or writes is checked here first, wherever it came from
// (an argument, or a name derived below a destination). At a terminal
// nothing is checked: the user keeps full control of their own files.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"
#include "core/support/fd_io.hpp"

namespace mirel::support {

// Set to "1" by the server in the environment of the child of a tool call.
inline constexpr char kServedCallVariable[] = "MIREL_SERVED_TOOL_CALL";

// Whether this process runs a served tool call (read once from the
// environment, unless a test set it).
bool served_call();
void set_served_call_for_testing(std::optional<bool> served);

// A folder kept with all it holds, but for the subfolders named in `open`
// (the program's working folders, such as its checkpoints).
void protect_folder(const std::filesystem::path& folder, std::vector<std::string> open = {});
// A name in `folder`: exactly `name`, or with `prefix` any name that begins
// with it. An existing file is also known by its identity, so another link
// to it is kept as well.
void protect_name(const std::filesystem::path& folder, std::string name, bool prefix = false);
// Marks the set as filled (even when empty); a served call checks nothing
// before, it refuses every path.
void finish_protected_paths();
void clear_protected_paths();

// `path` as the kernel would reach it: absolute, every link followed (a
// dangling one to where it points), "." and ".." taken after the link before
// them; the part that does not exist yet is kept as written.
std::filesystem::path physical_path(const std::filesystem::path& path);

// Whether `path` leads to a kept file or folder.
bool is_protected_path(const std::filesystem::path& path);

// For a served call: a validation error when `path` leads to a kept file or
// folder, so that nothing is read or written there. Nothing at a terminal.
Result<void> check_local_path(const std::filesystem::path& path);

// For a served call, a local file the call reads, checked by its name: what
// check_local_path refuses, a name that reaches into /proc (a process's
// descriptors, standard input among them, or its environment) and an entry
// that is neither a regular file nor a folder (a pipe, a device, a socket).
// A folder is left to the caller (a walk, or its own error), a missing
// entry to the open that follows. Nothing at a terminal.
Result<void> check_local_read(const std::filesystem::path& path);

// Opens a local file that a command reads: open(2) with O_RDONLY, O_CLOEXEC
// and `flags`. For a served call check_local_read comes first, the open
// never waits on a pipe, and the file opened must be a regular file outside
// /proc that leads to none of the kept files, all checked on the descriptor,
// so a name swapped for a link after a check by name leads nowhere else.
// An open that failed is an empty descriptor with errno as open(2) left it.
Result<fdio::UniqueFd> open_local_read(const std::filesystem::path& path, int flags = 0);

// For a served call, a local file the call writes, checked by its name: what
// check_local_path refuses, a name that reaches into /proc, and an entry
// that is neither a regular file nor a folder. Nothing at a terminal.
Result<void> check_local_write(const std::filesystem::path& path);

// Opens a local file that a command writes (a report, a manifest): open(2)
// with O_WRONLY, O_CLOEXEC, `flags` and `mode`. For a served call the path
// is checked as check_local_write does, the open never waits on a pipe, and
// the file opened must be a regular file outside /proc that leads to none of
// the kept files. Failures as open_local_read's.
Result<fdio::UniqueFd> open_local_write(const std::filesystem::path& path, int flags, mode_t mode);

// For a served call: standard input is not there to read. `what` names the
// command or option that would read it.
Result<void> check_reads_stdin(std::string_view what);

}  // namespace mirel::support

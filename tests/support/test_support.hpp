#pragma once
// Small fixtures shared by unit and end-to-end tests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirel::test {

// A fresh directory under the system temp dir, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
    // Writes a file (creating parent directories) and returns its path.
    std::filesystem::path write(const std::string& rel, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);

// Sets or unsets one environment variable for the scope of a test.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Makes `dir` the working directory for the scope of a test.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path old_;
};

struct ProcessResult {
    int exit_code = -1;  // 128 + the signal for a program a signal ended
    int signal = 0;      // the signal that ended the program, if one did
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::optional<std::string> stdin_data{};  // nothing: /dev/null
    // Standard input is this file instead (stdin_data is then ignored).
    std::optional<std::filesystem::path> stdin_file{};
    // The pipe stays open after stdin_data until the program exits, as a
    // writer that has not finished yet.
    bool keep_stdin_open = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> env{};  // overrides; nullopt unsets
    std::optional<std::filesystem::path> cwd{};
    int timeout_seconds = 120;
    std::function<void(int pid)> on_start{};  // called once the child runs
    // Standard output's reader closes the pipe once this many bytes arrived,
    // as `| head -c N` does; 0: the pipe has no reader from the start.
    std::optional<std::size_t> close_stdout_after{};
    // Standard output goes to this file instead of a pipe (e.g. /dev/full).
    std::optional<std::filesystem::path> stdout_file{};
    // The program starts with SIGPIPE ignored, as under a parent that ignores
    // it; otherwise with the default disposition a shell gives.
    bool sigpipe_ignored = false;
};

// Runs a program with argv (argv[0] is the path) and captures its output.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

// Path of a built executable in the build tree (e.g. "mirel-cli", "qo-zub-cli").
std::filesystem::path built_program(const std::string& name);

}  // namespace mirel::test

#pragma once
// A child process for one MCP tool call: started from an argv vector (never
// a shell), standard input from /dev/null, its own process group, both output
// streams captured up to a bound, and a deadline after which the whole group
// gets SIGTERM, then SIGKILL, and is reaped.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/support/error.hpp"

namespace mirel::mcp {

struct ChildLimits {
    std::chrono::milliseconds deadline{std::chrono::seconds(300)};
    // Kept per stream; the rest is read and dropped so the child never blocks.
    std::size_t max_output_bytes = 8u << 20;
    // Between SIGTERM and SIGKILL.
    std::chrono::milliseconds kill_grace{std::chrono::seconds(2)};
};

struct ChildOutcome {
    std::optional<int> exit_code;  // nothing when ended by a signal
    std::string out;
    std::string err;
    bool out_truncated = false;
    bool err_truncated = false;
    bool timed_out = false;  // the deadline passed; the group was ended
    bool stopped = false;    // `stop` was requested; the group was ended
};

// Runs `path` with `argv` (argv[0] included). The environment is the
// caller's with `env` ("NAME=value" each) set over it; the working directory
// is the caller's. Failing to start is an I/O error.
std::expected<ChildOutcome, IoError> run_child(const std::string& path, const std::vector<std::string>& argv,
                                               const ChildLimits& limits, std::stop_token stop = {},
                                               const std::vector<std::string>& env = {});

}  // namespace mirel::mcp

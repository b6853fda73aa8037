#pragma once
// Running qo-zub-cli as a user would against the loopback fake: none of the
// developer's own settings leak in, HOME is a temporary directory, and the
// endpoint, region and keys name the fake.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace mirel::test {

// The keys the end-to-end fakes are started with.
inline constexpr const char* kE2EAccessKey = "AKE2E";
inline constexpr const char* kE2ESecretKey = "sk-e2e";

// The header line of every batch report.
inline constexpr const char* kReportHeader =
    "command,operation,source,destination,status,error_kind,error_code,message,retryable,schema_version,action_id";

struct ZubCliEnv {
    std::string endpoint{};  // empty: no endpoint, region or keys are set
    std::filesystem::path home{};
    std::optional<std::filesystem::path> cwd{};
    std::optional<std::string> max_retry_count = "0";  // nothing: the default
};

// Options for one run: the settings that change what a run does unset, then
// HOME, and the fake's endpoint, region and keys.
ProcessOptions zub_cli_options(const ZubCliEnv& env);

// Options for zub-cli: as zub_cli_options with no endpoint, none of the
// machine's service-discovery settings, the service found through the Consul
// agent at `consul_address`, and the keys and region from the edition's own
// variables (`env.max_retry_count` in both editions' variables).
ProcessOptions internal_cli_options(const ZubCliEnv& env, const std::string& consul_address);

// argv for qo-zub-cli: the program, `args`, then `tail`.
std::vector<std::string> zub_cli_argv(std::vector<std::string> args,
                                      const std::vector<std::string>& tail = {"--output", "json"});

// The message of the JSON error envelope on stderr; stderr itself when it
// holds none.
std::string error_message(const ProcessResult& r);

// The lines of a CSV file after its header (returned through `header`), each
// split on commas (report fields here hold no quoted commas).
std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& p, std::string* header = nullptr);

}  // namespace mirel::test

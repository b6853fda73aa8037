#pragma once
// `qo-zub doctor`: one report of check records. A problem found is a record
// with status "warning" or "failed", never an error of the command. Secrets
// appear only as presence (the access key id as its last four characters).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::handler {

using mirel::DoctorCheck;

struct UnifiedCredentialStatus {
    std::optional<std::string> provider_name{};
    std::optional<std::string> sdk_code{};
    bool has_session_token = false;
    bool ready = false;
};

// Seams of the checks that reach outside: the environment snapshot, the
// unified-login lookup and the live probe's HTTP send.
struct DoctorEnv {
    Environment env = Environment::from_process();
    std::function<Result<UnifiedCredentialStatus>(const std::string& profile)> unified_lookup;
};

Result<DoctorCheck> check_config(const GlobalArgs& g, const Environment& env);
Result<DoctorCheck> check_auth_record(const GlobalArgs& g, const DoctorEnv& denv);
DoctorCheck check_auth(const std::string& profile, bool unified, std::string_view source,
                       const UnifiedCredentialStatus& status);
DoctorCheck check_registry();
Result<DoctorCheck> check_permissions(const GlobalArgs& g, const Environment& env);
DoctorCheck check_bucket_endpoint(const std::string& bucket);
Result<DoctorCheck> check_network(const GlobalArgs& g, const Environment& env, const cli::DoctorArgs& args);
DoctorCheck check_version();
DoctorCheck check_completion();
DoctorCheck check_mcp();
// The registry's agent-facing invariants (the `principles` check).
DoctorCheck registry_audit();


// The report, or the validation error of a --check value that names nothing.
Result<nlohmann::json> doctor_report(const GlobalArgs& g, const cli::DoctorArgs& args, const DoctorEnv& denv);
Result<int> doctor_command(GlobalArgs& g, const cli::DoctorArgs& args);
Result<int> handle_doctor_command(GlobalArgs& g, cli::QoZubCommand& cmd);

}  // namespace mirel::zub::handler

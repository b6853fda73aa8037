#pragma once
// `qo-filaro doctor`: config, auth, registry, network, mcp and completion
// checks (principles on request). Problems are check statuses, never errors
// of the command; secrets appear only as presence. Offline unless
// --live-network, which sends exactly one HEAD request.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/handler/meta/registry.hpp"
#include "filaro/handler/shared/auth_mode.hpp"

namespace mirel::filaro {

struct DoctorSeams {
    std::function<std::chrono::system_clock::time_point()> now;  // empty: the system clock
};

struct UnifiedAuthContext {
    std::optional<std::string> provider_name;
    std::optional<std::string> sdk_code;
    bool has_session_token = false;
    bool ready = false;
};
// The unified-login lookup for the profile; the credentials are dropped at once.
UnifiedAuthContext resolve_filaro_auth_context(const std::string& profile);

// The auth mode shared by the config, auth and network checks, or the text of
// its failure.
struct DoctorAuthMode {
    std::optional<FilaroAuthModeChoice> choice;
    std::string error;
};

DoctorCheck doctor_config_check(const GlobalArgs& g, const DoctorAuthMode& mode, const Environment& env);
DoctorCheck doctor_auth_check(const GlobalArgs& g, const DoctorAuthMode& mode, const Environment& env,
                              const DoctorSeams& seams);
DoctorCheck doctor_unified_auth_check(const std::string& profile, const FilaroAuthModeChoice& mode,
                                      const UnifiedAuthContext& ctx);
DoctorCheck doctor_network_check(const GlobalArgs& g, const DoctorAuthMode& mode, const cli::DoctorArgs& args,
                                 const Environment& env);
DoctorCheck doctor_registry_check();
DoctorCheck doctor_mcp_check();
DoctorCheck doctor_completion_check();
// The four registry invariants over `rows` (the registry itself by default).
DoctorCheck doctor_principles_check(std::span<const FilaroRegistryEntry> rows = filaro_registry());

// The checks in order, or the validation error of an unknown --check.
Result<std::vector<DoctorCheck>> filaro_doctor(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                               const cli::DoctorArgs& args, const Environment& env,
                                               const DoctorSeams& seams = {});

}  // namespace mirel::filaro

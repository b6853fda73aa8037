#pragma once
// `zub doctor`: the internal edition's checks (config, auth, registry,
// network, mcp, completion). Problems are check statuses, never errors of the
// command; secrets show as presence only, the access key id as its last four
// characters. Offline unless --live-network with an endpoint, which sends one
// HEAD request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/agent_records.hpp"
#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"
#include "zub/cli/high_level_args.hpp"

namespace mirel::internal {

bool doctor_topic_selects(const std::optional<std::string>& topic, std::string_view name);
bool has_non_blank_text(const std::optional<std::string>& text);

// The profile the edition's commands would use, without the command line's
// discovery options.
Result<Profile> resolve_internal_doctor_profile(const GlobalArgs& g, const Environment& env);

Result<DoctorCheck> check_internal_config(const GlobalArgs& g, const Environment& env);
Result<DoctorCheck> check_internal_auth(const GlobalArgs& g, const Environment& env);
DoctorCheck check_internal_registry();
DoctorCheck check_internal_mcp();
DoctorCheck check_internal_completion();
Result<DoctorCheck> check_internal_network(const GlobalArgs& g, const zub::cli::DoctorArgs& args,
                                           const Environment& env);

// The report (checks, profile, summary), or the unknown-topic error.
Result<nlohmann::json> internal_doctor_report(const GlobalArgs& g, const zub::cli::DoctorArgs& args,
                                              const Environment& env);
Result<int> handle_internal_doctor(GlobalArgs& g, const zub::cli::DoctorArgs& args);

}  // namespace mirel::internal

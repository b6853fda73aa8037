#pragma once
// Profile resolution: one named profile of config.toml turned into the
// effective file settings of one command family, each value with its source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/edition.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/resolved_profile.hpp"
#include "core/support/error.hpp"

namespace mirel {


std::string_view value_source_name(ValueSource s);  // serialized name
// SOURCE column text of `config show`.
std::string source_label(ValueSource s, std::string_view profile, std::string_view binary);

struct ConfigProfileView;
// The printed view of a resolved profile (`config show` data).
ConfigProfileView to_config_profile_view(const ResolvedProfile& p);

Result<ResolvedProfile> resolve_profile(const ConfigFile& config, const std::string& profile_name,
                                        ConfigBinary binary, const std::filesystem::path& config_dir);
Result<ResolvedProfile> resolve_profile_without_file_credentials(const ConfigFile& config,
                                                                 const std::string& profile_name,
                                                                 ConfigBinary binary,
                                                                 const std::filesystem::path& config_dir);
void overlay_stored_credentials(ResolvedProfile& p, const OptText& access_key_id,
                                const OptText& secret_access_key, const OptText& security_token);
ResolvedProfile redact_resolved_credentials(ResolvedProfile p);

// Control-plane endpoint from a data endpoint whose host begins "zub-".
std::optional<std::string> derive_control_endpoint(const std::optional<std::string>& endpoint);

// ---- layering ----
Profile profile_from_env(const Environment& env, std::string_view prefix, bool include_credentials);
Profile profile_from_public_env(const Environment& env);
Profile profile_from_public_env_with_credentials(const Environment& env);
Profile profile_from_internal_env(const Environment& env);
// Keeps an explicit endpoint and a ksn route from different layers apart.
void overlay_exclusive(Profile& accumulated, Profile layer, bool ksn_wins);
Profile merge_profile_layers(Profile environment, Profile file, Profile command_line);

}  // namespace mirel

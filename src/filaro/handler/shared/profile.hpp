#pragma once
// The effective drive profile of one command: the selected profile's
// `filaro` section over its shared keys (region, endpoint and, with access
// keys, the keys themselves from the section alone), the credentials stored
// for it, the FILARO_* variables and --region/--endpoint/--account-id.
// Layering: environment at the bottom, the file profile over it, the command
// line on top; what stays unset falls to the consumer's default.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/resolve.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"

namespace mirel::filaro {

using cli::FilaroAuthMode;

// Trimmed, optional "+", decimal digits within 32 bits; zero accepted.
std::optional<std::uint32_t> parse_u32_trimmed(std::string_view text);

// The FILARO_* values; the three credential variables only when asked.
Profile environment_profile_overlay(const Environment& env, bool include_credentials);
// --region, --endpoint and --account-id.
Profile command_line_profile_overlay(const GlobalArgs& args);

// Refuses an empty profile name (every resolver's first step).
Result<void> check_drive_profile_name(const GlobalArgs& args);
// The credentials file keeps `schema_version` as a top-level key, so a
// profile of that name can never hold stored OAuth tokens: refused before any
// OAuth work reads or writes that file.
Result<void> check_oauth_profile_name(const GlobalArgs& args);

// Access-key mode's sources, each file read once: the stored keys and, when
// the configuration file has the profile, its resolved settings.
struct AkskSources {
    StoredAkskCredentials stored;
    std::optional<ResolvedProfile> resolved;
};
Result<AkskSources> load_aksk_sources(const GlobalArgs& args, const Environment& env);
// The same from a configuration file already read.
Result<AkskSources> load_aksk_sources(const GlobalArgs& args, const Environment& env,
                                      const std::filesystem::path& config_path, const ConfigFile& config);
Profile aksk_profile(const AkskSources& sources, const GlobalArgs& args, const Environment& env);
Result<Profile> resolve_aksk_profile(const GlobalArgs& args, const Environment& env);
Result<Profile> resolve_oauth_profile(const GlobalArgs& args, const Environment& env,
                                      const std::filesystem::path& config_path, const ConfigFile& config);
Result<Profile> profile_without_file_credentials(const GlobalArgs& args, const Environment& env,
                                                 const std::filesystem::path& config_path, const ConfigFile& config);
Result<Profile> resolve_profile_for_mode(const GlobalArgs& args, const Environment& env, FilaroAuthMode mode);

// For OAuth clients: section, then the profile's shared key, then the
// environment; only the environment when the profile is not in the file.
TransportSettings resolve_transport_settings(const Profile* stored_profile, const FilaroOverride* section,
                                             const Environment& env);
// The same four values from an already effective profile.
TransportSettings transport_settings_of(const Profile& effective);

}  // namespace mirel::filaro

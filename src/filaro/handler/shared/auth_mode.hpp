#pragma once
// The drive auth mode of a run (aksk, oauth, unified) with where it came
// from, the report of the credentials that mode would use, and the small
// readers of the OAuth token variables (the client id is the domain's).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/runtime.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/oauth_client_id.hpp"

namespace mirel::filaro {

using cli::FilaroAuthMode;

// "command_line", "environment", "config", "compatibility_default".
std::string_view auth_mode_source_name(AuthModeSource s);

struct FilaroAuthModeChoice {
    FilaroAuthMode mode = FilaroAuthMode::Aksk;
    AuthModeSource source = AuthModeSource::CompatibilityDefault;
    bool operator==(const FilaroAuthModeChoice&) const = default;
};

// Trimmed, ASCII-lower-cased "aksk", "oauth" or "unified"; anything else is
// "invalid Filaro auth mode '{value}' from {source}; expected aksk, oauth, or unified".
Result<FilaroAuthMode> parse_filaro_auth_mode_arg(std::string_view value, std::string_view source);

// --auth-mode, then the profile's `filaro` section auth_mode, then
// FILARO_AUTH_MODE, then aksk. `config` is null when no file was read.
Result<FilaroAuthModeChoice> auth_mode_from_env_or_profile(const std::string& profile,
                                                           std::optional<FilaroAuthMode> command_line,
                                                           const ConfigFile* config, const Environment& env);
// Refuses an empty profile name; reads the configuration file only when
// no mode was given on the command line.
Result<FilaroAuthModeChoice> resolve_profile_auth_mode(const GlobalArgs& args,
                                                       std::optional<FilaroAuthMode> command_line,
                                                       const Environment& env);

// ---- OAuth token variables ----
struct OAuthTokenPair {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    bool operator==(const OAuthTokenPair&) const = default;
};
// FILARO_ACCESS_TOKEN and FILARO_REFRESH_TOKEN, untrimmed.
OAuthTokenPair read_env_oauth_tokens(const Environment& env);
// Stored tokens win as a pair; the environment only when none is stored.
OAuthTokenPair stored_or_env_oauth_tokens(StoredOAuthCredentials stored, const Environment& env);

// ---- the auth context report ----
struct AuthContextReport {
    std::optional<bool> has_access_key;
    std::optional<bool> has_secret_key;
    std::optional<bool> has_security_token;
    std::optional<bool> has_access_token;
    std::optional<bool> has_refresh_token;
    std::optional<std::string> access_token_expiry;  // missing, unknown, invalid, expired, valid
    std::optional<std::string> expires_at;
    std::optional<std::vector<std::string>> scope;
    std::optional<std::string> instance_id;
    bool ready = false;
    std::string oauth_service_integration = "not_applicable";
    std::string credential_source = "none";
    std::optional<std::string> access_key_source;
    std::optional<std::string> secret_key_source;
    std::optional<std::string> security_token_source;
    bool operator==(const AuthContextReport&) const = default;
};

// Members in declaration order; absent optional members are left out, the
// three key sources of the non-access-key modes show "none".
nlohmann::ordered_json auth_context_value(const AuthContextReport& report);

// "credentials_file", "config_file", "environment" or "none".
std::string_view credential_source_label(bool stored, bool in_config, const char* env_var, const Environment& env);

// `now` is injected so that expiry states can be tested without a clock.
Result<AuthContextReport> oauth_auth_context(const GlobalArgs& args, const Environment& env,
                                             std::chrono::system_clock::time_point now);
Result<AuthContextReport> resolve_auth_context(const GlobalArgs& args, FilaroAuthMode mode, const Environment& env,
                                               std::chrono::system_clock::time_point now);

}  // namespace mirel::filaro

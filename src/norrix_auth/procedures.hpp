#pragma once
// The procedures of each credential mode and the fetch that drives them.
// Internal to the package and its tests.

#include <expected>
#include <filesystem>

#include "norrix_auth/sources.hpp"

namespace mirel::norrix {

using Status = std::expected<void, CredentialError>;

// ---- maker CLI configuration ----
std::filesystem::path resolve_cli_config_path(const Context& ctx, const std::optional<std::filesystem::path>& explicit_path);
std::expected<CliConfig, CredentialError> load_cli_config(const std::filesystem::path& path);
std::string select_profile_name(const Context& ctx, const std::optional<std::string>& explicit_name, const CliConfig& cfg);
std::expected<CliProfile, CredentialError> find_profile(const CliConfig& cfg, const std::filesystem::path& path,
                                                        const std::string& name);
// Builds the source of a profile (mode table and the per-mode checks).
std::expected<CredentialSource, CredentialError> build_source(const Context& ctx, const CliConfig& cfg,
                                                              const CliProfile& profile, const std::string& name,
                                                              const std::filesystem::path& config_path);
std::filesystem::path sso_cache_file(const std::filesystem::path& config_path, std::string_view start_url,
                                     std::string_view session_name);
std::filesystem::path console_login_cache_dir(const Context& ctx, const std::filesystem::path& config_path);

// ---- SSO ----
std::expected<SsoTokenCache, CredentialError> load_sso_token_cache(const std::filesystem::path& path);
bool sso_token_needs_refresh(const Context& ctx, const SsoState& s);
Status refresh_sso_token(const Context& ctx, SsoState& s);
Status fetch_sso_role_credentials(const Context& ctx, SsoState& s);

// ---- STS ----
std::expected<StsCredentials, HttpFailure> parse_sts_response(const net::HttpResponse& resp);
std::expected<std::string, HttpFailure> read_text_or_failure(const net::HttpResponse& resp);
Status sts_assume_role(const Context& ctx, RoleState& s);
Status assume_role_with_oidc(const Context& ctx, RoleState& s);

// ---- instance metadata ----
Status fetch_ecs_role_credentials(const Context& ctx, EcsRoleState& s);

// ---- console login ----
std::filesystem::path console_login_cache_file(const ConsoleLoginState& s);
std::expected<LoginTokenCache, CredentialError> load_console_login_cache(const ConsoleLoginState& s);
bool try_console_login_credentials(const Context& ctx, ConsoleLoginState& s);
Status refresh_console_login_token(const Context& ctx, ConsoleLoginState& s);

// ---- fetch by mode ----
std::expected<Credentials, CredentialError> fetch_credentials(const Context& ctx, DynamicSource& source);

// Reads a whole file; not-found and other failures keep their kind.
std::expected<std::string, IoFailure> read_whole_file(const std::filesystem::path& p);

}  // namespace mirel::norrix

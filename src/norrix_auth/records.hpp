#pragma once
// Files and replies read by the credential providers. Every record is read
// strictly (see json_from_text): unknown keys skipped, repeated keys refused.
// Internal to the package and its tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/support/record.hpp"

namespace mirel::norrix {

struct CliProfile {
    std::string mode;
    std::string access_key;
    std::string secret_key;
    std::string session_token;
    std::int64_t sts_expiration = 0;
    std::string sso_session_name;
    std::string account_id;
    std::string role_name;
    std::string login_session;
    std::string oidc_token_file;
    std::string role_krn;
    std::string region;
    bool disable_ssl = false;
};

struct SsoSession {
    std::string start_url;
    std::string region;
};

struct CliConfig {
    std::string current;
    std::map<std::string, CliProfile> profiles;
    std::map<std::string, SsoSession> sso_session;
};

struct SsoTokenCache {
    std::string access_token;
    std::string expires_at;
    std::string client_id;
    std::string client_secret;
    std::int64_t client_secret_expires_at = 0;
    std::string refresh_token;
};

struct SsoTokenResponse {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_in = 0;
};

struct StandardError {
    std::string error;
    std::string error_description;
};

struct PortalError {
    std::string code;
    std::string message;
};
struct PortalMetadata {
    std::string request_id;
    std::optional<PortalError> error;
};
struct PortalRoleCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;
    std::int64_t expiration = 0;
};
struct PortalResult {
    PortalRoleCredentials role_credentials;
};
struct PortalEnvelope {
    PortalMetadata response_metadata;
    std::optional<PortalResult> result;
};
// A refused reply: any "Result" is accepted and ignored.
struct PortalEnvelopeLenient {
    PortalMetadata response_metadata;
    nlohmann::json result;
};

struct StsError {
    std::string code;
    std::string message;
};
struct StsMetadata {
    std::string request_id;
    std::optional<StsError> error;
};
struct StsCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;
    std::string expiration;
};
struct StsResult {
    StsCredentials credentials;
};
struct StsEnvelope {
    StsMetadata response_metadata;
    std::optional<StsResult> result;
};

struct ImdsCredentialResponse {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;
    std::string expired_time;
};

struct LoginTokenCache {
    nlohmann::json access_token;  // null by default
    std::string issued_at;
    std::int64_t expires_in = 0;
    std::string token_type;
    std::string refresh_token;
    std::string client_id;
    std::string scope;
    std::string endpoint_url;
};

struct ConsoleTokenResponse {
    std::string access_token;
    std::string token_type;
    std::int64_t expires_in = 0;
    std::string refresh_token;
};

#define MIREL_NORRIX_TABLE(T) const rec::Table<T>& record_table(rec::tag<T>);
MIREL_NORRIX_TABLE(CliProfile)
MIREL_NORRIX_TABLE(SsoSession)
MIREL_NORRIX_TABLE(CliConfig)
MIREL_NORRIX_TABLE(SsoTokenCache)
MIREL_NORRIX_TABLE(SsoTokenResponse)
MIREL_NORRIX_TABLE(StandardError)
MIREL_NORRIX_TABLE(PortalError)
MIREL_NORRIX_TABLE(PortalMetadata)
MIREL_NORRIX_TABLE(PortalRoleCredentials)
MIREL_NORRIX_TABLE(PortalResult)
MIREL_NORRIX_TABLE(PortalEnvelope)
MIREL_NORRIX_TABLE(PortalEnvelopeLenient)
MIREL_NORRIX_TABLE(StsError)
MIREL_NORRIX_TABLE(StsMetadata)
MIREL_NORRIX_TABLE(StsCredentials)
MIREL_NORRIX_TABLE(StsResult)
MIREL_NORRIX_TABLE(StsEnvelope)
MIREL_NORRIX_TABLE(ImdsCredentialResponse)
MIREL_NORRIX_TABLE(LoginTokenCache)
MIREL_NORRIX_TABLE(ConsoleTokenResponse)
#undef MIREL_NORRIX_TABLE

}  // namespace mirel::norrix

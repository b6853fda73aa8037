#include "norrix_auth/records.hpp"

namespace mirel::norrix {

using rec::field;

const rec::Table<CliProfile>& record_table(rec::tag<CliProfile>) {
    static const rec::Table<CliProfile> t{"CliProfile", {
        field(&CliProfile::mode, "mode"),
        field(&CliProfile::access_key, "access-key"),
        field(&CliProfile::secret_key, "secret-key"),
        field(&CliProfile::session_token, "session-token"),
        field(&CliProfile::sts_expiration, "sts-expiration"),
        field(&CliProfile::sso_session_name, "sso-session-name"),
        field(&CliProfile::account_id, "account-id"),
        field(&CliProfile::role_name, "role-name"),
        field(&CliProfile::login_session, "login-session"),
        field(&CliProfile::oidc_token_file, "oidc-token-file"),
        field(&CliProfile::role_krn, "role-krn"),
        field(&CliProfile::region, "region"),
        field(&CliProfile::disable_ssl, "disable-ssl"),
    }};
    return t;
}

const rec::Table<SsoSession>& record_table(rec::tag<SsoSession>) {
    static const rec::Table<SsoSession> t{"SsoSession", {
        field(&SsoSession::start_url, "start-url"),
        field(&SsoSession::region, "region"),
    }};
    return t;
}

const rec::Table<CliConfig>& record_table(rec::tag<CliConfig>) {
    static const rec::Table<CliConfig> t{"CliConfig", {
        field(&CliConfig::current, "current"),
        field(&CliConfig::profiles, "profiles"),
        field(&CliConfig::sso_session, "sso-session").null_as_default(),
    }};
    return t;
}

const rec::Table<SsoTokenCache>& record_table(rec::tag<SsoTokenCache>) {
    static const rec::Table<SsoTokenCache> t{"SsoTokenCache", {
        field(&SsoTokenCache::access_token, "access_token"),
        field(&SsoTokenCache::expires_at, "expires_at"),
        field(&SsoTokenCache::client_id, "client_id"),
        field(&SsoTokenCache::client_secret, "client_secret"),
        field(&SsoTokenCache::client_secret_expires_at, "client_secret_expires_at"),
        field(&SsoTokenCache::refresh_token, "refresh_token"),
    }};
    return t;
}

const rec::Table<SsoTokenResponse>& record_table(rec::tag<SsoTokenResponse>) {
    static const rec::Table<SsoTokenResponse> t{"SsoTokenResponse", {
        field(&SsoTokenResponse::access_token, "access_token"),
        field(&SsoTokenResponse::refresh_token, "refresh_token"),
        field(&SsoTokenResponse::expires_in, "expires_in"),
    }};
    return t;
}

const rec::Table<StandardError>& record_table(rec::tag<StandardError>) {
    static const rec::Table<StandardError> t{"StandardError", {
        field(&StandardError::error, "error"),
        field(&StandardError::error_description, "error_description"),
    }};
    return t;
}

const rec::Table<PortalError>& record_table(rec::tag<PortalError>) {
    static const rec::Table<PortalError> t{"PortalError", {
        field(&PortalError::code, "Code"),
        field(&PortalError::message, "Message"),
    }};
    return t;
}

const rec::Table<PortalMetadata>& record_table(rec::tag<PortalMetadata>) {
    static const rec::Table<PortalMetadata> t{"PortalMetadata", {
        field(&PortalMetadata::request_id, "RequestId"),
        field(&PortalMetadata::error, "Error"),
    }};
    return t;
}

const rec::Table<PortalRoleCredentials>& record_table(rec::tag<PortalRoleCredentials>) {
    static const rec::Table<PortalRoleCredentials> t{"PortalRoleCredentials", {
        field(&PortalRoleCredentials::access_key_id, "AccessKeyId"),
        field(&PortalRoleCredentials::secret_access_key, "SecretAccessKey"),
        field(&PortalRoleCredentials::session_token, "SessionToken"),
        field(&PortalRoleCredentials::expiration, "Expiration"),
    }};
    return t;
}

const rec::Table<PortalResult>& record_table(rec::tag<PortalResult>) {
    static const rec::Table<PortalResult> t{"PortalResult", {
        field(&PortalResult::role_credentials, "RoleCredentials").required(),
    }};
    return t;
}

const rec::Table<PortalEnvelope>& record_table(rec::tag<PortalEnvelope>) {
    static const rec::Table<PortalEnvelope> t{"PortalEnvelope", {
        field(&PortalEnvelope::response_metadata, "ResponseMetadata").seq_required(),
        field(&PortalEnvelope::result, "Result").seq_required(),
    }};
    return t;
}

const rec::Table<PortalEnvelopeLenient>& record_table(rec::tag<PortalEnvelopeLenient>) {
    static const rec::Table<PortalEnvelopeLenient> t{"PortalEnvelope", {
        field(&PortalEnvelopeLenient::response_metadata, "ResponseMetadata").seq_required(),
        field(&PortalEnvelopeLenient::result, "Result").seq_required(),
    }};
    return t;
}

const rec::Table<StsError>& record_table(rec::tag<StsError>) {
    static const rec::Table<StsError> t{"StsError", {
        field(&StsError::code, "Code"),
        field(&StsError::message, "Message"),
    }};
    return t;
}

const rec::Table<StsMetadata>& record_table(rec::tag<StsMetadata>) {
    static const rec::Table<StsMetadata> t{"StsMetadata", {
        field(&StsMetadata::request_id, "RequestId"),
        field(&StsMetadata::error, "Error"),
    }};
    return t;
}

const rec::Table<StsCredentials>& record_table(rec::tag<StsCredentials>) {
    static const rec::Table<StsCredentials> t{"StsCredentials", {
        field(&StsCredentials::access_key_id, "AccessKeyId"),
        field(&StsCredentials::secret_access_key, "SecretAccessKey"),
        field(&StsCredentials::session_token, "SessionToken"),
        field(&StsCredentials::expiration, "Expiration").wire({"Expiration", "ExpiredTime"}),
    }};
    return t;
}

const rec::Table<StsResult>& record_table(rec::tag<StsResult>) {
    static const rec::Table<StsResult> t{"StsResult", {
        field(&StsResult::credentials, "Credentials").required(),
    }};
    return t;
}

const rec::Table<StsEnvelope>& record_table(rec::tag<StsEnvelope>) {
    static const rec::Table<StsEnvelope> t{"StsEnvelope", {
        field(&StsEnvelope::response_metadata, "ResponseMetadata"),
        field(&StsEnvelope::result, "Result"),
    }};
    return t;
}

const rec::Table<ImdsCredentialResponse>& record_table(rec::tag<ImdsCredentialResponse>) {
    static const rec::Table<ImdsCredentialResponse> t{"ImdsCredentialResponse", {
        field(&ImdsCredentialResponse::access_key_id, "AccessKeyId"),
        field(&ImdsCredentialResponse::secret_access_key, "SecretAccessKey"),
        field(&ImdsCredentialResponse::session_token, "SessionToken"),
        field(&ImdsCredentialResponse::expired_time, "ExpiredTime"),
    }};
    return t;
}

const rec::Table<LoginTokenCache>& record_table(rec::tag<LoginTokenCache>) {
    static const rec::Table<LoginTokenCache> t{"LoginTokenCache", {
        field(&LoginTokenCache::access_token, "access_token"),
        field(&LoginTokenCache::issued_at, "issued_at"),
        field(&LoginTokenCache::expires_in, "expires_in"),
        field(&LoginTokenCache::token_type, "token_type"),
        field(&LoginTokenCache::refresh_token, "refresh_token"),
        field(&LoginTokenCache::client_id, "client_id"),
        field(&LoginTokenCache::scope, "scope"),
        field(&LoginTokenCache::endpoint_url, "endpoint_url"),
    }};
    return t;
}

const rec::Table<ConsoleTokenResponse>& record_table(rec::tag<ConsoleTokenResponse>) {
    static const rec::Table<ConsoleTokenResponse> t{"ConsoleTokenResponse", {
        field(&ConsoleTokenResponse::access_token, "access_token"),
        field(&ConsoleTokenResponse::token_type, "token_type"),
        field(&ConsoleTokenResponse::expires_in, "expires_in"),
        field(&ConsoleTokenResponse::refresh_token, "refresh_token"),
    }};
    return t;
}

}  // namespace mirel::norrix

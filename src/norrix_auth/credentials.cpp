/*
 * Builds, prints and classifies the failures of the credential providers, and turns them into the
 * error the client sees. A failure is a CredentialError with a code and text, and optionally one
 * SourceError behind it; the with_ helpers wrap each kind of cause, and wrapping a CredentialError
 * in another makes a chain. first_http_failure walks that chain to the HTTP reply on which the
 * refresh logic decides, while to_cli_error looks at the outermost code alone.
 */
#include "norrix_auth/credentials.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace mirel::norrix {

// An empty session token prints as empty and a set one as four asterisks, so the output still
// tells whether a token was present. The secret is masked whether or not it is set.
std::string debug_string(const Credentials& c) {
    return fmt::format(
        "Credentials {{ access_key_id: \"{}\", secret_access_key: \"****\", session_token: \"{}\", provider_name: \"{}\" }}",
        c.access_key_id, c.session_token.empty() ? "" : "****", c.provider_name);
}

// The code is kept as a string_view, so it must outlive the error; the callers shown here pass
// string literals.
CredentialError CredentialError::with_source(std::string_view code, std::string message, SourceError source) {
    CredentialError e(code, std::move(message));
    // SourceError can itself hold a CredentialError, so the two types are recursive and need the
    // pointer between them. Copies of an error share this one immutable source.
    e.source_ = std::make_shared<const SourceError>(std::move(source));
    return e;
}

std::string CredentialError::display() const { return fmt::format("{}: {}", code_, message_); }

// A status of 0 stands for no HTTP status, which display relies on. The message is copied before e
// is moved into transport; the other order would read a moved-from string.
HttpFailure HttpFailure::from_transport(HttpError e) {
    HttpFailure f;
    f.message = e.message;
    f.status = e.status.value_or(0);
    f.transport = std::move(e);
    return f;
}

// Parts that are unset are left out. Status 400, code invalid_grant, message "expired" and request
// id "r1" give "HTTP request failed with status 400: invalid_grant: expired (requestId: r1)".
std::string HttpFailure::display() const {
    std::string out = "HTTP request failed";
    if (status != 0) out += fmt::format(" with status {}", status);
    if (error_code) out += ": " + *error_code;
    if (!message.empty()) out += ": " + message;
    if (!request_id.empty()) out += fmt::format(" (requestId: {})", request_id);
    return out;
}

namespace {
// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly. The size test comes first because std::equal takes no end for b.
bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
               auto ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
               return lx == ly;
           });
}
}  // namespace

// Both conditions must hold: "Invalid_Grant" with status 400 counts, the same code with 401 does
// not. The fetch code re-reads the token cache only when this is true.
bool HttpFailure::is_invalid_grant() const {
    return status == 400 && error_code && iequals_ascii(*error_code, "invalid_grant");
}

// Checked in order: transport failure, then status, then error code. A 400 carrying "Throttling"
// is retryable, a 500 without a listed code is not.
bool HttpFailure::is_retryable() const {
    if (transport) return true;
    if (status == 429 || status == 502 || status == 503 || status == 504) return true;
    // Keep the size equal to the number of entries. A larger size would add empty views at the
    // end, and an empty error code would then match.
    static constexpr std::array<std::string_view, 13> codes = {
        "Throttling",
        "RequestError",
        "RequestTimeout",
        "ResponseTimeout",
        "RequestThrottled",
        "ThrottlingException",
        "RequestLimitExceeded",
        "PriorRequestNotComplete",
        "RequestTimeoutException",
        "TooManyRequestsException",
        "RequestThrottledException",
        "TransactionInProgressException",
        "ProvisionedThroughputExceededException",
    };
    // The comparison is exact and case-sensitive, unlike the one for invalid_grant.
    if (error_code) return std::find(codes.begin(), codes.end(), *error_code) != codes.end();
    return false;
}

// Prints one level of the chain: a nested CredentialError shows its code and message but not its
// own source. A new alternative in the variant needs an overload here or std::visit will not
// compile.
std::string SourceError::display() const {
    struct V {
        std::string operator()(const HttpFailure& f) const { return f.display(); }
        std::string operator()(const CredentialError& e) const { return e.display(); }
        std::string operator()(const JsonFailure& e) const { return e.message; }
        std::string operator()(const IoFailure& e) const { return e.message; }
        std::string operator()(const DateParseFailure& e) const { return e.message; }
    };
    return std::visit(V{}, value);
}

// Only a CredentialError can lead further; the other alternatives end the chain with null.
const SourceError* SourceError::cause() const {
    if (auto* e = std::get_if<CredentialError>(&value)) return e->source();
    return nullptr;
}

CredentialError with_http(std::string_view code, std::string message, HttpFailure f) {
    return CredentialError::with_source(code, std::move(message), SourceError{std::move(f)});
}
CredentialError with_json(std::string_view code, std::string message, std::string json_error) {
    return CredentialError::with_source(code, std::move(message), SourceError{JsonFailure{std::move(json_error)}});
}
// The inner error keeps its own source, so wrapping adds a level and loses nothing below it.
CredentialError with_cause(std::string_view code, std::string message, CredentialError inner) {
    return CredentialError::with_source(code, std::move(message), SourceError{std::move(inner)});
}
CredentialError with_io(std::string_view code, std::string message, IoFailure io) {
    return CredentialError::with_source(code, std::move(message), SourceError{std::move(io)});
}
CredentialError with_date(std::string_view code, std::string message, std::string parse_error) {
    return CredentialError::with_source(code, std::move(message),
                                        SourceError{DateParseFailure{std::move(parse_error)}});
}

// The result points into the chain owned by e, so it is valid only while e or a copy of it lives.
const HttpFailure* first_http_failure(const CredentialError& e) {
    // With A caused by B caused by an HTTP failure, the first step holds B, which is no
    // HttpFailure, and cause() then yields B's source, which is returned.
    for (const SourceError* s = e.source(); s; s = s->cause())
        if (auto* f = std::get_if<HttpFailure>(&s->value)) return f;
    return nullptr;
}

// A code that is not in the table comes out as Unknown, the same as the rows that say so
// explicitly. A new code therefore needs a row if it is to be reported as anything else.
ErrorKind reported_kind(std::string_view code) {
    using K = ErrorKind;
    static const std::pair<std::string_view, K> table[] = {
        {"CliCredentialsPoisoned", K::Unknown},
        {"CliConfigLoad", K::ConfigMissing},
        {"CliConfigUnmarshal", K::ValidationError},
        {"CliConfigNoProfiles", K::ConfigMissing},
        {"CliConfigProfileNotFound", K::ConfigMissing},
        {"CliConfigModeInvalid", K::ValidationError},
        {"CliConfigAccessKey", K::ConfigMissing},
        {"CliConfigSecretKey", K::ConfigMissing},
        {"CliConfigRoleNameMissing", K::ConfigMissing},
        {"CliConfigAccountIDMissing", K::ConfigMissing},
        {"CliConfigOIDCTokenFileMissing", K::ConfigMissing},
        {"CliConfigOIDCRoleKrnMissing", K::ConfigMissing},
        {"CliConfigLoginSessionMissing", K::ConfigMissing},
        {"CliConfigSsoSessionNameMissing", K::ConfigMissing},
        {"CliConfigSsoSessionNotFound", K::ConfigMissing},
        {"CliConfigSsoStartURLMissing", K::ConfigMissing},
        {"CliConfigExpiration", K::ValidationError},
        {"CliSsoTokenCacheMissing", K::ConfigMissing},
        {"CliSsoTokenCacheLoad", K::ConfigMissing},
        {"CliSsoTokenCacheEmpty", K::ValidationError},
        {"CliSsoTokenCacheUnmarshal", K::ValidationError},
        {"CliSsoTokenRefreshMissing", K::AuthFailed},
        {"CliSsoTokenRefreshExpiresParse", K::ValidationError},
        {"CliSsoTokenRefreshExpired", K::AuthFailed},
        {"CliSsoTokenClientMissing", K::AuthFailed},
        {"CliSsoTokenRefreshInvalidGrant", K::AuthFailed},
        {"CliSsoTokenRefreshFailed", K::TransferFailed},
        {"CliSsoTokenRefreshEmpty", K::AuthFailed},
        {"CliSsoTokenRefreshExpiresIn", K::ValidationError},
        {"CliTokenExpirationParse", K::ValidationError},
        {"CliSsoPortalCredentials", K::TransferFailed},
        {"CliSsoPortalCredentialsEmpty", K::Unknown},
        {"CliConsoleLoginCacheMissing", K::ConfigMissing},
        {"CliConsoleLoginCacheLoad", K::ConfigMissing},
        {"CliConsoleLoginCacheEmpty", K::ValidationError},
        {"CliConsoleLoginCacheUnmarshal", K::ValidationError},
        {"CliConsoleLoginRefreshTokenMissing", K::AuthFailed},
        {"CliConsoleLoginClientIDMissing", K::AuthFailed},
        {"CliConsoleLoginInvalidGrant", K::AuthFailed},
        {"CliConsoleLoginRefreshTokenFailed", K::TransferFailed},
        {"CliConsoleLoginAccessTokenInvalid", K::AuthFailed},
        {"CliConsoleLoginRefreshTokenExpired", K::AuthFailed},
        {"StsProviderAssumeRole", K::TransferFailed},
        {"StsProviderEmpty", K::Unknown},
        {"OIDCTokenFileLoad", K::Unknown},
        {"OIDCAssumeRole", K::TransferFailed},
        {"OIDCCredentialsEmpty", K::Unknown},
        {"EcsRoleDisabled", K::Unknown},
        {"EcsRoleClient", K::TransferFailed},
        {"EcsRoleTokenFailed", K::TransferFailed},
        {"EcsRoleTokenEmpty", K::Unknown},
        {"EcsRoleCredentialsFailed", K::TransferFailed},
        {"EcsRoleCredentialsEmpty", K::Unknown},
        {"EcsRoleExpirationParse", K::Unknown},
    };
    for (const auto& [c, k] : table)
        if (c == code) return k;
    return K::Unknown;
}

// The error's message and sources are dropped, so paths, server replies and role names in them do
// not reach the client's text. CliConfigLoad becomes a config_missing error reading
// "[CliConfigLoad] unified login credentials are unavailable".
CliError to_cli_error(const CredentialError& e) {
    std::string msg = fmt::format("[{}] unified login credentials are unavailable", e.code());
    switch (reported_kind(e.code())) {
    case ErrorKind::ConfigMissing: return CliError::config_missing(std::move(msg));
    case ErrorKind::ValidationError: return CliError::validation(std::move(msg));
    case ErrorKind::AuthFailed: return CliError::auth_failed(std::move(msg));
    case ErrorKind::TransferFailed: return CliError::transfer_failed(std::move(msg));
    default: return CliError::unknown(std::move(msg));
    }
}

}  // namespace mirel::norrix

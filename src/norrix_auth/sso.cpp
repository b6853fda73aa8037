// SSO mode: the token cache written by `qo sso login`, its in-memory refresh,
// and the portal exchange of the access token for role credentials.

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "norrix_auth/procedures.hpp"

namespace mirel::norrix {

namespace {

constexpr std::string_view kRelogin = "please run 'qo sso login' to re-authenticate";

}  // namespace

std::expected<SsoTokenCache, CredentialError> load_sso_token_cache(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (!text)
        return std::unexpected(with_io(
            "CliSsoTokenCacheLoad", fmt::format("failed to load sso token cache file {}; {}", path.string(), kRelogin),
            text.error()));
    if (is_ascii_blank(*text))
        return std::unexpected(CredentialError(
            "CliSsoTokenCacheEmpty", fmt::format("sso token cache file {} was empty; {}", path.string(), kRelogin)));
    auto cache = json_from_text<SsoTokenCache>(*text);
    if (!cache)
        return std::unexpected(
            with_json("CliSsoTokenCacheUnmarshal",
                      fmt::format("failed to unmarshal sso token cache file {}; {}", path.string(), kRelogin),
                      cache.error()));
    return std::move(*cache);
}

bool sso_token_needs_refresh(const Context& ctx, const SsoState& s) {
    if (!s.token) return true;
    if (is_blank(s.token->access_token)) return true;
    auto exp = parse_expiration(s.token->expires_at);
    if (!exp) return true;
    Instant threshold = add_seconds(*exp, -60).value_or(*exp);
    return ctx.now() >= threshold;
}

Status refresh_sso_token(const Context& ctx, SsoState& s) {
    const std::string path = s.cache_file.string();
    SsoTokenCache& cache = *s.token;
    if (is_blank(cache.refresh_token))
        return std::unexpected(CredentialError(
            "CliSsoTokenRefreshMissing", fmt::format("SSO token cache {} did not contain refresh token; {}", path, kRelogin)));
    if (cache.client_secret_expires_at <= 0)
        return std::unexpected(
            CredentialError("CliSsoTokenRefreshExpiresParse",
                            fmt::format("failed to parse refresh token expiration in {}; {}", path, kRelogin)));
    if (ctx.now() > instant_from_unix_by_magnitude(cache.client_secret_expires_at))
        return std::unexpected(CredentialError("CliSsoTokenRefreshExpired",
                                               fmt::format("SSO refresh token in {} has expired; {}", path, kRelogin)));
    if (is_blank(cache.client_id) || is_blank(cache.client_secret))
        return std::unexpected(
            CredentialError("CliSsoTokenClientMissing",
                            fmt::format("SSO token cache {} did not contain client id/secret; {}", path, kRelogin)));

    auto base = regional_base(ctx.endpoints.sso_oauth, s.region);
    net::HttpRequest req;
    req.method = "POST";
    if (base) req.url = base->append_path("/token").to_string();
    req.headers = {{"Content-Type", "application/json"}};
    req.body = "{\"grant_type\":\"refresh_token\",\"client_id\":" + json_quote(cache.client_id) +
               ",\"client_secret\":" + json_quote(cache.client_secret) +
               ",\"refresh_token\":" + json_quote(cache.refresh_token) + "}";

    auto reply = fetch_with_retry<SsoTokenResponse>(
        ctx, kTokenRetry, std::chrono::seconds(10),
        built_request(base, req),
        [](const net::HttpResponse& resp) { return read_token_reply<SsoTokenResponse>(resp, standard_error_body); });
    if (!reply) {
        if (reply.error().is_invalid_grant())
            return std::unexpected(with_http("CliSsoTokenRefreshInvalidGrant",
                                             "SSO authorization server rejected the refresh token", reply.error()));
        return std::unexpected(with_http("CliSsoTokenRefreshFailed",
                                         fmt::format("failed to refresh SSO access token; {}", kRelogin), reply.error()));
    }
    if (is_blank(reply->access_token))
        return std::unexpected(CredentialError(
            "CliSsoTokenRefreshEmpty", fmt::format("SSO refresh token response did not include access token; {}", kRelogin)));
    if (reply->expires_in <= 0)
        return std::unexpected(CredentialError(
            "CliSsoTokenRefreshExpiresIn", fmt::format("SSO refresh token response did not include expires_in; {}", kRelogin)));
    Instant now = ctx.now();
    auto expires = add_seconds(now, reply->expires_in);
    cache.access_token = reply->access_token;
    if (!is_blank(reply->refresh_token)) cache.refresh_token = reply->refresh_token;
    // A lifetime beyond the date range cannot be written; an empty expiry makes
    // the token due again next time, which is harmless.
    cache.expires_at = expires ? format_rfc3339_seconds(*expires) : std::string();
    return {};
}

namespace {

// The portal's reply: role credentials inside an envelope that may carry an
// error even with status 200.
std::expected<PortalRoleCredentials, HttpFailure> read_portal_reply(const net::HttpResponse& resp) {
    HttpFailure f;
    if (resp.status >= 200 && resp.status <= 299) {
        auto env = json_from_text<PortalEnvelope>(resp.body);
        if (!env) {
            f.message = "failed to decode response: " + env.error();
        } else if (const auto& err = env->response_metadata.error) {
            f.status = 200;
            f.error_code = err->code;
            f.message = err->message;
            f.request_id = env->response_metadata.request_id;
        } else if (!env->result) {
            f.message = "GetRoleCredentials succeeded but response was empty";
        } else {
            return env->result->role_credentials;
        }
        return std::unexpected(std::move(f));
    }
    f.status = resp.status;
    std::string log_id = read_log_id(resp);
    auto env = json_from_text<PortalEnvelopeLenient>(resp.body);
    if (env && env->response_metadata.error) {
        const auto& err = *env->response_metadata.error;
        if (!err.code.empty()) f.error_code = err.code;
        f.message = !err.message.empty() ? err.message : utf8::lossy(resp.body);
        f.request_id = !env->response_metadata.request_id.empty() ? env->response_metadata.request_id : log_id;
    } else {
        f.message = utf8::lossy(resp.body);
        f.request_id = log_id;
    }
    return std::unexpected(std::move(f));
}

}  // namespace

Status fetch_sso_role_credentials(const Context& ctx, SsoState& s) {
    const std::string path = s.config_path.string();
    std::string account = trim(s.profile.account_id);
    if (account.empty())
        return std::unexpected(CredentialError(
            "CliConfigAccountIDMissing",
            fmt::format("cli config profile {} in {} did not contain account-id", s.profile_name, path)));
    std::string role = trim(s.profile.role_name);
    if (role.empty())
        return std::unexpected(CredentialError(
            "CliConfigRoleNameMissing",
            fmt::format("cli config profile {} in {} did not contain role-name", s.profile_name, path)));

    auto base = regional_base(ctx.endpoints.sso_portal, s.region);
    net::HttpRequest req;
    req.method = "GET";
    if (base) {
        base->append_path("/federation/credentials");
        base->query = {{"account_id", account}, {"role_name", role}};
        base->query_plus = true;
        req.url = base->to_string();
    }
    req.headers = {{"Accept", "application/json"},
                   {"x-wq-cloudidentity-bearer-token", s.token ? s.token->access_token : std::string()}};

    auto reply = fetch_with_retry<PortalRoleCredentials>(
        ctx, kTokenRetry, std::chrono::seconds(30),
        built_request(base, req),
        read_portal_reply);
    if (!reply)
        return std::unexpected(with_http("CliSsoPortalCredentials",
                                         fmt::format("failed to get SSO role credentials; {}", kRelogin), reply.error()));
    if (is_blank(reply->access_key_id) || is_blank(reply->secret_access_key))
        return std::unexpected(CredentialError("CliSsoPortalCredentialsEmpty",
                                               "SSO portal credentials response did not include access key or secret key"));
    std::optional<Instant> expiry;
    if (reply->expiration > 0) expiry = instant_from_unix_by_magnitude(reply->expiration);
    s.slot.credentials = Credentials{reply->access_key_id, reply->secret_access_key, reply->session_token, "CliProvider"};
    s.slot.expiry = expiry;
    return {};
}

}  // namespace mirel::norrix

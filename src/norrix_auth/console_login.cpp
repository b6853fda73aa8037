// Console-login mode: the token cache written by `qo login`, the credentials
// carried in its access token, and the in-memory refresh at the sign-in service.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/support/utf8.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/provider_io.hpp"

namespace mirel::norrix {

std::filesystem::path console_login_cache_file(const ConsoleLoginState& s) {
    return s.cache_dir / (sha1_hex(s.login_session) + ".json");
}

std::expected<LoginTokenCache, CredentialError> load_console_login_cache(const ConsoleLoginState& s) {
    auto path = console_login_cache_file(s);
    auto text = read_whole_file(path);
    if (text && !utf8::valid(*text)) text = std::unexpected(IoFailure{IoKind::InvalidData, "stream did not contain valid UTF-8"});
    if (!text) {
        std::string_view code =
            text.error().kind == IoKind::NotFound ? "CliConsoleLoginCacheMissing" : "CliConsoleLoginCacheLoad";
        return std::unexpected(with_io(
            code, fmt::format("failed to load console-login token cache file {}; please run 'qo login' first", path.string()),
            text.error()));
    }
    if (is_ascii_blank(*text))
        return std::unexpected(CredentialError("CliConsoleLoginCacheEmpty",
                                               fmt::format("console-login token cache file {} was empty", path.string())));
    auto cache = json_from_text<LoginTokenCache>(*text);
    if (!cache)
        return std::unexpected(with_json("CliConsoleLoginCacheUnmarshal",
                                         fmt::format("failed to unmarshal console-login token cache file {}", path.string()),
                                         cache.error()));
    return std::move(*cache);
}

bool try_console_login_credentials(const Context& ctx, ConsoleLoginState& s) {
    if (!s.token) return false;
    const LoginTokenCache& c = *s.token;
    if (c.expires_in <= 0) return false;
    auto issued = parse_expiration(c.issued_at);
    if (!issued) return false;
    auto expiry = add_seconds(*issued, c.expires_in);
    if (!expiry) return false;
    Instant threshold = add_seconds(*expiry, -60).value_or(*expiry);
    if (ctx.now() >= threshold) return false;

    nlohmann::json payload;
    if (c.access_token.is_string()) {
        auto parsed = json_from_text<nlohmann::json>(c.access_token.get_ref<const std::string&>());
        if (!parsed) return false;
        payload = std::move(*parsed);
    } else {
        payload = c.access_token;
    }
    if (!payload.is_object()) return false;
    std::string values[3];
    const char* names[3] = {"access_key_id", "secret_access_key", "session_token"};
    for (int i = 0; i < 3; ++i) {
        auto it = payload.find(names[i]);
        if (it == payload.end() || !it->is_string()) return false;
        values[i] = trim(it->get_ref<const std::string&>());
        if (values[i].empty()) return false;
    }
    s.slot.credentials = Credentials{values[0], values[1], values[2], "CliProvider"};
    s.slot.expiry = *expiry;
    return true;
}

namespace {

// The token URL. The refresh token goes wherever the cache file points, so
// plain http is accepted only for a loopback host.
std::expected<std::string, std::string> console_token_url(const Context& ctx, const LoginTokenCache& c) {
    std::string base = trim(c.endpoint_url);
    if (base.empty()) base = ctx.endpoints.console_signin;
    auto u = Url::parse_base(base);
    if (!u) return std::unexpected(u.error());
    if (u->scheme != "https" && !is_loopback_host(u->host))
        return std::unexpected("the sign-in endpoint must use https");
    return u->append_path("/authorize/oauth/token").to_string();
}

}  // namespace

Status refresh_console_login_token(const Context& ctx, ConsoleLoginState& s) {
    LoginTokenCache& cache = *s.token;
    if (is_blank(cache.refresh_token))
        return std::unexpected(CredentialError(
            "CliConsoleLoginRefreshTokenMissing",
            fmt::format("console-login cache for login_session {} does not contain refresh_token; please run 'qo login' first",
                        s.login_session)));
    if (is_blank(cache.client_id))
        return std::unexpected(CredentialError(
            "CliConsoleLoginClientIDMissing",
            fmt::format("console-login cache for login_session {} does not contain client_id; please run 'qo login' to regenerate",
                        s.login_session)));
    auto url = console_token_url(ctx, cache);
    net::HttpRequest req;
    req.method = "POST";
    if (url) req.url = *url;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    std::string body = "grant_type=refresh_token&client_id=" + percent_encode(cache.client_id, true) +
                       "&refresh_token=" + percent_encode(cache.refresh_token, true);
    if (!is_blank(cache.scope)) body += "&scope=" + percent_encode(cache.scope, true);
    req.body = std::move(body);

    auto reply = fetch_with_retry<ConsoleTokenResponse>(
        ctx, kTokenRetry, std::chrono::seconds(30),
        built_request(url, req),
        [](const net::HttpResponse& resp) { return read_token_reply<ConsoleTokenResponse>(resp, standard_error_body); });
    if (!reply) {
        if (reply.error().is_invalid_grant())
            return std::unexpected(with_http("CliConsoleLoginInvalidGrant",
                                             "console-login authorization server rejected the refresh token", reply.error()));
        return std::unexpected(with_http("CliConsoleLoginRefreshTokenFailed",
                                         "failed to refresh console-login access token; please run 'qo login' to re-authenticate",
                                         reply.error()));
    }
    if (is_blank(reply->access_token) || reply->expires_in <= 0)
        return std::unexpected(CredentialError("CliConsoleLoginAccessTokenInvalid",
                                               "console-login refresh response did not include a valid access_token and expires_in"));
    constexpr std::string_view unparsable =
        "console-login refresh succeeded but the new access_token could not be parsed into STS credentials";
    auto parsed = json_from_text<nlohmann::json>(reply->access_token);
    if (!parsed) return std::unexpected(with_json("CliConsoleLoginAccessTokenInvalid", std::string(unparsable), parsed.error()));
    cache.access_token = std::move(*parsed);
    if (!is_blank(reply->refresh_token)) cache.refresh_token = reply->refresh_token;
    cache.issued_at = format_rfc3339_seconds(ctx.now());
    cache.expires_in = reply->expires_in;
    if (!is_blank(reply->token_type)) cache.token_type = reply->token_type;
    if (!try_console_login_credentials(ctx, s))
        return std::unexpected(CredentialError("CliConsoleLoginAccessTokenInvalid", std::string(unparsable)));
    return {};
}

}  // namespace mirel::norrix

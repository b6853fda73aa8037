// Fetch by mode: serve fresh cached credentials, else run the mode's
// procedure; a rejected refresh token gets one more try after re-reading the
// token cache from disk (another login may have renewed it).

#include <fmt/format.h>

#include "norrix_auth/procedures.hpp"

namespace mirel::norrix {

namespace {

bool is_rejection(const CredentialError& e) {
    const HttpFailure* f = first_http_failure(e);
    return f && f->is_invalid_grant();
}

struct EmptyResult {
    std::string_view code;
    std::string_view message;
};

EmptyResult empty_result(SourceKind kind) {
    switch (kind) {
    case SourceKind::Sso: return {"CliSsoPortalCredentialsEmpty", "SSO provider did not produce credentials"};
    case SourceKind::ConsoleLogin:
        return {"CliConsoleLoginAccessTokenInvalid", "console-login provider did not produce credentials"};
    case SourceKind::AssumeRole: return {"StsProviderEmpty", "STS AssumeRole returned empty credentials"};
    case SourceKind::Oidc: return {"OIDCCredentialsEmpty", "OIDC provider returned empty credentials"};
    case SourceKind::EcsRole: return {"EcsRoleCredentialsEmpty", "ECS role provider returned empty credentials"};
    }
    return {"Unknown", ""};
}

Status run_sso(const Context& ctx, SsoState& s) {
    if (!s.token) {
        auto c = load_sso_token_cache(s.cache_file);
        if (!c) return std::unexpected(c.error());
        s.token = std::move(*c);
    }
    if (sso_token_needs_refresh(ctx, s)) {
        auto r = refresh_sso_token(ctx, s);
        if (!r) {
            if (!is_rejection(r.error())) return r;
            const CredentialError& rejected = r.error();
            auto reloaded = load_sso_token_cache(s.cache_file);
            if (!reloaded)
                return std::unexpected(with_cause(
                    "CliSsoTokenRefreshFailed",
                    fmt::format("SSO refresh token rejected ({}); failed to reload cache from disk: {}; please run 'qo sso login'",
                                rejected.display(), reloaded.error().display()),
                    reloaded.error()));
            const std::string old = s.token ? s.token->refresh_token : std::string();
            if (is_blank(reloaded->refresh_token) || reloaded->refresh_token == old)
                return std::unexpected(with_cause(
                    "CliSsoTokenRefreshExpired",
                    "SSO refresh token has been rejected by the authorization server; please run 'qo sso login' to re-authenticate",
                    rejected));
            s.token = std::move(*reloaded);
            if (sso_token_needs_refresh(ctx, s)) {
                auto again = refresh_sso_token(ctx, s);
                if (!again)
                    return std::unexpected(with_cause(
                        "CliSsoTokenRefreshExpired",
                        "SSO refresh token rejected; reloaded cache from disk but new refresh token also failed; please run 'qo sso login'",
                        again.error()));
            }
        }
    }
    return fetch_sso_role_credentials(ctx, s);
}

Status run_console_login(const Context& ctx, ConsoleLoginState& s) {
    if (!s.token) {
        auto c = load_console_login_cache(s);
        if (!c) return std::unexpected(c.error());
        s.token = std::move(*c);
    }
    if (try_console_login_credentials(ctx, s)) return {};
    auto r = refresh_console_login_token(ctx, s);
    if (r || !is_rejection(r.error())) return r;
    const CredentialError& rejected = r.error();
    auto reloaded = load_console_login_cache(s);
    if (!reloaded)
        return std::unexpected(with_cause(
            "CliConsoleLoginRefreshTokenExpired",
            fmt::format("console-login refresh token rejected ({}); failed to reload cache from disk: {}; please run 'qo login'",
                        rejected.display(), reloaded.error().display()),
            reloaded.error()));
    const std::string old = s.token ? s.token->refresh_token : std::string();
    if (is_blank(reloaded->refresh_token) || reloaded->refresh_token == old)
        return std::unexpected(with_cause(
            "CliConsoleLoginRefreshTokenExpired",
            "console-login refresh token has been rejected by signin service; please run 'qo login' to re-authenticate",
            rejected));
    s.token = std::move(*reloaded);
    if (try_console_login_credentials(ctx, s)) return {};
    auto again = refresh_console_login_token(ctx, s);
    if (!again)
        return std::unexpected(with_cause(
            "CliConsoleLoginRefreshTokenExpired",
            "console-login refresh token rejected; reloaded cache from disk but new refresh token also failed; please run 'qo login'",
            again.error()));
    return {};
}

}  // namespace

std::expected<Credentials, CredentialError> fetch_credentials(const Context& ctx, DynamicSource& source) {
    if (is_fresh(source.kind, source.slot(), ctx.now())) return *source.slot().credentials;
    Status st;
    switch (source.kind) {
    case SourceKind::Sso: st = run_sso(ctx, std::get<SsoState>(source.state)); break;
    case SourceKind::ConsoleLogin: st = run_console_login(ctx, std::get<ConsoleLoginState>(source.state)); break;
    case SourceKind::AssumeRole: st = sts_assume_role(ctx, std::get<RoleState>(source.state)); break;
    case SourceKind::Oidc: st = assume_role_with_oidc(ctx, std::get<RoleState>(source.state)); break;
    case SourceKind::EcsRole: st = fetch_ecs_role_credentials(ctx, std::get<EcsRoleState>(source.state)); break;
    }
    if (!st) return std::unexpected(st.error());
    if (source.slot().credentials) return *source.slot().credentials;
    auto e = empty_result(source.kind);
    return std::unexpected(CredentialError(e.code, std::string(e.message)));
}

}  // namespace mirel::norrix

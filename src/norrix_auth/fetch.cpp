// Fetch by mode: serve fresh cached credentials, else run the mode's
// procedure; a rejected refresh token gets one more try after re-reading the
// token cache from disk (another login may have renewed it).

#include <fmt/format.h>

#include "norrix_auth/procedures.hpp"

namespace mirel::norrix {

namespace {

// Looks through the whole chain, because the refresh procedures return the HTTP failure wrapped in
// a CredentialError. An error without any HTTP failure is not a rejection.
bool is_rejection(const CredentialError& e) {
    const HttpFailure* f = first_http_failure(e);
    return f && f->is_invalid_grant();
}

struct EmptyResult {
    std::string_view code;
    std::string_view message;
};

// Used when a procedure reported success but left no credentials in the slot. The views refer to
// literals, so the code can go into a CredentialError as it is.
EmptyResult empty_result(SourceKind kind) {
    switch (kind) {
    case SourceKind::Sso: return {"CliSsoPortalCredentialsEmpty", "SSO provider did not produce credentials"};
    case SourceKind::ConsoleLogin:
        return {"CliConsoleLoginAccessTokenInvalid", "console-login provider did not produce credentials"};
    case SourceKind::AssumeRole: return {"StsProviderEmpty", "STS AssumeRole returned empty credentials"};
    case SourceKind::Oidc: return {"OIDCCredentialsEmpty", "OIDC provider returned empty credentials"};
    case SourceKind::EcsRole: return {"EcsRoleCredentialsEmpty", "ECS role provider returned empty credentials"};
    }
    // Reached only for a kind outside the listed ones; reported_kind has no row for this code and
    // maps it to Unknown.
    return {"Unknown", ""};
}

// What a mode says when its refresh token was rejected and the cache on
// disk could not help.
struct RejectedTexts {
    // This text is used as a format string at run time and takes two placeholders, first the
    // rejection and then the reload error. One placeholder too many would throw instead of failing
    // to compile.
    std::string_view reload_failed_code;
    std::string_view reload_failed;  // with the rejection and the reload error
    std::string_view unchanged_code;
    std::string_view unchanged;
    std::string_view again_code;
    std::string_view again;
};

// After a rejected refresh: the cache is read again from disk, and a refresh
// token other than the rejected one gets one more refresh when `needed`
// still says so.
template <class State>
Status refresh_after_reload(State& s, const CredentialError& rejected, const RejectedTexts& t, const auto& reload,
                            const auto& needed, const auto& refresh) {
    // The reloaded cache is held apart from s.token, so the token in memory stays as it was if the
    // reload fails or brings nothing new.
    auto reloaded = reload();
    if (!reloaded)
        return std::unexpected(with_cause(
            t.reload_failed_code,
            fmt::format(fmt::runtime(t.reload_failed), rejected.display(), reloaded.error().display()),
            reloaded.error()));
    // Taken before s.token is replaced below; a missing token compares as an empty string.
    const std::string old = s.token ? s.token->refresh_token : std::string();
    // If "r1" was rejected and the disk still holds "r1", a second try would only repeat the
    // rejection, so the first one is returned as the cause. With "r2" on disk the new cache is
    // adopted.
    if (is_blank(reloaded->refresh_token) || reloaded->refresh_token == old)
        return std::unexpected(with_cause(t.unchanged_code, std::string(t.unchanged), rejected));
    s.token = std::move(*reloaded);
    // The cache on disk may already hold a usable access token, in which case no refresh request
    // is made.
    if (!needed()) return {};
    auto again = refresh();
    // Any failure of the second try ends here, whether or not it is a rejection, so there is no
    // further reload.
    if (!again) return std::unexpected(with_cause(t.again_code, std::string(t.again), again.error()));
    return {};
}

constexpr RejectedTexts kSsoRejected{
    "CliSsoTokenRefreshFailed",
    "SSO refresh token rejected ({}); failed to reload cache from disk: {}; please run 'qo sso login'",
    "CliSsoTokenRefreshExpired",
    "SSO refresh token has been rejected by the authorization server; please run 'qo sso login' to re-authenticate",
    "CliSsoTokenRefreshExpired",
    "SSO refresh token rejected; reloaded cache from disk but new refresh token also failed; please run 'qo sso login'",
};

constexpr RejectedTexts kConsoleLoginRejected{
    "CliConsoleLoginRefreshTokenExpired",
    "console-login refresh token rejected ({}); failed to reload cache from disk: {}; please run 'qo login'",
    "CliConsoleLoginRefreshTokenExpired",
    "console-login refresh token has been rejected by signin service; please run 'qo login' to re-authenticate",
    "CliConsoleLoginRefreshTokenExpired",
    "console-login refresh token rejected; reloaded cache from disk but new refresh token also failed; please run 'qo login'",
};

// Works in two stages: first a usable access token, loaded or refreshed, then the role credentials
// fetched with it. The cache file is read only when no token is in memory.
Status run_sso(const Context& ctx, SsoState& s) {
    if (!s.token) {
        auto c = load_sso_token_cache(s.cache_file);
        if (!c) return std::unexpected(c.error());
        s.token = std::move(*c);
    }
    if (sso_token_needs_refresh(ctx, s)) {
        auto r = refresh_sso_token(ctx, s);
        if (!r) {
            // Network trouble, throttling and the like are returned unchanged, since re-reading
            // the cache would not help with them.
            if (!is_rejection(r.error())) return r;
            auto retried = refresh_after_reload(
                s, r.error(), kSsoRejected, [&] { return load_sso_token_cache(s.cache_file); },
                [&] { return sso_token_needs_refresh(ctx, s); }, [&] { return refresh_sso_token(ctx, s); });
            if (!retried) return retried;
        }
    }
    return fetch_sso_role_credentials(ctx, s);
}

// Differs from SSO in that the cached token may itself yield credentials, so that is tried before
// any refresh and no separate fetch follows.
Status run_console_login(const Context& ctx, ConsoleLoginState& s) {
    if (!s.token) {
        auto c = load_console_login_cache(s);
        if (!c) return std::unexpected(c.error());
        s.token = std::move(*c);
    }
    if (try_console_login_credentials(ctx, s)) return {};
    auto r = refresh_console_login_token(ctx, s);
    // A successful refresh is returned as it stands. Should it leave the slot empty,
    // fetch_credentials reports CliConsoleLoginAccessTokenInvalid.
    if (r || !is_rejection(r.error())) return r;
    // The test for another refresh is the same attempt to take credentials from the cache, so a
    // reloaded cache that yields them ends the retry.
    return refresh_after_reload(
        s, r.error(), kConsoleLoginRejected, [&] { return load_console_login_cache(s); },
        [&] { return !try_console_login_credentials(ctx, s); }, [&] { return refresh_console_login_token(ctx, s); });
}

}  // namespace

// The kind must agree with the alternative held in state, otherwise std::get throws. Procedures
// return only a status and hand over the credentials through the slot.
std::expected<Credentials, CredentialError> fetch_credentials(const Context& ctx, DynamicSource& source) {
    // Relies on is_fresh being true only when the slot holds credentials.
    if (is_fresh(source.kind, source.slot(), ctx.now())) return *source.slot().credentials;
    // Starts out as success, so a kind that matches no case falls through to the check of the
    // slot.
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

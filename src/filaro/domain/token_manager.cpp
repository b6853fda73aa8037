/*
 * Hands out OAuth access tokens for one profile, either from the credentials file or from an
 * environment variable, and renews stored ones. create fixes the source once; with stored
 * credentials the file is read again on each request, so tokens saved by other processes are
 * picked up. When the token is missing, near expiry or rejected, the refresh lock is taken, the
 * file is read once more, and only then is the refresh token exchanged and the new record saved.
 * The environment source has no refresh path.
 */
#include "filaro/domain/token_manager.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/bodies.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/oauth_client_id.hpp"
#include "filaro/domain/refresh_lock.hpp"
#include "norrix_auth/provider_io.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

namespace {

// A missing text and one of white space only count as the same.
bool blank(const std::optional<std::string>& t) { return !t || utf8::trim(*t).empty(); }

norrix::Instant to_instant(std::chrono::system_clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    std::int64_t secs = ns / 1'000'000'000;
    std::int64_t rem = ns % 1'000'000'000;
    // Division truncates toward zero, but the nanosecond part must not be negative. Half a second
    // before the epoch gives secs 0 and rem -500000000, which becomes secs -1 and rem 500000000.
    if (rem < 0) {
        rem += 1'000'000'000;
        --secs;
    }
    return {secs, static_cast<std::uint32_t>(rem)};
}

// Only the blank test trims; the value is returned exactly as stored.
Result<std::string> require_stored_field(const std::optional<std::string>& value, std::string_view name) {
    if (blank(value)) return fail(login_required_error(fmt::format("OAuth credentials cannot refresh without stored {}", name)));
    return *value;
}

}  // namespace

// Nothing is cached: each call loads the file, which is what lets a caller see what another
// process has just saved.
Result<StoredOAuthCredentials> load_credentials_file_entry(const fs::path& credentials_path,
                                                           const std::string& profile) {
    auto file = CredentialsFile::load(credentials_path);
    if (!file) return fail(file.error());
    return file->filaro_oauth(profile, credentials_path);
}

// There are three outcomes: a token that may be used, an empty optional that tells the caller to
// refresh, and an error for an expiry that cannot be read.
Result<std::optional<std::string>> check_token_expiry(const StoredOAuthCredentials& record, bool with_margin,
                                                      std::chrono::system_clock::time_point now) {
    if (blank(record.access_token)) return std::optional<std::string>();
    // Without a stored expiry the token is taken as good; a rejection by the server then leads to
    // refresh().
    if (!record.expires_at) return std::optional<std::string>(*record.access_token);
    // The date-time must stand alone: the reader trims, so compare first.
    const std::string& text = *record.expires_at;
    std::optional<norrix::Instant> expiry;
    if (utf8::trim(text) == text)
        if (auto p = norrix::parse_expiration(text)) expiry = *p;
    if (!expiry) return fail(CliError::validation("OAuth credentials contain an invalid expires_at"));
    norrix::Instant limit = to_instant(now);
    // The margin keeps a token from running out during the request: with 45 seconds left it is
    // refused here, yet accepted without the margin.
    if (with_margin) limit.secs += 60;
    // The comparison is strict, so a token that expires exactly at the limit counts as expired.
    if (*expiry > limit) return std::optional<std::string>(*record.access_token);
    return std::optional<std::string>();
}

// Pairs the token with the stored user id, and passes on the empty result when the token is absent
// or expired. It never refreshes.
Result<std::optional<OAuthIdentity>> usable_oauth_identity(const StoredOAuthCredentials& record, bool with_margin,
                                                           std::chrono::system_clock::time_point now) {
    auto token = check_token_expiry(record, with_margin, now);
    if (!token) return fail(token.error());
    if (!*token) return std::optional<OAuthIdentity>();
    return std::optional<OAuthIdentity>(OAuthIdentity{std::move(**token), trimmed_optional_string(record.user_id)});
}

std::chrono::milliseconds refresh_retry_delay(const OAuthError& e, unsigned attempt) {
    constexpr std::chrono::milliseconds cap{30'000};
    // The server's wait wins over the backoff. Testing against 30 seconds before multiplying also
    // keeps a huge value from overflowing: 5 gives 5000 ms, 90 gives the cap.
    if (e.kind == OAuthError::Kind::Server && e.server.retry_after)
        return *e.server.retry_after >= 30 ? cap : std::chrono::milliseconds(*e.server.retry_after * 1000);
    // The wait doubles from 200 ms: attempt 1 gives 400, attempt 7 gives 25600, and attempt 8
    // would give 51200 and is capped at 30000. Limiting the shift to 16 keeps it within 64 bits.
    std::uint64_t ms = 200ull << std::min(attempt, 16u);
    return std::chrono::milliseconds(std::min<std::uint64_t>(ms, 30'000));
}

// The request id is put in only when there is one: reason "X" with id "r1" reads "[login_required]
// X (RequestId: r1); run qo-filaro auth login".
CliError oauth_error_message(std::string_view reason, const std::optional<std::string>& request_id) {
    return CliError::auth_failed(fmt::format("[login_required] {}{}; run qo-filaro auth login", reason,
                                             request_id ? fmt::format(" (RequestId: {})", *request_id) : ""));
}

// ---- the manager ----

Result<std::shared_ptr<TokenManager>> TokenManager::create(TransportSettings transport, fs::path credentials_path,
                                                           std::string profile, const Environment& env) {
    std::optional<std::string> env_token = env.get(kAccessTokenEnv);
    if (utf8::trim(profile).empty())
        return fail(CliError::validation("Invalid profile name: profile must not be empty"));
    auto record = load_credentials_file_entry(credentials_path, profile);
    if (!record) return fail(record.error());
    std::shared_ptr<TokenManager> m(new TokenManager());
    m->transport_ = transport;
    m->credentials_path_ = std::move(credentials_path);
    m->profile_ = std::move(profile);
    m->env_ = env;
    // Stored credentials win; a stale variable never overrides a fresh login.
    if (record->access_token || record->refresh_token) {
        // The presence of either token is enough, even an expired one, because expiry is judged at
        // each use. The source stays fixed for this manager's life.
        m->source_ = Source::Stored;
    } else {
        m->source_ = Source::Environment;
        // A blank variable is not an error here: env_token_ stays empty, and the calls that need
        // it report the missing token.
        if (env_token && !utf8::trim(*env_token).empty()) m->env_token_ = std::move(env_token);
    }
    return m;
}

Result<std::optional<std::string>> oauth_login_user_id(const fs::path& credentials_path, const std::string& profile,
                                                       const Environment& env) {
    // The same source a command's client would read; it is only asked.
    auto source = TokenManager::create(TransportSettings{}, credentials_path, profile, env);
    if (!source) return fail(source.error());
    // Default transport settings suffice because user_id() reads only the file or the environment
    // source and makes no exchange.
    return (*source)->user_id();
}

// clock_ stands in for the system clock when set, so expiry can be judged at a chosen time.
std::chrono::system_clock::time_point TokenManager::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// Compares the ids exactly as stored. An environment token carries no instance to compare, and a
// record without one passes here, though refreshing it fails later.
Result<void> TokenManager::check_stored_instance(std::string_view instance_id) const {
    if (source_ == Source::Environment) return {};
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    if (!record->instance_id || *record->instance_id == instance_id) return {};
    return fail(login_required_error("OAuth credentials belong to a different Filaro Instance"));
}

// Having no stored auth endpoint is accepted. When there is one, both addresses must parse, and
// they may not share an origin.
Result<void> TokenManager::check_stored_endpoint_origins(std::string_view resource_endpoint) const {
    if (source_ == Source::Environment) return {};
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    if (!record->auth_endpoint) return {};
    auto a = parse_endpoint_url(*record->auth_endpoint);
    if (!a) return fail(CliError::validation("stored OAuth auth_endpoint is invalid"));
    auto r = parse_endpoint_url(resource_endpoint);
    if (!r) return fail(CliError::validation("Filaro resource endpoint is invalid"));
    if (same_origin(*a, *r))
        return fail(CliError::validation("Filaro auth endpoint and resource endpoint must use different origins"));
    return {};
}

// The instance is checked first, so a token bound to another instance is neither returned nor
// refreshed.
Result<std::string> TokenManager::access_token(std::optional<std::string_view> instance) {
    if (instance)
        if (auto r = check_stored_instance(*instance); !r) return fail(r.error());
    if (source_ == Source::Environment) {
        if (!env_token_) return fail(login_required_error("environment Access Token is missing"));
        return *env_token_;
    }
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    auto token = check_token_expiry(*record, true, now());
    if (!token) return fail(token.error());
    if (*token) return std::move(**token);
    // Passing no token means that none was rejected; the locked step then applies the 60 second
    // margin again.
    return refresh_access_token_locked(std::nullopt);
}

// `rejected` is the token the server refused. It is passed on so that the locked step can tell
// whether the file still holds it or already has a newer one.
Result<std::string> TokenManager::refresh(std::string_view rejected) {
    if (source_ == Source::Environment)
        return fail(login_required_error("environment OAuth credentials cannot be refreshed; provide a new Access Token"));
    return refresh_access_token_locked(rejected);
}

// An empty result is a success that means the user is unknown, as it is for an environment token;
// a missing environment token is an error.
Result<std::optional<std::string>> TokenManager::user_id() {
    if (source_ == Source::Environment) {
        if (!env_token_) return fail(login_required_error("environment Access Token is missing"));
        return std::optional<std::string>();
    }
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    return trimmed_optional_string(record->user_id);
}

// Follows the same pattern as user_id(), except that the stored instance id is returned untrimmed.
Result<std::optional<std::string>> TokenManager::bound_instance() {
    if (source_ == Source::Environment) {
        if (!env_token_) return fail(login_required_error("environment Access Token is missing"));
        return std::optional<std::string>();
    }
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    return record->instance_id;
}

// The environment token is the only one kept in a member, so the list is empty when the source is
// Stored.
std::vector<std::string> TokenManager::known_secrets() const {
    if (env_token_) return {*env_token_};
    return {};
}

Result<std::string> TokenManager::refresh_access_token_locked(std::optional<std::string_view> used) {
    // The lock lives until this function returns, so the exchange and the save both happen under
    // it.
    auto lock = acquire_oauth_refresh_lock(credentials_path_, profile_, lock_wait_);
    if (!lock) return fail(lock.error());
    // The file is read after the lock is won because the previous holder may have just renewed the
    // token. If two threads had "A" rejected and the first saved "B", the second finds "B" here
    // and returns it without an exchange.
    auto record = load_credentials_file_entry(credentials_path_, profile_);
    if (!record) return fail(record.error());
    const bool rejected_is_stored = used && record->access_token && *record->access_token == *used;
    if (!rejected_is_stored) {
        // After a rejection a different stored token is accepted until its actual expiry; without
        // one it must also clear the margin.
        auto token = check_token_expiry(*record, !used.has_value(), now());
        if (!token) return fail(token.error());
        if (*token) return std::move(**token);
    }
    return refresh_oauth_token(*record);
}

// Must run with the refresh lock held. The required fields are checked before anything is sent, so
// an incomplete record costs no request.
Result<std::string> TokenManager::refresh_oauth_token(const StoredOAuthCredentials& record) {
    auto refresh_token = require_stored_field(record.refresh_token, "refresh_token");
    if (!refresh_token) return fail(refresh_token.error());
    const std::string client_id = oauth_client_id(env_);
    auto instance_id = require_stored_field(record.instance_id, "instance_id");
    if (!instance_id) return fail(instance_id.error());
    auto previous_user = trimmed_optional_string(record.user_id);
    auto endpoint = require_stored_field(record.auth_endpoint, "auth_endpoint");
    if (!endpoint) return fail(endpoint.error());
    auto client = oauth_client_with_own_tracker(*endpoint, transport_);
    if (!client) return fail(oauth_refresh_error(client.error()));

    // The default of 3 retries means up to 4 attempts; a larger setting is cut to 10.
    const unsigned retries = std::min<std::uint32_t>(transport_.max_retry_count.value_or(3), 10);
    std::optional<OAuthError> last;
    std::optional<TokenResponse> reply;
    for (unsigned attempt = 0; attempt <= retries; ++attempt) {
        auto r = oauth_exchange(*client, "v1/oauth/token", refresh_token_form(*refresh_token, client_id));
        // A failed exchange and a reply that cannot be read end up in the same error type, so one
        // retry test serves both.
        auto t = r ? token_reply(*r) : OAuthResult<TokenResponse>(std::unexpected(r.error()));
        if (t) {
            reply = std::move(*t);
            break;
        }
        last = std::move(t.error());
        // No delay follows the last attempt, and an error that is not retryable ends the loop at
        // once.
        if (attempt < retries && oauth_error_is_retryable(*last)) {
            auto delay = refresh_retry_delay(*last, attempt);
            if (sleeper_)
                sleeper_(delay);
            else
                (void)support::pause_unless_interrupted(delay);
            continue;
        }
        break;
    }
    if (!reply) {
        // `last` is set here because the loop runs at least once and each pass without a reply
        // stores its error.
        if (last->kind == OAuthError::Kind::Server && last->server.error == "invalid_grant") {
            // The refused token is removed first, so later runs do not send it again; if that
            // fails, its error is reported instead.
            if (auto c = clear_rejected_refresh_token(*refresh_token); !c) return fail(c.error());
            return fail(oauth_error_message("Refresh Token is invalid, expired, or revoked", last->server.request_id));
        }
        return fail(oauth_refresh_error(*last));
    }
    return validate_token_response(client->endpoint, *instance_id, previous_user, *reply);
}

Result<std::string> TokenManager::validate_token_response(std::string_view auth_endpoint, std::string_view instance_id,
                                                          const std::optional<std::string>& previous_user_id,
                                                          const TokenResponse& reply) const {
    // The reply is checked before the file is touched, so a refused one leaves the stored record
    // as it was.
    auto checked = check_token_response(reply, instance_id, TokenCheckContext::Refresh, now());
    if (!checked) return fail(checked.error());
    // Loading again after the network wait bases the save on the file's present content, including
    // changes to other profiles made meanwhile.
    auto file = CredentialsFile::load(credentials_path_);
    if (!file) return fail(file.error());
    StoredOAuthCredentials next;
    next.access_token = reply.access_token;
    next.refresh_token = reply.refresh_token;
    next.expires_at = checked->expires_at;
    next.token_type = "Bearer";
    next.instance_id = std::string(instance_id);
    // A reply that names no user keeps the one known before the refresh.
    next.user_id = checked->user_id ? checked->user_id : previous_user_id;
    next.auth_endpoint = std::string(auth_endpoint);
    next.scope = scope_words(reply.scope);
    if (auto r = file->set_oauth(profile_, std::move(next)); !r) return fail(r.error());
    // The token is returned only once the record is saved; a failed save is reported as an error,
    // not hidden behind a token the file lacks.
    if (auto r = file->save(credentials_path_); !r) return fail(r.error());
    return reply.access_token;
}

Result<void> TokenManager::clear_rejected_refresh_token(std::string_view rejected) const {
    auto file = CredentialsFile::load(credentials_path_);
    if (!file) return fail(file.error());
    auto stored = file->filaro_oauth(profile_, credentials_path_);
    if (!stored) return fail(stored.error());
    // If a new login has replaced the refused refresh token in the meantime, the newer record is
    // kept and the call succeeds without writing.
    if (!stored->refresh_token || *stored->refresh_token != rejected) return {};
    file->remove_oauth(profile_);
    return file->save(credentials_path_);
}

}  // namespace mirel::filaro

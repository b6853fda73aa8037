#pragma once
// The Access Token of an OAuth drive client. The stored credentials of the
// profile win over FILARO_ACCESS_TOKEN, which counts only when nothing is
// stored; FILARO_REFRESH_TOKEN never counts. Stored tokens are read from the
// credentials file at every use (no cache), used while they have more than
// 60 seconds left, and refreshed under the refresh lock, where the file is
// read again so that a burst of requests (or of processes) costs one refresh.
// A Refresh Token the server rejects is removed, but only while it is still
// the stored one.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/support/error.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/oauth.hpp"

namespace mirel::filaro {

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// The profile's stored OAuth record, secrets opened; all absent when nothing
// is stored (a missing file reads as empty).
Result<StoredOAuthCredentials> load_credentials_file_entry(const std::filesystem::path& credentials_path,
                                                           const std::string& profile);

// The stored Access Token while it may be used: present, not blank, and no
// expiry or one later than now (+60 s with the margin).
Result<std::optional<std::string>> check_token_expiry(const StoredOAuthCredentials& record, bool with_margin,
                                                      std::chrono::system_clock::time_point now);

struct OAuthIdentity {
    std::string access_token;
    std::optional<std::string> user_id;
};
Result<std::optional<OAuthIdentity>> usable_oauth_identity(const StoredOAuthCredentials& record, bool with_margin,
                                                           std::chrono::system_clock::time_point now);

// The refresh's pause after a failed attempt (0-based): Retry-After, else
// 200 ms doubled per attempt; at most 30 s.
std::chrono::milliseconds refresh_retry_delay(const OAuthError& e, unsigned attempt);

// "[login_required] {reason}{ (RequestId: id)}; run qo-filaro auth login".
CliError oauth_error_message(std::string_view reason, const std::optional<std::string>& request_id);

// The signed-in user's id as the profile's token source holds it, read
// without a client, a refresh or a request: the stored user_id (trimmed;
// none when blank) when tokens are stored, none for FILARO_ACCESS_TOKEN
// alone, login_required when there is neither. An expired token still names
// its user.
Result<std::optional<std::string>> oauth_login_user_id(const std::filesystem::path& credentials_path,
                                                       const std::string& profile, const Environment& env);

class TokenManager final : public OAuthTokenSource {
public:
    enum class Source { Stored, Environment };

    // Reads FILARO_ACCESS_TOKEN and the stored record of the profile.
    static Result<std::shared_ptr<TokenManager>> create(TransportSettings transport,
                                                        std::filesystem::path credentials_path, std::string profile,
                                                        const Environment& env);

    Source source() const { return source_; }
    const std::filesystem::path& credentials_path() const { return credentials_path_; }
    const std::string& profile() const { return profile_; }

    // OAuthTokenSource: what the request pipeline asks for every attempt.
    Result<std::string> access_token(std::optional<std::string_view> instance) override;
    Result<std::string> refresh(std::string_view rejected) override;  // refresh_token_if_allowed
    Result<std::optional<std::string>> user_id() override;            // stored_oauth_user_id
    Result<std::optional<std::string>> bound_instance() override;
    std::vector<std::string> known_secrets() const override;

    Result<void> check_stored_instance(std::string_view instance_id) const;
    Result<void> check_stored_endpoint_origins(std::string_view resource_endpoint) const;
    // Under the refresh lock: the stored token when another refresh already
    // replaced `used` (or, without `used`, when it is usable with the
    // margin), else a refresh at the token endpoint.
    Result<std::string> refresh_access_token_locked(std::optional<std::string_view> used);
    // Checks a refresh reply and stores it; the new Access Token.
    Result<std::string> validate_token_response(std::string_view auth_endpoint, std::string_view instance_id,
                                                const std::optional<std::string>& previous_user_id,
                                                const TokenResponse& reply) const;
    Result<void> clear_rejected_refresh_token(std::string_view rejected) const;

    // Tests replace the clock and the pause between refresh attempts.
    void set_clock(SystemClock clock) { clock_ = std::move(clock); }
    void set_sleeper(std::function<void(std::chrono::milliseconds)> sleeper) { sleeper_ = std::move(sleeper); }
    void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

private:
    TokenManager() = default;
    std::chrono::system_clock::time_point now() const;
    Result<std::string> refresh_oauth_token(const StoredOAuthCredentials& record);

    TransportSettings transport_;
    std::filesystem::path credentials_path_;
    std::string profile_;
    Source source_ = Source::Stored;
    std::optional<std::string> env_token_;
    Environment env_;  // the client id is read at each refresh
    SystemClock clock_;
    std::function<void(std::chrono::milliseconds)> sleeper_;
    std::chrono::milliseconds lock_wait_{10'000};
};

}  // namespace mirel::filaro

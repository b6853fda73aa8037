#pragma once
// The drive's OAuth authorization server as the device login and the token
// refresh use it: the auth endpoint rules, one client per exchange sequence,
// the three form-encoded exchanges (device authorization, device-code token,
// refresh) with their 1 MiB reply cap, the server's error replies, and how
// OAuth failures become agent errors. Token and refresh requests never follow
// a redirect (the HTTP client is built with redirects off), and neither the
// form bodies nor the replies are ever logged.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agent/request_tracker.hpp"
#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/oauth_records.hpp"

namespace mirel::filaro {

inline constexpr std::size_t kOAuthBodyCap = 1'048'576;

// The server's error reply as read by parse_oauth_error_response.
struct OAuthServerError {
    std::string error;  // always a usable code
    std::optional<std::string> request_id;
    std::optional<std::uint64_t> interval;
    std::optional<std::uint64_t> retry_after;
    std::uint16_t status = 0;
};

struct OAuthError {
    enum class Kind { Server, Http, InvalidResponse };
    Kind kind = Kind::InvalidResponse;
    OAuthServerError server;  // Server
    HttpError http;           // Http
    std::string text;         // InvalidResponse

    static OAuthError from_server(OAuthServerError e) { return {Kind::Server, std::move(e), {}, {}}; }
    static OAuthError from_http(HttpError e) { return {Kind::Http, {}, std::move(e), {}}; }
    static OAuthError invalid(std::string t) { return {Kind::InvalidResponse, {}, {}, std::move(t)}; }
};

template <class T>
using OAuthResult = std::expected<T, OAuthError>;

// The parts of an absolute URL the endpoint rules look at.
struct EndpointUrl {
    std::string scheme;  // lower-case
    std::string host;    // lower-case; IPv4 dotted, IPv6 in brackets, both canonical
    std::optional<std::uint16_t> port;
    std::string path;  // "" or "/…"
    bool has_userinfo = false;
    bool has_query = false;
    bool has_fragment = false;
    bool loopback = false;  // localhost, 127.0.0.0/8 or [::1]
    std::string serialized() const;  // scheme://host[:port]path (no query or fragment)
};
std::optional<EndpointUrl> parse_endpoint_url(std::string_view text);
// Scheme, host and port, an absent port counting as the scheme's default.
bool same_origin(const EndpointUrl& a, const EndpointUrl& b);

// One login or one refresh: the normalised endpoint (its path ends in "/"),
// an HTTP client without redirects, and the tracker that receives the
// replies' request ids.
struct OAuthClient {
    std::string endpoint;
    std::shared_ptr<net::HttpClient> http;
    std::shared_ptr<RequestTracker> tracker;
};

OAuthResult<OAuthClient> validate_auth_endpoint(std::string_view text, const TransportSettings& transport,
                                                std::shared_ptr<RequestTracker> tracker);
OAuthResult<OAuthClient> oauth_client_with_own_tracker(std::string_view text, const TransportSettings& transport);
OAuthResult<std::string> join_oauth_url(const OAuthClient& client, std::string_view relative);

struct OAuthReply {
    std::uint16_t status = 0;
    net::HeaderList headers;
    std::string body;
};

// POST of a form body (bodies.hpp) below the endpoint: the send result recorded in the
// client's tracker, the body read under the 1 MiB cap. `stop` may end the
// exchange early (Ctrl-C, deadline); it then fails as an HTTP error.
OAuthResult<OAuthReply> oauth_exchange(const OAuthClient& client, std::string_view path, std::string form,
                                       const std::function<bool()>& stop = {});
// 2xx: the decoded record; otherwise the server error.
OAuthResult<TokenResponse> token_reply(const OAuthReply& reply);

OAuthServerError parse_oauth_error_response(std::uint16_t status, const net::HeaderList& headers,
                                            std::string_view body);

// "HTTP {status} [{code}] OAuth authorization failed{ (RequestId: id)}".
CliError oauth_authorization_error(const OAuthServerError& e);
// The refresh's form of every OAuth error.
CliError oauth_refresh_error(const OAuthError& e);
// The login's form: HTTP as is, texts as "invalid OAuth response: …",
// server replies through oauth_authorization_error.
CliError oauth_response_result(const OAuthError& e);
bool oauth_error_is_retryable(const OAuthError& e);

// A resource endpoint, when given, must be an absolute URL of another origin.
Result<void> check_login_endpoints(const OAuthClient& client, const std::optional<std::string>& resource_endpoint);

// The scope text split on ASCII white space, empty pieces dropped.
std::vector<std::string> scope_words(std::string_view scope);

std::optional<std::string> trimmed_optional_string(const std::optional<std::string>& text);
std::optional<std::string> first_present_setting(const std::optional<std::string>& a,
                                                 const std::optional<std::string>& b,
                                                 const std::optional<std::string>& c);

// ---- device authorization ----

OAuthResult<DeviceAuthorizationResponse> request_device_authorization(const OAuthClient& client,
                                                                      std::string_view client_id,
                                                                      std::string_view instance_id,
                                                                      std::string_view device_name);

// Three lines on `out`; the user code is not printed on its own.
void print_device_prompt(const DeviceAuthorizationResponse& d, std::FILE* out);

enum class DevicePollKind {
    Token,
    AuthorizationPending,
    SlowDown,
    AccessDenied,
    ExpiredToken,
    Transient,
    Failed,
    Error,
    DeadlineReached,
    Cancelled,
};

struct DevicePollOutcome {
    DevicePollKind kind = DevicePollKind::Error;
    std::optional<TokenResponse> token;
    OAuthServerError server;
    std::optional<OAuthError> error;
};

// The deadline, the Ctrl-C state and the waits of one login; tests replace
// them so nothing really sleeps.
class LoginClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    virtual ~LoginClock() = default;
    virtual Instant now() = 0;
    // Sleeps until `until`; false when Ctrl-C came first.
    virtual bool wait_until(Instant until) = 0;
    virtual bool cancelled() = 0;
};

// One poll of the token endpoint, ended early by Ctrl-C or the deadline.
DevicePollOutcome poll_device_token_once(const OAuthClient& client, std::string_view device_code,
                                         std::string_view client_id, LoginClock& clock, LoginClock::Instant deadline);

using PollInterval = std::chrono::nanoseconds;
// max(interval + 5 s, server interval), saturating.
PollInterval slow_down_interval(PollInterval interval, std::optional<std::uint64_t> server_seconds);
// max(interval, server interval).
PollInterval raise_poll_interval(PollInterval interval, std::optional<std::uint64_t> server_seconds);
Result<PollInterval> check_poll_interval(std::uint64_t seconds);

}  // namespace mirel::filaro

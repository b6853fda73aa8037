#pragma once
// The drive client of one command: resource endpoint and region, the way
// every attempt is authorized (fixed keys, OAuth bearer token, or keys from
// the unified login), one pooled HTTP client, the run's request tracker and
// the retry budget. Immutable once built and shared by handle with every
// concurrent item of a transfer.
//
// Also the pieces every request is built from: URL, query pairs, content
// headers, operation headers, reply-header readers and the checks of the
// instance, space and path texts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/agent/request_tracker.hpp"
#include "core/net/http_client.hpp"
#include "core/net/retry.hpp"
#include "core/net/throttle.hpp"
#include "core/support/env_lookup.hpp"
#include "core/support/error.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/sign.hpp"

namespace mirel {
class UnifiedCredentialSource;
}

namespace mirel::filaro {

// The bandwidth limiter is shared with the object-storage family.
using net::throttle_bandwidth;
using net::TokenBucket;

// Where an OAuth client finds its Access Token. The environment source is
// built here; the stored-credentials manager plugs in through the same
// interface.
class OAuthTokenSource {
public:
    virtual ~OAuthTokenSource() = default;
    // The token for one attempt. `instance` is the instance the request
    // addresses (a source bound to another instance refuses).
    virtual Result<std::string> access_token(std::optional<std::string_view> instance) = 0;
    // After a 401: a new token for the one that was rejected, or the refusal.
    virtual Result<std::string> refresh(std::string_view rejected) = 0;
    // The signed-in user's id, when the source knows it.
    virtual Result<std::optional<std::string>> user_id() = 0;
    // The instance the credentials are bound to, when known.
    virtual Result<std::optional<std::string>> bound_instance() = 0;
    // Secret texts to mask in shown texts beyond the attempt's own token.
    virtual std::vector<std::string> known_secrets() const = 0;
};

inline constexpr std::string_view kAccessTokenEnv = "FILARO_ACCESS_TOKEN";

// FILARO_ACCESS_TOKEN, taken once when the client is built. Never refreshed.
class EnvironmentTokenSource : public OAuthTokenSource {
public:
    explicit EnvironmentTokenSource(std::optional<std::string> token);
    // Reads FILARO_ACCESS_TOKEN once.
    static std::shared_ptr<EnvironmentTokenSource> from_env(const EnvLookup& env = process_env());
    Result<std::string> access_token(std::optional<std::string_view> instance) override;
    Result<std::string> refresh(std::string_view rejected) override;
    Result<std::optional<std::string>> user_id() override { return std::nullopt; }
    Result<std::optional<std::string>> bound_instance() override;
    std::vector<std::string> known_secrets() const override;

private:
    std::optional<std::string> token_;  // none when unset or blank
};

struct AccessKeyAuth {
    AccessKeyCredentials keys;
};
struct OAuthAuth {
    std::shared_ptr<OAuthTokenSource> source;
};
struct UnifiedAuth {
    std::shared_ptr<UnifiedCredentialSource> source;
};
using FilaroAuth = std::variant<AccessKeyAuth, OAuthAuth, UnifiedAuth>;

struct TransportSettings {
    std::optional<std::uint64_t> request_timeout;  // seconds, 300 when unset
    std::optional<std::uint64_t> connect_timeout;  // seconds, 10 when unset
    std::optional<std::uint64_t> max_connections;  // 100 when unset
    std::optional<std::uint32_t> max_retry_count;  // 3 when unset
    bool operator==(const TransportSettings&) const = default;
};

// What the profile resolution hands to the client builder.
struct FilaroClientConfig {
    FilaroAuth auth;
    std::optional<std::string> endpoint;
    std::optional<std::string> region;
    TransportSettings transport;
    std::string user_agent;  // empty: "mirel-cli/v1.0.2"
};

class FilaroClient {
public:
    static DriveResult<FilaroClient> create(FilaroClientConfig config, std::shared_ptr<RequestTracker> tracker = nullptr);

    const FilaroAuth& auth() const { return s_->auth; }
    bool uses_oauth() const { return std::holds_alternative<OAuthAuth>(s_->auth); }
    const std::string& endpoint() const { return s_->endpoint; }
    const std::string& region() const { return s_->region; }
    const net::HttpClient& http() const { return *s_->http; }
    const std::shared_ptr<RequestTracker>& tracker() const { return s_->tracker; }
    std::uint32_t max_retry_count() const { return s_->max_retry_count; }

    // Waits and the clock; tests replace them so nothing really sleeps.
    void sleep(std::chrono::milliseconds d) const;
    std::chrono::system_clock::time_point now() const { return s_->clock ? s_->clock() : std::chrono::system_clock::now(); }
    const net::Sleeper& sleeper() const { return s_->sleeper; }

    // Copy-on-write setters, used before the client is shared.
    void set_tracker(std::shared_ptr<RequestTracker> tracker);
    void set_sleeper(net::Sleeper s);
    void set_clock(std::function<std::chrono::system_clock::time_point()> c);
    void set_max_retry_count(std::uint32_t n);

    // Secrets of the client's own credentials that error texts never show.
    std::vector<std::string> client_secrets() const;

private:
    struct State {
        FilaroAuth auth;
        std::string endpoint;
        std::string region;
        std::shared_ptr<net::HttpClient> http;
        std::shared_ptr<RequestTracker> tracker;
        std::uint32_t max_retry_count = 3;
        net::Sleeper sleeper = net::default_sleeper();
        std::function<std::chrono::system_clock::time_point()> clock;
    };
    explicit FilaroClient(std::shared_ptr<State> s) : s_(std::move(s)) {}
    State& mut();
    std::shared_ptr<State> s_;
};

// How a failed client build is shown: carried CliErrors as they are; a
// missing endpoint or region as "[missing_resource_config] …" (configuration
// missing); anything else as "failed to build ZQD client: …".
CliError client_build_error_to_cli_error(const FilaroError& e);

// ---- endpoint ----

// Trimmed, trailing slashes removed, "https://" added when there is no scheme.
std::string normalize_endpoint_host(std::string_view endpoint);
// The endpoint as typed (normalised) and the region (given, else from a
// "zqd-<region>." host).
DriveResult<std::pair<std::string, std::string>> resolve_resource_endpoint(const std::optional<std::string>& endpoint,
                                                                          const std::optional<std::string>& region);

// ---- request building ----

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The endpoint followed by the encoded path, then the pairs form-encoded.
DriveResult<std::string> build_request_url(std::string_view endpoint, std::string_view path, const QueryPairs* query);
// application/x-www-form-urlencoded (blank as "+").
std::string form_encode(std::string_view text);

// Content-Type, Content-Length and Host (port only when not the default).
DriveResult<void> set_content_headers(std::string_view url, net::HeaderList& headers,
                                      const std::optional<std::string>& content_type,
                                      std::optional<std::uint64_t> content_length);

DriveResult<net::HeaderList> download_request_headers(const std::optional<std::string>& range,
                                                      const std::optional<std::string>& if_match);
DriveResult<void> meta_request_headers(net::HeaderList& headers, std::string_view key, std::string_view value);

QueryPairs paging_query(std::optional<std::int32_t> limit, const std::optional<std::string>& marker);

// The instance a request addresses: the segment after "/v1/instances/", else
// the first "instanceId" query pair (any letter case).
std::optional<std::string> resource_path_after_instances(std::string_view path, const QueryPairs* query);

// Instance, space and path texts go into the URL path unencoded-slash, so a
// text with an empty, "." or ".." segment (also written with %2e) or a
// control character would address another resource: refused before any URL
// is built. A path may end in one "/" (a folder).
DriveResult<void> check_target_text(std::string_view what, std::string_view text, bool allow_trailing_slash);

// ---- reply headers ----

std::string header_string(const net::HeaderList& headers, std::string_view name);
std::int64_t header_i64(const net::HeaderList& headers, std::string_view name);
std::uint64_t header_u64(const net::HeaderList& headers, std::string_view name);
std::optional<std::int64_t> file_size_header(const net::HeaderList& headers);
// User metadata of a reply: printable "x-zqd-meta-" headers keyed by the rest
// of the name. A download strips every repetition of the prefix; the
// metadata probe strips it once.
std::map<std::string, std::string> collect_meta_headers(const net::HeaderList& headers);
std::map<std::string, std::string> reply_user_metadata(const net::HeaderList& headers);

}  // namespace mirel::filaro

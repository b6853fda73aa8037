#pragma once
// Shared helpers of the norrix credential providers: time, environment,
// strict JSON reading, URL building and the per-call HTTP plumbing.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/record.hpp"
#include "norrix_auth/credentials.hpp"

namespace mirel::norrix {

// ---- time ----

// A UTC instant with a range far beyond 64-bit nanoseconds (years -262143 to 262142).
struct Instant {
    std::int64_t secs = 0;   // since the Unix epoch
    std::uint32_t nanos = 0; // 0..999'999'999
    auto operator<=>(const Instant&) const = default;
    bool operator==(const Instant&) const = default;
};

Instant instant_now();
// Nothing when the result leaves the representable range.
std::optional<Instant> add_seconds(Instant t, std::int64_t s);
// A positive Unix time whose unit follows from its size (s, ms, us, ns).
Instant instant_from_unix_by_magnitude(std::int64_t v);
// "2025-01-02T03:04:05Z", whole seconds.
std::string format_rfc3339_seconds(Instant t);
// RFC 3339 with offset; trims white space; errors are CliTokenExpirationParse.
std::expected<Instant, CredentialError> parse_expiration(std::string_view text);

// ---- run context ----

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Addresses of the maker's services. Host templates may hold the label
// "{region}", replaced by a validated region.
struct Endpoints {
    std::string sts = "sts.norrixcloud.com";  // host[:port]; the scheme follows disable-ssl
    std::string sso_oauth = "https://oauth.{region}.sso.norrixcloud.com";
    std::string sso_portal = "https://portal.{region}.sso.norrixcloud.com";
    std::string console_signin = "https://signin.norrixcloud.com";
    std::string imds = "http://100.96.0.96";

    // The defaults, with NORRIX_STS_ENDPOINT, NORRIX_SSO_OAUTH_ENDPOINT,
    // NORRIX_SSO_PORTAL_ENDPOINT, NORRIX_SIGNIN_ENDPOINT and
    // NORRIX_ECS_METADATA_ENDPOINT laid over them.
    static Endpoints from_env(const EnvLookup& env);
};

// What a provider reads from the outside world; tests inject each of them.
struct Context {
    EnvLookup env;
    std::function<Instant()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    Endpoints endpoints;

    // Process environment, system clock, real sleeps.
    static Context system();
};

// Set, valid UTF-8 and not empty; untrimmed.
std::optional<std::string> env_non_empty(const Context& ctx, std::string_view name);

// ---- text helpers ----

std::string trim(std::string_view s);  // Unicode White_Space at both ends
bool is_blank(std::string_view s);
bool is_ascii_blank(std::string_view s);  // empty or only \t \n \f \r space
std::string sha1_hex(std::string_view bytes);
std::string json_quote(std::string_view s);  // JSON string literal, "/" and non-ASCII kept
std::string random_uuid_v4();
int random_below(int low, int high);

// ---- strict JSON ----

// Rejects documents nested 128 levels deep or more, whatever is skipped
// (check_json_depth).
template <class T>
std::expected<T, std::string> json_from_text(std::string_view text) {
    if (auto bad = check_json_depth(text)) return std::unexpected(std::move(*bad));
    return rec::from_json<T>(text);
}

// ---- URLs ----

// Unreserved bytes stay; a space becomes "+" or "%20"; the rest %XX upper case.
std::string percent_encode(std::string_view text, bool space_as_plus);

// A small URL builder: the parts are validated and encoded here, never glued
// together by the callers.
struct Url {
    std::string scheme;  // "http" or "https"
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;  // already encoded, starts with "/" or empty
    std::vector<std::pair<std::string, std::string>> query;
    bool query_plus = true;  // form encoding of spaces

    // scheme://host[:port][/path]; no user info, query or fragment.
    static std::expected<Url, std::string> parse_base(std::string_view text);
    // Appends encoded path segments after the base path (trailing slashes dropped).
    Url& append_path(std::string_view raw_path);
    Url& append_segment(std::string_view segment);  // percent-encoded
    std::string to_string() const;
};

// True for [a-z0-9][a-z0-9-]{0,62}.
bool is_dns_label(std::string_view s);
bool is_loopback_host(std::string_view host);
// A base URL whose host labels named "{region}" become the region.
std::expected<Url, std::string> regional_base(std::string_view tmpl, std::string_view region);

// ---- HTTP ----

struct RequestClient {
    std::shared_ptr<net::HttpClient> client;
};

// One client per call: total time-out, never a redirect; no_proxy for the
// link-local metadata service.
std::expected<RequestClient, HttpError> build_request_client(std::chrono::milliseconds timeout, bool no_proxy = false);

// Refuses header values with control bytes (tab allowed) before sending.
std::optional<std::string> check_header_values(const net::HeaderList& headers);

std::expected<net::HttpResponse, HttpError> send_request(const RequestClient& c, const net::HttpRequest& req);

std::string read_log_id(const net::ResponseHead& head);

// A request that could not be built, reported as a transport failure.
HttpFailure builder_failure(std::string msg);
// Error body of a refused token request: error code and description, else the
// body as text.
void standard_error_body(const net::HttpResponse& resp, HttpFailure& f);

// How often a credential request is tried, which failures are tried again
// and how long to wait before attempt n + 1 (n from 0).
struct RetryRule {
    int attempts = 1;
    bool (*allows)(const HttpFailure&) = nullptr;
    std::chrono::milliseconds (*delay)(int n) = nullptr;
};

// The token requests' rule: up to three attempts, retry transport errors other
// than time-outs and 408/429/5xx, sleep min(200*2^n, 2000) + [0,100) ms.
bool token_retry_allows(const HttpFailure& f);
std::chrono::milliseconds token_retry_delay(int n);
extern const RetryRule kTokenRetry;
// STS: up to four attempts one second apart while the failure is retryable.
extern const RetryRule kStsRetry;
// Instance metadata: four attempts one second apart, whatever the failure.
extern const RetryRule kMetadataRetry;

// The attempts' request: `req`, or, when its address could not be made, the
// builder failure (each attempt then fails alike).
template <class U>
std::function<std::expected<net::HttpRequest, HttpFailure>()> built_request(const std::expected<U, std::string>& address,
                                                                            const net::HttpRequest& req) {
    return [&address, &req]() -> std::expected<net::HttpRequest, HttpFailure> {
        if (!address) return std::unexpected(builder_failure(address.error()));
        return req;
    };
}

// One credential request tried as `rule` says: `request` builds it for each
// attempt (a failure there counts as the attempt's), it goes out through
// `client`, and `read` turns the reply into R or a failure.
template <class R>
std::expected<R, HttpFailure> fetch_with_retry(
    const Context& ctx, const RetryRule& rule, const RequestClient& client,
    const std::function<std::expected<net::HttpRequest, HttpFailure>()>& request,
    const std::function<std::expected<R, HttpFailure>(const net::HttpResponse&)>& read) {
    for (int n = 0;; ++n) {
        std::expected<R, HttpFailure> r = [&]() -> std::expected<R, HttpFailure> {
            auto req = request();
            if (!req) return std::unexpected(std::move(req.error()));
            auto resp = send_request(client, *req);
            if (!resp) return std::unexpected(HttpFailure::from_transport(resp.error()));
            return read(*resp);
        }();
        if (r || n + 1 >= rule.attempts || !rule.allows(r.error())) return r;
        ctx.sleep(rule.delay(n));
    }
}

// The same through a client of its own with this total time-out; a client
// that cannot be built is the failure, without a retry.
template <class R>
std::expected<R, HttpFailure> fetch_with_retry(
    const Context& ctx, const RetryRule& rule, std::chrono::milliseconds timeout,
    const std::function<std::expected<net::HttpRequest, HttpFailure>()>& request,
    const std::function<std::expected<R, HttpFailure>(const net::HttpResponse&)>& read) {
    auto client = build_request_client(timeout);
    if (!client) return std::unexpected(HttpFailure::from_transport(client.error()));
    return fetch_with_retry<R>(ctx, rule, *client, request, read);
}

// Decodes a token reply: 2xx into R; others through the error-body reader.
// on_error fills error_code/message (and may override request_id).
template <class R>
std::expected<R, HttpFailure> read_token_reply(
    const net::HttpResponse& resp,
    const std::function<void(const net::HttpResponse&, HttpFailure&)>& on_error) {
    if (resp.status >= 200 && resp.status <= 299) {
        auto v = json_from_text<R>(resp.body);
        if (v) return std::move(*v);
        HttpFailure f;
        f.message = "failed to decode response: " + v.error();
        return std::unexpected(std::move(f));
    }
    HttpFailure f;
    f.status = resp.status;
    f.request_id = read_log_id(resp);
    on_error(resp, f);
    return std::unexpected(std::move(f));
}

}  // namespace mirel::norrix

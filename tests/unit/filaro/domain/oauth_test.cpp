// The OAuth endpoint rules, the server's error replies, the device-poll
// interval rules and the refresh's retry decisions, as tables.

#include <gtest/gtest.h>

#include "filaro/domain/oauth.hpp"
#include "filaro/domain/token_manager.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono_literals;

// Each input is either accepted, giving a normalised endpoint, or refused with a fixed text. The
// host is lowercased, outer blanks and the default port go away, and the path gains a closing
// slash.
TEST(OAuthEndpoint, NormalisationAndRules) {
    struct Case {
        std::string in;
        // Holds the endpoint when the input is accepted and the error text when it is refused. A
        // row accepted by mistake still fails, since its endpoint cannot equal the error text.
        std::string endpoint_or_error;
    };
    const Case cases[] = {
        {"auth.example.com", "https://auth.example.com/"},
        {"https://auth.example.com/base", "https://auth.example.com/base/"},
        {"https://auth.example.com/base/", "https://auth.example.com/base/"},
        {"  https://auth.example.com:443/  ", "https://auth.example.com/"},
        {"http://LOCALHOST:8080", "http://localhost:8080/"},
        {"http://127.1.2.3", "http://127.1.2.3/"},
        {"http://[::1]:9", "http://[::1]:9/"},
        {"http://[::2]", "auth endpoint must use HTTPS; HTTP is allowed only for loopback tests"},
        {"http://auth.example.com", "auth endpoint must use HTTPS; HTTP is allowed only for loopback tests"},
        {"http://localhost.evil.com", "auth endpoint must use HTTPS; HTTP is allowed only for loopback tests"},
        {"https://user@auth.example.com", "auth endpoint cannot contain userinfo, query, or fragment"},
        {"https://u:p@auth.example.com", "auth endpoint cannot contain userinfo, query, or fragment"},
        {"https://auth.example.com/?a=b", "auth endpoint cannot contain userinfo, query, or fragment"},
        {"https://auth.example.com/#f", "auth endpoint cannot contain userinfo, query, or fragment"},
        {"https://", "auth endpoint must be an absolute URL"},
        {"https://a b", "auth endpoint must be an absolute URL"},
        {"https://host:99999", "auth endpoint must be an absolute URL"},
    };
    for (const auto& c : cases) {
        auto r = validate_auth_endpoint(c.in, {}, nullptr);
        if (r) {
            EXPECT_EQ(r->endpoint, c.endpoint_or_error) << c.in;
            EXPECT_FALSE(r->http->options().follow_redirects) << c.in;
            EXPECT_EQ(*join_oauth_url(*r, "v1/oauth/token"), r->endpoint + "v1/oauth/token");
        } else {
            EXPECT_EQ(r.error().kind, OAuthError::Kind::InvalidResponse) << c.in;
            EXPECT_EQ(r.error().text, c.endpoint_or_error) << c.in;
            EXPECT_EQ(oauth_response_result(r.error()).message(), "invalid OAuth response: " + c.endpoint_or_error);
        }
    }
}

// Two endpoints share an origin when scheme, host and effective port all match, so changing one of
// them is enough to be accepted.
TEST(OAuthEndpoint, LoginOriginsMustDiffer) {
    auto client = *validate_auth_endpoint("https://drive.example.com", {}, nullptr);
    struct Case {
        // Without a value there is no resource endpoint to compare, and the check passes.
        std::optional<std::string> resource;
        std::optional<std::string> error;
    };
    // ":443" equals the https default, and a bare host is read as https, so both clash with the
    // client. Plain http or port 8443 on the same host does not.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"https://drive.example.com:443/v1", "Filaro auth endpoint and resource endpoint must use different origins"},
        {"drive.example.com", "Filaro auth endpoint and resource endpoint must use different origins"},
        {"http://drive.example.com", std::nullopt},
        {"https://drive.example.com:8443", std::nullopt},
        {"https://other.example.com", std::nullopt},
        {"https://", "Filaro resource endpoint must be an absolute URL"},
    };
    for (const auto& c : cases) {
        auto r = check_login_endpoints(client, c.resource);
        // Success is mapped to nullopt, so one comparison covers accepted and refused rows alike.
        EXPECT_EQ(r ? std::nullopt : std::optional<std::string>(r.error().message()), c.error)
            << c.resource.value_or("(none)");
    }
}

TEST(OAuthErrors, ErrorReplies) {
    struct Case {
        std::uint16_t status;
        std::string body;
        net::HeaderList headers;
        std::string code;
        std::optional<std::string> request_id;
        std::optional<std::uint64_t> retry_after;
        std::optional<std::uint64_t> interval;
    };
    // All 65 characters are plain letters, so the length alone is what makes the reader drop this
    // code.
    const std::string long_code(65, 'a');
    // A request id in the body beats the header, but a JSON null falls back to it. For
    // retry-after, "+30" is read as 30, while negative, fractional and date values count as
    // absent.
    const Case cases[] = {
        {503, "", {}, "temporarily_unavailable", std::nullopt, std::nullopt, std::nullopt},
        {429, "not json", {}, "temporarily_unavailable", std::nullopt, std::nullopt, std::nullopt},
        {502, "", {}, "server_error", std::nullopt, std::nullopt, std::nullopt},
        {400, "", {}, "invalid_response", std::nullopt, std::nullopt, std::nullopt},
        {400, R"({"error":"  slow_down ","interval":9})", {}, "slow_down", std::nullopt, std::nullopt, 9},
        {400, R"({"error":")" + long_code + R"("})", {}, "invalid_response", std::nullopt, std::nullopt, std::nullopt},
        {500, R"({"error":"a/b"})", {}, "server_error", std::nullopt, std::nullopt, std::nullopt},
        {400, R"({"error":"x y"} trailing)", {}, "invalid_response", std::nullopt, std::nullopt, std::nullopt},
        {400, R"({"error":"invalid_grant","request_id":"body-id","error_description":"gone"})",
         {{"x-request-id", "hdr-id"}}, "invalid_grant", "body-id", std::nullopt, std::nullopt},
        {400, R"({"error":"invalid_grant","request_id":null})", {{"x-request-id", "hdr-id"}}, "invalid_grant", "hdr-id",
         std::nullopt, std::nullopt},
        {503, "", {{"retry-after", "+30"}}, "temporarily_unavailable", std::nullopt, 30, std::nullopt},
        {503, "", {{"retry-after", "-3"}}, "temporarily_unavailable", std::nullopt, std::nullopt, std::nullopt},
        {503, "", {{"retry-after", "1.5"}}, "temporarily_unavailable", std::nullopt, std::nullopt, std::nullopt},
        {503, "", {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, "temporarily_unavailable", std::nullopt,
         std::nullopt, std::nullopt},
        {400, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", {}, "invalid_response", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto e = parse_oauth_error_response(c.status, c.headers, c.body);
        EXPECT_EQ(e.error, c.code) << c.body;
        EXPECT_EQ(e.request_id, c.request_id) << c.body;
        EXPECT_EQ(e.retry_after, c.retry_after) << c.body;
        EXPECT_EQ(e.interval, c.interval) << c.body;
        EXPECT_EQ(e.status, c.status);
    }
}

// The code and the status are judged separately: odd_code stays AuthFailed in all three rows, yet
// 502 and 429 make it retryable and 418 does not.
TEST(OAuthErrors, AgentErrorsAndRetries) {
    struct Case {
        std::string code;
        std::uint16_t status;
        CliError::Variant kind;
        bool retryable;
    };
    const Case cases[] = {
        {"server_error", 500, CliError::Variant::Unknown, true},
        {"temporarily_unavailable", 503, CliError::Variant::RateLimited, true},
        {"invalid_request", 400, CliError::Variant::ValidationError, false},
        {"unsupported_grant_type", 400, CliError::Variant::ValidationError, false},
        {"invalid_client", 401, CliError::Variant::AuthFailed, false},
        {"access_denied", 400, CliError::Variant::AuthFailed, false},
        {"odd_code", 502, CliError::Variant::AuthFailed, true},
        {"odd_code", 429, CliError::Variant::AuthFailed, true},
        {"odd_code", 418, CliError::Variant::AuthFailed, false},
    };
    for (const auto& c : cases) {
        OAuthServerError s{c.code, std::nullopt, std::nullopt, std::nullopt, c.status};
        auto e = OAuthError::from_server(s);
        EXPECT_EQ(oauth_refresh_error(e).variant(), c.kind) << c.code;
        EXPECT_EQ(oauth_error_is_retryable(e), c.retryable) << c.code << c.status;
    }
    OAuthServerError s{"invalid_client", "rid-7", std::nullopt, std::nullopt, 400};
    EXPECT_EQ(oauth_refresh_error(OAuthError::from_server(s)).message(),
              "HTTP 400 [invalid_client] OAuth Token refresh failed (RequestId: rid-7)");
    // Without a request id the bracketed ending is left out altogether, not printed empty.
    s.request_id.reset();
    EXPECT_EQ(oauth_authorization_error(s).message(), "HTTP 400 [invalid_client] OAuth authorization failed");
    // The two HTTP errors differ, apart from their text, in the first flag, and that flag is what
    // makes the timeout retryable.
    HttpError timeout{"timed out", true, false, std::nullopt};
    HttpError other{"tls", false, false, std::nullopt};
    EXPECT_TRUE(oauth_error_is_retryable(OAuthError::from_http(timeout)));
    EXPECT_FALSE(oauth_error_is_retryable(OAuthError::from_http(other)));
    EXPECT_FALSE(oauth_error_is_retryable(OAuthError::invalid("response body exceeded 1 MiB")));
}

// A server's retry-after replaces the computed delay. Without one the delay doubles from 200ms per
// attempt, and both are capped at 30s.
TEST(OAuthErrors, RefreshRetryDelays) {
    // The server asks for 120 seconds, and the cap cuts that to 30.
    OAuthServerError s{"temporarily_unavailable", std::nullopt, std::nullopt, 120, 503};
    EXPECT_EQ(refresh_retry_delay(OAuthError::from_server(s), 0), 30s);
    s.retry_after = 2;
    // Attempt 5 would back off for 200ms times 32, or 6.4s, so getting 2s shows that the server's
    // value is taken even when shorter.
    EXPECT_EQ(refresh_retry_delay(OAuthError::from_server(s), 5), 2s);
    auto plain = OAuthError::from_http(HttpError{"reset", false, true, std::nullopt});
    EXPECT_EQ(refresh_retry_delay(plain, 0), 200ms);
    EXPECT_EQ(refresh_retry_delay(plain, 1), 400ms);
    EXPECT_EQ(refresh_retry_delay(plain, 3), 1600ms);
    // Attempt 40 checks that a huge power of two ends at the cap and does not wrap around.
    EXPECT_EQ(refresh_retry_delay(plain, 40), 30s);
}

// After slow_down the interval grows even without a server value, here from 5s to 10s, and a
// larger server value wins. Raising takes the larger of the two values, so 2 leaves 5s alone and
// 30 lifts it.
TEST(DevicePolling, IntervalTable) {
    struct Case {
        // Picks the function under test; any text other than "slow_down" selects
        // raise_poll_interval.
        const char* rule;
        std::chrono::seconds interval;
        std::optional<std::uint64_t> server;
        PollInterval expected;
    };
    // UINT64_MAX does not fit a signed count of seconds, so the result must stop at the largest
    // interval and not turn negative.
    const Case cases[] = {
        {"slow_down", 5s, std::nullopt, 10s},
        {"slow_down", 5s, 3, 10s},
        {"slow_down", 5s, 20, 20s},
        {"slow_down", 5s, 30, 30s},
        {"slow_down", 5s, UINT64_MAX, PollInterval::max()},
        {"raise", 5s, std::nullopt, 5s},
        {"raise", 5s, 2, 5s},
        {"raise", 5s, 30, 30s},
    };
    for (const auto& c : cases) {
        auto got = std::string(c.rule) == "slow_down" ? slow_down_interval(c.interval, c.server)
                                                     : raise_poll_interval(c.interval, c.server);
        EXPECT_EQ(got, c.expected) << c.rule << " " << c.interval.count();
    }
    // Lengthening an interval that is already at the maximum must not overflow either.
    EXPECT_EQ(slow_down_interval(PollInterval::max(), std::nullopt), PollInterval::max());
    EXPECT_EQ(check_poll_interval(0).error().message(), "OAuth polling interval must be greater than zero");
    EXPECT_EQ(*check_poll_interval(5), 5s);
}

// A blank setting counts as missing in both helpers, but they differ in what they return:
// trimmed_optional_string strips the value, while first_present_setting skips blank entries and
// hands back the chosen one with its spaces.
TEST(OAuthTexts, ScopeWordsAndSettings) {
    EXPECT_EQ(scope_words("a  b\tc\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(scope_words(" \t\f\r\n").empty());
    EXPECT_EQ(trimmed_optional_string(std::string("  u  ")), "u");
    EXPECT_EQ(trimmed_optional_string(std::string("   ")), std::nullopt);
    EXPECT_EQ(first_present_setting(std::string(" "), std::nullopt, std::string(" x ")), " x ");
}

}  // namespace
}  // namespace mirel::filaro

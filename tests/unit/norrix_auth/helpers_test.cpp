// Shared records and helpers: failure texts, retry rules, strict JSON, time.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fakes/norrix/norrix_fake.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/signer.hpp"

namespace mirel::norrix {
namespace {

// Checks the small helpers the credential modes are built from, mostly by feeding hand-made values
// in and comparing exact results, with no server involved. Failures come first: an HttpFailure is
// rendered, judged for retry, wrapped into a CredentialError chain and finally reduced to a
// CliError. After that come the strict JSON reader, expiry parsing and freshness, then query
// encoding, request signing, URL building and header checks. The tests share no state and take
// time as an argument, so they can run in any order. Many use the instant 1735787045, which is
// 2025-01-02T03:04:05Z.
TEST(HttpFailureDisplay, FieldsInOrder) {
    struct Case {
        HttpFailure f;
        std::string want;
    };
    // Absent parts vanish together with their separators: status 0 drops "with status", and an
    // empty request id drops the bracketed suffix. An error code that is present but empty differs
    // from an absent one, since it still prints its colon, hence "503: : busy".
    std::vector<Case> cases = {
        {HttpFailure{}, "HTTP request failed"},
        {HttpFailure{400, "invalid_grant", "token expired", "abc", std::nullopt},
         "HTTP request failed with status 400: invalid_grant: token expired (requestId: abc)"},
        {HttpFailure{503, std::string(), "busy", "", std::nullopt}, "HTTP request failed with status 503: : busy"},
        {HttpFailure{0, std::nullopt, "connection refused", "", std::nullopt}, "HTTP request failed: connection refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.f.display(), c.want);
}

TEST(HttpFailure, InvalidGrantTest) {
    struct Case {
        std::uint16_t status;
        std::optional<std::string> code;
        bool want;
    };
    for (const auto& c : std::vector<Case>{{400, "invalid_grant", true},
                                           {400, "INVALID_GRANT", true},
                                           {400, "Invalid_Grant", true},
                                           {401, "invalid_grant", false},
                                           {400, std::nullopt, false},
                                           {400, "invalid_grant ", false}}) {
        HttpFailure f;
        f.status = c.status;
        f.error_code = c.code;
        EXPECT_EQ(f.is_invalid_grant(), c.want) << c.status << " " << c.code.value_or("<none>");
    }
}

// The STS rule is narrower than the token rule tested next: among server errors 502, 503 and 504
// are retried, but 500 and 501 are not. A 400 is retried when its code is a known throttling code,
// matched with exact case. Status 0 is retried only together with a transport error; without one
// it stands for a failure that another attempt is not expected to cure.
TEST(HttpFailure, StsRetryTable) {
    struct Case {
        std::uint16_t status;
        std::optional<std::string> code;
        bool transport;
        bool want;
    };
    for (const auto& c : std::vector<Case>{{0, std::nullopt, true, true},
                                           {429, std::nullopt, false, true},
                                           {502, std::nullopt, false, true},
                                           {503, std::nullopt, false, true},
                                           {504, std::nullopt, false, true},
                                           {500, std::nullopt, false, false},
                                           {501, std::nullopt, false, false},
                                           {400, "Throttling", false, true},
                                           {400, "ProvisionedThroughputExceededException", false, true},
                                           {400, "throttling", false, false},
                                           {400, "", false, false},
                                           {403, "AccessDenied", false, false},
                                           {0, std::nullopt, false, false}}) {
        HttpFailure f;
        f.status = c.status;
        f.error_code = c.code;
        if (c.transport) f.transport = HttpError{"refused", false, true, std::nullopt};
        EXPECT_EQ(f.is_retryable(), c.want) << c.status << " " << c.code.value_or("<none>");
    }
}

// Used by the token refreshes: 408, 429 and both ends of the 5xx range are retried, other 4xx
// replies are not. For transport errors the two flags decide. The refused connection (false, true)
// is retried, but once the first flag is set there is no retry, even with the second one set too.
TEST(TokenRetry, RuleTable) {
    struct Case {
        std::uint16_t status;
        std::optional<HttpError> transport;
        bool want;
    };
    for (const auto& c : std::vector<Case>{{408, std::nullopt, true},
                                           {429, std::nullopt, true},
                                           {500, std::nullopt, true},
                                           {599, std::nullopt, true},
                                           {400, std::nullopt, false},
                                           {404, std::nullopt, false},
                                           {0, std::nullopt, false},
                                           {0, HttpError{"refused", false, true, std::nullopt}, true},
                                           {0, HttpError{"timed out", true, false, std::nullopt}, false},
                                           {0, HttpError{"connect timed out", true, true, std::nullopt}, false}}) {
        HttpFailure f;
        f.status = c.status;
        f.transport = c.transport;
        EXPECT_EQ(token_retry_allows(f), c.want) << c.status;
    }
    // The delay doubles per attempt and adds up to 99 ms of jitter: attempt 0 gives 200 to 299 ms,
    // attempt 1 gives 400 to 499 ms. Since the value may differ on each call, the range is sampled
    // 50 times instead of comparing one result.
    for (int i = 0; i < 50; ++i) {
        auto d0 = token_retry_delay(0).count(), d1 = token_retry_delay(1).count();
        EXPECT_TRUE(d0 >= 200 && d0 <= 299) << d0;
        EXPECT_TRUE(d1 >= 400 && d1 <= 499) << d1;
    }
}

// Builds a chain of two errors with the HTTP failure at the bottom. The outer text must not
// include its causes, so a caller that needs the status has to go through first_http_failure,
// which here descends past the outer error to the one made by with_http.
TEST(CredentialErrorChain, DisplayOmitsSourceAndWalksCauses) {
    HttpFailure f{400, "invalid_grant", "nope", "", HttpError{"x", false, false, 400}};
    auto inner = with_http("CliSsoTokenRefreshInvalidGrant", "SSO authorization server rejected the refresh token", f);
    auto outer = with_cause("CliSsoTokenRefreshExpired", "outer", inner);
    EXPECT_EQ(outer.display(), "CliSsoTokenRefreshExpired: outer");
    const HttpFailure* found = first_http_failure(outer);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->is_invalid_grant());
    // The transport part must survive the wrapping as well, because the retry rules look at it.
    ASSERT_TRUE(found->transport);
}

// to_cli_error picks the kind from the code alone and puts nothing but the code in the message. A
// code without a mapping, such as "SomethingElse", becomes Unknown instead of failing.
TEST(CredentialErrorReport, OnlyCodeUnderMappedKind) {
    struct Case {
        std::string_view code;
        ErrorKind kind;
    };
    for (const auto& c : std::vector<Case>{{"CliConfigNoProfiles", ErrorKind::ConfigMissing},
                                           {"CliConfigUnmarshal", ErrorKind::ValidationError},
                                           {"CliSsoTokenRefreshExpired", ErrorKind::AuthFailed},
                                           {"StsProviderAssumeRole", ErrorKind::TransferFailed},
                                           {"EcsRoleDisabled", ErrorKind::Unknown},
                                           {"SomethingElse", ErrorKind::Unknown}}) {
        // The detail text is deliberately sensitive: comparing the whole message below proves that
        // it is dropped and not merely shortened.
        CredentialError e(c.code, "secret-bearing detail sk-123");
        CliError ce = to_cli_error(e);
        EXPECT_EQ(ce.message(), fmt::format("[{}] unified login credentials are unavailable", c.code));
        EXPECT_EQ(ce.kind(), c.kind) << c.code;
    }
}

// The access key id stays readable so that a log can tell which key was used; the secret key and
// the session token must not appear.
TEST(CredentialsDebug, MasksSecrets) {
    Credentials c{"AKID", "very-secret", "token-value", "CliProvider"};
    auto s = debug_string(c);
    EXPECT_NE(s.find("AKID"), std::string::npos);
    EXPECT_EQ(s.find("very-secret"), std::string::npos);
    EXPECT_EQ(s.find("token-value"), std::string::npos);
}

TEST(StrictJson, TrailingContentDepthUnknownAndDuplicateKeys) {
    // Whitespace after the document is accepted, but a second value or a stray character is an
    // error. Unknown keys are skipped together with whatever is nested in them.
    EXPECT_TRUE(json_from_text<StandardError>("{\"error\":\"x\"} \r\n\t"));
    EXPECT_FALSE(json_from_text<StandardError>("{\"error\":\"x\"} {}"));
    EXPECT_FALSE(json_from_text<StandardError>("{\"error\":\"x\"}x"));
    EXPECT_TRUE(json_from_text<StandardError>(R"({"other":{"a":[1,{"b":null}]},"more":[1,2]})"));
    // A repeated known key is refused instead of letting the first or last value win, and the
    // error names the field.
    auto dup = json_from_text<StandardError>(R"({"error":"a","error":"b"})");
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().find("duplicate field `error`"), std::string::npos);
    // Builds a document of the given depth: the object counts as one level and the arrays supply
    // the rest, so nested(127) holds 126 brackets. The argument must be at least 1, because levels
    // - 1 becomes a string length. Depth 127 is the deepest accepted, although the nested value
    // belongs to an unknown key.
    auto nested = [](int levels) {
        return "{\"skip\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(json_from_text<StandardError>(nested(127)));
    EXPECT_FALSE(json_from_text<StandardError>(nested(128)));
    auto wrong = json_from_text<StsEnvelope>("[1]");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("struct StsMetadata"), std::string::npos) << wrong.error();
    // One key under two names.
    EXPECT_TRUE(json_from_text<StsCredentials>(R"({"ExpiredTime":"a"})"));
    // Either name alone is accepted, but both in one object count as a duplicate, even though the
    // spelling differs.
    EXPECT_FALSE(json_from_text<StsCredentials>(R"({"ExpiredTime":"a","Expiration":"b"})"));
}

// Several spellings of one instant must give the same seconds. 11:04:05+08:00 and 22:04:05-05:00
// on the day before both mean 03:04:05 UTC, and the .999 fraction does not round the seconds up.
// Outer blanks, lower case letters and a blank in place of the T are accepted. A missing zone, an
// impossible date or trailing text is refused.
TEST(Expiration, ParsesRfc3339Forms) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> secs;
    };
    for (const auto& c : std::vector<Case>{{"2025-01-02T03:04:05Z", 1735787045},
                                           {" 2025-01-02t03:04:05z\n", 1735787045},
                                           {"2025-01-02 03:04:05Z", 1735787045},
                                           {"2025-01-02T11:04:05+08:00", 1735787045},
                                           {"2025-01-01T22:04:05-05:00", 1735787045},
                                           {"2025-01-02T03:04:05.999Z", 1735787045},
                                           {"2025-01-02 03:04:05", std::nullopt},
                                           {"2025-02-30T00:00:00Z", std::nullopt},
                                           {"2025-01-02T03:04:05Zx", std::nullopt},
                                           {"yesterday", std::nullopt}}) {
        auto r = parse_expiration(c.text);
        if (c.secs) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(r->secs, *c.secs) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().code(), "CliTokenExpirationParse");
            EXPECT_TRUE(r.error().message().starts_with("expires_at is invalid: ")) << r.error().message();
        }
    }
    // Blank input has its own message and no cause, which sets it apart from text that was present
    // but malformed. The OIDC and instance metadata tests look for this exact wording.
    auto empty = parse_expiration("  ");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "expires_at is empty");
    EXPECT_EQ(empty.error().source(), nullptr);
}

TEST(UnixByMagnitude, SameInstantInEveryUnit) {
    const std::int64_t s = 1735787045;
    // The unit is inferred from the size of the number, so seconds, milliseconds, microseconds and
    // nanoseconds all lead to the same instant. The largest product, about 1.7e18, still fits in a
    // signed 64-bit integer.
    for (std::int64_t v : {s, s * 1000, s * 1000000, s * 1000000000})
        EXPECT_EQ(instant_from_unix_by_magnitude(v), (Instant{s, 0})) << v;
    // Read as milliseconds, the last three digits survive as 123 ms, that is 123000000 ns.
    // Formatting on the next line drops the nanoseconds instead of rounding.
    EXPECT_EQ(instant_from_unix_by_magnitude(1735787045123LL), (Instant{s, 123000000}));
    EXPECT_EQ(format_rfc3339_seconds(Instant{s, 999}), "2025-01-02T03:04:05Z");
}

// Each kind has its own margin before expiry: 60 s for Sso and ConsoleLogin, 300 s for EcsRole,
// none for AssumeRole and Oidc. The edges differ too. With a margin, reaching the limit exactly is
// already stale; without one, the expiry instant itself is still fresh and one nanosecond later is
// not.
TEST(Freshness, BoundariesPerKind) {
    const Instant exp{2'000'000'000, 0};
    CredentialSlot slot{Credentials{"a", "b", "", "x"}, exp};
    // Gives a time relative to the expiry: a negative offset lies before it, and ns adds
    // nanoseconds to reach just past a boundary.
    auto at = [&](std::int64_t offset, std::uint32_t ns = 0) { return Instant{exp.secs + offset, ns}; };
    struct Case {
        SourceKind kind;
        Instant now;
        bool fresh;
    };
    for (const auto& c : std::vector<Case>{
             {SourceKind::Sso, at(-61), true},
             {SourceKind::Sso, at(-60), false},
             {SourceKind::ConsoleLogin, at(-61), true},
             {SourceKind::ConsoleLogin, at(-60), false},
             {SourceKind::EcsRole, at(-301), true},
             {SourceKind::EcsRole, at(-300), false},
             {SourceKind::AssumeRole, at(0), true},
             {SourceKind::AssumeRole, at(0, 1), false},
             {SourceKind::Oidc, at(0), true},
             {SourceKind::Oidc, at(0, 1), false},
         })
        EXPECT_EQ(is_fresh(c.kind, slot, c.now), c.fresh) << static_cast<int>(c.kind) << " " << c.now.secs - exp.secs;
    // Without an expiry there is nothing to compare with, so the slot counts as stale and its
    // credentials are fetched anew.
    CredentialSlot no_expiry{Credentials{"a", "b", "", "x"}, std::nullopt};
    EXPECT_FALSE(is_fresh(SourceKind::AssumeRole, no_expiry, at(-1000)));
}

// The flag changes only how a blank is written: %20 without it, + with it. A slash is escaped
// either way, and text beyond ASCII is escaped byte by byte, so one two-byte character yields two
// escapes.
TEST(PercentEncode, FormAndPathForms) {
    EXPECT_EQ(percent_encode("a b/c", false), "a%20b%2Fc");
    EXPECT_EQ(percent_encode("a b/c", true), "a+b%2Fc");
    EXPECT_EQ(percent_encode("~-._:", false), "~-._%3A");
    EXPECT_EQ(percent_encode("\xC3\xA9", false), "%C3%A9");
    // Pairs come out in byte order of their keys, so upper case "Z" precedes "a", and "a" precedes
    // the longer "ab".
    EXPECT_EQ(to_query_string({{"b", "2"}, {"a", "1"}, {"ab", "3"}, {"Z", "0"}}, true), "Z=0&a=1&ab=3&b=2");
    EXPECT_EQ(to_query_string({}, true), "");
}

// The host loses its scheme, its trailing slashes and port 80 or 443, whichever scheme is used;
// 8443 stays. Input without a scheme is returned unchanged, slash included.
TEST(StsSigner, RequestHost) {
    struct Case {
        std::string endpoint, host;
    };
    for (const auto& c : std::vector<Case>{{"https://sts.example.com:443/", "sts.example.com"},
                                           {"http://sts.example.com:443", "sts.example.com"},
                                           {"https://sts.example.com:80", "sts.example.com"},
                                           {"https://sts.example.com:8443//", "sts.example.com:8443"},
                                           {"sts.example.com/", "sts.example.com/"}})
        EXPECT_EQ(sts_request_host(c.endpoint), c.host) << c.endpoint;
}

// Fixed time, keys and request; the expected signature was computed with an
// independent implementation of the scheme.
TEST(StsSigner, FixedVector) {
    StsSigningInput in;
    in.access_key_id = "AKIDEXAMPLE";
    in.secret_access_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    // The blanks are there on purpose: the header is sent with them, while the canonical text that
    // gets signed holds the trimmed value. The checks below cover both sides.
    in.session_token = " session token ";
    in.region = "cn-beijing";
    in.endpoint = "https://sts.example.com:443/";
    in.query = {{"Action", "AssumeRole"},
                {"DurationSeconds", "3600"},
                {"RoleKrn", "krn:iam::123:role/admin role"},
                {"RoleSessionName", "11111111-2222-4333-8444-555555555555"},
                {"Version", "2018-01-01"}};
    // The instant supplies both the x-date header, 20250102T030405Z, and the shorter day 20250102
    // in the credential scope.
    auto out = sign_sts_request(in, Instant{1735787045, 0});
    EXPECT_EQ(out.url,
              "https://sts.example.com:443/?Action=AssumeRole&DurationSeconds=3600&RoleKrn=krn%3Aiam%3A%3A123%3Arole%2Fadmin+role"
              "&RoleSessionName=11111111-2222-4333-8444-555555555555&Version=2018-01-01");
    net::HeaderList want = {
        {"Accept", "application/json"},
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"x-date", "20250102T030405Z"},
        {"x-content-sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"x-security-token", " session token "},
        {"Authorization",
         "HMAC-SHA256 Credential=AKIDEXAMPLE/20250102/cn-beijing/sts/request, "
         "SignedHeaders=content-type;host;x-content-sha256;x-date;x-security-token, "
         "Signature=b6cb215af81de9a1174a5322d9b45e7d310b42d3396ebbe07c816937bedbb955"},
    };
    EXPECT_EQ(out.headers, want);
    // Exactly one empty line: the one before the signed-header list.
    EXPECT_NE(out.canonical_request.find("x-security-token:session token\n\ncontent-type;"), std::string::npos);
    // The fake's own signer agrees.
    EXPECT_EQ(fake::fake_sts_signature(in.secret_access_key, "20250102", "cn-beijing", "20250102T030405Z",
                                       out.canonical_request),
              "b6cb215af81de9a1174a5322d9b45e7d310b42d3396ebbe07c816937bedbb955");

    // An empty session token must leave no trace: no header, and no entry in the signed list. The
    // comma after x-date in the text searched for proves that the list ends there.
    in.session_token.clear();
    auto plain = sign_sts_request(in, Instant{1735787045, 0});
    EXPECT_EQ(net::find_header(plain.headers, "x-security-token"), std::nullopt);
    EXPECT_NE(net::find_header(plain.headers, "Authorization")->find("SignedHeaders=content-type;host;x-content-sha256;x-date,"),
              std::string::npos);
}

// The region comes from a config file and lands inside a host name. Put in unchecked, "evil.com#"
// would give the host portal.evil.com and push the rest into the fragment, so credentials would go
// elsewhere. Only one label of lower case letters, digits and inner hyphens, 1 to 63 long, is
// accepted.
TEST(Urls, RegionMustBeOneHostLabel) {
    auto ok = regional_base("https://portal.{region}.sso.example.com", "cn-beijing");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->append_path("/federation/credentials").to_string(),
              "https://portal.cn-beijing.sso.example.com/federation/credentials");
    for (std::string bad : std::vector<std::string>{"evil.com#", "evil.com/x?", "a.b", "", "-cn", "CN", "cn beijing", std::string(64, 'a'),
                            "attacker.example:443@", "x\r\nHost: y"})
        EXPECT_FALSE(regional_base("https://portal.{region}.sso.example.com", bad)) << bad;
    EXPECT_TRUE(is_dns_label(std::string(63, 'a')));
    // Trailing slashes of the base are dropped, so appending a path that starts with a slash does
    // not double it. Text that is no URL and a base with user information are refused.
    auto u = Url::parse_base("https://x.example.com//");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->append_path("/authorize/oauth/token").to_string(), "https://x.example.com/authorize/oauth/token");
    EXPECT_FALSE(Url::parse_base("not a url"));
    EXPECT_FALSE(Url::parse_base("https://user@host"));
    EXPECT_TRUE(is_loopback_host("127.0.0.1"));
    EXPECT_TRUE(is_loopback_host("localhost"));
    // The whole host has to match; a name that merely begins with the loopback address is an
    // ordinary remote host.
    EXPECT_FALSE(is_loopback_host("127.0.0.1.evil.com"));
    EXPECT_FALSE(is_loopback_host("10.0.0.1"));
}

// The result is empty when the values are fine and a message otherwise. A tab is the one control
// byte accepted here. CR and LF matter most, since they could end the header and start another
// one.
TEST(HeaderCheck, ControlBytesRefusedBeforeSending) {
    EXPECT_EQ(check_header_values({{"a", "tab\tok"}}), std::nullopt);
    // The string with the zero byte needs its explicit length of 3; built from the literal alone
    // it would stop after "x" and test nothing.
    for (std::string bad : {std::string("x\ry"), std::string("x\ny"), std::string("x\0y", 3), std::string("x\x01y"),
                            std::string("x\x7fy")}) {
        auto msg = check_header_values({{"x-token", bad}});
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->find(bad), std::string::npos);  // the value is never echoed
    }
}

TEST(Helpers, Sha1AndEnvAndTrim) {
    // The console login tests use this same digest as the name of their cache file. On the next
    // line trim also removes a multi-byte Unicode blank, not just ASCII ones, and keeps the blank
    // inside.
    EXPECT_EQ(sha1_hex("console-session"), "d444117e50bdad0281f7c908900866e6c794eb27");
    EXPECT_EQ(trim("\xE3\x80\x80 a b \t"), "a b");
    auto w = std::make_shared<std::map<std::string, std::string>>();
    (*w)["EMPTY"] = "";
    (*w)["BAD"] = "\xFF";
    (*w)["OK"] = " v ";
    Context c;
    // The lambda copies the shared pointer, so the map lives as long as the context that calls it.
    c.env = [w](std::string_view n) -> std::optional<std::string> {
        auto it = w->find(std::string(n));
        return it == w->end() ? std::nullopt : std::optional(it->second);
    };
    // Empty, invalid UTF-8 and unset all look the same to the caller: no value. A usable value
    // comes back untrimmed, blanks included.
    EXPECT_EQ(env_non_empty(c, "EMPTY"), std::nullopt);
    EXPECT_EQ(env_non_empty(c, "BAD"), std::nullopt);
    EXPECT_EQ(env_non_empty(c, "UNSET"), std::nullopt);
    EXPECT_EQ(env_non_empty(c, "OK"), " v ");
}

}  // namespace
}  // namespace mirel::norrix

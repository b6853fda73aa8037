/*
 * Checks request signing against fixed answers. sign_request edits the header list in place,
 * adding x-date, the session token header when the keys hold one, and authorization, so the tests
 * read its result back from the list they passed in. compute_signature then runs over that already
 * signed list with the time given as text and exposes the canonical request, which shows the part
 * that differs when a signature does not match. Later tests take the pieces of that text
 * separately: query, choice of headers, percent-encoding. The last one covers the masking of
 * secrets in text.
 */
#include <gtest/gtest.h>

#include "core/net/http_client.hpp"
#include "filaro/domain/sign.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono;

// Vectors computed independently from the written algorithm (SHA-256 and
// HMAC-SHA256 of the canonical texts, key chain date/region/"zub"/"request").
TEST(DriveSign, KnownAnswerWithQuerySessionTokenAndMetadata) {
    AccessKeyCredentials keys{"AKIDEXAMPLE", "secret/KEY+example", "STS-TOKEN-1"};
    net::HeaderList h{{"Content-Type", "application/octet-stream"},
                      {"Content-Length", "5"},
                      {"Host", "zqd-cn-north-1.example.com"},
                      {"x-zqd-meta-color", "  red   blue "}};
    // The path to sign is passed decoded and is percent-encoded once by the signer, while the URL
    // is already encoded. Passing the encoded path here would turn %20 into %2520 and change the
    // signature.
    auto r = sign_request(keys, "cn-north-1", "PUT", "/v1/instances/i-1/spaces/s-1/files/dir/a b.txt:uploadPart",
                          "https://zqd-cn-north-1.example.com/v1/instances/i-1/spaces/s-1/files/dir/a%20b.txt%3AuploadPart"
                          "?uploadId=u+1&partNumber=2&prefix=a%2Fb",
                          h, system_clock::time_point(seconds(1709294400)));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(net::find_header(h, "x-date"), "20240301T120000Z");
    EXPECT_EQ(net::find_header(h, "x-security-token"), "STS-TOKEN-1");
    // Content-Type and Content-Length are in the list but missing from SignedHeaders, so they can
    // change without touching the signature. The date in the credential scope is the first eight
    // characters of x-date.
    EXPECT_EQ(net::find_header(h, "authorization"),
              "HMAC-SHA256 Credential=AKIDEXAMPLE/20240301/cn-north-1/zub/request, "
              "SignedHeaders=host;x-date;x-security-token;x-zqd-meta-color, "
              "Signature=f2737867e8dbccd39343b8c3d2e659bad5a6e63cf828037fbf16dfbfe8685c48");
    // The URL has another host and path on purpose: just its query is used. The path comes from
    // the argument and the host from the Host header, so the canonical text still names the real
    // ones.
    auto parts = compute_signature(keys, "cn-north-1", "PUT", "/v1/instances/i-1/spaces/s-1/files/dir/a b.txt:uploadPart",
                                   "https://h/x?uploadId=u+1&partNumber=2&prefix=a%2Fb", h, "20240301T120000Z");
    EXPECT_EQ(parts.canonical_request,
              "PUT\n/v1/instances/i-1/spaces/s-1/files/dir/a%20b.txt%3AuploadPart\n"
              "partNumber=2&prefix=a%2Fb&uploadId=u%201\n"
              "host:zqd-cn-north-1.example.com\nx-date:20240301T120000Z\nx-security-token:STS-TOKEN-1\n"
              "x-zqd-meta-color:red blue\n\nhost;x-date;x-security-token;x-zqd-meta-color\n"
              "438d4109ef0d676b8c2c7ed13cdfcb418e494d53b843d4634ce3b1085f07bb96");
}

TEST(DriveSign, KnownAnswerWithoutQueryOrTokenAndBasePathNotSigned) {
    AccessKeyCredentials keys{"AK2", "sk2", std::nullopt};
    // The keys hold no session token, so the old token header is taken out before signing and the
    // signed list is just host and x-date. The old Authorization entry stays in, to be replaced.
    net::HeaderList h{{"Host", "127.0.0.1:8443"}, {"x-security-token", "stale"}, {"Authorization", "stale"}};
    remove_header(h, "x-security-token");
    // 1704067199 is 2023-12-31T23:59:59Z, the last second of the year. The scope must say
    // 20231231, which a local time zone east of UTC would turn into 20240101.
    auto r = sign_request(keys, "r1", "GET", "/v1/instances", "http://127.0.0.1:8443/base/v1/instances", h,
                          system_clock::time_point(seconds(1704067199)));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(net::find_header(h, "x-security-token"));
    EXPECT_EQ(net::find_header(h, "authorization"),
              "HMAC-SHA256 Credential=AK2/20231231/r1/zub/request, SignedHeaders=host;x-date, "
              "Signature=7778ba437d87d2877f4cb53587ddf1baec463cef2687170837a4049902c97fc8");
    int auth_count = 0;
    for (auto& [k, v] : h) auth_count += (k == "Authorization");
    EXPECT_EQ(auth_count, 1);
    auto parts = compute_signature(keys, "r1", "GET", "/v1/instances", "http://h/v1/instances", h, "20231231T235959Z");
    EXPECT_NE(parts.canonical_request.find("/v1/instances\n\nhost:"), std::string::npos);  // empty query line
}

TEST(DriveSign, TwoSecondsTwoSignatures) {
    AccessKeyCredentials keys{"a", "s", std::nullopt};
    net::HeaderList h1{{"Host", "h"}}, h2{{"Host", "h"}};
    // Seconds 100 and 101 give 00:01:40 and 00:01:41 on the same day, so the credential scope is
    // equal and the signatures differ through x-date alone.
    ASSERT_TRUE(sign_request(keys, "r", "GET", "/p", "https://h/p", h1, system_clock::time_point(seconds(100))));
    ASSERT_TRUE(sign_request(keys, "r", "GET", "/p", "https://h/p", h2, system_clock::time_point(seconds(101))));
    EXPECT_NE(net::find_header(h1, "x-date"), net::find_header(h2, "x-date"));
    EXPECT_NE(net::find_header(h1, "authorization"), net::find_header(h2, "authorization"));
}

TEST(DriveSign, SecurityTokenWithLineFeedRefused) {
    // A line feed would end the header line early, so signing has to fail with an error instead of
    // putting the token into the list.
    AccessKeyCredentials keys{"a", "s", std::string("tok\nen")};
    net::HeaderList h{{"Host", "h"}};
    auto r = sign_request(keys, "r", "GET", "/p", "https://h/p", h, system_clock::now());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "client error: invalid security token: failed to parse header value");
}

// Pairs are decoded, encoded again and sorted by name, then by value, so a=y comes before a=z. The
// fragment is dropped, empty pairs vanish, and a bare e becomes "e=". The broken escape %zz is
// kept as text, which makes its percent sign %25 and sorts it ahead of the letters.
TEST(DriveSign, CanonicalQuery) {
    struct Case {
        const char* url;
        const char* want;
    } cases[] = {
        {"http://h/p", ""},
        {"http://h/p?", ""},
        {"http://h/p?b=2&a=z&a=y&c=x%2Fy&d=a+b&e&%zz=1#frag", "%25zz=1&a=y&a=z&b=2&c=x%2Fy&d=a%20b&e="},
        {"http://h/p?&&x=1&", "x=1"},
        {"http://h/p?k=%e4%b8%ad", "k=%E4%B8%AD"},
        {"http://h/p?k=%ff", "k=%EF%BF%BD"},  // invalid UTF-8 becomes U+FFFD
        {"http://h/p?k=a=b", "k=a%3Db"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_query(c.url), c.want) << c.url;
}

TEST(DriveSign, SignedHeaderSelection) {
    struct Case {
        const char* name;
        const char* value;
        // The name in lower case and the value trimmed, with inner runs of spaces and tabs cut to
        // one space; nullopt means the header stays out of the signature.
        std::optional<std::pair<std::string, std::string>> want;
    } cases[] = {
        {"Host", "h:1", std::pair<std::string, std::string>{"host", "h:1"}},
        {"X-Zqd-Meta-A", "\t a \t b  ", std::pair<std::string, std::string>{"x-zqd-meta-a", "a b"}},
        {"x-date", "d", std::pair<std::string, std::string>{"x-date", "d"}},
        {"Content-Type", "text/plain", std::nullopt},
        {"Content-Length", "1", std::nullopt},
        {"Range", "bytes=0-1", std::nullopt},
        {"If-Match", "e", std::nullopt},
        {"User-Agent", "u", std::nullopt},
        {"", "x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_signed_header(c.name, c.value), c.want) << c.name;
}

TEST(DriveSign, UriEncodeAndQueryDecode) {
    // The flag decides whether a slash is encoded: false suits whole paths, true suits query
    // parts. Multi-byte characters are encoded byte by byte with upper-case hex digits.
    EXPECT_EQ(uri_encode("a b/c:d~e%f\xe4\xb8\xad", false), "a%20b/c%3Ad~e%25f%E4%B8%AD");
    EXPECT_EQ(uri_encode("a/b", true), "a%2Fb");
    // The cut-off escape %4 at the end stays as it is instead of failing.
    EXPECT_EQ(decode_query_component("a+b%2f%2F%4"), "a b//%4");
}

// Matches are replaced inside longer words too, and an empty secret is skipped because it would
// match everywhere. In "aaaa" the secret "aa" is found twice without overlap, hence two masks of
// three stars.
TEST(DriveSign, RedactKnownSecrets) {
    EXPECT_EQ(redact_known_secrets("tok tok-x AK", {"tok", "", "AK"}), "*** ***-x ***");
    EXPECT_EQ(redact_known_secrets("nothing", {}), "nothing");
    EXPECT_EQ(redact_known_secrets("aaaa", {"aa"}), "******");
}

}  // namespace
}  // namespace mirel::filaro

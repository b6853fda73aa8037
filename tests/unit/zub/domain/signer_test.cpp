#include <gtest/gtest.h>

#include "core/support/crypto.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "zub/client/send.hpp"
#include "zub/client/signer.hpp"
#include "zub/domain/executor.hpp"

namespace mirel::zub {
namespace {

// 2024-01-02T03:04:05Z
const Clock::time_point kT = Clock::from_time_t(1704164645);
const std::string kEmpty(kEmptyPayloadHash);

SigningCredentials creds(std::optional<std::string> token = std::nullopt) {
    return {"AKIDEXAMPLE", "secret-key", "cn-north", "zub", std::move(token)};
}

TEST(SignerTest, UriEncodeKeepsUnreservedAndKeepSet) {
    EXPECT_EQ(signer_uri_encode("a~b%c", ""), "a~b%25c");
    EXPECT_EQ(signer_uri_encode("a/b c", ""), "a%2Fb%20c");
    EXPECT_EQ(signer_uri_encode("a/b c", "/"), "a/b%20c");
    EXPECT_EQ(signer_uri_encode("\xC3\xA9", ""), "%C3%A9");
    EXPECT_EQ(canonical_uri("/photos/a b/c.txt"), "/photos/a%20b/c.txt");
    EXPECT_EQ(canonical_uri(""), "/");
    EXPECT_EQ(canonical_uri("b/k/"), "b/k/");
    // A path given as sent is signed as it stands: an encoded "/" stays inside its segment.
    EXPECT_EQ(canonical_uri("/ap/a%2Fb%3Ac", PathForm::AsSent), "/ap/a%2Fb%3Ac");
    EXPECT_EQ(canonical_uri("", PathForm::AsSent), "/");
}

TEST(SignerTest, CanonicalRequestOfMinimalGet) {
    StrMap h{{"host", "h"}, {"x-zub-date", "20240102T030405Z"}, {"x-zub-content-sha256", kEmpty}};
    EXPECT_EQ(v4_canonical_request("GET", "/b/k", {}, h, kEmpty),
              "GET\n/b/k\n\nhost:h\nx-zub-content-sha256:" + kEmpty + "\nx-zub-date:20240102T030405Z\n\n"
              "host;x-zub-content-sha256;x-zub-date\n" + kEmpty);
}

TEST(SignerTest, HeaderSignatureKnownAnswer) {
    auto out = sign_headers(SignerV4{creds()}, "GET", "/b/k", {}, {{"host", "h"}}, kEmpty, kT);
    EXPECT_EQ(out.at("Authorization"),
              "ZUB4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240102/cn-north/zub/request, "
              "SignedHeaders=host;x-zub-content-sha256;x-zub-date, "
              "Signature=61faee2dd2f5f217ff9f722712cf70f18975a371167fcbd7ce430b8443f4e80b");
    EXPECT_EQ(out.at("x-zub-date"), "20240102T030405Z");
    EXPECT_EQ(out.at("x-zub-content-sha256"), kEmpty);
    EXPECT_FALSE(out.contains("x-zub-security-token"));
}

TEST(SignerTest, HeaderSignatureWithQueryTokenAndTrimmedValue) {
    auto out = sign_headers(SignerV4{creds("tok123")}, "PUT", "/photos/a b/c.txt",
                            {{"prefix", "a/b c"}, {"max-keys", "10"}},
                            {{"host", "h"}, {"Content-Type", "  text/plain  "}}, kEmpty, kT);
    const auto& auth = out.at("Authorization");
    EXPECT_NE(auth.find("SignedHeaders=content-type;host;x-zub-content-sha256;x-zub-date;x-zub-security-token"),
              std::string::npos);
    EXPECT_NE(auth.find("Signature=166218ad7232e002346be33e11932f7dcf8376319330785f39949d1a5a605dfe"),
              std::string::npos);
    EXPECT_EQ(out.at("x-zub-security-token"), "tok123");
}

TEST(SignerTest, HeaderValuesAreTrimmedOfUnicodeWhiteSpace) {
    struct Case {
        const char* value;
        const char* signed_as;
    };
    for (const Case& c : {Case{"\xC2\xA0v\xC2\xA0", "v"},       // no-break space
                          Case{"\xE3\x80\x80 v \t", "v"},        // ideographic space, ASCII
                          Case{"v\xC2\x85", "v"},                 // next line
                          Case{"a\xC2\xA0" "b", "a\xC2\xA0" "b"},  // inner space stays
                          Case{"v\xE2\x80\x8B", "v\xE2\x80\x8B"},  // zero-width space is not white space
                          Case{"v\xC2", "v\xC2"}}) {               // a broken sequence stops the trim
        const std::string canonical = v4_canonical_request("GET", "/", {}, {{"x-zub-meta-a", c.value}}, kEmpty);
        EXPECT_NE(canonical.find(std::string("\nx-zub-meta-a:") + c.signed_as + "\n\n"), std::string::npos)
            << c.value;
    }
}

TEST(SignerTest, UnicodeSpacedHeaderValuePassesTheFakesCheck) {
    test::ZubFake fake;
    fake.create_bucket("photos");
    Profile p;
    p.endpoint = fake.endpoint();
    p.region = "cn-north";
    p.access_key_id = "AKFAKE";
    p.secret_access_key = "fake-secret";
    p.max_retry_count = 0;
    auto c = ZubClient::create(p, "zub", false, RequestTracker::create(), nullptr,
                               [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_TRUE(c);
    auto req = *object_request(*c, "PUT", "photos", "k.txt", {}, {}, std::nullopt);
    req.headers["x-zub-meta-note"] = "\xE3\x80\x80v\xC2\xA0";
    req.body = "data";
    auto r = send_with_retry(*c, req);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->status, 200);
}

TEST(SignerTest, PresignKnownAnswer) {
    auto q = presign_query(SignerV4{creds("tok123")}, "GET", "/b/k", {}, {{"host", "h"}}, 3600, kT);
    EXPECT_EQ(q.at("X-Zub-Algorithm"), "ZUB4-HMAC-SHA256");
    EXPECT_EQ(q.at("X-Zub-Credential"), "AKIDEXAMPLE/20240102/cn-north/zub/request");
    EXPECT_EQ(q.at("X-Zub-Expires"), "3600");
    EXPECT_EQ(q.at("X-Zub-SignedHeaders"), "host;x-zub-security-token");
    EXPECT_EQ(q.at("X-Zub-Security-Token"), "tok123");
    EXPECT_EQ(q.at("X-Zub-Signature"), "a73698116dd9de0f12d06533c07bfc09770cc07b8e5b17d406bd91bd106dd5ba");
}

TEST(SignerTest, SignaturesInDifferentSecondsDifferOnlyInDateAndSignature) {
    auto a = sign_headers(SignerV4{creds()}, "GET", "/b/k", {}, {{"host", "h"}}, kEmpty, kT);
    auto b = sign_headers(SignerV4{creds()}, "GET", "/b/k", {}, {{"host", "h"}}, kEmpty, kT + std::chrono::seconds(1));
    EXPECT_NE(a.at("x-zub-date"), b.at("x-zub-date"));
    EXPECT_NE(a.at("Authorization"), b.at("Authorization"));
    EXPECT_EQ(a.at("x-zub-content-sha256"), b.at("x-zub-content-sha256"));
}

// One thread signing in turn with inputs that each change the derived key
// (the day, the secret, the region, the service) gets, every time, the
// signature a fresh derivation gives.
TEST(SignerTest, SignatureFollowsEveryInputOfTheDerivedKey) {
    struct Step {
        std::string secret, date, region, service;
    };
    const std::vector<Step> steps = {
        {"secret-key", "20240102", "cn-north", "zub"}, {"secret-key", "20240102", "cn-north", "zub"},
        {"secret-key", "20240103", "cn-north", "zub"}, {"other-key", "20240103", "cn-north", "zub"},
        {"other-key", "20240103", "cn-south", "zub"},  {"other-key", "20240103", "cn-south", "sts"},
        {"secret-key", "20240102", "cn-north", "zub"},
    };
    for (const auto& st : steps) {
        SigningCredentials c{"AKIDEXAMPLE", st.secret, st.region, st.service, std::nullopt};
        const std::string fresh = crypto::hex_encode(signer_hmac_sha256(derive_signing_key(c, st.date), "text"));
        EXPECT_EQ(hex_signature(c, st.date, "text"), fresh) << st.secret << " " << st.date << " " << st.region;
    }
    // The known answer still holds after the other keys were in use.
    auto out = sign_headers(SignerV4{creds()}, "GET", "/b/k", {}, {{"host", "h"}}, kEmpty, kT);
    EXPECT_NE(out.at("Authorization").find("Signature=61faee2dd2f5f217ff9f722712cf70f18975a371167fcbd7ce430b8443f4e80b"),
              std::string::npos);
}

TEST(SignerV1Test, StringToSignAndKnownAnswers) {
    std::int64_t exp = 1704164645 + 3600;
    EXPECT_EQ(v1_string_to_sign("GET", "/photos/a.txt", {}, {}, exp), "GET\n/photos/a.txt\n\n1704168245");
    StrMap query{{"uploadId", "7"}, {"partNumber", "2"}, {"timeout", "5"}, {"Timeout", "6"}};
    auto signed_q = v1_signed_query(query);
    ASSERT_EQ(signed_q.size(), 3u);  // "timeout" is left out, "Timeout" kept
    StrMap headers{{"Range", "bytes=0-9"}, {"Content-Type", "text/plain"}, {"host", "h"}};
    auto signed_h = v1_signed_headers(headers);
    ASSERT_EQ(signed_h.size(), 1u);
    EXPECT_EQ(signed_h[0], (std::pair<std::string, std::string>{"range", "bytes=0-9"}));
    EXPECT_EQ(v1_string_to_sign("PUT", "/photos/a.txt", {{"uploadId", "7"}, {"partNumber", "2"}}, signed_h, exp),
              "PUT\n/photos/a.txt\npartNumber=2&uploadId=7\nrange:bytes=0-9\n\n1704168245");
    EXPECT_EQ(v1_signature("secret-key", "GET", "/photos/a.txt", {}, {}, exp), "z6gnnWIhlt0apyXbsW7b2lsRm7st_S");
    EXPECT_EQ(v1_signature("secret-key", "PUT", "/photos/a.txt", {{"uploadId", "7"}, {"partNumber", "2"}}, signed_h,
                           exp),
              "IRnv1l4pQpQLJOcahKBdqP0T1na_LW");
}

TEST(SignerV1Test, HeaderValueAndPresign) {
    auto out = sign_headers(SignerV1{creds("tok")}, "GET", "/photos/a.txt", {}, {{"host", "h"}}, kEmpty, kT);
    EXPECT_EQ(out.at("X-Zub-Signature"),
              "ZUB-HMAC-SHA256 expiration=1704168245,signame=,signature=z6gnnWIhlt0apyXbsW7b2lsRm7st_S,"
              "credentials=AKIDEXAMPLE/20240102/cn-north/zub/sig_request");
    EXPECT_EQ(out.at("x-zub-security-token"), "tok");
    auto q = presign_query(SignerV1{creds()}, "GET", "/photos/a.txt", {}, {}, 60, kT);
    EXPECT_EQ(q.at("zub-expiration"), "1704164705");
    EXPECT_EQ(q.at("zub-signame"), "");
    EXPECT_EQ(q.at("zub-signature").size(), 30u);
    EXPECT_EQ(q.at("zub-signature"),
              v1_signature("secret-key", "GET", "/photos/a.txt", {}, {}, 1704164705));
}

TEST(SignerV1Test, CopySourceSignedOnlyUnderV1) {
    StrMap h{{"X-ZUB-COPY-SOURCE", "/src/key"}};
    sign_copy_source(SignerV4{creds()}, "PUT", h, kT);
    EXPECT_EQ(h.size(), 1u);
    sign_copy_source(SignerV1{creds()}, "PUT", h, kT);
    ASSERT_TRUE(h.contains("X-Zub-Copy-Signature"));
    std::string sig = v1_signature("secret-key", "PUT", "/src/key", {}, {}, 1704168245);
    EXPECT_NE(h.at("X-Zub-Copy-Signature").find("signame=,signature=" + sig + ","), std::string::npos);
}

TEST(FormAuthTest, V4AndV1) {
    FormAuth v4(SignerV4{creds("tok")});
    auto f = v4.prepare(kT);
    EXPECT_EQ(f.credential, "AKIDEXAMPLE/20240102/cn-north/zub/request");
    EXPECT_EQ(f.algorithm, "ZUB4-HMAC-SHA256");
    EXPECT_EQ(f.date, "20240102T030405Z");
    EXPECT_EQ(f.security_token, "tok");
    EXPECT_EQ(v4.sign(f.date_short, "eyJwb2xpY3kiOjF9"),
              "767859cec7b102b48a2a80f707727bf44a8c6c80b358be072e328de1840f123f");
    FormAuth v1(SignerV1{creds("tok")});
    auto g = v1.prepare(kT);
    EXPECT_EQ(g.algorithm, "ZUB-HMAC-SHA256");
    EXPECT_TRUE(g.credential.empty() && g.date.empty() && g.date_short.empty());
    EXPECT_FALSE(g.security_token);
    EXPECT_EQ(v1.sign("20240102", "x"), "");
}

}  // namespace
}  // namespace mirel::zub

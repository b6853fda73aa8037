// Each credential mode end to end against the loopback fake of its service,
// with the failures the fake injects.

#include <gtest/gtest.h>

#include "fakes/norrix/norrix_fake.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/provider.hpp"
#include "support/test_support.hpp"
#include "unit/norrix_auth/test_env.hpp"

namespace mirel::norrix {
namespace {

using fake::FakeReply;
using fake::NorrixFake;
using fake::NorrixRoute;
using mirel::test::TempDir;
using test::make_context;
using test::TestWorld;

// Every text an error carries, its causes included.
std::string all_text(const CredentialError& e) {
    // Display() leaves causes out, so a search of the top text alone could miss a secret further
    // down. The leak checks therefore walk the chain until a cause is null.
    std::string out = e.display();
    for (const SourceError* s = e.source(); s; s = s->cause()) out += "\n" + s->display();
    return out;
}

struct ModesFixture : ::testing::Test {
    // The order of these members matters: ctx is initialised from world and from the address of
    // fake, so both must be declared before it. GoogleTest builds a new fixture per test, which
    // gives each one its own fake, directory and clock.
    NorrixFake fake;
    TempDir dir;
    // Shared with the context, so a test can move the clock, set variables or read the recorded
    // sleeps after a provider has been built.
    std::shared_ptr<TestWorld> world = std::make_shared<TestWorld>();
    Context ctx = make_context(world, fake.base_url());
    std::filesystem::path config;

    // Must run before provider(), which passes on the path stored here.
    void write_config(const std::string& text) { config = dir.write("config.json", text); }
    // Each call returns a provider that holds no credentials yet. Tests about caching therefore
    // keep one in a variable, while failure tests call this again to force another fetch.
    CliProvider provider() { return CliProvider(config, std::string("p"), ctx); }
    // Wraps one profile under the name "p", the one provider() asks for. The arguments are pasted
    // in as raw JSON, so they have to be valid JSON already.
    std::string profile_config(const std::string& profile_json, const std::string& sessions = "{}") {
        return R"({"profiles":{"p":)" + profile_json + R"(},"sso-session":)" + sessions + "}";
    }
};

// ---------------------------------------------------------------- STS

struct StsFixture : ModesFixture {
    // The fake knows the same key pair as the profile, so it can recompute and check the
    // signature. The region is padded with blanks on purpose; the signed scope must contain it
    // trimmed.
    void SetUp() override {
        fake.add_sts_key("AKUSER", "SECRET-user-sk");
        write_config(profile_config(R"({"mode":"iamrole","access-key":"AKUSER","secret-key":"SECRET-user-sk",
            "session-token":"user-token","account-id":"123","role-name":"admin","region":" cn-test ","disable-ssl":true})"));
    }
};

TEST_F(StsFixture, AssumesRoleWithAVerifiedSignatureAndCaches) {
    auto p = provider();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(*c, (Credentials{"ASIAFAKEKEY", "fake-secret-key", "fake-session-token", "StsProvider"}));
    auto reqs = fake.requests(NorrixRoute::StsAssumeRole);
    ASSERT_EQ(reqs.size(), 1u);
    // The fake verified the signature over the request it really received, which catches
    // differences between what was signed and what was sent.
    EXPECT_TRUE(reqs[0].signature_ok);
    // The role name is assembled from the profile: account "123" and role "admin" give
    // krn:iam::123:role/admin.
    EXPECT_EQ(reqs[0].params.find("RoleKrn")->second, "krn:iam::123:role/admin");
    EXPECT_EQ(reqs[0].params.find("DurationSeconds")->second, "3600");
    EXPECT_NE(reqs[0].headers.find("authorization")->second.find("/cn-test/sts/request"), std::string::npos);

    // Served from the cache up to the local expiry (3540 s), then assumed anew
    // under a new session name.
    world->now.secs += 3540;
    // At exactly 3540 s, the requested 3600 s less one minute, the credentials still count as
    // fresh, so the request count stays at one.
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::StsAssumeRole).size(), 1u);
    // One nanosecond beyond the expiry is enough to make them stale.
    world->now.nanos = 1;
    ASSERT_TRUE(p.retrieve());
    reqs = fake.requests(NorrixRoute::StsAssumeRole);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_NE(reqs[0].params.find("RoleSessionName")->second, reqs[1].params.find("RoleSessionName")->second);
}

TEST_F(StsFixture, WrongSecretIsRefusedWithoutRetryOrLeak) {
    // Registers the same key id with a different secret, so the signature made from the profile no
    // longer matches.
    fake.add_sts_key("AKUSER", "another-secret");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "StsProviderAssumeRole");
    // A 403 is not a retryable status, so a single request proves that the refusal ended the
    // attempt at once.
    EXPECT_EQ(fake.requests(NorrixRoute::StsAssumeRole).size(), 1u);
    auto* f = first_http_failure(r.error());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->status, 403);
    EXPECT_EQ(f->error_code, "SignatureDoesNotMatch");
    // Searches the whole chain, because the secret or the user's session token could as well turn
    // up in a cause.
    auto text = all_text(r.error());
    EXPECT_EQ(text.find("SECRET-user-sk"), std::string::npos);
    EXPECT_EQ(text.find("user-token"), std::string::npos);
}

// The scripted replies are used up first, then the fake answers normally. That is why one scripted
// Throttling reply leads to two requests and a success. Status and message are compared only for
// StsProviderAssumeRole.
TEST_F(StsFixture, RetryAndReplyTable) {
    struct Case {
        std::string name;
        std::vector<FakeReply> script;
        std::size_t requests;
        std::string code;  // empty: success
        std::uint16_t status = 0;
        std::string message = {};
    };
    const std::string html = "<html>busy</html>";
    // STS gets at most four attempts. A body that is not JSON becomes the message itself, with the
    // request id taken from the x-qm-logid header. Throttling is retried by its code in spite of
    // status 400, and a redirect is reported as a failure. An Error object in a 200 reply wins
    // even when it is empty and credentials are present. Failures found in the body of a 2xx
    // reply, such as a null result, carry status 0 unless the service itself reported an error.
    std::vector<Case> cases = {
        {"503 html four times", {{503, html, {{"x-qm-logid", "log-1"}}, "text/html"}, {503, html, {{"x-qm-logid", "log-1"}}, "text/html"},
                                 {503, html, {{"x-qm-logid", "log-1"}}, "text/html"}, {503, html, {{"x-qm-logid", "log-1"}}, "text/html"}},
         4, "StsProviderAssumeRole", 503, html},
        {"throttling code then success",
         {{400, R"({"ResponseMetadata":{"RequestId":"r","Error":{"Code":"Throttling","Message":"slow down"}}})"}}, 2, ""},
        {"other code once",
         {{400, R"({"ResponseMetadata":{"RequestId":"r","Error":{"Code":"AccessDenied","Message":"no"}}})"}}, 1,
         "StsProviderAssumeRole", 400, "no"},
        {"500 is not retried", {{500, "oops"}}, 1, "StsProviderAssumeRole", 500, "oops"},
        {"redirect is not followed", {{302, "moved", {{"Location", "http://127.0.0.1:1/"}}, "text/plain"}}, 1,
         "StsProviderAssumeRole", 302, "moved"},
        {"result null", {{200, R"({"Result":null})"}}, 1, "StsProviderAssumeRole", 0,
         "STS response did not contain credentials"},
        {"error wins over credentials",
         {{200, R"({"ResponseMetadata":{"Error":{}},"Result":{"Credentials":{"AccessKeyId":"a","SecretAccessKey":"b"}}})"}}, 1,
         "StsProviderAssumeRole", 200, ""},
        {"keys missing in a 2xx reply", {{200, R"({"Result":{"Credentials":{"AccessKeyId":"a"}}})"}}, 1, "StsProviderEmpty"},
        {"not json", {{200, "nope"}}, 1, "StsProviderAssumeRole", 0, ""},
    };
    for (auto& c : cases) {
        // A new fake and a new world per row keep request counts and sleeps from adding up across
        // rows. The config file can be shared, since the address comes from the context.
        NorrixFake f;
        f.add_sts_key("AKUSER", "SECRET-user-sk");
        auto w = std::make_shared<TestWorld>();
        f.script(NorrixRoute::StsAssumeRole, c.script);
        CliProvider p(config, std::string("p"), make_context(w, f.base_url()));
        auto r = p.retrieve();
        EXPECT_EQ(f.requests(NorrixRoute::StsAssumeRole).size(), c.requests) << c.name;
        // Sleeps happen between attempts only, so four requests mean three sleeps and a single
        // request means none. Unlike the token refresh, the STS wait is a constant second without
        // jitter.
        EXPECT_EQ(w->sleeps.size(), c.requests - 1) << c.name;
        for (auto d : w->sleeps) EXPECT_EQ(d, std::chrono::seconds(1)) << c.name;
        if (c.code.empty()) {
            EXPECT_TRUE(r) << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code(), c.code) << c.name;
        // StsProviderEmpty means that the exchange worked but a key was missing, so the HTTP
        // checks below do not apply to it.
        if (c.code != "StsProviderAssumeRole") continue;
        auto* hf = first_http_failure(r.error());
        ASSERT_NE(hf, nullptr) << c.name;
        EXPECT_EQ(hf->status, c.status) << c.name;
        // The rest of this message is the parser's own wording, so only the prefix is compared.
        if (c.name == "not json")
            EXPECT_TRUE(hf->message.starts_with("failed to decode STS response: ")) << hf->message;
        else
            EXPECT_EQ(hf->message, c.message) << c.name;
        if (c.status == 503) {
            EXPECT_EQ(hf->request_id, "log-1");
        }
    }
}

TEST_F(StsFixture, RefusedConnectionIsRetriedFourTimes) {
    // Has to be set before provider() is called, because the provider is built from ctx. The test
    // counts on nothing listening on port 1.
    ctx.endpoints.sts = "127.0.0.1:1";
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "StsProviderAssumeRole");
    // No request reaches the fake, so the attempts are counted through the sleeps: three waits
    // mean four attempts.
    EXPECT_EQ(world->sleeps.size(), 3u);
    ASSERT_TRUE(first_http_failure(r.error())->transport);
}

// ---------------------------------------------------------------- OIDC

TEST_F(ModesFixture, OidcExchangesTheTokenFile) {
    // The newline at the end of the file is part of the token. It must reach the service as %0A,
    // and the fake is told to expect it too.
    auto token = dir.write("token", "oidc-token-value\n");
    fake.set_oidc_token("oidc-token-value\n");
    // The file path and the role are padded with blanks to show that both are trimmed. The blank
    // inside the role stays and is sent as a plus.
    write_config(profile_config(R"({"mode":"oidc","oidc-token-file":"  )" + token.string() +
                                R"( ","role-krn":" krn:iam::1:role/r x ","disable-ssl":true})"));
    auto p = provider();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(c->provider_name, "OIDC");
    auto reqs = fake.requests(NorrixRoute::StsOidc);
    ASSERT_EQ(reqs.size(), 1u);
    // Action and version travel in the query, while the token and the other parameters go in the
    // form body, which keeps the token out of the URL.
    EXPECT_EQ(reqs[0].target, "/?Action=AssumeRoleWithOIDC&Version=2018-01-01");
    EXPECT_EQ(reqs[0].body,
              "DurationSeconds=3660&OIDCToken=oidc-token-value%0A&RoleKrn=krn%3Aiam%3A%3A1%3Arole%2Fr+x"
              "&RoleSessionName=norrix-go-sdk-oidc-session");
    // Expiry is the granted one minus a minute: 2029-12-31T23:59:00Z.
    world->now = Instant{1893455940, 0};
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::StsOidc).size(), 1u);
    // The expiry instant itself was still fresh; one second later the token file has to be
    // exchanged again.
    world->now.secs += 1;
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::StsOidc).size(), 2u);
}

TEST_F(ModesFixture, OidcFailures) {
    auto token = dir.write("token", "t");
    fake.set_oidc_token("t");
    write_config(profile_config(R"({"mode":"oidc","oidc-token-file":")" + token.string() +
                                R"(","role-krn":"r","disable-ssl":true})"));
    // Four throttled replies use up all attempts and also empty the script, so the next step meets
    // the fake's normal answer again.
    fake.script(NorrixRoute::StsOidc, std::vector<FakeReply>(4, FakeReply{429, "slow"}));
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "OIDCAssumeRole");
    EXPECT_EQ(fake.requests(NorrixRoute::StsOidc).size(), 4u);

    // The keys in this reply are good, but without an expiry the credentials could not be cached
    // correctly, so the fetch fails. The parse error comes through with its own code, whereas the
    // instance metadata mode wraps it.
    fake.oidc_expiration = "";
    r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliTokenExpirationParse");
    EXPECT_EQ(r.error().message(), "expires_at is empty");

    // The expiry is valid here, which leaves the missing access key id as the reason for the
    // failure.
    fake.script(NorrixRoute::StsOidc, {{200, R"({"Result":{"Credentials":{"SecretAccessKey":"s","ExpiredTime":"2030-01-01T00:00:00Z"}}})"}});
    r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "OIDCCredentialsEmpty");

    // Bytes that are not UTF-8 count as a failure to read the file. The message names the path,
    // not the content.
    dir.write("token", "\xFF\xFE");
    r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "OIDCTokenFileLoad");
    EXPECT_EQ(r.error().message(), "failed to read OIDC token file " + token.string());
}

// ---------------------------------------------------------------- IMDS

TEST_F(ModesFixture, InstanceMetadataNeedsTheSessionTokenAndNoProxy) {
    // The role name holds a blank and a slash on purpose. As a path segment they must become %20
    // and %2F; a raw slash would address a different resource.
    fake.set_imds_role("web role/1");
    write_config(profile_config(R"({"mode":"ecsrole","role-name":" web role/1 "})"));
    // A proxy in the process environment must not be used for the metadata service.
    mirel::test::EnvGuard proxy("http_proxy", "http://127.0.0.1:1");
    auto p = provider();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(c->provider_name, "EcsRoleProvider");
    auto creds = fake.requests(NorrixRoute::ImdsCredentials);
    ASSERT_EQ(creds.size(), 1u);
    EXPECT_EQ(creds[0].target, "/norxstack/latest/iam/security_credentials/web%20role%2F1");
    // The session token is requested first, with a lifetime of 21600 s (six hours) stated in a
    // header.
    EXPECT_EQ(fake.requests(NorrixRoute::ImdsToken)[0].headers.find("x-norx-ecs-metadata-token-ttl-seconds")->second,
              "21600");
    // 2030-01-01T08:00:00+08:00 is midnight UTC; fresh until five minutes before.
    world->now = Instant{1893456000 - 301, 0};
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::ImdsCredentials).size(), 1u);
    // Now exactly 300 s are left, which already counts as stale, so the next call fetches again.
    world->now.secs += 1;
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::ImdsCredentials).size(), 2u);
}

TEST_F(ModesFixture, InstanceMetadataFailureTable) {
    write_config(profile_config(R"({"mode":"ecsrole","role-name":"r"})"));
    fake.set_imds_role("r");
    // An absent value for disabled means that the variable is not set at all. An empty script
    // leaves the fake to answer normally.
    struct Case {
        std::string name;
        std::optional<std::string> disabled;
        std::vector<FakeReply> token_script, cred_script;
        std::string code;  // empty: success
        std::size_t token_requests;
    };
    // Only the word true, in any case but without blanks, turns the mode off; "1" and " true" do
    // not. The token request accepts status 200 alone, so 201 is retried to the limit of four. The
    // expiry is read from ExpiredTime only, so a reply with Expiration counts as having none. A
    // 403 for the credentials is retried here, unlike in STS, and the session token is kept across
    // those attempts.
    std::vector<Case> cases = {
        {"disabled TRUE", "TRUE", {}, {}, "EcsRoleDisabled", 0},
        {"disabled 1", "1", {}, {}, "", 1},
        {"disabled with a blank", " true", {}, {}, "", 1},
        {"token 201", std::nullopt, std::vector<FakeReply>(4, FakeReply{201, "tok"}), {}, "EcsRoleTokenFailed", 4},
        {"blank token", std::nullopt, {{200, " \n"}}, {}, "EcsRoleTokenEmpty", 1},
        {"empty secret", std::nullopt, {}, {{200, R"({"AccessKeyId":"a","SecretAccessKey":"","ExpiredTime":"x"})"}},
         "EcsRoleCredentialsEmpty", 1},
        {"Expiration key", std::nullopt, {}, {{200, R"({"AccessKeyId":"a","SecretAccessKey":"s","Expiration":"2030-01-01T00:00:00Z"})"}},
         "EcsRoleExpirationParse", 1},
        {"credentials 403 four times", std::nullopt, {}, std::vector<FakeReply>(4, FakeReply{403, "denied", {{"x-qm-logid", "L"}}}),
         "EcsRoleCredentialsFailed", 1},
    };
    for (auto& c : cases) {
        // The world is shared by the rows, so the variable has to be erased when a row does not
        // set it; otherwise the value of the row before would still apply.
        if (c.disabled)
            world->env["NORRIX_ECS_METADATA_DISABLED"] = *c.disabled;
        else
            world->env.erase("NORRIX_ECS_METADATA_DISABLED");
        NorrixFake f;
        f.set_imds_role("r");
        f.script(NorrixRoute::ImdsToken, c.token_script);
        f.script(NorrixRoute::ImdsCredentials, c.cred_script);
        CliProvider p(config, std::string("p"), make_context(world, f.base_url()));
        auto r = p.retrieve();
        EXPECT_EQ(f.requests(NorrixRoute::ImdsToken).size(), c.token_requests) << c.name;
        if (c.code.empty()) {
            EXPECT_TRUE(r) << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code(), c.code) << c.name;
        if (c.code == "EcsRoleExpirationParse") {
            // The message ends after the colon because the value it would quote is empty; the
            // actual reason is found in the cause.
            EXPECT_EQ(r.error().message(), "failed to parse credential expiration: ");
            EXPECT_NE(all_text(r.error()).find("expires_at is empty"), std::string::npos);
        }
        if (c.code == "EcsRoleCredentialsFailed") {
            EXPECT_EQ(r.error().message(), "failed to get credentials for role r from IMDS");
            EXPECT_EQ(first_http_failure(r.error())->request_id, "L");
            // Four credential requests against one token request show that the retry covers only
            // the second step.
            EXPECT_EQ(f.requests(NorrixRoute::ImdsCredentials).size(), 4u);
        }
    }
}

// ---------------------------------------------------------------- SSO

struct SsoFixture : ModesFixture {
    std::filesystem::path cache;
    std::string cache_text;
    // Leaves a cache whose access token is due, since it expires exactly 60 s after the test
    // clock, and whose refresh token the fake accepts. A test that needs another state calls
    // write_sso again.
    void SetUp() override {
        fake.set_sso_client("client-1", "CLIENT-SECRET");
        fake.add_sso_refresh_token("REFRESH-1");
        write_sso("cn-test");
    }
    // Writes the config and the matching token cache. The values are pasted into JSON without
    // escaping, so a caller can pass an escape sequence for the parser to decode.
    void write_sso(const std::string& region, const std::string& access = "old-access",
                   const std::string& expires_at = "2025-01-02T03:05:05Z", const std::string& refresh = "REFRESH-1") {
        write_config(profile_config(R"({"mode":"sso","sso-session-name":" my-sso ","account-id":" 42 ","role-name":"dev ops"})",
                                    R"({"my-sso":{"start-url":"https://start.example.com/","region":")" + region + R"("}})"));
        // The cache path depends on the config path, the start URL and the session name. The
        // profile spells that name with blanks around it, so the lookup works only if the name is
        // trimmed first.
        cache = sso_cache_file(config, "https://start.example.com/", "my-sso");
        // The client secret expiry is given in milliseconds here, though other tests use seconds;
        // the unit is told from the size of the number. The "extra" key shows that unknown fields
        // are tolerated.
        cache_text = R"({"access_token":")" + access + R"(","expires_at":")" + expires_at +
                     R"(","client_id":"client-1","client_secret":"CLIENT-SECRET","client_secret_expires_at":1893456000000,"refresh_token":")" +
                     refresh + R"(","extra":[1]})";
        std::filesystem::create_directories(cache.parent_path());
        // The write helper takes a path relative to the temporary directory, so the absolute cache
        // path is converted back.
        dir.write(std::filesystem::relative(cache, dir.path()).string(), cache_text);
    }
};

TEST_F(SsoFixture, RefreshesThenAsksThePortal) {
    auto p = provider();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(*c, (Credentials{"ASIAFAKEKEY", "fake-secret-key", "fake-session-token", "CliProvider"}));
    auto tok = fake.requests(NorrixRoute::SsoToken);
    ASSERT_EQ(tok.size(), 1u);
    // The refresh goes out as JSON with its fields in this order, unlike the console login, which
    // sends a form.
    EXPECT_EQ(tok[0].body,
              R"({"grant_type":"refresh_token","client_id":"client-1","client_secret":"CLIENT-SECRET","refresh_token":"REFRESH-1"})");
    // The region became the first label of the host, which shows that it was put into the address
    // template.
    EXPECT_EQ(tok[0].headers.find("host")->second, "cn-test.localhost:" + std::to_string(fake.port()));
    auto portal = fake.requests(NorrixRoute::SsoPortal);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(portal[0].target, "/federation/credentials?account_id=42&role_name=dev+ops");
    // The portal must receive the access token that the refresh has just returned, not the
    // "old-access" from the file.
    EXPECT_EQ(portal[0].headers.find("x-wq-cloudidentity-bearer-token")->second, "sso-access-1");
    // The maker tool's cache file is only read.
    EXPECT_EQ(mirel::test::read_file(cache), cache_text);
    // Fresh until 60 s before the portal's expiry (2030-01-01T00:00:00Z).
    world->now = Instant{1893456000 - 61, 0};
    ASSERT_TRUE(p.retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::SsoPortal).size(), 1u);
}

TEST_F(SsoFixture, FreshAccessTokenSkipsTheRefresh) {
    // The portal of the fake accepts only tokens it knows, so a token that was not obtained
    // through a refresh has to be registered.
    fake.add_sso_access_token("live-access");
    write_sso("cn-test", "live-access", "2025-01-02T03:05:06Z");  // 61 s ahead
    ASSERT_TRUE(provider().retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 0u);
    write_sso("cn-test", "live-access", "2025-01-02T11:05:05+08:00");  // exactly 60 s ahead: due
    // A new provider reads the rewritten file. With the first one, the credentials fetched above
    // would still be fresh and the refresh would not be reached.
    ASSERT_TRUE(provider().retrieve());
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 1u);
}

TEST_F(SsoFixture, CraftedRegionNeverCarriesTheTokenAnywhere) {
    // The region is refused while the address is being built, so the refresh token does not leave
    // the process.
    write_sso("evil.example.com#");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliSsoTokenRefreshFailed");
    // Two sleeps mean three attempts: a refused region goes through the same retry loop as a
    // failed connection.
    EXPECT_EQ(world->sleeps.size(), 2u);
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 0u);
    EXPECT_EQ(all_text(r.error()).find("REFRESH-1"), std::string::npos);
}

TEST_F(SsoFixture, RejectedRefreshWithUnchangedFile) {
    // The fake does not know this refresh token and answers invalid_grant. The cache is then read
    // again, but it still holds the same token, so a second request would be pointless and the
    // user is told to log in.
    write_sso("cn-test", "old", "2025-01-02T03:05:05Z", "REFRESH-REVOKED");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliSsoTokenRefreshExpired");
    EXPECT_EQ(r.error().message(),
              "SSO refresh token has been rejected by the authorization server; please run 'qo sso login' to re-authenticate");
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 1u);
    auto text = all_text(r.error());
    // The outer error says what to do, while the rejection itself stays in the chain as its cause.
    EXPECT_NE(text.find("CliSsoTokenRefreshInvalidGrant"), std::string::npos);
    for (auto secret : {"REFRESH-REVOKED", "CLIENT-SECRET"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(SsoFixture, RejectedRefreshReloadsARenewedFile) {
    // In memory: an old refresh token; on disk: the one a new login wrote.
    SsoState s{cache, CliProfile{}, "p", config, "cn-test", std::nullopt, {}};
    s.profile.account_id = "42";
    s.profile.role_name = "dev";
    auto loaded = load_sso_token_cache(cache);
    ASSERT_TRUE(loaded);
    s.token = *loaded;
    // Only the refresh token differs from the file, so the outcome depends on whether the reload
    // picks up the other one.
    s.token->refresh_token = "REFRESH-OLD";
    DynamicSource src{SourceKind::Sso, std::move(s)};
    auto c = fetch_credentials(ctx, src);
    ASSERT_TRUE(c) << all_text(c.error());
    // The first request carries REFRESH-OLD and is rejected; the second carries REFRESH-1 from the
    // file and succeeds.
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 2u);

    // The file deleted between the load and the reload.
    SsoState s2{cache, CliProfile{}, "p", config, "cn-test", *loaded, {}};
    s2.token->refresh_token = "REFRESH-OLD";
    // The rejection still triggers a reload, but now the file is gone. The result is a plain
    // refresh failure and not "expired", since nobody can tell whether a newer login exists.
    std::filesystem::remove(cache);
    DynamicSource src2{SourceKind::Sso, std::move(s2)};
    auto r = fetch_credentials(ctx, src2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliSsoTokenRefreshFailed");
    EXPECT_NE(r.error().message().find("failed to reload cache from disk: CliSsoTokenCacheLoad: "), std::string::npos);
}

TEST_F(SsoFixture, ReloadedFileWithFreshAccessTokenNeedsNoRefresh) {
    fake.add_sso_access_token("renewed-access");
    // The file holds an access token valid until 04:00, almost an hour ahead. Its refresh token is
    // unknown to the fake, so an attempt to use it would fail the test.
    write_sso("cn-test", "renewed-access", "2025-01-02T04:00:00Z", "REFRESH-NEW");
    SsoState s{cache, CliProfile{}, "p", config, "cn-test", std::nullopt, {}};
    s.profile.account_id = "42";
    s.profile.role_name = "dev";
    // The token in memory is expired and its refresh token is rejected, which forces the reload.
    s.token = SsoTokenCache{"stale", "2025-01-01T00:00:00Z", "client-1", "CLIENT-SECRET", 1893456000, "REFRESH-REVOKED"};
    DynamicSource src{SourceKind::Sso, std::move(s)};
    auto c = fetch_credentials(ctx, src);
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(fake.requests(NorrixRoute::SsoToken).size(), 1u);  // only the rejected one
    EXPECT_EQ(fake.requests(NorrixRoute::SsoPortal).size(), 1u);
}

TEST_F(SsoFixture, ControlByteInTheTokenFailsBeforeSending) {
    write_sso("cn-test", "bad\\u0001token", "2025-01-02T04:00:00Z");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliSsoPortalCredentials");
    // The header check stops the request before it is sent. It still counts as a failed attempt,
    // hence the two sleeps, and the error must not repeat the token.
    EXPECT_EQ(fake.requests(NorrixRoute::SsoPortal).size(), 0u);
    EXPECT_EQ(world->sleeps.size(), 2u);
    EXPECT_EQ(all_text(r.error()).find("bad\x01token"), std::string::npos);
}

TEST_F(SsoFixture, TokenAndPortalRetryTable) {
    // The route says which of the two services gets the script; the other one answers normally.
    struct Case {
        std::string name;
        NorrixRoute route;
        std::vector<FakeReply> script;
        std::size_t requests;
        std::string code;
    };
    // Both services are limited to three attempts, one fewer than STS. A 401 with invalid_grant is
    // a plain failure, because only a 400 counts as a rejected grant. A 200 reply can still fail:
    // on bad JSON, a blank access token, a missing expires_in, a null result, an embedded error or
    // a blank key, and none of these is retried.
    std::vector<Case> cases = {
        {"token 503 x3", NorrixRoute::SsoToken, std::vector<FakeReply>(3, FakeReply{503, ""}), 3, "CliSsoTokenRefreshFailed"},
        {"token 401", NorrixRoute::SsoToken, {{401, R"({"error":"invalid_grant"})"}}, 1, "CliSsoTokenRefreshFailed"},
        {"token 200 not json", NorrixRoute::SsoToken, {{200, "<html>"}}, 1, "CliSsoTokenRefreshFailed"},
        {"token blank access", NorrixRoute::SsoToken, {{200, R"({"access_token":" ","expires_in":5})"}}, 1, "CliSsoTokenRefreshEmpty"},
        {"token no expires_in", NorrixRoute::SsoToken, {{200, R"({"access_token":"a"})"}}, 1, "CliSsoTokenRefreshExpiresIn"},
        {"portal 503 x3", NorrixRoute::SsoPortal, std::vector<FakeReply>(3, FakeReply{503, ""}), 3, "CliSsoPortalCredentials"},
        {"portal 429 then ok", NorrixRoute::SsoPortal, {{429, ""}}, 2, ""},
        {"portal result null", NorrixRoute::SsoPortal, {{200, R"({"Result":null})"}}, 1, "CliSsoPortalCredentials"},
        {"portal error in 200", NorrixRoute::SsoPortal,
         {{200, R"({"ResponseMetadata":{"RequestId":"q","Error":{"Code":"C","Message":"M"}},"Result":{"RoleCredentials":{}}})"}}, 1,
         "CliSsoPortalCredentials"},
        {"portal blank key", NorrixRoute::SsoPortal,
         {{200, R"({"Result":{"RoleCredentials":{"AccessKeyId":" ","SecretAccessKey":"s"}}})"}}, 1, "CliSsoPortalCredentialsEmpty"},
        {"portal 403 plain", NorrixRoute::SsoPortal, {{403, "forbidden", {{"x-qm-logid", "abc"}}, "text/plain"}}, 1,
         "CliSsoPortalCredentials"},
    };
    for (auto& c : cases) {
        NorrixFake f;
        f.set_sso_client("client-1", "CLIENT-SECRET");
        f.add_sso_refresh_token("REFRESH-1");
        f.script(c.route, c.script);
        auto w = std::make_shared<TestWorld>();
        CliProvider p(config, std::string("p"), make_context(w, f.base_url()));
        auto r = p.retrieve();
        EXPECT_EQ(f.requests(c.route).size(), c.requests) << c.name;
        // The unscripted service succeeds at once and adds no sleeps, so the total belongs to the
        // scripted route.
        ASSERT_EQ(w->sleeps.size(), c.requests - 1) << c.name;
        for (std::size_t i = 0; i < w->sleeps.size(); ++i) {
            // The shift doubles the base: 200 ms before the second attempt, 400 ms before the
            // third, each with less than 100 ms of jitter on top.
            auto lo = 200 << i;
            EXPECT_TRUE(w->sleeps[i].count() >= lo && w->sleeps[i].count() < lo + 100) << c.name;
        }
        if (c.code.empty()) {
            EXPECT_TRUE(r) << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code(), c.code) << c.name;
        // Read only in the rows named below, whose failures do carry an HTTP part.
        auto* hf = first_http_failure(r.error());
        if (c.name == "token 200 not json") {
            EXPECT_TRUE(hf->message.starts_with("failed to decode response: "));
        }
        if (c.name == "portal result null") {
            EXPECT_EQ(hf->message, "GetRoleCredentials succeeded but response was empty");
        }
        // The details come from the body of a 200 reply, so the status stays 200 while code and
        // request id are those the service reported.
        if (c.name == "portal error in 200") {
            EXPECT_EQ(hf->status, 200);
            EXPECT_EQ(hf->error_code, "C");
            EXPECT_EQ(hf->request_id, "q");
        }
        // With a body that is not JSON the text becomes the message, the id comes from the header
        // and no error code exists.
        if (c.name == "portal 403 plain") {
            EXPECT_EQ(hf->message, "forbidden");
            EXPECT_EQ(hf->request_id, "abc");
            EXPECT_EQ(hf->error_code, std::nullopt);
        }
    }
}

TEST_F(SsoFixture, CacheFileErrors) {
    struct Case {
        std::string text;
        std::string code;
    };
    // None of these files holds a usable access token, so those that parse lead on to the refresh
    // and fail on what it needs. A missing client secret expiry is an error of its own. 1700000000
    // lies before the test clock and counts as expired; 1893456000 lies after it, so only the
    // client id and secret are missing there.
    for (const auto& c : std::vector<Case>{{" \n", "CliSsoTokenCacheEmpty"},
                                           {"{", "CliSsoTokenCacheUnmarshal"},
                                           {"{}", "CliSsoTokenRefreshMissing"},
                                           {R"({"refresh_token":"r","client_id":"i","client_secret":"s"})",
                                            "CliSsoTokenRefreshExpiresParse"},
                                           {R"({"refresh_token":"r","client_id":"i","client_secret":"s","client_secret_expires_at":1700000000})",
                                            "CliSsoTokenRefreshExpired"},
                                           {R"({"refresh_token":"r","client_secret_expires_at":1893456000})",
                                            "CliSsoTokenClientMissing"}}) {
        dir.write(std::filesystem::relative(cache, dir.path()).string(), c.text);
        auto r = provider().retrieve();
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().code(), c.code) << c.text;
    }
}

// ---------------------------------------------------------------- console login

struct ConsoleFixture : ModesFixture {
    std::filesystem::path cache;
    std::string cache_text;
    // Sets the cache directory through the environment but writes no cache file; the test for a
    // missing file depends on that. The file name is the SHA-1 of the session name after trimming,
    // so the blanks in the profile must not change it.
    void SetUp() override {
        world->env["NORRIX_LOGIN_CACHE_DIRECTORY"] = (dir / "logins").string();
        fake.add_console_refresh_token("CONSOLE-REFRESH");
        write_config(profile_config(R"({"mode":"console-login","login-session":" console-session "})"));
        cache = dir / "logins" / "d444117e50bdad0281f7c908900866e6c794eb27.json";
    }
    // The token expires at issued_at plus expires_in. The defaults give 2025-01-01T01:00:00Z, more
    // than a day before the test clock, so a cache written with them needs a refresh.
    void write_cache(const std::string& endpoint, const std::string& issued_at = "2025-01-01T00:00:00Z",
                     std::int64_t expires_in = 3600, const std::string& refresh = "CONSOLE-REFRESH") {
        // The key id and the scope are padded with blanks to show that they are treated
        // differently: the key id is trimmed, the scope is sent as it stands.
        cache_text = R"({"access_token":{"access_key_id":" AKC ","secret_access_key":"SKC","session_token":"TKC"},"issued_at":")" +
                     issued_at + R"(","expires_in":)" + std::to_string(expires_in) +
                     R"(,"refresh_token":")" + refresh + R"(","client_id":"cid","scope":" a b ","endpoint_url":")" + endpoint + R"("})";
        dir.write("logins/d444117e50bdad0281f7c908900866e6c794eb27.json", cache_text);
    }
};

TEST_F(ConsoleFixture, CachedTokenUsedWhileFresh) {
    // Issued at the very time of the test clock, so the full 3600 s remain and no request may be
    // made.
    write_cache(fake.base_url(), "2025-01-02T03:04:05Z", 3600);
    auto p = provider();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(*c, (Credentials{"AKC", "SKC", "TKC", "CliProvider"}));
    EXPECT_EQ(fake.requests(NorrixRoute::ConsoleToken).size(), 0u);
}

TEST_F(ConsoleFixture, AccessTokenAsAJsonString) {
    // The service may deliver the token as JSON text inside a string, with the inner quotes
    // escaped, and the reader has to accept both forms. With 61 s left it is just fresh enough to
    // be used.
    dir.write("logins/d444117e50bdad0281f7c908900866e6c794eb27.json",
              R"({"access_token":"{\"access_key_id\":\"A\",\"secret_access_key\":\"S\",\"session_token\":\"T\"}",)"
              R"("issued_at":"2025-01-02T03:04:05Z","expires_in":61})");
    auto c = provider().retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(*c, (Credentials{"A", "S", "T", "CliProvider"}));
    // One minute of life or less: refreshed (and this cache cannot be).
    dir.write("logins/d444117e50bdad0281f7c908900866e6c794eb27.json",
              R"({"access_token":{"access_key_id":"A","secret_access_key":"S","session_token":"T"},)"
              R"("issued_at":"2025-01-02T03:04:05Z","expires_in":60})");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliConsoleLoginRefreshTokenMissing");
}

TEST_F(ConsoleFixture, ExpiredTokenIsRefreshedInMemory) {
    // The doubled slash at the end must not show up in the request target checked below.
    write_cache(fake.base_url() + "//");
    auto c = provider().retrieve();
    ASSERT_TRUE(c) << all_text(c.error());
    EXPECT_EQ(c->access_key_id, "ASIAFAKEKEY");
    auto reqs = fake.requests(NorrixRoute::ConsoleToken);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/authorize/oauth/token");
    // The form keeps this order instead of sorting its keys, and the outer blanks of the scope
    // survive as plus signs.
    EXPECT_EQ(reqs[0].body, "grant_type=refresh_token&client_id=cid&refresh_token=CONSOLE-REFRESH&scope=+a+b+");
    // The renewed token stays in memory; the file belongs to the login tool and must remain byte
    // for byte the same.
    EXPECT_EQ(mirel::test::read_file(cache), cache_text);
}

TEST_F(ConsoleFixture, PlainHttpOnlyForLoopback) {
    // Plain http to a remote host would expose the refresh token on the network. The endpoint
    // comes from the cache file, so it has to be checked at the time of use.
    write_cache("http://signin.example.com");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliConsoleLoginRefreshTokenFailed");
    // Two sleeps again mean three attempts before the failure is reported.
    EXPECT_EQ(world->sleeps.size(), 2u);
    EXPECT_EQ(all_text(r.error()).find("CONSOLE-REFRESH"), std::string::npos);
}

TEST_F(ConsoleFixture, RejectedRefreshAndFailureTable) {
    // The fake was never given this token and rejects it. The outcome is the "expired" code with
    // the advice to log in, kept apart from the general failure code in the table below.
    write_cache(fake.base_url(), "2025-01-01T00:00:00Z", 3600, "REVOKED");
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliConsoleLoginRefreshTokenExpired");
    EXPECT_EQ(r.error().message(),
              "console-login refresh token has been rejected by signin service; please run 'qo login' to re-authenticate");
    EXPECT_EQ(all_text(r.error()).find("REVOKED"), std::string::npos);

    struct Case {
        std::string name;
        std::vector<FakeReply> script;
        std::size_t requests;
        std::string code;
    };
    write_cache(fake.base_url());
    // A 401 is not a rejected grant even with that error text. A granted lifetime of 60 s is
    // refused, because the one-minute margin would make the new token stale at once. An access
    // token that is not the expected JSON is refused under the same code.
    for (auto& c : std::vector<Case>{
             {"503 then ok", {{503, ""}}, 2, ""},
             {"503 x3", std::vector<FakeReply>(3, FakeReply{503, ""}), 3, "CliConsoleLoginRefreshTokenFailed"},
             {"401 invalid_grant", {{401, R"({"error":"invalid_grant"})"}}, 1, "CliConsoleLoginRefreshTokenFailed"},
             {"expires_in 60", {{200, R"({"access_token":"{\"access_key_id\":\"a\",\"secret_access_key\":\"b\",\"session_token\":\"c\"}","expires_in":60})"}},
              1, "CliConsoleLoginAccessTokenInvalid"},
             {"token not json", {{200, R"({"access_token":"nope","expires_in":600})"}}, 1, "CliConsoleLoginAccessTokenInvalid"},
         }) {
        NorrixFake f;
        f.add_console_refresh_token("CONSOLE-REFRESH");
        f.script(NorrixRoute::ConsoleToken, c.script);
        // The endpoint is stored in the cache file, so the file has to be rewritten for the
        // address of each new fake.
        write_cache(f.base_url());
        auto w = std::make_shared<TestWorld>();
        // A new world starts without the cache directory variable; without this copy the provider
        // would not look in the test's directory.
        w->env = world->env;
        CliProvider p(config, std::string("p"), make_context(w, f.base_url()));
        auto res = p.retrieve();
        EXPECT_EQ(f.requests(NorrixRoute::ConsoleToken).size(), c.requests) << c.name;
        if (c.code.empty()) {
            EXPECT_TRUE(res) << c.name;
            continue;
        }
        ASSERT_FALSE(res) << c.name;
        EXPECT_EQ(res.error().code(), c.code) << c.name;
    }
}

TEST_F(ConsoleFixture, CacheFileErrors) {
    // SetUp writes no cache, so the first call meets a missing file, which has a code of its own.
    auto r = provider().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliConsoleLoginCacheMissing");
    struct Case {
        std::string text, code;
    };
    // Parsing is strict: a byte order mark, a fraction in expires_in and a null scope are all
    // refused. An empty object does parse, but with no token to use it leads to the refresh, which
    // first asks for the refresh token and then for the client id.
    for (const auto& c : std::vector<Case>{{"\n  ", "CliConsoleLoginCacheEmpty"},
                                           {"\xEF\xBB\xBF{}", "CliConsoleLoginCacheUnmarshal"},
                                           {R"({"expires_in":3600.0})", "CliConsoleLoginCacheUnmarshal"},
                                           {R"({"scope":null})", "CliConsoleLoginCacheUnmarshal"},
                                           {"{}", "CliConsoleLoginRefreshTokenMissing"},
                                           {R"({"refresh_token":"r"})", "CliConsoleLoginClientIDMissing"}}) {
        dir.write("logins/d444117e50bdad0281f7c908900866e6c794eb27.json", c.text);
        auto res = provider().retrieve();
        ASSERT_FALSE(res) << c.text;
        EXPECT_EQ(res.error().code(), c.code) << c.text;
    }
}

}  // namespace
}  // namespace mirel::norrix

// `qo-filaro auth login|status|logout` against the loopback OAuth fake, with
// a virtual clock: the device flow through every scripted outcome, what is
// refused before the device request, and the status and logout records.

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/token_manager.hpp"
#include "filaro/handler/meta/auth.hpp"
#include "filaro/handler/shared/context.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono_literals;
using test::FilaroFake;
using test::FilaroFakeOptions;
using test::OAuthOutcome;
using test::OAuthRoute;
namespace fs = std::filesystem;

// Runs the auth commands in process against a fake server and checks each through its result, the
// fake's request journal, the prompt stream and the credentials file in a temporary home. A test
// queues outcomes before it logs in; the polls use them up in order, and once the queue is empty a
// poll gets the token, because the clock approves the device during each wait. Several tests run a
// chain of commands on one fixture, so the environment, flags and files left by one step are input
// to the next. The provider factory for unified mode is global and is reset by the tests that set
// it.
OAuthOutcome scripted_outcome(OAuthOutcome::Kind kind, std::string retry_after = "1", std::optional<std::uint64_t> interval = {}) {
    OAuthOutcome o;
    o.kind = kind;
    o.retry_after = std::move(retry_after);
    o.interval = interval;
    return o;
}

// Waits pass instantly; every wait is noted. The user approves at the first
// wait; Ctrl-C comes at wait `cancel_at` (1-based) when set.
class VirtualClock : public LoginClock {
public:
    explicit VirtualClock(FilaroFake& fake) : fake_(fake) {}
    Instant now() override { return t_; }
    bool wait_until(Instant until) override {
        // Noted before the clock moves, so each entry is the length the login asked for, in whole
        // seconds.
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(until - t_));
        // Time never runs backwards, even when the login asks for a moment already past.
        if (until > t_) t_ = until;
        // Runs at every wait, so a device requested before the wait is approved by the time of the
        // next poll.
        fake_.approve_pending_devices();
        // Once set, the flag stays: this wait and all later ones return false, and cancelled()
        // agrees with them.
        if (cancel_at && static_cast<int>(waits.size()) >= *cancel_at) cancel_ = true;
        return !cancel_;
    }
    bool cancelled() override { return cancel_; }
    std::vector<std::chrono::seconds> waits;
    std::optional<int> cancel_at;

private:
    // Held by reference, so the fake must outlive the clock.
    FilaroFake& fake_;
    Instant t_ = Instant() + 1000h;
    bool cancel_ = false;
};

// Both values are seconds. By default the grant lasts 600 polls' worth of waiting, so a login does
// not run out of time unless a test asks for it.
FilaroFakeOptions fake_options(std::uint64_t interval = 1, std::uint64_t expires_in = 600) {
    FilaroFakeOptions o;
    o.device_interval = interval;
    o.device_expires_in = expires_in;
    return o;
}

class AuthLogin : public ::testing::Test {
protected:
    AuthLogin() : AuthLogin(fake_options()) {}
    // Takes the fake's options so that a derived fixture can change the interval or the grant's
    // lifetime before the server starts.
    explicit AuthLogin(FilaroFakeOptions o) : fake(o), clock(fake) {
        fake.add_instance("inst-1");
        // Points the default config and credentials paths into the temporary directory, where
        // cred_path() looks for them.
        rt.env.set_home(dir.path());
        rt.env.set("FILARO_AUTH_MODE", "oauth");
        rt.login_clock = &clock;
        // The command writes its prompt here and the fixture keeps the same stream to read it
        // back; the destructor closes it.
        rt.prompt = prompt_file = std::tmpfile();
        args.request_trace = RequestTracker::create();
    }
    ~AuthLogin() override { std::fclose(prompt_file); }

    // The auth endpoint is set on the command itself, so no environment variable or profile is
    // needed for it.
    cli::AuthCommand login(std::optional<std::string> instance = "inst-1") {
        cli::AuthCommand c;
        c.action = cli::AuthAction{cli::AuthActionKind::Login, {}};
        c.action->login.instance = std::move(instance);
        c.action->login.auth_endpoint = fake.auth_endpoint();
        return c;
    }
    // Without a mode the FILARO_AUTH_MODE=oauth set by the constructor applies; a mode given here
    // stands for the command-line flag and wins over it.
    Result<AuthOutput> run(const cli::AuthCommand& c, std::optional<FilaroAuthMode> mode = std::nullopt) {
        return run_auth_command(args, mode, c, rt);
    }
    fs::path cred_path() const { return dir / ".zub/credentials.toml"; }
    std::string prompt_text() {
        // Reads from the start, so the text holds everything prompted so far in the test, not just
        // by the last command.
        std::rewind(prompt_file);
        std::string s;
        char buf[256];
        while (auto n = std::fread(buf, 1, sizeof buf, prompt_file)) s.append(buf, n);
        return s;
    }
    std::size_t auth_requests(const std::string& path) const {
        std::size_t n = 0;
        // The journal also holds requests to the drive side of the fake; those are left out.
        for (const auto& e : fake.journal()) n += (e.auth_server && e.path == path) ? 1 : 0;
        return n;
    }

    // Must stay declared before clock: members are built in this order, and clock takes a
    // reference to it.
    FilaroFake fake;
    VirtualClock clock;
    test::TempDir dir;
    AuthRuntime rt;
    GlobalArgs args;
    std::FILE* prompt_file = nullptr;
};

TEST_F(AuthLogin, PollsThroughPendingSlowDownAndRetryAfterToTheToken) {
    // Three scripted replies, then the approved token: four polls, each after one wait.
    fake.script_oauth(OAuthRoute::DeviceToken, scripted_outcome(OAuthOutcome::Pending));
    fake.script_oauth(OAuthRoute::DeviceToken, scripted_outcome(OAuthOutcome::SlowDown));
    fake.script_oauth(OAuthRoute::DeviceToken, scripted_outcome(OAuthOutcome::Unavailable, "9"));
    auto r = run(login());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->label, "qo-filaro auth login");
    EXPECT_EQ(r->data["status"], "logged_in");
    EXPECT_EQ(r->data["instance_id"], "inst-1");
    EXPECT_EQ(r->data["user_id"], "user-1");
    EXPECT_EQ(r->data["scope"], nlohmann::json::array({"all"}));
    // pending keeps 1 s, slow_down adds 5, retry-after 9 raises it.
    EXPECT_EQ(clock.waits, (std::vector<std::chrono::seconds>{1s, 1s, 6s, 9s}));
    auto text = prompt_text();
    EXPECT_TRUE(text.starts_with("Open this URL to authorize qo-filaro-cli:\nhttp://127.0.0.1:")) << text;
    EXPECT_TRUE(text.ends_with("\nWaiting for authorization\u2026\n")) << text;

    auto stored = load_credentials_file_entry(cred_path(), "default");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token_type, "Bearer");
    EXPECT_EQ(stored->instance_id, "inst-1");
    // The endpoint is stored in normalized form, with a trailing slash the command line did not
    // have.
    EXPECT_EQ(stored->auth_endpoint, fake.auth_endpoint() + "/");
    EXPECT_EQ(stored->expires_at, r->data["expires_at"].get<std::string>());
    // Sealed on disk.
    auto raw = test::read_file(cred_path());
    // The loader returns the tokens in clear, so this looks for their real text in the raw file.
    EXPECT_EQ(raw.find(*stored->access_token), std::string::npos);
    EXPECT_EQ(raw.find(*stored->refresh_token), std::string::npos);
    // The stored tokens work for the drive.
    auto m = TokenManager::create({}, cred_path(), "default", rt.env);
    // The manager must hand out the stored token unchanged. A refresh would also show up in the
    // count of exchanges below.
    EXPECT_EQ(*(*m)->access_token("inst-1"), *stored->access_token);
    // Every exchange is a form POST with the client's user agent and nothing
    // more (no Accept of its own).
    std::size_t exchanges = 0;
    for (const auto& e : fake.journal()) {
        if (!e.auth_server) continue;
        ++exchanges;
        std::vector<std::string> names;
        for (const auto& [k, v] : e.headers) names.push_back(k);
        // Compares the full list, so one extra header fails the test as surely as a missing one.
        EXPECT_EQ(names, (std::vector<std::string>{"content-length", "content-type", "host", "user-agent"})) << e.path;
        EXPECT_EQ(e.headers.at("content-type"), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(exchanges, 5u);  // the authorization, then four polls
}

TEST_F(AuthLogin, ServerEndingsAndBadTokensWriteNothing) {
    struct Case {
        OAuthOutcome::Kind kind;
        CliError::Variant variant;
        std::string message;
    };
    // A refusal by the server is an authentication failure, while a token reply that cannot be
    // accepted is a validation error.
    const Case cases[] = {
        {OAuthOutcome::Denied, CliError::Variant::AuthFailed, "HTTP 400 [access_denied] OAuth authorization failed"},
        {OAuthOutcome::Expired, CliError::Variant::AuthFailed, "HTTP 400 [expired_token] OAuth authorization failed"},
        {OAuthOutcome::WrongInstance, CliError::Variant::ValidationError,
         "invalid OAuth response: Token response instance_id does not match the authorization request"},
        {OAuthOutcome::MacTokenType, CliError::Variant::ValidationError,
         "invalid OAuth response: Token response has an invalid token_type or expires_in"},
        {OAuthOutcome::Oversized, CliError::Variant::ValidationError,
         "invalid OAuth response: response body exceeded 1 MiB"},
    };
    for (const auto& c : cases) {
        // Ends the login at its first poll. Each round starts a new device authorization, so
        // nothing carries over from the previous case.
        fake.script_oauth(OAuthRoute::DeviceToken, scripted_outcome(c.kind));
        auto r = run(login());
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().variant(), c.variant) << c.message;
        // Compared by prefix, as more text may follow the part checked here.
        EXPECT_TRUE(r.error().message().starts_with(c.message)) << r.error().message();
        EXPECT_FALSE(fs::exists(cred_path())) << c.message;
    }
}

TEST_F(AuthLogin, CtrlCDuringTheWaitWritesNothing) {
    // The first wait passes and its poll answers pending; the second wait is cut off, so the login
    // ends after a single token request.
    clock.cancel_at = 2;
    fake.script_oauth(OAuthRoute::DeviceToken, scripted_outcome(OAuthOutcome::Pending));
    auto r = run(login());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "OAuth login cancelled");
    EXPECT_EQ(r.error().exit_code(), 2);
    EXPECT_EQ(auth_requests("/v1/oauth/token"), 1u);
    EXPECT_FALSE(fs::exists(cred_path()));
}

// A profile the credentials file cannot hold goes through the approval and
// fails where the tokens would be stored; nothing is written.
TEST_F(AuthLogin, ReservedProfileFailsWhenStoring) {
    // The profile needs a section in the config file. Without one the login would stop at "Profile
    // not found", before any request.
    dir.write(".zub/config.toml", "[schema_version]\nregion = \"r\"\n");
    args.profile = "schema_version";
    auto r = run(login());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "'schema_version' is reserved and cannot be used as a credentials profile");
    // One authorization and one poll show that the name is refused after the approval, at the
    // point of storing.
    EXPECT_EQ(auth_requests("/v1/oauth/device_authorization"), 1u);
    EXPECT_EQ(auth_requests("/v1/oauth/token"), 1u);
    EXPECT_FALSE(fs::exists(cred_path()));
}

TEST_F(AuthLogin, RefusedBeforeTheDeviceRequest) {
    // A credentials file that cannot be written.
    args.credentials_path = dir.path();
    auto r = run(login());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find(dir.path().string()), std::string::npos) << r.error().message();
    // Back to the default path, or the checks below would meet the unwritable file instead of
    // their own error.
    args.credentials_path.reset();
    // Not in OAuth mode; unified is managed elsewhere.
    EXPECT_EQ(run(login(), FilaroAuthMode::Aksk).error().message(),
              "auth login requires OAuth mode; select it with --auth-mode oauth, FILARO_AUTH_MODE=oauth, or profile "
              "auth_mode=oauth");
    EXPECT_TRUE(run(login(), FilaroAuthMode::Unified)
                    .error()
                    .message()
                    .starts_with("[unified_login_managed_externally] Filaro Unified auth login for profile 'default'"));
    // Inputs.
    EXPECT_EQ(run(login("   ")).error().message(),
              "[oauth_instance_required] Filaro OAuth instance is required; use --instance, profile default_instance, "
              "or FILARO_DEFAULT_INSTANCE");
    auto bad_device = login();
    // The length is fine; the tab is what gets the name refused.
    bad_device.action->login.device_name = "tab\there";
    EXPECT_EQ(run(bad_device).error().message(),
              "OAuth device name must contain 1 to 64 characters and no control characters");
    auto plain_http = login();
    plain_http.action->login.auth_endpoint = "http://auth.example.com";
    EXPECT_EQ(run(plain_http).error().message(),
              "invalid OAuth response: auth endpoint must use HTTPS; HTTP is allowed only for loopback tests");
    // Gives the drive the same origin as the auth server. It stays set in the environment, so this
    // check comes last.
    rt.env.set("FILARO_ENDPOINT", fake.auth_endpoint());
    EXPECT_EQ(run(login()).error().message(), "Filaro auth endpoint and resource endpoint must use different origins");
    // Covers all the attempts above: each one stopped before the server was asked for a device
    // code.
    EXPECT_EQ(auth_requests("/v1/oauth/device_authorization"), 0u);
    EXPECT_FALSE(fs::exists(cred_path()));
}

TEST_F(AuthLogin, DryRunSendsNothing) {
    args.dry_run = true;
    auto r = run(login());
    ASSERT_TRUE(r);
    // An exact match, so an added field fails too. The device name is looked up through HOSTNAME
    // as the login does it, which makes the test independent of the machine.
    EXPECT_EQ(r->data, (nlohmann::json{{"dry_run", true},
                                       {"profile", "default"},
                                       {"instance_id", "inst-1"},
                                       {"device_name", rt.env.get("HOSTNAME").value_or("qo-filaro-cli")},
                                       {"scope", "all"},
                                       {"auth_endpoint", fake.auth_endpoint() + "/"},
                                       {"network_requests", 0},
                                       {"credentials_written", false}}));
    // No request of either kind, neither to the auth server nor to the drive.
    EXPECT_TRUE(fake.journal().empty());
    EXPECT_FALSE(fs::exists(cred_path()));
}

TEST(LoginInputs, DeviceNameCandidates) {
    test::TempDir dir;
    GlobalArgs args;
    struct Case {
        std::optional<std::string> flag, filaro_device, hostname;
        std::string expected;  // or the error text
    };
    const std::string name65(65, 'n');
    // The first candidate that is not blank wins, in the order flag, FILARO_DEVICE_NAME, HOSTNAME,
    // built-in name. It is used untrimmed, so " abcdef " keeps its spaces. A name of 65 characters
    // is an error and does not fall through to the next candidate.
    const Case cases[] = {
        {" abcdef ", std::nullopt, "host", " abcdef "},
        {"  ", "dev", "host", "dev"},
        {std::nullopt, std::nullopt, "host", "host"},
        {std::nullopt, std::nullopt, std::nullopt, "qo-filaro-cli"},
        {name65, std::nullopt, std::nullopt, "OAuth device name must contain 1 to 64 characters and no control characters"},
    };
    for (const auto& c : cases) {
        // A new environment for each case, so a variable set for one cannot decide another.
        Environment env;
        env.set_home(dir.path());
        env.set("FILARO_AUTH_ENDPOINT", "https://auth.example.com");
        env.set("FILARO_DEFAULT_INSTANCE", "i-env");
        if (c.filaro_device) env.set("FILARO_DEVICE_NAME", *c.filaro_device);
        if (c.hostname) env.set("HOSTNAME", *c.hostname);
        cli::LoginArgs l;
        l.device_name = c.flag;
        auto in = resolve_login_inputs(args, l, env);
        // The same column holds the expected name or the expected error text.
        EXPECT_EQ(in ? in->device_name : in.error().message(), c.expected);
        if (in) {
            EXPECT_EQ(in->instance_id, "i-env");
        }
    }
    GlobalArgs work;
    // A profile named explicitly has to exist, for the login inputs and for the lookup alike.
    work.profile = "work";
    Environment env;
    env.set_home(dir.path());
    EXPECT_TRUE(resolve_login_inputs(work, {}, env).error().message().starts_with("Profile 'work' not found in "));
    EXPECT_TRUE(find_profile_for_auth(work, env).error().message().starts_with("Profile 'work' not found in "));
    // The default profile may be missing: the lookup then answers false instead of failing.
    EXPECT_EQ(find_profile_for_auth(args, env), false);
    // An auth endpoint in the environment, even padded with spaces, is enough to turn the answer
    // into true.
    env.set("FILARO_AUTH_ENDPOINT", " https://auth.example.com ");
    EXPECT_EQ(find_profile_for_auth(args, env), true);
}

class AuthLoginShortGrant : public AuthLogin {
protected:
    // Polls every 5 s on a grant that lasts 2 s, so the deadline falls before the first poll is
    // due.
    AuthLoginShortGrant() : AuthLogin(fake_options(5, 2)) {}
};

TEST_F(AuthLoginShortGrant, DeadlineBeforeTheFirstPoll) {
    auto r = run(login());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "[expired_token] Device authorization expired; run auth login again");
    EXPECT_EQ(r.error().exit_code(), 2);
    // The wait is cut to the 2 s that remain instead of the 5 s interval, and the login then ends
    // by itself without asking for a token.
    EXPECT_EQ(clock.waits, (std::vector<std::chrono::seconds>{2s}));
    EXPECT_EQ(auth_requests("/v1/oauth/token"), 0u);
}

// ---- status and logout ----

class FakeProvider : public CliProvider {
public:
    explicit FakeProvider(Result<UnifiedLoginCredentials> r) : r_(std::move(r)) {}
    // Gives the same credentials or the same error on every call.
    Result<UnifiedLoginCredentials> credentials() override { return r_; }

private:
    Result<UnifiedLoginCredentials> r_;
};

TEST_F(AuthLogin, StatusInEachMode) {
    // No action at all: the command reports the status, under a label without "status".
    cli::AuthCommand bare;
    // A token from the environment has no known expiry, yet the status still counts it as ready.
    rt.env.set("FILARO_ACCESS_TOKEN", "env-token");
    auto r = run(bare);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->label, "qo-filaro auth");
    EXPECT_EQ(r->data["credential_source"], "environment");
    EXPECT_EQ(r->data["access_token_expiry"], "unknown");
    EXPECT_EQ(r->data["ready"], true);
    EXPECT_TRUE(r->data["expires_at"].is_null());
    EXPECT_TRUE(r->data["has_access_key"].is_null());

    cli::AuthCommand status;
    status.action = cli::AuthAction{cli::AuthActionKind::Status, {}};
    // No keys are configured, so ready is false, but reporting that is a success and not an error.
    // Fields of the other mode are null.
    auto aksk = run(status, FilaroAuthMode::Aksk);
    ASSERT_TRUE(aksk) << aksk.error().message();
    EXPECT_EQ(aksk->label, "qo-filaro auth status");
    EXPECT_EQ(aksk->data["credential_source"], "resolved_profile");
    EXPECT_EQ(aksk->data["oauth_service_integration"], "not_applicable");
    EXPECT_EQ(aksk->data["ready"], false);
    EXPECT_TRUE(aksk->data["has_access_token"].is_null());

    struct Case {
        Result<UnifiedLoginCredentials> creds;
        nlohmann::json expected;
    };
    // The provider name is trimmed, and a blank one becomes null. A blank secret key makes the
    // credentials not ready. On failure the bracketed prefix becomes sdk_code if it looks like a
    // code; "has space" does not and is replaced by the general one.
    const Case cases[] = {
        {UnifiedLoginCredentials{"AK", "SK", "st", " provider "},
         {{"provider_name", "provider"}, {"has_session_token", true}, {"ready", true}}},
        {UnifiedLoginCredentials{"AK", " ", "", ""},
         {{"provider_name", nullptr}, {"has_session_token", false}, {"ready", false}}},
        {fail(CliError::auth_failed("[UnifiedCredentialJoin] unified login credentials are unavailable")),
         {{"provider_name", nullptr}, {"has_session_token", false}, {"ready", false}, {"sdk_code", "UnifiedCredentialJoin"}}},
        {fail(CliError::auth_failed("[has space] no")),
         {{"provider_name", nullptr}, {"has_session_token", false}, {"ready", false},
          {"sdk_code", "UnifiedCredentialUnavailable"}}},
    };
    for (const auto& c : cases) {
        // The factory is global and the lambda refers to the current case, so it is replaced on
        // each round and cleared after the loop.
        set_unified_provider_factory([&](const std::string&) { return std::make_shared<FakeProvider>(c.creds); });
        auto u = run(status, FilaroAuthMode::Unified);
        ASSERT_TRUE(u);
        // The three fields below are the same for each case. The whole record is compared, so
        // sdk_code must be absent when the provider succeeds.
        nlohmann::json expected = c.expected;
        expected["mode"] = "unified";
        expected["source"] = "command_line";
        expected["profile"] = "default";
        EXPECT_EQ(u->data, expected);
    }
    set_unified_provider_factory({});
}

TEST_F(AuthLogin, LogoutIsLocalOnly) {
    cli::AuthCommand logout;
    logout.action = cli::AuthAction{cli::AuthActionKind::Logout, {}};
    // Nothing is stored yet: the dry run says so and must not create the file either.
    args.dry_run = true;
    auto dry = run(logout);
    ASSERT_TRUE(dry);
    EXPECT_EQ(dry->data["status"], "already_logged_out");
    EXPECT_EQ(dry->data["would_clear"], false);
    EXPECT_FALSE(fs::exists(cred_path()));
    args.dry_run = false;
    ASSERT_TRUE(run(login()));
    {
        auto f = *CredentialsFile::load(cred_path());
        // Puts an access key beside the OAuth tokens in the same profile, to show that logout
        // removes just the tokens.
        ASSERT_TRUE(f.set_aksk("default", CredentialSection::Filaro, "access_key_id", "AK-kept"));
        ASSERT_TRUE(f.save(cred_path()));
    }
    args.dry_run = true;
    // A dry run with tokens present announces the logout; the real one below still finds them to
    // clear.
    EXPECT_EQ(run(logout)->data["status"], "would_log_out");
    args.dry_run = false;
    auto out = run(logout);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->data, (nlohmann::json{{"mode", "oauth"},
                                         {"status", "logged_out"},
                                         {"profile", "default"},
                                         {"scope", "local_credentials_file_only"}}));
    auto f = *CredentialsFile::load(cred_path());
    EXPECT_FALSE(f.has_oauth_tokens("default"));
    EXPECT_EQ(f.resolve_aksk("default", CredentialSection::Filaro, cred_path())->access_key_id, "AK-kept");
    // A second logout has nothing to clear and must leave the file untouched, not write the same
    // content again.
    auto before = fs::last_write_time(cred_path());
    EXPECT_EQ(run(logout)->data["status"], "already_logged_out");
    EXPECT_EQ(fs::last_write_time(cred_path()), before);
    // Nothing was revoked at the server.
    EXPECT_EQ(auth_requests("/v1/oauth/revoke"), 0u);
    EXPECT_EQ(run(logout, FilaroAuthMode::Aksk).error().message(),
              "auth logout requires OAuth mode; select it with --auth-mode oauth, FILARO_AUTH_MODE=oauth, or profile "
              "auth_mode=oauth");
}

// ---- client construction ----

TEST_F(AuthLogin, ClientConstruction) {
    // The fake's drive endpoint has a different origin from its auth endpoint, which the login
    // below insists on.
    rt.env.set("FILARO_ENDPOINT", fake.endpoint());
    rt.env.set("FILARO_REGION", "cn-north");
    // No login yet, so the client fails for want of stored tokens, with exit code 3 where a
    // cancelled or expired login gives 2.
    auto none = build_filaro_client(args, FilaroAuthMode::Oauth, rt.env);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "[login_required] usable OAuth credentials are required; run qo-filaro auth login");
    EXPECT_EQ(none.error().variant(), CliError::Variant::ConfigMissing);
    EXPECT_EQ(none.error().exit_code(), 3);

    // Stores the tokens that the next call needs; the client then builds with the same arguments.
    ASSERT_TRUE(run(login()));
    auto ctx = resolve_client_for_command(args, FilaroAuthMode::Oauth, rt.env);
    ASSERT_TRUE(ctx) << ctx.error().message();
    EXPECT_EQ(ctx->mode, FilaroAuthMode::Oauth);
    EXPECT_TRUE(ctx->client.uses_oauth());

    // Stored tokens are not enough: the region is required as well. It stays unset for the rest of
    // the test.
    rt.env.unset("FILARO_REGION");
    auto no_region = build_filaro_client(args, FilaroAuthMode::Oauth, rt.env);
    ASSERT_FALSE(no_region);
    EXPECT_TRUE(no_region.error().message().starts_with("[missing_resource_config]")) << no_region.error().message();

    struct Case {
        std::optional<std::string> ak, sk;
        std::string message;
    };
    // The access key is checked before the secret key, and both before the region, which is
    // missing here too.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "FILARO_ACCESS_KEY is required"},
        {"AK", std::nullopt, "FILARO_SECRET_KEY is required"},
    };
    for (const auto& c : cases) {
        // A copy, so the key set for one case does not reach the next or the fixture.
        Environment env = rt.env;
        if (c.ak) env.set("FILARO_ACCESS_KEY", *c.ak);
        auto r = build_filaro_client(args, FilaroAuthMode::Aksk, env);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().exit_code(), 3);
    }
    // Credentials are unavailable from here on. The plan context must resolve all the same,
    // profile included.
    set_unified_provider_factory([](const std::string&) {
        return std::make_shared<FakeProvider>(fail(CliError::auth_failed("[UnifiedCredentialJoin] not ready")));
    });
    auto plan = resolve_plan_context(args, FilaroAuthMode::Unified, rt.env);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->profile.has_value());
    set_unified_provider_factory({});
}

}  // namespace
}  // namespace mirel::filaro

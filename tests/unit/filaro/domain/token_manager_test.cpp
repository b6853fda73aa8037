// Stored OAuth tokens against the loopback OAuth fake: which token a request
// uses, the 60-second margin, the refresh under its locks (one refresh for
// many waiters), the removal of a rejected Refresh Token, and the lock file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/refresh_lock.hpp"
#include "filaro/domain/token_manager.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono_literals;
using test::FilaroFake;
using test::OAuthOutcome;
using test::OAuthRoute;
namespace fs = std::filesystem;

// Builds one scripted answer for the fake's OAuth routes. The defaults suit a plain 400, so a test
// names just the fields it cares about.
OAuthOutcome outcome(OAuthOutcome::Kind kind, int status = 400, std::string error = "", std::string retry_after = "1") {
    OAuthOutcome o;
    o.kind = kind;
    o.status = status;
    o.error = std::move(error);
    o.retry_after = std::move(retry_after);
    return o;
}

std::chrono::system_clock::time_point at(std::int64_t unix_seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds));
}

// A token is usable while its expiry lies strictly after now, or after now plus 60 seconds when
// the margin applies. With now at 08:00:00, an expiry of 08:01:00 is exactly 60 seconds away and
// yields none, while 08:01:01 yields the token. A token without an expiry counts as usable. A time
// without an offset or with a leading space is an error, not an expired token.
TEST(TokenExpiry, States) {
    const auto now = at(1'738'310'400);  // 2025-01-31T08:00:00Z
    struct Case {
        std::optional<std::string> token;
        std::optional<std::string> expires_at;
        // True applies the 60-second margin, false compares with the present moment.
        bool margin;
        std::optional<std::string> expected;  // token, none, or "!" for the invalid-expiry error
    };
    const Case cases[] = {
        {std::nullopt, "2025-01-31T09:00:00Z", true, std::nullopt},
        {"  ", "not a date", true, std::nullopt},  // blank token: the expiry is never read
        {"t", std::nullopt, true, "t"},
        {"t", "2025-01-31T08:01:00Z", true, std::nullopt},  // exactly 60 s: refresh first
        {"t", "2025-01-31T08:01:01Z", true, "t"},
        {"t", "2025-01-31T08:00:00Z", false, std::nullopt},
        {"t", "2025-01-31T08:00:01Z", false, "t"},
        {"t", "2025-01-31T16:01:01+08:00", true, "t"},  // the same instant as 08:01:01Z
        {"t", "2025-01-31T16:01:00+08:00", true, std::nullopt},
        {"t", "2025-01-31T08:00:00", true, "!"},
        {"t", " 2025-01-31T09:00:00Z", true, "!"},
        {"t", "garbage", false, "!"},
    };
    for (const auto& c : cases) {
        StoredOAuthCredentials r;
        r.access_token = c.token;
        r.expires_at = c.expires_at;
        auto got = check_token_expiry(r, c.margin, now);
        if (c.expected == "!") {
            ASSERT_FALSE(got) << c.expires_at.value_or("");
            EXPECT_EQ(got.error().message(), "OAuth credentials contain an invalid expires_at");
        } else {
            ASSERT_TRUE(got) << c.expires_at.value_or("");
            EXPECT_EQ(*got, c.expected) << c.expires_at.value_or("") << " margin " << c.margin;
        }
    }
}

// Gives each test its own fake server, temporary directory and environment object. Tests write
// records with store() and build a new manager() to act as a fresh program start; the environment
// is passed in explicitly, so variables are set on env and not on the process.
class StoredTokens : public ::testing::Test {
protected:
    void SetUp() override {
        fake.add_instance("i1");
        fake.add_space("i1", "s1");
        env.set_home(dir.path());
        cred_path = dir / "zub/credentials.toml";
    }

    // The tokens are real to the fake, which accepts them for i1. The expiry goes into the
    // returned record alone, so a test can make the client believe a token has expired, or is
    // still good, independently of what the server thinks.
    StoredOAuthCredentials issued(std::string expires_at = "2999-01-01T00:00:00Z") {
        auto t = fake.issue_tokens("i1");
        StoredOAuthCredentials r;
        r.access_token = t.access_token;
        r.refresh_token = t.refresh_token;
        r.expires_at = std::move(expires_at);
        r.token_type = "Bearer";
        r.scope = {"all"};
        r.instance_id = "i1";
        r.user_id = "user-1";
        r.auth_endpoint = fake.auth_endpoint() + "/";
        return r;
    }
    // Loads before saving so that other profiles and keys in the file survive. The first call
    // finds no file, and loading must still succeed then.
    void store(const StoredOAuthCredentials& r, const std::string& profile = "default") {
        auto f = CredentialsFile::load(cred_path);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->set_oauth(profile, r));
        ASSERT_TRUE(f->save(cred_path));
    }
    // Returns an empty record on failure, because ASSERT macros cannot leave a function that
    // returns a value; the caller's comparisons then fail without a bad dereference.
    StoredOAuthCredentials stored(const std::string& profile = "default") {
        auto r = load_credentials_file_entry(cred_path, profile);
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        return r ? *r : StoredOAuthCredentials{};
    }
    // Retries are off unless a test asks for them. The sleeper records each pause instead of
    // waiting, so a 30-second pause costs no time. It captures the fixture, so the manager must
    // not be used after the fixture is gone.
    std::shared_ptr<TokenManager> manager(std::uint32_t retries = 0) {
        TransportSettings t;
        t.max_retry_count = retries;
        auto m = TokenManager::create(t, cred_path, "default", env);
        EXPECT_TRUE(m) << (m ? "" : m.error().message());
        (*m)->set_sleeper([this](std::chrono::milliseconds d) { pauses.push_back(d); });
        return *m;
    }
    // Counts just the requests that reached the OAuth server, leaving out the resource requests in
    // the same journal.
    std::size_t auth_server_requests() const {
        std::size_t n = 0;
        for (const auto& e : fake.journal()) n += e.auth_server ? 1 : 0;
        return n;
    }
    std::string soon() const {  // 30 s ahead: inside the margin
        return *token_expiry_from_lifetime(30, std::chrono::system_clock::now());
    }

    FilaroFake fake;
    test::TempDir dir;
    Environment env;
    fs::path cred_path;
    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(StoredTokens, StoredRecordWinsOverTheEnvironment) {
    // Nothing stored: the variable as given; FILARO_REFRESH_TOKEN plays no part.
    env.set("FILARO_ACCESS_TOKEN", " env-token ");
    env.set("FILARO_REFRESH_TOKEN", "env-refresh");
    auto m = manager();
    EXPECT_EQ(m->source(), TokenManager::Source::Environment);
    // The spaces around the variable's value are kept, yet a value of spaces alone counts as
    // missing, as the next block shows.
    EXPECT_EQ(*m->access_token(std::nullopt), " env-token ");
    EXPECT_EQ(m->refresh(" env-token ").error().message(),
              "[login_required] environment OAuth credentials cannot be refreshed; provide a new Access Token; run "
              "qo-filaro auth login");

    env.set("FILARO_ACCESS_TOKEN", "   ");
    auto blank = manager();
    auto e = blank->access_token(std::nullopt);
    EXPECT_EQ(e.error().message(), "[login_required] environment Access Token is missing; run qo-filaro auth login");
    EXPECT_EQ(e.error().exit_code(), 2);

    // A stored record (even one holding only a blank refresh token) wins.
    env.set("FILARO_ACCESS_TOKEN", "env-token");
    auto rec = issued();
    store(rec);
    EXPECT_EQ(manager()->source(), TokenManager::Source::Stored);
    EXPECT_EQ(*manager()->access_token("i1"), *rec.access_token);
    // This record has no access token and a refresh token that is blank, so it can neither be used
    // nor refreshed. The usable variable is still set, and the manager must report the login error
    // instead of falling back to it.
    StoredOAuthCredentials only_blank_refresh;
    only_blank_refresh.refresh_token = " ";
    store(only_blank_refresh);
    auto m2 = manager();
    EXPECT_EQ(m2->source(), TokenManager::Source::Stored);
    EXPECT_EQ(m2->access_token(std::nullopt).error().message(),
              "[login_required] OAuth credentials cannot refresh without stored refresh_token; run qo-filaro auth "
              "login");
    // Holds for the whole test: the environment and blank-token errors are decided locally, before
    // anything is sent.
    EXPECT_EQ(auth_server_requests(), 0u);
}

// The login's user id as a plan reads it: from the file or the variable as
// they are, an expired token included, with no request and no refresh.
TEST_F(StoredTokens, LoginUserIdIsReadWithoutARequest) {
    struct Case {
        std::optional<std::string> stored_user;  // "-": nothing stored
        std::optional<std::string> env_token;
        std::optional<std::string> want;  // "!": login_required
    } cases[] = {
        {"-", std::nullopt, "!"},
        {"-", "  ", "!"},
        {"-", "env-token", std::nullopt},
        {" u-1 ", std::nullopt, "u-1"},
        {" u-1 ", "env-token", "u-1"},  // the stored login wins
        {"  ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case starts without a file, so a record from the case before cannot satisfy one
        // marked "-".
        fs::remove(cred_path);
        if (c.stored_user != "-") {
            // Expired long ago: if the lookup checked the expiry, it would fail or refresh, and
            // the journal check at the end would notice the request.
            auto rec = issued("2000-01-01T00:00:00Z");
            rec.user_id = c.stored_user;
            store(rec);
        }
        // A copy, so the variable set for one case does not leak into the next.
        Environment e = env;
        if (c.env_token) e.set("FILARO_ACCESS_TOKEN", *c.env_token);
        auto got = oauth_login_user_id(cred_path, "default", e);
        const auto label = c.stored_user.value_or("(none)") + "/" + c.env_token.value_or("(unset)");
        // Having no login at all is an error, while a login without a known user id is a success
        // with an empty result. An environment token belongs to the second group, since it carries
        // no id.
        if (c.want == "!") {
            ASSERT_FALSE(got) << label;
            EXPECT_EQ(got.error().message(),
                      "[login_required] environment Access Token is missing; run qo-filaro auth login");
            EXPECT_EQ(got.error().exit_code(), 2);
        } else {
            ASSERT_TRUE(got) << label << got.error().message();
            EXPECT_EQ(*got, c.want) << label;
        }
    }
    auto blank = oauth_login_user_id(cred_path, " ", env);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "Invalid profile name: profile must not be empty");
    // Tokens are issued by a direct call on the fake, so an empty journal proves that none of the
    // lookups used the network.
    EXPECT_TRUE(fake.journal().empty());
}

TEST_F(StoredTokens, InstanceBindingAndEndpointOrigins) {
    auto rec = issued();
    store(rec);
    auto m = manager();
    EXPECT_TRUE(m->access_token("i1"));
    // Without an instance there is nothing to compare, so the binding to i1 is checked only when
    // the caller names one.
    EXPECT_TRUE(m->access_token(std::nullopt));
    EXPECT_EQ(m->access_token("i2").error().message(),
              "[login_required] OAuth credentials belong to a different Filaro Instance; run qo-filaro auth login");
    EXPECT_EQ(*m->bound_instance(), "i1");
    EXPECT_EQ(*m->user_id(), "user-1");

    // Drive requests through the client are refused for another instance.
    FilaroClientConfig cfg;
    cfg.auth = OAuthAuth{m};
    cfg.endpoint = fake.endpoint();
    cfg.region = fake.options().region;
    auto c = FilaroClient::create(std::move(cfg));
    ASSERT_TRUE(c);
    EXPECT_TRUE(list_files(*c, ListFilesInput::make("i1", "s1")));
    EXPECT_FALSE(list_files(*c, ListFilesInput::make("i2", "s1")));

    EXPECT_TRUE(m->check_stored_endpoint_origins(fake.endpoint()));
    // Origins are compared by scheme, host and port, so the added /v1 path does not make the two
    // endpoints different.
    EXPECT_EQ(m->check_stored_endpoint_origins(fake.auth_endpoint() + "/v1").error().message(),
              "Filaro auth endpoint and resource endpoint must use different origins");
    rec.auth_endpoint = "https://drive.example.com";
    store(rec);
    // Port 443 is the default for https, so both spellings are one origin. The http address in the
    // next check differs in scheme and is accepted.
    EXPECT_FALSE(manager()->check_stored_endpoint_origins("https://drive.example.com:443"));
    EXPECT_TRUE(manager()->check_stored_endpoint_origins("http://drive.example.com"));
    rec.auth_endpoint = "not a url";
    store(rec);
    EXPECT_EQ(manager()->check_stored_endpoint_origins(fake.endpoint()).error().message(),
              "stored OAuth auth_endpoint is invalid");
}

TEST_F(StoredTokens, ExpiringTokenIsRefreshedOnceAndStored) {
    // Thirty seconds of life are left, so the token is still valid by the clock and it is the
    // 60-second margin that triggers the refresh.
    auto rec = issued(soon());
    rec.client_id = "old-client";
    store(rec);
    auto m = manager();
    auto token = m->access_token("i1");
    ASSERT_TRUE(token) << token.error().message();
    EXPECT_NE(*token, *rec.access_token);
    EXPECT_EQ(fake.refresh_calls(), 1u);
    // Read back from disk, not from the manager. The refresh replaces both tokens, carries over
    // the user, instance and endpoint of the old record, and drops the old client_id.
    auto now = stored();
    EXPECT_EQ(now.access_token, *token);
    EXPECT_NE(now.refresh_token, rec.refresh_token);
    EXPECT_EQ(now.token_type, "Bearer");
    EXPECT_EQ(now.user_id, "user-1");
    EXPECT_EQ(now.instance_id, "i1");
    EXPECT_EQ(now.client_id, std::nullopt);
    EXPECT_EQ(now.auth_endpoint, fake.auth_endpoint() + "/");
    // The refreshed token has an hour left: used as stored.
    EXPECT_EQ(*m->access_token("i1"), *token);
    EXPECT_EQ(fake.refresh_calls(), 1u);
    // The refresh form goes to the token endpoint, never to the logs or a redirect.
    for (const auto& e : fake.journal())
        if (e.auth_server) {
            EXPECT_EQ(e.path, "/v1/oauth/token");
        }
}

TEST_F(StoredTokens, UnauthorizedRequestsShareOneRefresh) {
    store(issued());
    auto m = manager();
    FilaroClientConfig cfg;
    cfg.auth = OAuthAuth{m};
    cfg.endpoint = fake.endpoint();
    cfg.region = fake.options().region;
    auto c = FilaroClient::create(std::move(cfg));
    ASSERT_TRUE(c);
    // The stored expiry is still in 2999, so the client sees no reason to refresh by itself. It
    // learns of the problem when the server rejects a request, which is the path under test.
    fake.expire_access_tokens();
    // Keeps the first refresh open so that the other threads can run into it. A thread that starts
    // late simply finds the new token, so the count of one holds for either timing.
    fake.hold_refresh();
    std::atomic<int> ok{0};
    std::vector<std::thread> items;
    for (int i = 0; i < 4; ++i)
        items.emplace_back([&] {
            if (list_files(*c, ListFilesInput::make("i1", "s1"))) ++ok;
        });
    ASSERT_TRUE(fake.wait_refresh_calls(1, 10s));
    // Must come before the joins: the threads are waiting for the held refresh and would not end.
    fake.release_refresh();
    for (auto& t : items) t.join();
    EXPECT_EQ(ok.load(), 4);
    EXPECT_EQ(fake.refresh_calls(), 1u);
}

TEST_F(StoredTokens, SpaceOwnerDefaultsComeFromTheLogin) {
    auto rec = issued();
    rec.user_id = "  u-1 ";
    store(rec);
    FilaroClientConfig cfg;
    cfg.auth = OAuthAuth{manager()};
    cfg.endpoint = fake.endpoint();
    cfg.region = fake.options().region;
    auto c = FilaroClient::create(std::move(cfg));
    ASSERT_TRUE(c);
    CreateSpaceInput in;
    in.instance_id = "i1";
    in.space_name = "team";
    // The caller's group owner is deliberately different from the login. The body checked below
    // shows it being overridden by the type "user" and the trimmed id u-1.
    in.owner_type = "group";
    in.owner_id = "g-9";
    auto r = create_space_with_owner_defaults(*c, in);
    ASSERT_TRUE(r) << r.error().display();
    std::string body;
    for (const auto& e : fake.journal())
        if (!e.auth_server && e.method == "POST") body = e.body;
    EXPECT_EQ(body, R"({"SpaceName":"team","IndexEnabled":false,"OwnerType":"user","OwnerId":"u-1"})");

    rec = issued();
    rec.user_id = "   ";
    // The client and its manager were created earlier, so the error below also shows that the user
    // id is read from the file at call time and not remembered from the first request.
    store(rec);
    auto blank = create_space_with_owner_defaults(*c, in);
    ASSERT_FALSE(blank);
    EXPECT_TRUE(blank.error().display().starts_with("Validation error: [oauth_user_id_required]"))
        << blank.error().display();
}

TEST_F(StoredTokens, RejectedRefreshTokenIsRemovedOnlyWhileStored) {
    auto rec = issued("2000-01-01T00:00:00Z");
    store(rec);
    {
        auto f = *CredentialsFile::load(cred_path);
        // Puts an access key into the same profile, to prove that removing rejected tokens leaves
        // the rest of the profile alone.
        ASSERT_TRUE(f.set_aksk("default", CredentialSection::Filaro, "access_key_id", "AK-kept"));
        ASSERT_TRUE(f.save(cred_path));
    }
    fake.script_oauth(OAuthRoute::Refresh, outcome(OAuthOutcome::InvalidGrant));
    // Three retries are allowed here so that the single refresh call below proves a decision not
    // to retry, not a lack of attempts.
    auto e = manager(3)->access_token(std::nullopt);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().variant(), CliError::Variant::AuthFailed);
    EXPECT_TRUE(e.error().message().starts_with("[login_required] Refresh Token is invalid, expired, or revoked"));
    EXPECT_TRUE(e.error().message().ends_with("; run qo-filaro auth login"));
    EXPECT_EQ(fake.refresh_calls(), 1u);  // invalid_grant is never retried
    EXPECT_TRUE(pauses.empty());
    auto f = *CredentialsFile::load(cred_path);
    EXPECT_FALSE(f.has_oauth_tokens("default"));
    EXPECT_EQ(f.resolve_aksk("default", CredentialSection::Filaro, cred_path)->access_key_id, "AK-kept");

    // A login or another refresh replaced the tokens meanwhile: kept.
    auto fresh = issued();
    store(fresh);
    // The token passed in is compared with the stored one and removal happens only on a match.
    // Without that comparison, a late rejection of the old token would wipe out a newer login.
    ASSERT_TRUE(manager()->clear_rejected_refresh_token(*rec.refresh_token));
    EXPECT_EQ(stored().refresh_token, fresh.refresh_token);
    ASSERT_TRUE(manager()->clear_rejected_refresh_token(*fresh.refresh_token));
    EXPECT_FALSE(CredentialsFile::load(cred_path)->has_oauth_tokens("default"));
}

TEST_F(StoredTokens, TransientRefreshFailuresAreRetried) {
    store(issued("2000-01-01T00:00:00Z"));
    // Two failures are scripted and the third call gets the fake's normal answer, which makes
    // three refresh calls. The server asks for 120 seconds after the 503, but the pause is capped
    // at 30; the 500 is followed by 400 ms.
    fake.script_oauth(OAuthRoute::Refresh, outcome(OAuthOutcome::Unavailable, 503, "", "120"));
    fake.script_oauth(OAuthRoute::Refresh, outcome(OAuthOutcome::Error, 500, "server_error"));
    auto t = manager(3)->access_token(std::nullopt);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(fake.refresh_calls(), 3u);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{30s, 400ms}));

    store(issued("2000-01-01T00:00:00Z"));
    pauses.clear();
    // A 400 with another code than invalid_grant is final as well, but it is reported as a plain
    // HTTP error without the login_required prefix.
    fake.script_oauth(OAuthRoute::Refresh, outcome(OAuthOutcome::Error, 400, "invalid_client"));
    auto e = manager(3)->access_token(std::nullopt);
    EXPECT_TRUE(e.error().message().starts_with("HTTP 400 [invalid_client] OAuth Token refresh failed (RequestId: "))
        << e.error().message();
    EXPECT_TRUE(pauses.empty());
}

TEST_F(StoredTokens, LockFileIsPrivatePersistentAndNeverFollowed) {
    store(issued());
    auto path = oauth_refresh_lock_path(cred_path, "default");
    ASSERT_TRUE(path);
    // The directory is resolved to its canonical form, so different spellings of the credentials
    // path lead to the same lock file.
    EXPECT_EQ(path->parent_path(), fs::canonical(cred_path.parent_path()));
    const std::string name = path->filename().string();
    // The prefix of 15 characters, 64 in the middle and 5 for ".lock" make 84. The middle part
    // depends on the profile, so profiles do not block each other.
    ASSERT_EQ(name.size(), std::string(".oauth-refresh-").size() + 64 + 5);
    EXPECT_TRUE(name.starts_with(".oauth-refresh-") && name.ends_with(".lock"));
    EXPECT_NE(*oauth_refresh_lock_path(cred_path, "other"), *path);
    {
        // Creates the lock file and releases it at the end of the block. The open call below has
        // no O_CREAT and needs the file to exist.
        auto lock = acquire_oauth_refresh_lock(cred_path, "default");
        ASSERT_TRUE(lock);
    }
    {
        // Another holder of the file lock (as another process would be):
        // given up at the deadline.
        int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // flock belongs to the open file description, so a lock taken through this separate
        // descriptor conflicts even though it is held by the same process.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        auto second = acquire_oauth_refresh_lock(cred_path, "default", 100ms);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().message(), "timed out waiting 10 seconds for another OAuth refresh to finish");
        EXPECT_EQ(second.error().variant(), CliError::Variant::Conflict);
        ::close(fd);
        EXPECT_TRUE(acquire_oauth_refresh_lock(cred_path, "default", 100ms));  // the in-process lock was released
    }
    {
        // A waiter of this process waits for the holder's result, past its
        // own file-lock deadline.
        std::atomic<bool> released{false};
        auto first = acquire_oauth_refresh_lock(cred_path, "default");
        ASSERT_TRUE(first);
        std::optional<OAuthRefreshLock> held;
        // Moved into an optional so that reset() can release the lock at a chosen moment instead
        // of at the end of the block.
        held.emplace(std::move(*first));
        std::thread waiter([&] {
            auto second = acquire_oauth_refresh_lock(cred_path, "default", 1ms);
            EXPECT_TRUE(second);
            EXPECT_TRUE(released.load());
        });
        // Far longer than the waiter's 1 ms deadline, so a deadline that also counted the wait
        // inside the process would make the waiter fail.
        std::this_thread::sleep_for(50ms);
        // Set before the release, so a waiter that gets the lock must see true. In the other order
        // it could get the lock first and fail its check at random.
        released = true;
        held.reset();
        waiter.join();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file serves purely as something to lock, and nothing is written to it.
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(acquire_oauth_refresh_lock(cred_path, "default"));  // released, still there
    EXPECT_TRUE(fs::exists(*path));

    fs::remove(*path);
    // The link points to a file that does not exist. Opening through it with creation allowed
    // would make that file, so its absence afterwards proves that the link was not followed.
    fs::create_symlink(dir / "elsewhere", *path);
    auto refused = acquire_oauth_refresh_lock(cred_path, "default");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().variant(), CliError::Variant::Io);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // The in-process lock was released on that failure path.
    fs::remove(*path);
    EXPECT_TRUE(acquire_oauth_refresh_lock(cred_path, "default", 100ms));
}

}  // namespace
}  // namespace mirel::filaro

// The maker CLI configuration file, profile selection, per-mode checks and the
// provider's cache.

#include <gtest/gtest.h>

#include "core/support/protected_paths.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/provider.hpp"
#include "support/test_support.hpp"
#include "unit/norrix_auth/test_env.hpp"

namespace mirel::norrix {
namespace {

using mirel::test::TempDir;
using test::make_context;
using test::TestWorld;

// Writes the text under one fixed name in the given folder and loads it. Calls that share a folder
// share the file, so only the last text is on disk afterwards; the loaded configuration is a value
// of its own and does not depend on the file any more.
std::expected<CliConfig, CredentialError> load_text(const TempDir& d, const std::string& text) {
    return load_cli_config(d.write("config.json", text));
}

TEST(CliConfigFile, LoadingTable) {
    TempDir d;
    struct Case {
        std::string text;
        std::string code;  // empty: loads
    };
    // A file of nothing but whitespace loads as an empty configuration, and a form feed counts as
    // whitespace there; in front of "{}" it is an error. Null is accepted for "sso-session" but
    // not for "profiles" or for a known key such as "region", while unknown keys may hold whatever
    // they like. A known key given twice in one profile is refused. "sts-expiration" must be a
    // whole number, though it may be negative. After the document only whitespace may follow, so "
    // {}" and "x" both fail.
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {" \n\t\f\r ", ""},
             {"{}", ""},
             {R"({"profiles":null})", "CliConfigUnmarshal"},
             {R"({"sso-session":null,"profiles":{"default":{}}})", ""},
             {R"({"profiles":{"p":{"mode":"ak","mode":"sso"}}})", "CliConfigUnmarshal"},
             {R"({"profiles":{"p":{"sts-expiration":1.5}}})", "CliConfigUnmarshal"},
             {R"({"profiles":{"p":{"sts-expiration":"5"}}})", "CliConfigUnmarshal"},
             {R"({"profiles":{"p":{"sts-expiration":-5}}})", ""},
             {R"({"profiles":{"p":{"disable-ssl":"true"}}})", "CliConfigUnmarshal"},
             {R"({"profiles":{"p":{"region":null}}})", "CliConfigUnmarshal"},
             {R"({"profiles":{"p":{"x":null,"y":{},"z":[1]}}})", ""},
             {R"({"profiles":{}} {})", "CliConfigUnmarshal"},
             {R"({"profiles":{}}x)", "CliConfigUnmarshal"},
             {"{\"profiles\":{}} \n", ""},
             {"\f{}", "CliConfigUnmarshal"},
         }) {
        auto r = load_text(d, c.text);
        if (c.code.empty())
            EXPECT_TRUE(r) << c.text << ": " << (r ? "" : r.error().display());
        else {
            // Leaves the whole test, not just this turn of the loop, because the error must not be
            // read from a successful result.
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().code(), c.code) << c.text;
        }
    }
    // A file that cannot be read has its own code, so callers can tell it from one that was read
    // but is malformed.
    auto missing = load_cli_config(d / "nope.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), "CliConfigLoad");
    EXPECT_EQ(missing.error().message(), "failed to load cli config file " + (d / "nope.json").string());
}

TEST(CliConfigFile, KeysAndLaterDuplicateProfile) {
    TempDir d;
    // A repeated profile name is allowed, unlike a repeated key inside a profile, and the later
    // one replaces the earlier completely. Keys are case-sensitive, so "Mode" is an unknown key
    // and is ignored.
    auto r = load_text(d, R"({"profiles":{"p":{"Mode":"sso","access-key":"a"},"p":{"access-key":"b"}}})");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->profiles.at("p").access_key, "b");
    EXPECT_EQ(r->profiles.at("p").mode, "");  // "Mode" is not "mode"
    // Objects may also be written as arrays, with the values taken by position: the top level is
    // the current name, the profiles and then the sessions. In a profile the sixth value is the
    // session name, and in a session the first is the start URL. Inserting or reordering fields
    // would therefore change how such files are read.
    auto arr = load_text(d, R"(["cur",{"q":["sso","ak","sk","",0,"sess"]},{"sess":["https://start",""]}])");
    ASSERT_TRUE(arr) << arr.error().display();
    EXPECT_EQ(arr->current, "cur");
    EXPECT_EQ(arr->profiles.at("q").sso_session_name, "sess");
    EXPECT_EQ(arr->sso_session.at("sess").start_url, "https://start");
    // An array may be shorter than the list of fields, as the six values above show, but one value
    // too many is refused.
    EXPECT_FALSE(load_text(d, R"({"profiles":{"q":["","","","",0,"","","","","","","",false,"extra"]}})"));
}

// Climbs from the weakest source to the strongest, each step adding one: the name "default", the
// file's current profile, NORXSTACK_PROFILE, NORRIX_PROFILE and the explicit argument. An empty
// value counts as not given and falls through to the next source. Names are not trimmed, so " x"
// is used with its space.
TEST(ProfileSelection, Order) {
    auto w = std::make_shared<TestWorld>();
    // The context looks at the shared world when it is asked, so environment values set after this
    // point still take effect.
    auto ctx = make_context(w);
    CliConfig cfg;
    EXPECT_EQ(select_profile_name(ctx, std::nullopt, cfg), "default");
    cfg.current = "cur";
    EXPECT_EQ(select_profile_name(ctx, std::nullopt, cfg), "cur");
    w->env["NORXSTACK_PROFILE"] = "stack";
    EXPECT_EQ(select_profile_name(ctx, std::nullopt, cfg), "stack");
    w->env["NORRIX_PROFILE"] = "";
    EXPECT_EQ(select_profile_name(ctx, std::nullopt, cfg), "stack");
    w->env["NORRIX_PROFILE"] = "norrix";
    EXPECT_EQ(select_profile_name(ctx, std::nullopt, cfg), "norrix");
    EXPECT_EQ(select_profile_name(ctx, std::string(""), cfg), "norrix");
    EXPECT_EQ(select_profile_name(ctx, std::string(" x"), cfg), " x");
}

TEST(ProfileSelection, ConfigPathLocation) {
    auto w = std::make_shared<TestWorld>();
    auto ctx = make_context(w);
    w->env["HOME"] = "/home/u";
    // An empty variable is treated as unset and the path falls back to the folder under HOME. A
    // value in the variable replaces that, and an explicit path wins over both.
    w->env["NORRIX_CLI_CONFIG_FILE"] = "";
    EXPECT_EQ(resolve_cli_config_path(ctx, std::nullopt), std::filesystem::path("/home/u/.norrix/config.json"));
    w->env["NORRIX_CLI_CONFIG_FILE"] = "/etc/n.json";
    EXPECT_EQ(resolve_cli_config_path(ctx, std::nullopt), std::filesystem::path("/etc/n.json"));
    EXPECT_EQ(resolve_cli_config_path(ctx, std::filesystem::path("/x.json")), std::filesystem::path("/x.json"));
}

// A served call is kept off every file the provider reads credentials from,
// wherever the configuration and the caches were moved to, and off the
// token files the profiles name; the rest of their folders stays open.
TEST(ProfileSelection, ServedCallsAreKeptOffEveryCredentialFile) {
    TempDir d;
    const std::filesystem::path root = d.path();
    // The default configuration exists although the variable below points elsewhere, so the table
    // can show that the default location stays covered after a move.
    d.write("home/.norrix/config.json", "{}");
    d.write("tokens/oidc.jwt", "eyJ");
    d.write("tokens/other.txt", "o");
    // The first token path is written with a space on each side, so it only matches the real file
    // if it is trimmed. The second is relative and resolves against the working directory, which
    // is changed for that reason further down.
    const std::string moved = d.write("conf/cli.json", R"({"profiles":{
        "a":{"mode":"oidc","oidc-token-file":" )" + (root / "tokens/oidc.jwt").string() + R"( ","role-krn":"k"},
        "b":{"mode":"oidc","oidc-token-file":"relative.jwt","role-krn":"k"},
        "c":{"mode":"ak","access-key":"x","secret-key":"y"}}})").string();
    auto w = std::make_shared<TestWorld>();
    auto ctx = make_context(w);
    w->env["HOME"] = (root / "home").string();
    w->env["NORRIX_CLI_CONFIG_FILE"] = moved;
    w->env["NORRIX_LOGIN_CACHE_DIRECTORY"] = (root / "logins").string();
    // The working directory belongs to the whole process, so it is saved here and put back after
    // the checks; otherwise later tests would run inside a temporary folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root / "tokens");
    // The list and the served-call switch are process-wide too. The order counts: the list is
    // emptied first, the switch is set before the provider names its files, and finishing comes
    // last, before the first query.
    support::clear_protected_paths();
    support::set_served_call_for_testing(true);
    protect_credential_files(ctx);
    support::finish_protected_paths();
    // Cache folders are covered as folders: files such as "new.json" are refused although they
    // were never created. Beside the moved configuration only that file and its SSO cache are
    // covered, so "conf/other.json" stays readable. "tokens/relative.jwt" is covered without
    // existing, while its neighbour "other.txt" is not.
    struct Case {
        std::string path;
        bool kept;
    } cases[] = {
        {"home/.norrix/config.json", true},
        {"home/.norrix/sso/cache/new.json", true},
        {"conf/cli.json", true},
        {"conf/sso/cache/0123.json", true},
        {"logins/abc.json", true},
        {"tokens/oidc.jwt", true},
        {"tokens/relative.jwt", true},
        {"tokens/other.txt", false},
        {"conf/other.json", false},
        {"conf/login/cache/x.json", false},  // the login cache was moved away
        {"home/notes.txt", false},
    };
    // A check that lets the test go on, because the working directory and the process-wide
    // settings still have to be restored below.
    for (const auto& c : cases) EXPECT_EQ(support::is_protected_path(root / c.path), c.kept) << c.path;
    EXPECT_FALSE(support::check_local_read(root / "conf/cli.json"));
    // Also has to happen before the temporary folder is removed at the end of the test, as the
    // process would otherwise be standing in a deleted directory.
    std::filesystem::current_path(cwd);
    support::clear_protected_paths();
    support::set_served_call_for_testing(false);
    // At a terminal nothing is named.
    protect_credential_files(ctx);
    support::finish_protected_paths();
    EXPECT_FALSE(support::is_protected_path(root / "conf/cli.json"));
    support::clear_protected_paths();
    // Ends with no forced value, which is different from the "false" used just above, so later
    // tests start without an override.
    support::set_served_call_for_testing(std::nullopt);
}

// The profile is kept as JSON text because it is pasted unchanged into a complete configuration
// and so goes through the real loader too.
struct ModeCase {
    std::string profile_json;
    std::string code;  // empty: builds
};

TEST(ModeChecks, FirstMissingKeyInTableOrder) {
    TempDir d;
    auto w = std::make_shared<TestWorld>();
    auto ctx = make_context(w);
    // Modes are trimmed and compared without case, so "  AK " is "ak", and a profile without a
    // mode is treated the same way. When several keys are missing, the first in the order of
    // checks is reported: an empty "iamrole" names the access key, not the role. An access key of
    // blanks counts as present, but a blank role name, login session or start URL counts as
    // missing. For "sso", a negative expiration is refused before the session is looked at, and a
    // future one asks for stored keys instead of a session.
    for (const auto& c : std::vector<ModeCase>{
             {R"({"access-key":"a","secret-key":"s"})", ""},
             {R"({"mode":"  AK ","access-key":"   ","secret-key":"s"})", ""},
             {R"({"mode":"ak","secret-key":"s"})", "CliConfigAccessKey"},
             {R"({"mode":"ak","access-key":"a"})", "CliConfigSecretKey"},
             {R"({"mode":"iamrole"})", "CliConfigAccessKey"},
             {R"({"mode":"RamRoleArn","access-key":"a","secret-key":"s","role-name":"  "})", "CliConfigRoleNameMissing"},
             {R"({"mode":"iamrole","access-key":"a","secret-key":"s","role-name":"r"})", "CliConfigAccountIDMissing"},
             {R"({"mode":"oidc"})", "CliConfigOIDCTokenFileMissing"},
             {R"({"mode":"oidc","oidc-token-file":"/t"})", "CliConfigOIDCRoleKrnMissing"},
             {R"({"mode":"ecsrole"})", "CliConfigRoleNameMissing"},
             {R"({"mode":"console-login","login-session":" "})", "CliConfigLoginSessionMissing"},
             {R"({"mode":"SSO","sts-expiration":-1,"sso-session-name":"s"})", "CliConfigExpiration"},
             {R"({"mode":"sso"})", "CliConfigSsoSessionNameMissing"},
             {R"({"mode":"sso","sso-session-name":"other"})", "CliConfigSsoSessionNotFound"},
             {R"({"mode":"sso","sso-session-name":"nourl"})", "CliConfigSsoStartURLMissing"},
             {R"({"mode":"sso","sso-session-name":"s"})", "CliSsoTokenCacheMissing"},
             {R"({"mode":"sso","sts-expiration":1893456000})", "CliConfigAccessKey"},
             {R"({"mode":"sso","sts-expiration":1893456000,"access-key":"a","secret-key":"s"})", ""},
             {R"({"mode":"web"})", "CliConfigModeInvalid"},
         }) {
        // Offers two sessions to choose from: "s" is complete and "nourl" has a blank start URL.
        // "other" is left undefined on purpose, which gives the not-found case.
        std::string text = R"({"profiles":{"p":)" + c.profile_json +
                           R"(},"sso-session":{"s":{"start-url":"https://start"},"nourl":{"start-url":" "}}})";
        auto cfg = load_text(d, text);
        ASSERT_TRUE(cfg) << text;
        // The configuration path is more than text for messages, since the SSO cache is looked up
        // beside it. Nothing is cached in this temporary folder, so a complete "sso" profile ends
        // with the missing token cache.
        auto src = build_source(ctx, *cfg, cfg->profiles.at("p"), "p", d / "config.json");
        if (c.code.empty())
            EXPECT_TRUE(src) << c.profile_json << ": " << (src ? "" : src.error().display());
        else {
            ASSERT_FALSE(src) << c.profile_json;
            EXPECT_EQ(src.error().code(), c.code) << c.profile_json;
        }
    }
}

TEST(ModeChecks, Messages) {
    TempDir d;
    auto w = std::make_shared<TestWorld>();
    auto ctx = make_context(w);
    // After JSON decoding, the mode holds a leading space, a quote and a line break. The message
    // shows it as written, not trimmed or lowercased, and escapes it again so that the text stays
    // on one line.
    auto cfg = load_text(d, R"({"profiles":{"p":{"mode":" W\"eb\n","access-key":"a"}}})");
    ASSERT_TRUE(cfg);
    auto path = (d / "config.json").string();
    auto src = build_source(ctx, *cfg, cfg->profiles.at("p"), "p", d / "config.json");
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().message(), "cli config profile p in " + path + " contained unsupported mode \" W\\\"eb\\n\"");
    // Starts over from an empty profile so that only the secret key is set; the mode from the
    // first half would otherwise be reported again.
    cfg->profiles["p"] = CliProfile{};
    cfg->profiles["p"].secret_key = "s";
    src = build_source(ctx, *cfg, cfg->profiles.at("p"), "p", d / "config.json");
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().message(), "cli config profile p in " + path + " did not contain access-key");
}

TEST(SsoCacheFile, NameFromTrimmedStartUrlAndSession) {
    // The file name is fixed as text because tokens already on disk are found by it: a change in
    // how the name is derived would leave them unused. The spaces around both inputs must not
    // influence it.
    auto f = sso_cache_file("/cfg/config.json", " https://start.example.com/ ", " my-sso ");
    EXPECT_EQ(f, std::filesystem::path("/cfg/sso/cache/9f4729935faa1c9d276e43702847ac119de2796d.json"));
    // A configuration path without a folder gives a relative cache folder, not one below the root
    // directory.
    EXPECT_EQ(sso_cache_file("config.json", "https://start.example.com/", "my-sso").parent_path(),
              std::filesystem::path("sso/cache"));
}

TEST(SsoStoredKeys, SameInstantInAnyUnitGivesStaticKeys) {
    TempDir d;
    auto w = std::make_shared<TestWorld>();
    auto ctx = make_context(w);
    // One instant in seconds, milliseconds and microseconds. All three must give the same expiry,
    // so the unit has to be worked out from the size of the number.
    for (std::int64_t v : {1893456000LL, 1893456000000LL, 1893456000000000LL}) {
        CliConfig cfg;
        CliProfile p;
        p.mode = "sso";
        p.sts_expiration = v;
        p.access_key = "a";
        p.secret_key = "s";
        auto src = build_source(ctx, cfg, p, "p", d / "config.json");
        ASSERT_TRUE(src);
        // Throws if another kind of source was built, so this also proves that stored keys are
        // used directly without a token exchange.
        auto& st = std::get<StaticSource>(*src);
        EXPECT_EQ(st.credentials.provider_name, "CliProvider");
        // Stored keys end one minute early: 1893456000 - 60 is 1893455940, in seconds whatever
        // unit the file used.
        EXPECT_EQ(st.expiry, (Instant{1893456000 - 60, 0}));
    }
}

// ---- provider ----

struct ProviderFixture : ::testing::Test {
    TempDir dir;
    // Shared with the context of each provider, so a test can change the environment or the clock
    // after the provider exists and the provider sees it.
    std::shared_ptr<TestWorld> world = std::make_shared<TestWorld>();
    std::filesystem::path config;
    // Also sets the path that make() hands to the provider, so it has to be called first; writing
    // again later replaces the content a provider will find when it next loads.
    void write_config(const std::string& text) { config = dir.write("config.json", text); }
    CliProvider make(std::optional<std::string> profile = std::nullopt) {
        return CliProvider(config, std::move(profile), make_context(world));
    }
};

TEST_F(ProviderFixture, StaticKeysCachedForTheProviderLife) {
    write_config(R"({"profiles":{"default":{"access-key":"AK1","secret-key":"SK1"}}})");
    auto p = make();
    auto c = p.retrieve();
    ASSERT_TRUE(c) << c.error().display();
    EXPECT_EQ(c->access_key_id, "AK1");
    EXPECT_EQ(c->session_token, "");
    EXPECT_EQ(c->provider_name, "CliProvider");
    // With the file gone, the second call can only succeed from what the provider kept in memory.
    std::filesystem::remove(config);
    auto again = p.retrieve();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->secret_access_key, "SK1");
}

// A blank file loads without error but has no profiles. The result must be that error, not a
// complaint about the profile "x" that the environment asks for.
TEST_F(ProviderFixture, EmptyFileNeverConsultsSelection) {
    write_config("  ");
    world->env["NORRIX_PROFILE"] = "x";
    auto r = make().retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliConfigNoProfiles");
}

TEST_F(ProviderFixture, SelectedNameStaysFixed) {
    write_config(R"({"profiles":{"a":{"mode":"sso","sts-expiration":1735787200,"access-key":"A","secret-key":"S"},
                                  "b":{"access-key":"B","secret-key":"S"}}})");
    world->env["NORRIX_PROFILE"] = "a";
    auto p = make();
    ASSERT_EQ(p.retrieve()->access_key_id, "A");
    // Stored keys expire 60 s early; the reload keeps the first selection.
    world->env["NORRIX_PROFILE"] = "b";
    // The stored expiry is 1735787200, but with the 60 seconds taken off the keys end at
    // 1735787140. The clock is put to 1735787170, past that point, which forces a reload although
    // the time in the file has not been reached.
    world->now.secs = 1735787200 - 30;
    auto r = p.retrieve();
    ASSERT_TRUE(r);
    // The environment now names "b", so getting "A" shows that the name chosen on the first call
    // is reused for the reload.
    EXPECT_EQ(r->access_key_id, "A");
}

// A failure is not remembered: the same provider succeeds once the file has been replaced. This is
// the ordinary error path, in contrast to an exception, which does leave the provider unusable.
TEST_F(ProviderFixture, FailedFirstCallCachesNothing) {
    write_config(R"({"profiles":{"default":{"mode":"sso","sso-session-name":"s"}},
                     "sso-session":{"s":{"start-url":"https://start"}}})");
    auto p = make();
    auto r = p.retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliSsoTokenCacheMissing");
    // Changes the mode as well as the keys, so the second call succeeds only if the file is read
    // and interpreted afresh.
    write_config(R"({"profiles":{"default":{"access-key":"AK","secret-key":"SK"}}})");
    EXPECT_TRUE(p.retrieve());
}

TEST_F(ProviderFixture, AbnormalEndPoisonsTheProvider) {
    write_config(R"({"profiles":{"default":{"mode":"sso","sts-expiration":1893456000,"access-key":"A","secret-key":"S"}}})");
    Context ctx = make_context(world);
    bool boom = true;
    // Captures by reference so that the clock can be repaired later without building a new
    // provider; the flag must therefore outlive the provider, which it does as an earlier local.
    ctx.now = [&] {
        if (boom) throw std::runtime_error("clock failed");
        return world->now;
    };
    CliProvider p(config, std::nullopt, ctx);
    EXPECT_THROW((void)p.retrieve(), std::runtime_error);
    // The clock works again from here on, so the error that follows comes from the earlier
    // exception alone. It is returned as an ordinary error and not thrown a second time.
    boom = false;
    auto r = p.retrieve();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "CliCredentialsPoisoned");
    EXPECT_EQ(r.error().message(), "credential state lock was poisoned");
}

// The text meant for clients carries the code but neither the profile name nor the file path, both
// of which appear in the detailed message for the same kind of fault. The code in brackets is what
// links the two.
TEST_F(ProviderFixture, ClientErrorShowsOnlyTheCode) {
    write_config(R"({"profiles":{"default":{"mode":"ak","access-key":"AK"}}})");
    auto r = make().retrieve_for_client();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "[CliConfigSecretKey] unified login credentials are unavailable");
    EXPECT_EQ(r.error().kind(), ErrorKind::ConfigMissing);
}

}  // namespace
}  // namespace mirel::norrix

// Drive auth mode: its sources, the parse of a mode text, the OAuth client id
// and token pair readers, and the auth context report per mode.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "filaro/handler/shared/auth_mode.hpp"
#include "unit/core/config/config_fixture.hpp"

namespace mirel::filaro {
namespace {

using cli::FilaroAuthMode;
using std::chrono::seconds;
using std::chrono::system_clock;

// Checks how the auth mode is chosen and what the auth report then says about the credentials of
// that mode. The table tests that use files share one loop shape: wipe the directory of zub_dir(),
// write just the files a row asks for, set the row's variables on a copy of env, call the resolver
// and compare. The wipe has to come before the writes, or a row would still see the files of the
// row before it. The readers of mode text, client id and token pair need no files, so their tests
// build an Environment of their own. The report tests pass in a fixed time, which keeps the expiry
// answers independent of the day of the run.
class DriveAuthMode : public test::ConfigHome {};

TEST_F(DriveAuthMode, SourcesTable) {
    struct Case {
        std::string name;
        std::string config;
        // Nothing leaves the variable as env has it. A value of blanks is still a set value: "  "
        // has to fail as a bad mode and must not fall through to the compatibility default.
        std::optional<std::string> env_mode;
        std::optional<FilaroAuthMode> cli;
        std::optional<FilaroAuthModeChoice> want;  // nothing: error
        // Searched for inside the message, so a row may give just its beginning, as the row of
        // blanks does.
        std::string error = {};
    };
    // Names a different mode than the variable ("aksk") and the command line (Oauth) in the row
    // that uses it, so the mode that comes back tells which source won.
    const std::string kUnifiedSection = "[default.filaro]\nauth_mode = \"unified\"\n";
    // The order is command line, section, variable, then Aksk as the default. Blanks around a mode
    // and its letter case don't count: " OAuth " in the section gives Oauth, "  UNIFIED" in the
    // variable gives Unified. The env row does have a file, but one without a filaro section,
    // which shows that the file alone does not stop the variable from being read.
    const Case cases[] = {
        {"command line wins over section and env", kUnifiedSection, "aksk", FilaroAuthMode::Oauth,
         FilaroAuthModeChoice{FilaroAuthMode::Oauth, AuthModeSource::CommandLine}},
        {"section beats env", "[default.filaro]\nauth_mode = \" OAuth \"\n", "unified", std::nullopt,
         FilaroAuthModeChoice{FilaroAuthMode::Oauth, AuthModeSource::ProfileConfig}},
        {"env without a section value", "[default]\nregion = \"r\"\n", "  UNIFIED", std::nullopt,
         FilaroAuthModeChoice{FilaroAuthMode::Unified, AuthModeSource::Environment}},
        {"compatibility default", "", std::nullopt, std::nullopt,
         FilaroAuthModeChoice{FilaroAuthMode::Aksk, AuthModeSource::CompatibilityDefault}},
        {"bad env value", "", "abc", std::nullopt, std::nullopt,
         "invalid Filaro auth mode 'abc' from FILARO_AUTH_MODE; expected aksk, oauth, or unified"},
        {"bad env value of blanks", "", "  ", std::nullopt, std::nullopt, "invalid Filaro auth mode '  ' from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(zub_dir());
        if (!c.config.empty()) write_config(c.config);
        // A copy per row, because the variable set below would otherwise stay set for the rows
        // that expect none.
        Environment e = env;
        if (c.env_mode) e.set("FILARO_AUTH_MODE", *c.env_mode);
        GlobalArgs g;
        auto r = resolve_profile_auth_mode(g, c.cli, e);
        if (!c.want) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
            EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        // Compares the mode together with its source, so the right mode taken from the wrong place
        // fails too.
        EXPECT_EQ(*r, *c.want);
    }
}

TEST_F(DriveAuthMode, SectionValueIsCheckedBeforeEnvAndCommandLineReadsNoFile) {
    // An unreadable section value fails even with a good variable.
    write_config("[default.filaro]\nauth_mode = \"o auth\"\n");
    // A valid mode on purpose: if the bad section value were skipped, the call would succeed with
    // Oauth from the environment.
    Environment e = env;
    e.set("FILARO_AUTH_MODE", "oauth");
    auto r = resolve_profile_auth_mode(GlobalArgs{}, std::nullopt, e);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message().find("from profile config"), std::string::npos) << r.error().message();
    // The command-line mode never reads the configuration file, not even a broken one.
    write_config("this is = = not toml");
    auto cli = resolve_profile_auth_mode(GlobalArgs{}, FilaroAuthMode::Unified, e);
    ASSERT_TRUE(cli.has_value());
    EXPECT_EQ(cli->source, AuthModeSource::CommandLine);
    // The profile name is checked even when the mode comes from the command line and no file is
    // needed, so an empty name is an error here as well.
    GlobalArgs empty;
    empty.profile = "";
    EXPECT_FALSE(resolve_profile_auth_mode(empty, FilaroAuthMode::Oauth, e).has_value());
    // These texts differ from the enumerator names: ProfileConfig reads "config".
    EXPECT_EQ(auth_mode_source_name(AuthModeSource::ProfileConfig), "config");
    EXPECT_EQ(auth_mode_source_name(AuthModeSource::CompatibilityDefault), "compatibility_default");
}

TEST(DriveAuthModeText, ParseAndClientId) {
    EXPECT_EQ(parse_filaro_auth_mode_arg("AkSk", "x"), FilaroAuthMode::Aksk);
    EXPECT_EQ(parse_filaro_auth_mode_arg("\t oauth\n", "x"), FilaroAuthMode::Oauth);
    // "aksks" shows that a known mode as a prefix is not enough, and "o auth" that blanks are
    // dropped only at the ends. The message quotes the text as given, untrimmed, so "  " appears
    // as two blanks between the quotes.
    for (auto bad : {"", "  ", "o auth", "aksks"}) {
        auto r = parse_filaro_auth_mode_arg(bad, "profile config");
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error().message(), std::string("invalid Filaro auth mode '") + bad +
                                           "' from profile config; expected aksk, oauth, or unified");
    }
    struct Case {
        std::optional<std::string> var;
        std::string id;
        ClientIdSource source;
    };
    // Blank counts as unset: "   " gives the built-in id, while "  my-client  " is trimmed to
    // "my-client" and comes from the environment. The flag compares the trimmed text with its
    // letter case, so the placeholder with blanks around it gives true and the same text in
    // capitals gives false.
    const Case cases[] = {
        {std::nullopt, "planar_3e91d0", {"built_in", false}},
        {"", "planar_3e91d0", {"built_in", false}},
        {"   ", "planar_3e91d0", {"built_in", false}},
        {"  my-client  ", "my-client", {"environment", false}},
        {" qo-filaro-cli-public-client-placeholder ", "qo-filaro-cli-public-client-placeholder", {"environment", true}},
        {"QO-FILARO-CLI-PUBLIC-CLIENT-PLACEHOLDER", "QO-FILARO-CLI-PUBLIC-CLIENT-PLACEHOLDER", {"environment", false}},
    };
    for (const auto& c : cases) {
        Environment e;
        if (c.var) e.set("FILARO_OAUTH_CLIENT_ID", *c.var);
        EXPECT_EQ(oauth_client_id(e), c.id);
        EXPECT_EQ(oauth_client_id_source(e), c.source);
    }
}

TEST(DriveAuthModeText, TokenPair) {
    Environment e;
    e.set("FILARO_ACCESS_TOKEN", "env-at");
    e.set("FILARO_REFRESH_TOKEN", "env-rt");
    // Holds a refresh token but no access token, while the environment offers both. Filling the
    // gap from the environment would pair tokens of two different origins.
    StoredOAuthCredentials only_refresh;
    only_refresh.refresh_token = "stored-rt";
    // Stored tokens win as a pair, even with the access token missing.
    EXPECT_EQ(stored_or_env_oauth_tokens(only_refresh, e), (OAuthTokenPair{std::nullopt, "stored-rt"}));
    EXPECT_EQ(stored_or_env_oauth_tokens({}, e), (OAuthTokenPair{"env-at", "env-rt"}));
    // A variable set to "" comes through as an empty token, not as nothing. Telling blank tokens
    // from usable ones is left to the report, which counts "  " as no access token in the expiry
    // table below.
    Environment empty_at;
    empty_at.set("FILARO_ACCESS_TOKEN", "");
    EXPECT_EQ(stored_or_env_oauth_tokens({}, empty_at), (OAuthTokenPair{"", std::nullopt}));
}

class DriveAuthContext : public test::ConfigHome {
protected:
    // The expiry table is measured from this instant, so changing it means recomputing the times
    // there: 17:47:10Z is 30 seconds later, 17:46:40Z is exactly now.
    system_clock::time_point now = system_clock::from_time_t(1'900'000'000);  // 2030-03-17T17:46:40Z
    // Default arguments name no profile, and the files written by the tests therefore use the
    // default sections.
    Result<AuthContextReport> report(FilaroAuthMode mode, const Environment& e) {
        return resolve_auth_context(GlobalArgs{}, mode, e, now);
    }
};

TEST_F(DriveAuthContext, OAuthExpiryStates) {
    struct Case {
        std::string name;
        std::string oauth;  // body of [default.filaro.oauth]; empty: no record
        std::map<std::string, std::string> vars;
        std::string expiry;
        // Not the same as a valid token. An expired or missing access token is still ready when it
        // can be refreshed, and a valid one inside the margin is not ready when it can't.
        bool ready;
        bool has_access;
        bool has_refresh;
        std::string source;
    };
    // A refresh needs all of this in the stored record. With the refresh token alone, as in the
    // last row, the report is not ready.
    const std::string kRefreshable = "refresh_token = \"rt\"\ninstance_id = \"inst-1\"\nauth_endpoint = \"https://a\"\n";
    // Offsets are applied before comparing: 18:46:40.5+01:00 is 17:46:40.5Z, half a second after
    // now, so valid but too close to be ready; 19:46:40+01:00 is 18:46:40Z, an hour ahead, so
    // ready. An expiry equal to now is already expired. An expiry that can't be read blocks
    // readiness even with a refreshable record, and one trailing blank is enough to make it
    // unreadable. A stored token with no expiry at all is "unknown" and ready.
    const Case cases[] = {
        {"nothing anywhere", "", {}, "missing", false, false, false, "none"},
        {"env access token", "", {{"FILARO_ACCESS_TOKEN", "at"}}, "unknown", true, true, false, "environment"},
        {"env refresh token only", "", {{"FILARO_REFRESH_TOKEN", "rt"}}, "missing", false, false, true, "environment"},
        {"blank env token", "", {{"FILARO_ACCESS_TOKEN", "  "}}, "missing", false, false, false, "none"},
        {"stored token without expiry", "access_token = \"at\"\n", {}, "unknown", true, true, false, "credentials_file"},
        {"valid but within the margin, not refreshable", "access_token = \"at\"\nexpires_at = \"2030-03-17T17:47:10Z\"\n",
         {}, "valid", false, true, false, "credentials_file"},
        {"within the margin, refreshable",
         "access_token = \"at\"\nexpires_at = \"2030-03-17T17:47:10Z\"\n" + kRefreshable, {}, "valid", true, true, true,
         "credentials_file"},
        {"half a second left, space separator and offset", "access_token = \"at\"\nexpires_at = \"2030-03-17 18:46:40.5+01:00\"\n", {},
         "valid", false, true, false, "credentials_file"},
        {"later in another offset", "access_token = \"at\"\nexpires_at = \"2030-03-17t19:46:40+01:00\"\n", {}, "valid",
         true, true, false, "credentials_file"},
        {"expired at now", "access_token = \"at\"\nexpires_at = \"2030-03-17T17:46:40Z\"\n", {}, "expired", false, true,
         false, "credentials_file"},
        {"expired but refreshable", "access_token = \"at\"\nexpires_at = \"2020-01-01T00:00:00Z\"\n" + kRefreshable, {},
         "expired", true, true, true, "credentials_file"},
        {"invalid expiry", "access_token = \"at\"\nexpires_at = \"tomorrow\"\n" + kRefreshable, {}, "invalid", false,
         true, true, "credentials_file"},
        {"expiry with trailing text", "access_token = \"at\"\nexpires_at = \"2031-01-01T00:00:00Z \"\n", {}, "invalid",
         false, true, false, "credentials_file"},
        {"stored refresh only, refreshable", kRefreshable, {{"FILARO_ACCESS_TOKEN", "env-at"}}, "missing", true, false,
         true, "credentials_file"},
        {"stored refresh only, no instance", "refresh_token = \"rt\"\n", {}, "missing", false, false, true,
         "credentials_file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(zub_dir());
        // schema_version has to stand before the section header, since in TOML a key after a
        // header belongs to that table. The row's text follows the header for the same reason.
        if (!c.oauth.empty()) write_credentials("schema_version = 1\n[default.filaro.oauth]\n" + c.oauth);
        Environment e = env;
        for (const auto& [k, v] : c.vars) e.set(k, v);
        auto r = report(FilaroAuthMode::Oauth, e);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->access_token_expiry, c.expiry);
        EXPECT_EQ(r->ready, c.ready);
        EXPECT_EQ(r->has_access_token, c.has_access);
        EXPECT_EQ(r->has_refresh_token, c.has_refresh);
        EXPECT_EQ(r->credential_source, c.source);
        EXPECT_EQ(r->oauth_service_integration, "enabled");
        // In OAuth mode the access key fields stay unset rather than reading "none".
        EXPECT_FALSE(r->has_access_key || r->access_key_source);
    }
}

TEST_F(DriveAuthContext, AccessKeySourcesAndUnified) {
    struct Case {
        std::string name;
        std::string config, credentials;
        std::map<std::string, std::string> vars;
        // The expected source of the key, the secret and the security token, then the one source
        // given for the credentials as a whole.
        std::string ak, sk, st, combined;
        bool ready;
    };
    // Key and secret from two places combine to "mixed". A missing security token neither changes
    // the combined source nor blocks readiness, as the environment row shows. Keys in the shared
    // [default] section do not count, so that row finds nothing although both are written there.
    const Case cases[] = {
        {"stored key, section secret, no token", "[default.filaro]\nsecret_access_key = \"sk\"\n",
         "schema_version = 1\n[default.filaro]\naccess_key_id = \"ak\"\n", {}, "credentials_file", "config_file", "none",
         "mixed", true},
        {"secret only among shared keys", "[default]\nsecret_access_key = \"sk\"\naccess_key_id = \"ak\"\n", "", {},
         "none", "none", "none", "none", false},
        {"environment only", "", "", {{"FILARO_ACCESS_KEY", "ak"}, {"FILARO_SECRET_KEY", "sk"}}, "environment",
         "environment", "none", "environment", true},
        {"all three stored", "", "schema_version = 1\n[default.filaro]\naccess_key_id = \"a\"\nsecret_access_key = "
                                 "\"s\"\nsecurity_token = \"t\"\n",
         {}, "credentials_file", "credentials_file", "credentials_file", "credentials_file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(zub_dir());
        if (!c.config.empty()) write_config(c.config);
        if (!c.credentials.empty()) write_credentials(c.credentials);
        Environment e = env;
        for (const auto& [k, v] : c.vars) e.set(k, v);
        auto r = report(FilaroAuthMode::Aksk, e);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->access_key_source, c.ak);
        EXPECT_EQ(r->secret_key_source, c.sk);
        EXPECT_EQ(r->security_token_source, c.st);
        EXPECT_EQ(r->credential_source, c.combined);
        EXPECT_EQ(r->ready, c.ready);
        EXPECT_EQ(r->oauth_service_integration, "not_applicable");
        EXPECT_FALSE(r->access_token_expiry);
    }
    // Unified reads nothing and is always ready; its report shows the
    // absent key sources as "none".
    write_config("this is = = not toml");
    // Runs with the broken file just written, so any attempt to parse the configuration would turn
    // this into an error.
    auto u = report(FilaroAuthMode::Unified, env);
    ASSERT_TRUE(u.has_value());
    // Comparing the dumped text also pins the order of the fields and which ones appear: the unset
    // access_token_expiry is left out, while unset key sources are written as "none".
    EXPECT_EQ(auth_context_value(*u).dump(),
              R"({"ready":true,"oauth_service_integration":"not_applicable","credential_source":"unified_sdk",)"
              R"("access_key_source":"none","secret_key_source":"none","security_token_source":"none"})");
}

TEST_F(DriveAuthContext, OAuthReportRefusesTheReservedProfileName) {
    GlobalArgs g;
    // The credentials file has a top-level key of this name, so a profile table called the same
    // would clash with it.
    g.profile = "schema_version";
    auto r = resolve_auth_context(g, FilaroAuthMode::Oauth, env, now);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
}

}  // namespace
}  // namespace mirel::filaro

// Drive profile resolution: precedence of command line, the profile's
// `filaro` section, stored credentials and FILARO_* variables, per auth mode;
// the environment readings; transport settings.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "filaro/handler/shared/profile.hpp"
#include "unit/core/config/config_fixture.hpp"

namespace mirel::filaro {
namespace {

using cli::FilaroAuthMode;

// Checks how a drive profile is put together from the command line, the configuration file, stored
// credentials and the environment. The precedence table runs whole resolutions through
// resolve_profile_for_mode, starting from an emptied directory for each row. The other tests call
// the pieces directly: environment_profile_overlay for how single variables are read, and
// resolve_transport_settings for the timeouts, connections and retries. Throughout, an unset field
// is kept apart from one set to an empty text, since the two give different profiles.
class DriveProfile : public test::ConfigHome {};

// The fields the table compares. Nothing means the resolved field must be unset, so a value that
// leaks in from an ignored source fails the row.
struct Expect {
    std::optional<std::string> region, endpoint, access_key_id, secret_access_key, account_id;
    std::optional<std::uint64_t> batch_concurrency;
};

// Rows fill this by position, so a new field belongs at the end with a default; put in the middle
// it would shift the values of the rows below.
struct Case {
    std::string name;
    std::string config;       // config.toml; empty: no file
    std::string credentials;  // credentials.toml; empty: no file
    std::map<std::string, std::string> env;
    FilaroAuthMode mode;
    std::string profile = "default";
    std::optional<std::string> cli_region = {};
    std::optional<std::string> cli_account = {};
    std::optional<Expect> expect = {};  // nothing: an error containing `error`
    std::string error = {};
};

TEST_F(DriveProfile, PrecedenceTable) {
    const std::string kSplit =
        "[default]\nregion = \"shared-r\"\nendpoint = \"https://shared\"\naccess_key_id = \"shared-ak\"\n"
        "secret_access_key = \"shared-sk\"\nbatch_concurrency = 7\n"
        "[default.filaro]\nregion = \"sec-r\"\n";
    // Has the key id but no secret, so that the secret must come from somewhere else.
    const std::string kStoredKeys = "schema_version = 1\n[default.filaro]\naccess_key_id = \"stored-ak\"\n";
    // The profile ghost does not exist in kSplit. This text and the next make it known by tokens
    // alone or by keys alone, which is what tells the two modes apart.
    const std::string kOnlyStoredTokens = "schema_version = 1\n[ghost.filaro.oauth]\nrefresh_token = \"rt\"\n";
    const std::string kGhostKeys = "schema_version = 1\n[ghost.filaro]\naccess_key_id = \"g-ak\"\nsecret_access_key = \"g-sk\"\n";
    // Sources are merged field by field: with a stored key id and both key variables set, the
    // result is "stored-ak" with "env-sk". The section's account_id is ignored, so only the
    // variable or the command line can give one. A profile missing from the file is accepted if
    // the stored credentials fit the mode, keys for Aksk and tokens for Oauth. It then gets
    // nothing from [default]: ghost has no batch_concurrency although kSplit sets 7. The reserved
    // name fails even though the file has a section for it.
    const Case cases[] = {
        {"section region over env, shared region and keys ignored, shared transfer setting applies", kSplit, "",
         {{"FILARO_REGION", "env-r"}, {"FILARO_ENDPOINT", "https://env"}}, FilaroAuthMode::Aksk, "default",
         std::nullopt, std::nullopt,
         Expect{"sec-r", "https://env", std::nullopt, std::nullopt, std::nullopt, 7}},
        {"command line over section", kSplit, "", {}, FilaroAuthMode::Aksk, "default", "cli-r", std::nullopt,
         Expect{"cli-r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7}},
        {"stored key beats env, env secret fills in", kSplit, kStoredKeys,
         {{"FILARO_ACCESS_KEY", "env-ak"}, {"FILARO_SECRET_KEY", "env-sk"}}, FilaroAuthMode::Aksk, "default",
         std::nullopt, std::nullopt, Expect{"sec-r", std::nullopt, "stored-ak", "env-sk", std::nullopt, 7}},
        {"env keys ignored in oauth and unified", kSplit, "", {{"FILARO_ACCESS_KEY", "env-ak"}}, FilaroAuthMode::Oauth,
         "default", std::nullopt, std::nullopt,
         Expect{"sec-r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7}},
        {"unified never carries keys", kSplit, kStoredKeys, {{"FILARO_ACCESS_KEY", "env-ak"}},
         FilaroAuthMode::Unified, "default", std::nullopt, std::nullopt,
         Expect{"sec-r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7}},
        {"env transfer setting beats the built-in default", "[default.filaro]\nregion = \"r\"\n", "",
         {{"FILARO_BATCH_CONCURRENCY", " +8 "}}, FilaroAuthMode::Aksk, "default", std::nullopt, std::nullopt,
         Expect{"r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 8}},
        {"account id only from env and command line",
         "[default.filaro]\naccount_id = \"sec-acct\"\n", "",
         {{"FILARO_ACCOUNT_ID", "env-acct"}}, FilaroAuthMode::Aksk, "default", std::nullopt, std::nullopt,
         Expect{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "env-acct", std::nullopt}},
        {"command-line account id wins", "", "", {{"FILARO_ACCOUNT_ID", "env-acct"}}, FilaroAuthMode::Unified,
         "default", std::nullopt, "cli-acct",
         Expect{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "cli-acct", std::nullopt}},
        {"default profile without a file: env and command line only", "", "",
         {{"FILARO_REGION", ""}, {"FILARO_SECRET_KEY", "sk"}}, FilaroAuthMode::Aksk, "default", std::nullopt,
         std::nullopt, Expect{"", std::nullopt, std::nullopt, "sk", std::nullopt, std::nullopt}},
        {"aksk: missing profile with stored keys", kSplit, kGhostKeys, {}, FilaroAuthMode::Aksk, "ghost",
         std::nullopt, std::nullopt, Expect{std::nullopt, std::nullopt, "g-ak", "g-sk", std::nullopt, std::nullopt}},
        {"aksk: missing profile without stored keys", kSplit, "", {}, FilaroAuthMode::Aksk, "ghost", std::nullopt,
         std::nullopt, std::nullopt, "Profile 'ghost' not found in config"},
        {"oauth: profile known only by stored tokens", kSplit, kOnlyStoredTokens, {{"FILARO_REGION", "env-r"}},
         FilaroAuthMode::Oauth, "ghost", std::nullopt, std::nullopt,
         Expect{"env-r", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"oauth: missing profile without tokens", kSplit, kGhostKeys, {}, FilaroAuthMode::Oauth, "ghost",
         std::nullopt, std::nullopt, std::nullopt, "Profile 'ghost' not found in config"},
        {"aksk: same profile fails without stored keys", kSplit, kOnlyStoredTokens, {}, FilaroAuthMode::Aksk,
         "ghost", std::nullopt, std::nullopt, std::nullopt, "Profile 'ghost' not found in config"},
        {"empty profile name", kSplit, "", {}, FilaroAuthMode::Unified, "", std::nullopt, std::nullopt, std::nullopt,
         "Invalid profile name: profile must not be empty"},
        {"reserved credentials profile name in oauth", "[schema_version]\nregion = \"r\"\n", "", {},
         FilaroAuthMode::Oauth, "schema_version", std::nullopt, std::nullopt, std::nullopt,
         "'schema_version' is reserved and cannot be used as a credentials profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(zub_dir());
        if (!c.config.empty()) write_config(c.config);
        if (!c.credentials.empty()) write_credentials(c.credentials);
        Environment e = env;
        for (const auto& [k, v] : c.env) e.set(k, v);
        GlobalArgs g;
        // Set even when empty, because the empty name has to reach the resolver to be refused
        // there.
        g.profile = c.profile;
        g.region = c.cli_region;
        g.account_id = c.cli_account;
        auto p = resolve_profile_for_mode(g, e, c.mode);
        if (!c.expect) {
            ASSERT_FALSE(p.has_value());
            EXPECT_NE(p.error().message().find(c.error), std::string::npos) << p.error().message();
            continue;
        }
        ASSERT_TRUE(p.has_value()) << p.error().message();
        // Compares optionals, so the row with FILARO_REGION set to "" needs a region that is
        // present and empty.
        EXPECT_EQ(p->region, c.expect->region);
        EXPECT_EQ(p->endpoint, c.expect->endpoint);
        EXPECT_EQ(p->access_key_id, c.expect->access_key_id);
        EXPECT_EQ(p->secret_access_key, c.expect->secret_access_key);
        EXPECT_EQ(p->account_id, c.expect->account_id);
        EXPECT_EQ(p->batch_concurrency, c.expect->batch_concurrency);
        // No row supplies a control endpoint, so one showing up here would come from a source that
        // should not be read.
        EXPECT_FALSE(p->control_endpoint);
    }
}

TEST_F(DriveProfile, EnvironmentReadings) {
    struct Case {
        std::map<std::string, std::string> vars;
        // A function rather than expected values, because the rows look at different fields.
        std::function<void(const Profile&)> check;
    };
    // A batch concurrency must be a whole number above zero; anything else leaves the field unset
    // instead of failing. A retry count may be 0. The upper limit is that of 32 bits: 4294967296
    // is one more than the largest value, 4294967295, and is dropped rather than wrapped to 0.
    const Case cases[] = {
        {{{"FILARO_BATCH_CONCURRENCY", "0"}}, [](const Profile& p) { EXPECT_FALSE(p.batch_concurrency); }},
        {{{"FILARO_BATCH_CONCURRENCY", "-4"}}, [](const Profile& p) { EXPECT_FALSE(p.batch_concurrency); }},
        {{{"FILARO_BATCH_CONCURRENCY", "4x"}}, [](const Profile& p) { EXPECT_FALSE(p.batch_concurrency); }},
        {{{"FILARO_LIST_CONCURRENCY", " +8 "}}, [](const Profile& p) { EXPECT_EQ(p.list_concurrency, 8u); }},
        {{{"FILARO_MAX_RETRY_COUNT", "0"}}, [](const Profile& p) { EXPECT_EQ(p.max_retry_count, 0u); }},
        {{{"FILARO_MAX_RETRY_COUNT", "4294967296"}}, [](const Profile& p) { EXPECT_FALSE(p.max_retry_count); }},
        // The first spelling that is set decides, readable or not.
        {{{"FILARO_REQUESTTIMEOUT", "soon"}, {"FILARO_REQUEST_TIMEOUT", "30"}},
         [](const Profile& p) { EXPECT_FALSE(p.requesttimeout); }},
        {{{"FILARO_CONNECT_TIMEOUT", "12"}, {"FILARO_MAX_CONNECTIONS", "7"}}, [](const Profile& p) {
             // The variables are spelled here with an underscore between the words, while the
             // transport test below sets the joined spellings. Both have to reach the same fields.
             EXPECT_EQ(p.connecttimeout, 12u);
             EXPECT_EQ(p.maxconnections, 7u);
         }},
        {{{"FILARO_REGION", ""}, {"FILARO_CHECKPOINT_THRESHOLD", "20MB"}, {"FILARO_OVERWRITE_STRATEGY", "newer"}},
         [](const Profile& p) {
             // An empty text variable is kept as a value, unlike a number that can't be read.
             EXPECT_EQ(p.region, "");
             EXPECT_EQ(p.checkpoint_threshold, "20MB");
             EXPECT_EQ(p.overwrite_strategy, "newer");
         }},
        // Variables outside the drive's table are not read.
        {{{"FILARO_CHECKPOINT_DIR", "/x"}, {"FILARO_CONTROL_ENDPOINT", "c"}, {"FILARO_ACCESS_KEY", "ak"}},
         [](const Profile& p) {
             EXPECT_FALSE(p.checkpoint_dir);
             EXPECT_FALSE(p.control_endpoint);
             EXPECT_FALSE(p.access_key_id);  // credentials not asked for
         }},
    };
    for (const auto& c : cases) {
        // Starts empty for each row and not from the fixture's env, so the unset fields checked
        // above can't be filled by other variables.
        Environment e;
        for (const auto& [k, v] : c.vars) e.set(k, v);
        c.check(environment_profile_overlay(e, false));
    }
    Environment e;
    e.set("FILARO_ACCESS_KEY", "ak");
    e.set("FILARO_SECURITY_TOKEN", "st");
    // The second argument decides whether credentials are read: the same key variable was ignored
    // with false in the table above.
    auto with = environment_profile_overlay(e, true);
    EXPECT_EQ(with.access_key_id, "ak");
    EXPECT_EQ(with.security_token, "st");
    // The byte 0xff never occurs in valid UTF-8. The region becomes unset, not a damaged text.
    e.set("FILARO_REGION", std::string("bad\xff", 4));  // not UTF-8: unset
    EXPECT_FALSE(environment_profile_overlay(e, true).region);
    EXPECT_EQ(parse_u32_trimmed(" +7 "), 7u);
    EXPECT_FALSE(parse_u32_trimmed("-1"));
}

TEST_F(DriveProfile, TransportSettings) {
    // The three sources overlap on purpose: the request timeout is in the section (30) and the
    // stored profile (60), the retry count in the stored profile (5) and the environment (1).
    Profile stored;
    stored.max_retry_count = 5;
    stored.requesttimeout = 60;
    FilaroOverride section;
    section.requesttimeout = 30;
    Environment e;
    e.set("FILARO_CONNECTTIMEOUT", "9");
    e.set("FILARO_MAXCONNECTIONS", "0");  // unreadable: no value
    e.set("FILARO_MAX_RETRY_COUNT", "1");
    // The section goes before the stored profile, and that before the environment. The request
    // timeout is 30 from the section, the connect timeout 9 from the only source that has it, and
    // the retry count 5, since the variable's 1 comes last. Connections stay unset, because 0
    // counts as no value.
    auto t = resolve_transport_settings(&stored, &section, e);
    EXPECT_EQ(t, (TransportSettings{30, 9, std::nullopt, 5}));
    // A profile absent from the file: only the environment counts.
    EXPECT_EQ(resolve_transport_settings(nullptr, nullptr, e), (TransportSettings{std::nullopt, 9, std::nullopt, 1}));
}

}  // namespace
}  // namespace mirel::filaro

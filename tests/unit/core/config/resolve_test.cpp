// Profile resolution for each namespace, layering and environment profiles.

#include "config_fixture.hpp"
#include "core/config/keys.hpp"
#include "core/config/resolve.hpp"
#include "core/config/secrets.hpp"

namespace mirel {
namespace {

using test::ConfigHome;

// Tests how settings are gathered for a command. The two helpers below carry inline config text
// through parsing and resolution for one ConfigBinary, giving a ResolvedProfile whose values are
// paired with the ValueSource they came from. ResolveSealed does the same with a real directory,
// because sealed credentials need the master key kept there. The Layers tests go another way: they
// read an Environment into plain Profile values and merge those by rank. The remaining tables pin
// down control endpoint derivation and the accepted namespace words.
ConfigFile parse(const char* text) {
    auto c = parse_config_text(text);
    EXPECT_TRUE(c);
    // A failed parse is already recorded as a test failure; the empty document lets the caller go
    // on without reading an absent value.
    return c.value_or(ConfigFile{});
}

// The directory does not exist, so the cases built on this helper run without a master key. Cases
// that have to open a sealed value use ResolveSealed instead.
Result<ResolvedProfile> resolve(const char* text, ConfigBinary b, const std::string& name = "p") {
    return resolve_profile(parse(text), name, b, std::filesystem::path("/nonexistent-dir"));
}

TEST(Resolve, NotFoundListsNamesAndSiblingRuleRefuses) {
    // Profile names are matched by case: `Default` does not find `default`, and the message lists
    // what could have been meant.
    auto r = resolve("[default]\n[prod]\n", ConfigBinary::QoZub, "Default");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::ConfigMissing);
    EXPECT_EQ(r.error().message(), R"(Profile 'Default' not found in config (available: ["default", "prod"]))");
    EXPECT_EQ(resolve("", ConfigBinary::Zub, "x").error().message(),
              "Profile 'x' not found in config (available: [])");

    // When only the other program's section is present, resolution stops instead of quietly
    // running on shared values and defaults.
    EXPECT_EQ(resolve("[p.zub]\n", ConfigBinary::QoZub).error().message(),
              "Profile 'p' contains [p.zub] settings but no [p.qo-zub] settings; `qo-zub` will not consume the "
              "`zub` namespace");
    EXPECT_EQ(resolve("[p.qo-zub]\n", ConfigBinary::Zub).error().message(),
              "Profile 'p' contains [p.qo-zub] settings but no [p.zub] settings; `zub` will not consume the "
              "`qo-zub` namespace");
    // The refusal is between Zub and QoZub: a lone [p.zub] does not stop ZubVector, and a profile
    // that holds both sections resolves.
    EXPECT_TRUE(resolve("[p.zub]\n", ConfigBinary::ZubVector));
    EXPECT_TRUE(resolve("[p.zub]\n[p.qo-zub]\n", ConfigBinary::Zub));
}

TEST(Resolve, SectionOverlaysSharedAndDefaultsFill) {
    auto r = resolve(
        "[p]\nregion = \"r\"\naccess_key_id = \"<YOUR_ACCESS_KEY_ID>\"\nsecurity_token = \"<\"\n"
        "endpoint = \"https://zub-cn.example.com/base\"\n"
        "[p.qo-zub]\nregion = \"\"\nbatch_concurrency = 0\nauth_mode = \" AKSK \"\nksn = \"ignored\"\n"
        "secret_access_key = \"<YOUR_SECRET_ACCESS_KEY>\"\n",
        ConfigBinary::QoZub);
    ASSERT_TRUE(r) << r.error().message();
    // An empty string in the section counts as set, so it hides the shared `r`. The 0 for
    // batch_concurrency is kept for the same reason and no default replaces it.
    EXPECT_EQ(r->region, (ResolvedText{"", ValueSource::BinaryOverride}));
    EXPECT_EQ(r->access_key_id, ResolvedText{});  // shared placeholder dropped
    // The same style of placeholder survives here because it stands in the section; the one
    // dropped above was a shared value.
    EXPECT_EQ(r->secret_access_key, (ResolvedText{"<YOUR_SECRET_ACCESS_KEY>", ValueSource::BinaryOverride}));
    // A lone `<` is not taken for a placeholder.
    EXPECT_EQ(r->security_token, (ResolvedText{"<", ValueSource::Shared}));
    EXPECT_EQ(r->batch_concurrency, (ResolvedValue<std::uint64_t>{0, ValueSource::BinaryOverride}));
    EXPECT_EQ(r->list_concurrency, (ResolvedValue<std::uint64_t>{4, ValueSource::Derived}));
    EXPECT_EQ(r->checkpoint_threshold, (ResolvedText{"20MB", ValueSource::Derived}));
    // ksn is no setting of the qo-zub section, so the value there is not picked up; the Zub case
    // in the next test does take it.
    EXPECT_EQ(r->ksn, ResolvedText{});
    // The mode is trimmed and lowered before it is stored: ` AKSK ` becomes `aksk`.
    EXPECT_EQ(r->auth_mode, (ResolvedText{"aksk", ValueSource::BinaryOverride}));
    // Worked out from the shared endpoint: `zub-cn` becomes `zub-control-cn` while scheme and path
    // stay. The source is Derived, not the Shared of the endpoint it came from.
    EXPECT_EQ(r->control_endpoint,
              (ResolvedText{"https://zub-control-cn.example.com/base", ValueSource::Derived}));
    EXPECT_FALSE(r->auth_endpoint);
    // True although the config never sets an account: this asks whether the setting exists for the
    // binary, not whether it has a value. ZubTable in the next test gives false.
    EXPECT_TRUE(r->account_id);
}

// The binary decides which settings exist, which are read from the file and which get a default,
// so the same key can be used, left empty or absent depending on who asks.
TEST(Resolve, FamiliesTakeTheirOwnMembers) {
    auto table = resolve("[p]\n", ConfigBinary::ZubTable);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->requesttimeout, (ResolvedValue<std::uint64_t>{300, ValueSource::Derived}));
    EXPECT_EQ(table->max_retry_count, (ResolvedValue<std::uint32_t>{3, ValueSource::Derived}));
    // The setting is present but empty: ZubTable gets no default here, though it does for the
    // timeout and the retry count.
    EXPECT_EQ(table->batch_concurrency, ResolvedValue<std::uint64_t>{});
    EXPECT_FALSE(table->account_id);
    EXPECT_FALSE(table->auth_mode);

    auto filaro = resolve("[p.filaro]\nauth_mode = \"OAuth\"\n", ConfigBinary::Filaro);
    ASSERT_TRUE(filaro);
    EXPECT_EQ(filaro->auth_mode, (ResolvedText{"oauth", ValueSource::BinaryOverride}));
    EXPECT_EQ(filaro->default_space, ResolvedText{});
    EXPECT_EQ(filaro->overwrite_strategy, (ResolvedText{"force", ValueSource::Derived}));

    auto zub = resolve("[p.zub]\nksn = \"k\"\ncontrol_endpoint = \"c\"\nauth_mode = \"aksk\"\n", ConfigBinary::Zub);
    ASSERT_TRUE(zub);
    EXPECT_EQ(zub->ksn, (ResolvedText{"k", ValueSource::BinaryOverride}));
    // Both this and auth_mode are written in [p.zub], yet Zub takes neither. Only the ksn from
    // that section comes through.
    EXPECT_EQ(zub->control_endpoint, ResolvedText{});
    EXPECT_FALSE(zub->auth_mode);

    auto empty_control = resolve("[p]\nendpoint = \"zub-x\"\n[p.qo-zub]\ncontrol_endpoint = \"\"\n", ConfigBinary::QoZub);
    // Set to empty still counts as set, so `zub-control-x` is not derived from the endpoint.
    EXPECT_EQ(empty_control->control_endpoint, (ResolvedText{"", ValueSource::BinaryOverride}));
}

// The access key is broken too, so getting the auth_mode message proves that the mode is checked
// before any credential is opened. The message quotes the value as written, blanks included.
TEST(Resolve, AuthModeErrorComesBeforeOpening) {
    auto r = resolve("[p.qo-zub]\nauth_mode = \"  \"\naccess_key_id = \"ENC:broken\"\n", ConfigBinary::QoZub);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid qo-zub auth_mode '  ': expected aksk or unified");
}

class ResolveSealed : public ConfigHome {};

TEST_F(ResolveSealed, OpensSealedCredentialsAndStopsAtTheFirstFailure) {
    auto key = load_or_create_master_key(zub_dir()).value();
    ConfigFile cfg;
    // Sealed with the key from the same directory that resolve_profile is given below; any other
    // key could not open it.
    cfg.profiles["p"].access_key_id = encrypt_secret(key, "AKID").value();
    auto ok = resolve_profile(cfg, "p", ConfigBinary::Zub, zub_dir());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->access_key_id, (ResolvedText{"AKID", ValueSource::Shared}));

    // `AAAA` decodes to 3 bytes, fewer than the 28 that nonce and tag need. This one value fails
    // the whole resolution although the access key still opens.
    cfg.profiles["p"].secret_access_key = "ENC:AAAA";
    auto bad = resolve_profile(cfg, "p", ConfigBinary::Zub, zub_dir());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Ciphertext too short (missing nonce/tag)");

    // File credentials are left out instead of opened, so the unreadable secret cannot fail the
    // call. The price is that the good access key is empty as well.
    auto without = resolve_profile_without_file_credentials(cfg, "p", ConfigBinary::Zub, zub_dir());
    ASSERT_TRUE(without);
    EXPECT_EQ(without->access_key_id, ResolvedText{});
    EXPECT_TRUE(cfg.profiles["p"].secret_access_key);  // caller's document unchanged
}

// Blanks around the input are trimmed and a scheme is allowed. After that the host has to start
// with lowercase `zub-`, and `control-` goes in right behind it, so `zub-a:8443/p/q` becomes
// `zub-control-a:8443/p/q`. A match further inside the host, as in `x.zub-a`, gives no result.
TEST(DeriveControlEndpoint, Table) {
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    } cases[] = {
        {"zub-cn.example.com", "zub-control-cn.example.com"},
        {" https://zub-a:8443/p/q ", "https://zub-control-a:8443/p/q"},
        {"https://ZUB-a", std::nullopt},
        {"https://x.zub-a", std::nullopt},
        {"zub", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_control_endpoint(c.in), c.out) << c.in.value_or("<none>");
}

TEST(Layers, EnvironmentProfiles) {
    Environment env({{"ZUB_REGION", ""}, {"ZUB_ACCESS_KEY", "ak"}, {"ZUB_BATCH_CONCURRENCY", "0"},
                     {"ZUB_REQUESTTIMEOUT", "soon"}, {"ZUB_REQUEST_TIMEOUT", "30"}, {"ZUB_CONNECT_TIMEOUT", " 7 "},
                     {"ZUB_PROGRESS_ENABLED", "Off"}, {"ZUB_ENDPOINT", "\xff"}});
    Profile pub = profile_from_public_env(env);
    // For text, a variable that is set but empty is a value, not an absence.
    EXPECT_EQ(pub.region, "");
    EXPECT_FALSE(pub.access_key_id);
    // A 0 from the environment leaves batch concurrency unset, unlike a 0 in the config file,
    // which is kept.
    EXPECT_FALSE(pub.batch_concurrency);
    // `soon` is no number, and the valid 30 under the second name is not tried in its place.
    EXPECT_FALSE(pub.requesttimeout);  // first spelling decides
    EXPECT_EQ(pub.connecttimeout, 7u);
    EXPECT_EQ(pub.progress_enabled, false);
    EXPECT_FALSE(pub.endpoint);  // not valid UTF-8
    EXPECT_EQ(profile_from_public_env_with_credentials(env).access_key_id, "ak");

    Environment internal({{"QUILL_ZUB_KSN", "  "}, {"QUILL_ZUB_IDC", "i"}});
    // A blank ksn counts as none and takes the idc with it, since the idc is kept only beside a
    // ksn. Once the ksn is `svc`, the same idc comes through.
    EXPECT_FALSE(profile_from_internal_env(internal).ksn);
    EXPECT_FALSE(profile_from_internal_env(internal).idc);
    internal.set("QUILL_ZUB_KSN", "svc");
    EXPECT_EQ(profile_from_internal_env(internal).idc, "i");
}

// Every variable a user may set for a profile, each read into its setting.
TEST(Layers, EveryEnvironmentVariable) {
    // The values differ from one another, so a variable read into the wrong field makes the test
    // fail.
    Environment env({{"ZUB_ACCESS_KEY", "ak"}, {"ZUB_SECRET_KEY", "sk"}, {"ZUB_SECURITY_TOKEN", "st"},
                     {"ZUB_REGION", "r"}, {"ZUB_ENDPOINT", "e"}, {"ZUB_CONTROL_ENDPOINT", "ce"},
                     {"ZUB_ACCOUNT_ID", "acc"}, {"ZUB_CHECKPOINT_DIR", "cd"}, {"ZUB_BATCH_REPORT_DIR", "rd"},
                     {"ZUB_BATCH_REPORT_FORMAT", "json"}, {"ZUB_PROGRESS_ENABLED", "yes"},
                     {"ZUB_CHECKPOINT_THRESHOLD", "8MB"}, {"ZUB_BATCH_CONCURRENCY", "2"},
                     {"ZUB_LIST_CONCURRENCY", "3"}, {"ZUB_MULTIPART_CONCURRENCY", "5"},
                     {"ZUB_PROGRESS_GRANULARITY", "byte"}, {"ZUB_OVERWRITE_STRATEGY", "newer"},
                     {"ZUB_MAX_RETRY_COUNT", "0"}, {"ZUB_REQUESTTIMEOUT", "11"}, {"ZUB_CONNECTTIMEOUT", "12"},
                     {"ZUB_MAX_CONNECTIONS", "13"}});
    const Profile p = profile_from_public_env_with_credentials(env);
    EXPECT_EQ(p.access_key_id, "ak");
    EXPECT_EQ(p.secret_access_key, "sk");
    EXPECT_EQ(p.security_token, "st");
    EXPECT_EQ(p.region, "r");
    EXPECT_EQ(p.endpoint, "e");
    EXPECT_EQ(p.control_endpoint, "ce");
    EXPECT_EQ(p.account_id, "acc");
    EXPECT_EQ(p.checkpoint_dir, "cd");
    EXPECT_EQ(p.batch_report_dir, "rd");
    EXPECT_EQ(p.batch_report_format, "json");
    EXPECT_EQ(p.progress_enabled, true);
    EXPECT_EQ(p.checkpoint_threshold, "8MB");
    EXPECT_EQ(p.batch_concurrency, 2u);
    EXPECT_EQ(p.list_concurrency, 3u);
    EXPECT_EQ(p.multipart_concurrency, 5u);
    EXPECT_EQ(p.progress_granularity, "byte");
    EXPECT_EQ(p.overwrite_strategy, "newer");
    // Zero is a real setting for retries, so it has to stay distinct from unset.
    EXPECT_EQ(p.max_retry_count, 0u);
    EXPECT_EQ(p.requesttimeout, 11u);
    EXPECT_EQ(p.connecttimeout, 12u);
    EXPECT_EQ(p.maxconnections, 13u);
    // Without credentials the three keys stay unset, nothing else changes.
    const Profile pub = profile_from_public_env(env);
    EXPECT_FALSE(pub.access_key_id || pub.secret_access_key || pub.security_token);
    EXPECT_EQ(pub.maxconnections, 13u);
}

TEST(Layers, MergeAndExclusiveRoutes) {
    Profile lower, upper;
    lower.region = "r";
    upper.region = "";
    lower.qo_zub.emplace().region = "sr";
    upper.qo_zub.emplace().endpoint = "se";
    // The second argument wins wherever it has a value, and an empty string is one: `r` gives way
    // to an empty region.
    Profile m = Profile::merge(lower, upper);
    EXPECT_EQ(m.region, "");
    EXPECT_FALSE(m.qo_zub->region);  // sections replace whole
    EXPECT_EQ(m.qo_zub->endpoint, "se");

    // Sets idc only beside a ksn, so the cases below can show that it goes when the ksn goes.
    auto layer = [](std::optional<std::string> ksn, std::optional<std::string> endpoint) {
        Profile p;
        p.ksn = std::move(ksn);
        p.endpoint = std::move(endpoint);
        if (p.ksn) p.idc = "idc";
        return p;
    };
    // The layers run from lowest to highest. ksn and endpoint exclude each other: the highest
    // layer that names either one decides, and the other is cleared together with its idc. When
    // one layer names both, the middle layer keeps the ksn (case b) and the top layer keeps the
    // endpoint (case d).
    Profile a = merge_profile_layers(layer("k", std::nullopt), layer(std::nullopt, "e"), {});
    EXPECT_EQ(a.endpoint, "e");
    EXPECT_FALSE(a.ksn);
    EXPECT_FALSE(a.idc);
    Profile b = merge_profile_layers({}, layer("k", "e"), {});
    EXPECT_EQ(b.ksn, "k");
    EXPECT_FALSE(b.endpoint);
    Profile c = merge_profile_layers({}, layer("k", std::nullopt), layer(std::nullopt, "e"));
    EXPECT_EQ(c.endpoint, "e");
    EXPECT_FALSE(c.ksn);
    Profile d = merge_profile_layers({}, {}, layer("k", "e"));
    EXPECT_EQ(d.endpoint, "e");
    EXPECT_FALSE(d.ksn);
    EXPECT_FALSE(d.idc);
}

TEST(ConfigBinaryWords, ExactMatch) {
    EXPECT_EQ(parse_config_binary("qozub"), ConfigBinary::QoZub);
    EXPECT_EQ(parse_config_binary("zubtables"), ConfigBinary::ZubTable);
    EXPECT_FALSE(parse_config_binary("QO-ZUB"));
    EXPECT_FALSE(parse_config_binary("zub "));
    // A snapshot reads its namespace variable with the same words; what
    // the run sets in it replaces what was inherited.
    Environment env(std::map<std::string, std::string>{{"MIREL_ZUB_CONFIG_BINARY", "QO-ZUB"}});
    // `QO-ZUB` is not an accepted word because of its case, so the snapshot falls back to Zub.
    EXPECT_EQ(env.config_binary(), ConfigBinary::Zub);
    env.set_config_binary(ConfigBinary::QoZub);
    EXPECT_EQ(env.config_binary(), ConfigBinary::QoZub);
    // The setter also writes the variable back, as `qo-zub`, so both ways of reading the namespace
    // agree.
    EXPECT_EQ(env.get("MIREL_ZUB_CONFIG_BINARY"), "qo-zub");
}

}  // namespace
}  // namespace mirel

// build_runtime: command line over file (stored credentials over file
// credentials, defaults with the file) over environment.

#include "config_fixture.hpp"
#include "core/config/runtime.hpp"

namespace mirel {
namespace {

using test::ConfigHome;

// Runs build_runtime against real files and a controlled environment. A test fills args and env,
// writes config and credentials files through the fixture, and calls run(), which builds a new
// runtime from whatever is set at that moment. Because args, env and the files carry over from one
// run() to the next within a test, later steps lean on earlier ones and their order matters. The
// tests cover the rank of the sources, the choice of auth mode, missing profiles and files, and
// the ksn or endpoint choice of the internal edition.
class Runtime : public ConfigHome {
protected:
    Result<ZubRuntime> run() { return build_runtime(args, env); }
    GlobalArgs args;
};

TEST_F(Runtime, PrecedenceTable) {
    args.edition = EditionContext::public_edition();
    write_config(
        "[p]\nregion = \"file-region\"\naccess_key_id = \"file-ak\"\n[p.qo-zub]\nendpoint = \"zub-file\"\n");
    write_credentials("schema_version = 1\n[p.qo-zub]\naccess_key_id = \"stored-ak\"\n");
    args.profile = "p";
    env.set("ZUB_REGION", "env-region");
    env.set("ZUB_SECRET_KEY", "env-sk");
    env.set("ZUB_BATCH_CONCURRENCY", "99");
    env.set("ZUB_ACCOUNT_ID", "env-acct");

    struct Case {
        const char* name;
        std::function<void(GlobalArgs&)> tweak;
        std::function<void(const Profile&)> check;
    } cases[] = {
        {"file over env", [](GlobalArgs&) {},
         [](const Profile& p) {
             EXPECT_EQ(p.region, "file-region");
             EXPECT_EQ(p.access_key_id, "stored-ak");  // stored over file
             EXPECT_EQ(p.secret_access_key, "env-sk");  // file has none: env fills
             // ZUB_BATCH_CONCURRENCY is 99, yet it loses although the file never mentions the
             // setting.
             EXPECT_EQ(p.batch_concurrency, 16u);       // default arrives with the file layer
             EXPECT_EQ(p.control_endpoint, "zub-control-file");
             EXPECT_EQ(p.account_id, "env-acct");
             // The section is already folded into the top-level fields, so the finished profile
             // carries none.
             EXPECT_FALSE(p.qo_zub);
         }},
        {"command line over file", [](GlobalArgs& a) { a.region = "cli-region"; a.account_id = "cli-acct"; },
         [](const Profile& p) {
             EXPECT_EQ(p.region, "cli-region");
             EXPECT_EQ(p.account_id, "cli-acct");
         }},
    };
    for (const auto& c : cases) {
        // tweak changes the shared args, so they are put back after each case; otherwise one
        // case's command line would leak into the next.
        GlobalArgs saved = args;
        c.tweak(args);
        auto rt = run();
        ASSERT_TRUE(rt) << c.name << ": " << rt.error().message();
        EXPECT_EQ(rt->auth_mode, AuthMode::Aksk);
        // No source names a mode here, so aksk is chosen and marked as a default, not as anyone's
        // setting.
        EXPECT_EQ(rt->auth_mode_source, AuthModeSource::CompatibilityDefault);
        EXPECT_FALSE(rt->unified_provider);
        c.check(rt->profile);
        args = saved;
    }
}

TEST_F(Runtime, MissingProfileStandsInOnlyWithCountedSources) {
    args.edition = EditionContext::public_edition();
    args.profile = "prod";
    auto none = run();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().variant(), CliError::Variant::ConfigMissing);

    env.set("ZUB_BATCH_CONCURRENCY", "8");  // not counted in mode aksk
    EXPECT_FALSE(run());
    // Only the mode changes between the failing run and this one. The word is accepted in any
    // case.
    args.qo_zub_auth_mode = "UNIFIED";
    auto unified = run();
    ASSERT_TRUE(unified) << unified.error().message();
    EXPECT_EQ(unified->auth_mode, AuthMode::Unified);
    EXPECT_EQ(unified->auth_mode_source, AuthModeSource::CommandLine);
    ASSERT_TRUE(unified->unified_provider);
    EXPECT_EQ(unified->unified_provider->profile_name, "prod");
    EXPECT_EQ(unified->profile.batch_concurrency, 8u);

    args.qo_zub_auth_mode.reset();
    // Back in mode aksk, a stored credential for `prod` is enough for the run to go on, though no
    // config file defines that profile.
    write_credentials("schema_version = 1\n[prod]\naccess_key_id = \"ak\"\n");
    auto stored = run();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->profile.access_key_id, "ak");
}

TEST_F(Runtime, DefaultProfileWithoutConfigRunsOnEnvironment) {
    args.edition = EditionContext::public_edition();
    env.set("ZUB_REGION", "r2");
    // No profile is named and no config exists. The run goes on, where the explicitly named `prod`
    // above ended in ConfigMissing.
    auto rt = run();
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->profile.region, "r2");
    EXPECT_FALSE(rt->profile.batch_concurrency);  // nothing resolved, no defaults
}

TEST_F(Runtime, UnifiedModeNeverCarriesAccessKeys) {
    args.edition = EditionContext::public_edition();
    write_config("[default]\naccess_key_id = \"file-ak\"\n[default.qo-zub]\nauth_mode = \"unified\"\n");
    write_credentials("schema_version = 1\n[default]\naccess_key_id = \"stored\"\n");
    // File, stored credentials and environment each offer an access key, so the empty result below
    // shows that unified mode drops it whatever its source.
    env.set("ZUB_ACCESS_KEY", "env-ak");
    auto rt = run();
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->auth_mode_source, AuthModeSource::ProfileConfig);
    EXPECT_FALSE(rt->profile.access_key_id);
    EXPECT_TRUE(check_runtime_auth(*rt));
    // Unified mode has to come with its provider; taking it away breaks the pairing that
    // check_runtime_auth enforces.
    rt->unified_provider.reset();
    EXPECT_EQ(check_runtime_auth(*rt).error().message(), "ZUB runtime authentication invariant violated");
}

TEST_F(Runtime, AuthModeErrorsNameTheirSource) {
    args.edition = EditionContext::public_edition();
    write_config("[default.qo-zub]\nauth_mode = \"aksk\"\n");
    // The valid mode in the file does not rescue the run: a bad value on the command line is an
    // error, not a reason to try the next source.
    args.qo_zub_auth_mode = "x";
    EXPECT_EQ(run().error().message(), "invalid qo-zub auth mode 'x' from command line; expected aksk or unified");
    args.qo_zub_auth_mode.reset();
    write_config("[default]\n");
    // The config no longer sets a mode, which leaves the variable as the only source. Set but
    // empty, it is an invalid mode and does not lead to the default.
    env.set("ZUB_AUTH_MODE", "");
    EXPECT_EQ(run().error().message(), "invalid qo-zub auth mode '' from ZUB_AUTH_MODE; expected aksk or unified");
}

TEST_F(Runtime, EarlyChecks) {
    args.profile = "";
    EXPECT_EQ(run().error().message(), "Invalid profile name: profile must not be empty");
    args.profile = "default";
    // A path given explicitly must exist, whereas other tests here run without any config file and
    // succeed.
    args.config_path = home.path() / "missing.toml";
    auto missing = run();
    EXPECT_EQ(missing.error().message(), "No config file found at " + (home.path() / "missing.toml").string());
    EXPECT_EQ(missing.error().exit_code(), 3);
    // Cleared so that the next error can come only from the credentials path.
    args.config_path.reset();
    args.credentials_path = home.path() / "nocreds.toml";
    EXPECT_EQ(run().error().message(), "No credentials file found at " + (home.path() / "nocreds.toml").string());
}

TEST_F(Runtime, InternalEditionDiscoveryRules) {
    args.edition = EditionContext::internal_edition();
    env.set("QUILL_ZUB_KSN", "svc");
    env.set("QUILL_ZUB_ENDPOINT", "e-env");
    auto rt = run();
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->profile.ksn, "svc");
    // The environment names both routes, and there the ksn wins over the endpoint.
    EXPECT_FALSE(rt->profile.endpoint);

    args.endpoint = "e-cli";
    rt = run();
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->profile.endpoint, "e-cli");
    // An endpoint on the command line outranks the ksn from the environment and clears it.
    EXPECT_FALSE(rt->profile.ksn);

    const std::string msg =
        "--idc, --cluster, and --addr-family require --ksn or a configured QUILL_ZUB_KSN/[profile.zub].ksn";
    args.ksn = "s";
    args.idc = "x";
    EXPECT_EQ(run().error().message(), msg);  // the command-line endpoint drops its own ksn
    // With the endpoint gone the command-line ksn stands, so the idc is allowed.
    args.endpoint.reset();
    EXPECT_TRUE(run());
    // Blanks count as no ksn. The variable has to go too, because a ksn configured there would
    // also satisfy the rule.
    args.ksn = "  ";
    env.unset("QUILL_ZUB_KSN");
    EXPECT_EQ(run().error().message(), msg);
}

TEST_F(Runtime, BuildProfileReturnsTheRuntimeProfile) {
    args.edition = EditionContext::public_edition();
    args.region = "r";
    auto p = build_profile(args, env);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->region, "r");
}

}  // namespace
}  // namespace mirel

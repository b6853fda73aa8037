// The config command at the handler level: init, set, show, plans, describe.

#include <nlohmann/json.hpp>

#include "config_fixture.hpp"
#include "core/agent/envelope.hpp"
#include "core/config/config_command.hpp"
#include "core/config/secrets.hpp"

#include <sys/stat.h>

namespace mirel {
namespace {

using nlohmann::json;
using test::ConfigHome;
using test::read_file;

// Drives the config command through its handler in a scratch home and then reads the files back,
// so that both the answer and what reached the disk are checked. A test builds an action, run()
// hands it over with the fixture's arguments and environment, and data() unwraps the JSON answer.
// Tests steer the handler by changing args or env between calls, so the order of those changes and
// the calls matters. Together they cover where settings and credentials land, what is redacted,
// and which runs must leave the files alone.
class ConfigCommandTest : public ConfigHome {
protected:
    // JSON output is what fills the envelope that data() reads; under table output the answer
    // comes as text and data() would return null.
    ConfigCommandTest() {
        env.set_config_binary(ConfigBinary::QoZub);
        args.edition = EditionContext::public_edition();
        args.output = OutputFormat::Json;
    }
    Result<ConfigCommandOutput> run(ConfigAction a) { return run_config_command(args, ConfigCommand{std::move(a)}, env); }
    // A failed run is recorded here and yields null, so a caller that needs the step to have
    // worked wraps it in ASSERT_TRUE(data(...).is_object()) to stop there.
    json data(ConfigAction a) {
        auto out = run(std::move(a));
        EXPECT_TRUE(out) << out.error().message();
        if (!out || !out->envelope) return nullptr;
        return *out->envelope->data;
    }
    // The key is passed on unsplit: a prefix such as "staging." or "default.zubvector." is taken
    // apart by the handler.
    static ConfigAction set(std::string k, std::string v) {
        return ConfigAction{ConfigActionKind::Set, std::nullopt, std::move(k), std::move(v)};
    }
    static ConfigAction init(std::optional<std::string> p = std::nullopt) {
        return ConfigAction{ConfigActionKind::Init, std::move(p), {}, {}};
    }
    // GoogleTest builds a new fixture for each test, so changes made here do not leak into the
    // next one.
    GlobalArgs args;
};

TEST_F(ConfigCommandTest, InitTwiceKeepsEditsAndOtherProfiles) {
    // A profile that init does not know about must survive both the first write and the repeat.
    write_config("[other]\nregion = \"o\"\n");
    json first = data(init());
    EXPECT_EQ(first["created"], true);
    EXPECT_EQ(first["binary_overrides"],
              json({"[default.qo-zub]", "[default.zubvector]", "[default.zubtable]", "[default.filaro]"}));
    EXPECT_EQ(first["message"], "Config file written to " + config_file().string() +
                                    ". Edit it or run 'qo-zub config set <KEY> <VALUE>' to fill in credentials, then "
                                    "verify with 'qo-zub config show'.");
    // Loaded from disk again, so the checks below see what was saved and not what the answer
    // claimed.
    auto cfg = ConfigFile::load(config_file()).value();
    const Profile& p = cfg.profiles.at("default");
    EXPECT_EQ(p.region, "cn-beijing");
    EXPECT_EQ(p.access_key_id, "<YOUR_ACCESS_KEY_ID>");
    EXPECT_TRUE(p.qo_zub->endpoint);
    EXPECT_EQ(p.qo_zub->maxconnections, 100u);
    EXPECT_EQ(cfg.profiles.at("other").region, "o");

    ASSERT_TRUE(data(set("region", "edited")).is_object());
    // The repeat finds the default profile present, reports created as false and must not put the
    // template's region back over "edited".
    json second = data(init());
    EXPECT_EQ(second["created"], false);
    EXPECT_EQ(ConfigFile::load(config_file())->profiles.at("default").region, "edited");
}

TEST_F(ConfigCommandTest, InternalInitWritesNoNetworkSettings) {
    env.set_config_binary(ConfigBinary::Zub);
    args.edition = EditionContext::internal_edition();
    // The name given to init itself wins over the profile argument, so the result lands in
    // "staging".
    args.profile = "ignored";
    auto out = run(init("staging"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->envelope->command, "zub config init");
    // Copied on purpose: load() returns a temporary, and a reference into its profiles would
    // dangle after this line.
    const Profile p = ConfigFile::load(config_file())->profiles.at("staging");
    EXPECT_FALSE(p.region);
    EXPECT_FALSE(p.qo_zub);
    ASSERT_TRUE(p.zub);
    EXPECT_FALSE(p.zub->endpoint);
    EXPECT_EQ(p.zub->checkpoint_dir, "~/.zub/checkpoints");
}

// The key decides the destination: region goes to the profile's own table, endpoint to the section
// of the running binary, and access keys to the credentials file.
TEST_F(ConfigCommandTest, SetRoutesSettingsAndCredentials) {
    json region = data(set("region", "r1"));
    EXPECT_EQ(region["section"], "[default]");
    EXPECT_EQ(region["message"], "Set [default].region = 'r1'");
    json endpoint = data(set("endpoint", "zub-x"));
    EXPECT_EQ(endpoint["section"], "[default.qo-zub]");
    const std::string config_before = read_file(config_file());

    json ak = data(set("access_key_id", "AKIDVALUE"));
    EXPECT_EQ(ak["section"], "[default.qo-zub]");
    EXPECT_EQ(ak["value"], "ENC:****");
    EXPECT_EQ(ak["encrypted"], true);
    EXPECT_EQ(read_file(config_file()), config_before);  // config.toml untouched
    const std::string creds = read_file(credentials_file());
    // The plain text must not appear in the file, while resolving the same entry below gives it
    // back, so the value is stored encrypted and still readable.
    EXPECT_EQ(creds.find("AKIDVALUE"), std::string::npos);
    auto store = CredentialsFile::load(credentials_file()).value();
    EXPECT_EQ(store.resolve_aksk("default", CredentialSection::QoZub, credentials_file())->access_key_id, "AKIDVALUE");

    // A profile prefix also changes the section: the key goes to [staging] itself, whereas the
    // bare key above went to [default.qo-zub].
    EXPECT_EQ(data(set("staging.access_key_id", "a"))["section"], "[staging]");
    auto pw = run(set("password", "x"));
    ASSERT_FALSE(pw);
    EXPECT_EQ(pw.error().message(), "unsupported credential field 'password'");
    auto vec = run(set("default.zubvector.access_key_id", "x"));
    ASSERT_FALSE(vec);
    EXPECT_EQ(vec.error().message(), "unsupported credential namespace 'zubvector'");
}

TEST_F(ConfigCommandTest, FailedSetWritesNothing) {
    write_config("[default]\nregion = \"keep\"\n");
    auto r = run(set("max_retry_count", "-1"));
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(config_file()), "[default]\nregion = \"keep\"\n");
    EXPECT_FALSE(std::filesystem::exists(zub_dir() / ".key"));
}

TEST_F(ConfigCommandTest, ShowListsResolvedRedactedProfiles) {
    // Three cases in one file: a placeholder key, an endpoint to derive from, and a profile that
    // has only another binary's section.
    write_config("[default]\naccess_key_id = \"<YOUR_ACCESS_KEY_ID>\"\n[default.qo-zub]\nendpoint = \"zub-e\"\n"
                 "[sibling.zub]\n");
    ASSERT_TRUE(data(set("secret_access_key", "supersecret")).is_object());
    ASSERT_TRUE(data(set("storeonly.access_key_id", "AKSTORED")).is_object());

    json show = data(ConfigAction{ConfigActionKind::Show, {}, {}, {}});
    EXPECT_EQ(show["config_path"], config_file().string());
    // The two are "default" and "storeonly"; the latter exists only in the credentials file and is
    // listed all the same.
    ASSERT_EQ(show["profiles"].size(), 2u);  // sibling-only profile left out
    const json& d = show["profiles"][0];
    EXPECT_EQ(d["profile_name"], "default");
    // A secret shows its presence only; the key id may show its last four.
    EXPECT_EQ(d["secret_access_key"], json({{"source", "credentials_file"}, {"value", "****"}}));
    // The init placeholder counts as no value, so it is reported as unset and not shown as a key.
    EXPECT_EQ(d["access_key_id"], json({{"source", "Unset"}, {"value", nullptr}}));
    EXPECT_EQ(d["control_endpoint"]["value"], "zub-control-e");
    EXPECT_FALSE(d.contains("ksn"));
    // AKSTORED keeps its last four characters, ORED.
    EXPECT_EQ(show["profiles"][1]["access_key_id"]["value"], "****ORED");

    args.output = OutputFormat::Table;
    auto table = run(ConfigAction{ConfigActionKind::Show, {}, {}, {}});
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->envelope);
    EXPECT_TRUE(table->text.starts_with("Config file: " + config_file().string() + "\nCredentials file: " +
                                        credentials_file().string() + "\n\n"));
    EXPECT_NE(table->text.find("derived from endpoint"), std::string::npos);
    EXPECT_NE(table->text.find("control_endpoint"), std::string::npos);
    EXPECT_EQ(table->text.find("supersecret"), std::string::npos);
}

TEST_F(ConfigCommandTest, InterruptedSaveKeepsEveryProfile) {
    ASSERT_TRUE(data(init()).is_object());
    struct stat st{};
    ASSERT_EQ(::stat(zub_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string before = read_file(config_file());
    // Only the "write" step fails, with EIO; for other steps the hook returns nothing and they run
    // as usual.
    set_atomic_write_fault([](std::string_view step) -> std::optional<int> {
        return step == "write" ? std::optional<int>(EIO) : std::nullopt;
    });
    auto r = run(set("region", "new"));
    // Cleared before the first assertion that can leave the test, because the hook lives outside
    // the fixture and would make later saves fail too.
    set_atomic_write_fault(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(ConfigFile::load(config_file())->profiles.at("default").region, "cn-beijing");
}

TEST_F(ConfigCommandTest, UnifiedShowListsOnlyTheSelectedProfileWithoutKeys) {
    write_config("[default]\naccess_key_id = \"plainak1\"\n[default.qo-zub]\nauth_mode = \"unified\"\n[other.qo-zub]\n");
    args.credentials_path = home.path() / "absent.toml";  // not read in unified mode
    json show = data(ConfigAction{ConfigActionKind::Show, {}, {}, {}});
    // "other" has a section for the running binary, so it is unified mode, not the sibling rule,
    // that leaves it out.
    ASSERT_EQ(show["profiles"].size(), 1u);
    EXPECT_EQ(show["profiles"][0]["access_key_id"]["value"], nullptr);
    EXPECT_EQ(show["profiles"][0]["auth_mode"]["value"], "unified");
}

TEST_F(ConfigCommandTest, ShowWithNothingHintsAtInit) {
    auto r = run(ConfigAction{ConfigActionKind::Show, {}, {}, {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "No config file found at " + config_file().string() + ". Run 'qo-zub config init' to create one.");
}

TEST_F(ConfigCommandTest, DryRunPlansTouchNoFile) {
    args.dry_run = true;
    json plan = data(init());
    EXPECT_EQ(plan["action"], "config init");
    EXPECT_EQ(plan["plan"].size(), 12u);
    EXPECT_EQ(plan["confirm_command"], "qo-zub config init");
    EXPECT_FALSE(plan.contains("warnings"));

    args.profile = "dev";
    json secret = data(set("access_key_id", "AKX"));
    EXPECT_EQ(secret["plan"][0], "SET [dev.qo-zub].access_key_id in '" + credentials_file().string() +
                                     "' = '***REDACTED***'");
    // The command to confirm carries the profile from the arguments but never the secret. Below,
    // dev.region names its profile in the key, so no --profile is added.
    EXPECT_EQ(secret["confirm_command"], "qo-zub config set access_key_id ***REDACTED*** --profile dev");
    EXPECT_EQ(secret["warnings"][0], "Secret values are encrypted with AES-256-GCM and stored as ENC:... on disk");
    EXPECT_EQ(data(set("dev.region", "r"))["confirm_command"], "qo-zub config set dev.region r");

    // The plan words this refusal differently from a real set, which says "unsupported credential
    // field". The first 25 characters are exactly the compared phrase.
    EXPECT_EQ(run(set("password", "x")).error().message().substr(0, 25), "Unknown shared config key");
    // Checked after all the plans above, so a single one that created the directory would show.
    EXPECT_FALSE(std::filesystem::exists(zub_dir()));

    // An empty profile name is refused even when nothing would be written.
    args.profile = "";
    EXPECT_FALSE(run(init()));
}

TEST_F(ConfigCommandTest, DescribeAndMissingSubcommand) {
    auto none = run_config_command(args, ConfigCommand{}, env);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              "`qo-zub config` requires a subcommand; use `qo-zub config --help` or `qo-zub config --describe`");
    args.describe = true;
    // The same empty name that init refuses does no harm here: describing a command does not
    // depend on a usable profile.
    args.profile = "";
    auto group = run_config_command(args, ConfigCommand{}, env);
    ASSERT_TRUE(group);
    EXPECT_EQ((*group->envelope->data)["subcommands"].size(), 3u);
    json show = data(ConfigAction{ConfigActionKind::Show, {}, {}, {}});
    EXPECT_EQ(show["supports_dry_run"], false);
    EXPECT_EQ(show["scenario_routing"]["Show as JSON"], "qo-zub config show --output json");
    EXPECT_FALSE(std::filesystem::exists(zub_dir()));
}

}  // namespace
}  // namespace mirel

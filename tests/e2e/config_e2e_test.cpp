// The config command run as a user would: files under a temporary HOME,
// envelopes on stdout and stderr, exit statuses.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::built_program;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_options;
namespace fs = std::filesystem;

namespace {

// Starts with a hyphen, as generated secrets may.
constexpr const char* kSecret = "-sk-e2e-0123456789abcdef";

// Each test gets a new, empty home, which the tests that check for untouched or absent files rely
// on. Within one test the files stay from run to run unless the test removes them.
class ConfigE2E : public ::testing::Test {
protected:
    TempDir home;

    // Turns a program name into the path of its built binary and puts it first in the arguments.
    // The caller gets the exit status and both streams, since a refusal is reported on stderr.
    ProcessResult run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), built_program(program).string());
        return run_process(args, zub_cli_options({.home = home.path(), .max_retry_count = std::nullopt}));
    }
    fs::path config_path() const { return home.path() / ".zub" / "config.toml"; }
    // True only when the directory has no entries at all, so even an empty .zub folder counts as a
    // change.
    bool home_is_empty() const { return fs::is_empty(home.path()); }
};

TEST_F(ConfigE2E, InitWritesTheConfigFileForEachEdition) {
    struct Case {
        const char* program;
        const char* command;
        const char* section;
    };
    for (const Case& c : {Case{"qo-zub-cli", "qo-zub config init", "[default.qo-zub]"},
                          Case{"zub-cli", "zub config init", "[default.zub]"}}) {
        SCOPED_TRACE(c.program);
        // Without this the second edition would meet the first one's file, and "created" and the
        // section check would no longer describe its own init. On the first pass there is nothing
        // to delete, which remove_all accepts.
        fs::remove_all(home.path() / ".zub");
        auto r = run(c.program, {"config", "init"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto env = nlohmann::json::parse(r.out);
        EXPECT_EQ(env["command"], c.command);
        EXPECT_EQ(env["data"]["created"], true);
        EXPECT_EQ(env["data"]["config_path"], config_path().string());
        ASSERT_TRUE(fs::exists(config_path()));
        EXPECT_NE(read_file(config_path()).find(c.section), std::string::npos);
    }
    // Runs against the file the last pass of the loop left behind, so it also shows that init can
    // add a profile when a config file already exists.
    auto named = run("zub-cli", {"config", "init", "--profile", "staging"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_EQ(nlohmann::json::parse(named.out)["data"]["profile"], "staging");
    EXPECT_NE(read_file(config_path()).find("[staging.zub]"), std::string::npos);
}

// init's own --profile wins over the global one in either position; the
// global one alone still names the profile.
TEST_F(ConfigE2E, InitProfileWinsOverTheGlobalProfile) {
    // A null profile marks a command line that must be refused.
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* profile;
    };
    // In the first two rows --profile dev stands before config and --profile staging after init,
    // so staging is written. In the third both follow init and count as the same option given
    // twice. In the last two nothing follows init, so dev is used from either earlier position.
    const std::vector<Case> cases = {
        {"mirel-cli", {"qo-zub", "--profile", "dev", "config", "init", "--profile", "staging"}, "staging"},
        {"mirel-cli", {"zub", "--profile", "dev", "config", "init", "--profile", "staging"}, "staging"},
        {"qo-zub-cli", {"config", "init", "--profile", "staging", "--profile", "dev"}, nullptr},
        {"zub-cli", {"--profile", "dev", "config", "init"}, "dev"},
        {"qo-zub-cli", {"config", "--profile", "dev", "init"}, "dev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        fs::remove_all(home.path() / ".zub");
        auto r = run(c.program, c.args);
        if (!c.profile) {
            EXPECT_EQ(r.exit_code, 6) << r.err;  // init's own option given twice
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["data"]["profile"], c.profile);
        const std::string text = read_file(config_path());
        EXPECT_NE(text.find(std::string("[") + c.profile + "]"), std::string::npos) << text;
        // Looks for the profile that must not be there. The bracket is left open on purpose:
        // "[staging" matches both "[staging]" and a longer header such as "[staging.qo-zub]".
        EXPECT_EQ(text.find(std::string("[") + (std::string(c.profile) == "dev" ? "staging" : "dev")), std::string::npos);
    }
}

// A refused set writes nothing: both files stay byte for byte, and later
// commands still read them.
TEST_F(ConfigE2E, RefusedSetLeavesBothFilesAlone) {
    // The init and the secret are stored first so that both files exist with known content;
    // otherwise there would be nothing to compare after a refusal.
    ASSERT_EQ(run("qo-zub-cli", {"config", "init"}).exit_code, 0);
    ASSERT_EQ(run("qo-zub-cli", {"config", "set", "secret_access_key", kSecret}).exit_code, 0);
    const fs::path creds = home.path() / ".zub" / "credentials.toml";
    const std::string config_before = read_file(config_path()), creds_before = read_file(creds);
    // The first four values are not valid UTF-8: FF never occurs in it, C3 at the end lacks its
    // second byte, and ED A0 80 encodes the surrogate U+D800. The others are well-formed text with
    // a bad meaning: a negative count, an unknown boolean and a URL with a colon but no port. The
    // keys include secrets and ordinary settings, with and without a profile prefix.
    const std::vector<std::vector<std::string>> cases = {
        {"config", "set", "region", "\xFF\xFE"},
        {"config", "set", "staging.qo-zub.endpoint", "e\xC3"},
        {"config", "set", "secret_access_key", "s\xFF"},
        {"config", "set", "default.qo-zub.access_key_id", "\xED\xA0\x80"},
        {"config", "set", "max_retry_count", "-1"},
        {"config", "set", "progress_enabled", "maybe"},
        {"config", "set", "endpoint", "http://127.0.0.1:"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[2]);
        auto r = run("qo-zub-cli", args);
        EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.err)["error"]["kind"], "validation_error");
        // Checked after every case, so the trace names the key whose refused value changed a file.
        EXPECT_EQ(read_file(config_path()), config_before);
        EXPECT_EQ(read_file(creds), creds_before);
    }
    auto show = run("qo-zub-cli", {"config", "show", "--output", "json"});
    EXPECT_EQ(show.exit_code, 0) << show.err;
}

// A boolean reads as each family's config command says: the object family
// takes yes, on and 1 for true, also for the drive's section; the drive's
// own command takes exactly true or false.
TEST_F(ConfigE2E, EachFamilyReadsItsOwnBooleans) {
    // stored tells whether the value must be accepted; a refused one must also leave no config
    // file behind.
    struct Case {
        const char* program;
        const char* key;
        const char* value;
        bool stored;
    };
    const Case cases[] = {
        {"qo-zub-cli", "default.filaro.progress_enabled", "yes", true},
        {"qo-zub-cli", "progress_enabled", "On", true},
        {"qo-filaro-cli", "progress_enabled", "yes", false},
        {"qo-filaro-cli", "default.filaro.progress_enabled", "1", false},
        {"qo-filaro-cli", "progress_enabled", "false", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.key + " " + c.value);
        // The file has to be gone before each case, or the check that a refused value creates none
        // would find the one from an earlier case.
        fs::remove_all(home.path() / ".zub");
        auto r = run(c.program, {"config", "set", c.key, c.value});
        EXPECT_EQ(r.exit_code, c.stored ? 0 : 6) << r.err;
        if (c.stored) {
            // The file holds the parsed boolean, not the word typed: "On" must appear as
            // "progress_enabled = true". "false" is the one accepted value here that is stored as
            // false.
            EXPECT_NE(read_file(config_path()).find(std::string("progress_enabled = ") +
                                                   (std::string(c.value) == "false" ? "false" : "true")),
                      std::string::npos)
                << read_file(config_path());
        } else {
            EXPECT_NE(r.err.find(std::string("invalid boolean value '") + c.value + "': expected true/false"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(config_path()));
        }
    }
}

TEST_F(ConfigE2E, SetThenShowKeepsTheSecretRedacted) {
    ASSERT_EQ(run("qo-zub-cli", {"config", "init"}).exit_code, 0);
    // The secret starts with a hyphen, so this also proves that the parser takes it as the value
    // and not as an option.
    auto set = run("qo-zub-cli", {"config", "set", "secret_access_key", kSecret});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(set.out.find(kSecret), std::string::npos);
    // The prefix puts the region in a second profile, which the query at the end of the test looks
    // up.
    auto region = run("qo-zub-cli", {"config", "set", "staging.region", "cn-east"});
    ASSERT_EQ(region.exit_code, 0) << region.err;

    // Never in the clear on disk either.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file()) {
            // Walks every regular file under home, not just the two known ones, so a backup or
            // temporary file holding the secret would be caught too.
            EXPECT_EQ(read_file(entry.path()).find(kSecret), std::string::npos) << entry.path();
        }

    auto show = run("qo-zub-cli", {"config", "show"});
    ASSERT_EQ(show.exit_code, 0) << show.err;
    EXPECT_EQ(show.out.find(kSecret), std::string::npos);
    auto env = nlohmann::json::parse(show.out);
    EXPECT_EQ(env["command"], "qo-zub config show");
    // The default profile is expected first, ahead of staging.
    const auto& profile = env["data"]["profiles"][0];
    EXPECT_EQ(profile["profile_name"], "default");
    // Redaction must not look like absence: the value is still a string and its source says it was
    // set.
    EXPECT_TRUE(profile["secret_access_key"]["value"].is_string());
    EXPECT_NE(profile["secret_access_key"]["source"], "Unset");

    for (const char* fmt : {"yaml", "table"}) {
        auto r = run("qo-zub-cli", {"config", "show", "-o", fmt});
        EXPECT_EQ(r.exit_code, 0) << fmt << r.err;
        EXPECT_EQ(r.out.find(kSecret), std::string::npos) << fmt;
        // The key name must still be printed. Without this check, a format that dropped the whole
        // entry would pass the redaction check above.
        EXPECT_NE(r.out.find("secret_access_key"), std::string::npos) << fmt;
    }
    // The filter yields a list, and the pipe makes [0] pick from that filtered list. The output is
    // a JSON string, quotes included, which is why it is parsed before comparing.
    auto staging =
        run("qo-zub-cli", {"config", "show", "--query", "data.profiles[?profile_name=='staging'] | [0].region.value"});
    EXPECT_EQ(staging.exit_code, 0) << staging.err;
    EXPECT_EQ(nlohmann::json::parse(staging.out), "cn-east");
}

TEST_F(ConfigE2E, DryRunAndDescribeTouchNoFile) {
    // No config file is created first, so these forms must work in an empty home. "set --describe"
    // has neither key nor value and must still succeed.
    const std::vector<std::vector<std::string>> cases = {
        {"config", "init", "--dry-run"},
        {"config", "set", "region", "cn-east", "--dry-run"},
        {"config", "set", "secret_access_key", kSecret, "--dry-run"},
        {"config", "init", "--describe"},
        {"config", "set", "--describe"},
        {"config", "--describe"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1] + " " + args.back());
        auto r = run("qo-zub-cli", args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto env = nlohmann::json::parse(r.out);
        EXPECT_EQ(env["success"], true);
        EXPECT_TRUE(env["command"].get<std::string>().starts_with("qo-zub config"));
        // The dry run of the secret must not repeat it, not even in the command it suggests for
        // confirming.
        EXPECT_EQ(r.out.find(kSecret), std::string::npos);
        // The cases share one home, so a file left by any of them fails that case and those after
        // it.
        EXPECT_TRUE(home_is_empty());
    }
}

// A command the config command tells the user to run belongs to the edition
// that printed it: the public edition's init would write the wrong section.
TEST_F(ConfigE2E, SuggestedCommandsNameTheRunningEdition) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* pointer;  // JSON pointer into the envelope
        const char* expected_part;
    };
    // The two show rows rely on the dry runs before them writing nothing: with no config file,
    // show fails and its error message carries the suggestion.
    const std::vector<Case> cases = {
        {"zub-cli", {"config", "init", "--dry-run"}, "/data/confirm_command", "zub-cli config init"},
        {"zub-cli", {"config", "set", "region", "r", "--dry-run"}, "/data/confirm_command", "zub-cli config set region r"},
        {"zub-cli", {"config", "show"}, "/error/message", "Run 'zub-cli config init' to create one."},
        {"qo-zub-cli", {"config", "init", "--dry-run"}, "/data/confirm_command", "qo-zub-cli config init"},
        {"qo-zub-cli", {"config", "show"}, "/error/message", "Run 'qo-zub-cli config init' to create one."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args[1]);
        auto r = run(c.program, c.args);
        // A failed command puts its envelope on stderr, so the exit status decides which stream to
        // parse.
        auto env = nlohmann::json::parse(r.exit_code == 0 ? r.out : r.err);
        const std::string shown = env.at(nlohmann::json::json_pointer(c.pointer)).get<std::string>();
        EXPECT_NE(shown.find(c.expected_part), std::string::npos) << shown;
        // "qo-zub config" is the form without -cli. The right suggestion, "qo-zub-cli config",
        // does not contain it because "-cli" stands in between.
        EXPECT_EQ(shown.find("qo-zub config"), std::string::npos) << shown;
    }
}

TEST_F(ConfigE2E, BadInputGivesItsMessageAndExitStatus) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* message_part;
    };
    // The rows cover refusals at different stages: an unknown key, a key the edition does not
    // support, a value that is not a number, a missing argument, an unknown subcommand and none at
    // all. They must share one exit status and error kind, so the message part is what tells them
    // apart.
    const std::vector<Case> cases = {
        {"qo-zub-cli", {"config", "set", "bogus_key", "v"}, "Unknown shared config key 'bogus_key'. Valid keys: region,"},
        {"zub-cli", {"config", "set", "control_endpoint", "x"}, "control_endpoint is only supported by qo-zub"},
        {"qo-zub-cli", {"config", "set", "max_retry_count", "many"}, "max_retry_count"},
        {"qo-zub-cli", {"config", "set", "region"}, "<VALUE>"},
        {"zub-cli", {"config", "frob"}, "frob"},
        {"qo-zub-cli", {"config"}, "requires a subcommand"},
    };
    // Gives the comparison after the loop a real file to work with.
    ASSERT_EQ(run("qo-zub-cli", {"config", "init"}).exit_code, 0);
    const std::string before = read_file(config_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, 6);
        // Nothing may reach stdout on a refusal, so a script reading it never takes an error for a
        // result.
        EXPECT_TRUE(r.out.empty());
        auto env = nlohmann::json::parse(r.err);
        EXPECT_EQ(env["success"], false);
        EXPECT_EQ(env["error"]["kind"], "validation_error");
        EXPECT_NE(env["error"]["message"].get<std::string>().find(c.message_part), std::string::npos)
            << env["error"]["message"];
    }
    // One comparison covers all the cases, since a change made by any of them would still be in
    // the file unless a later one undid it.
    EXPECT_EQ(read_file(config_path()), before);
}

}  // namespace

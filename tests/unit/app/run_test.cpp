/*
 * Checks the JSON error envelope printed for each command family and the way a parsed command
 * reaches its handler. The envelope tests build a CliError, render it with error_envelope_text and
 * parse the result back, or search the raw text where member order matters. The hints and the
 * request id also depend on the GlobalArgs passed in, so some tests change that state and render
 * the same error again. The dispatch test registers handlers as it goes, so its steps hold only in
 * the order written.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run.hpp"
#include "support/test_support.hpp"

using namespace mirel;
using namespace mirel::app;
using mirel::test::EnvGuard;
using mirel::test::TempDir;

namespace {

// Parsing throws on malformed JSON, so each call also checks that the text is valid. A plain
// nlohmann::json sorts object members by key and so loses the printed order; a test of order needs
// the text itself.
nlohmann::json envelope(CommandFamily f, const GlobalArgs& g, const std::string& cmd, const CliError& e) {
    return nlohmann::json::parse(error_envelope_text(f, g, cmd, e));
}

TEST(RunTest, PublicHintsFollowEffectiveAuthMode) {
    TempDir home;
    // HOME points at a temporary directory and both variables start out unset, so the machine's
    // own configuration does not decide the auth mode.
    EnvGuard h("HOME", home.path().string()), c("ZUB_CONFIG_PATH", std::nullopt), a("ZUB_AUTH_MODE", std::nullopt);
    GlobalArgs g;
    auto unified_err = CliError::auth_failed("unified login credentials are unavailable");
    g.qo_zub_auth_mode = "unified";
    auto j = envelope(CommandFamily::Public, g, "qo-zub ls", unified_err);
    EXPECT_EQ(j["error"]["fix_command"], "qo login");
    EXPECT_EQ(j["error"]["doctor_hint"], "qo-zub doctor --check auth");
    // The error object is the same as before, so the new hints come from the mode alone: aksk
    // gives the config init hint even though the message speaks of unified login.
    g.qo_zub_auth_mode = "aksk";
    j = envelope(CommandFamily::Public, g, "qo-zub ls", unified_err);
    EXPECT_EQ(j["error"]["fix_command"], "qo-zub config init (reconfigure credentials)");
    EXPECT_EQ(j["error"]["doctor_hint"], "qo-zub capabilities --view groups");
    // ZUB_AUTH_MODE without a configuration file does not count as unified.
    g.qo_zub_auth_mode.reset();
    EnvGuard u("ZUB_AUTH_MODE", "unified");
    j = envelope(CommandFamily::Public, g, "qo-zub ls", unified_err);
    EXPECT_EQ(j["error"]["fix_command"], "qo-zub config init (reconfigure credentials)");
    auto nf = envelope(CommandFamily::Public, g, "qo-zub ls", CliError::resource_not_found("NoSuchBucket: b"));
    EXPECT_EQ(nf["error"]["exit_code"], 4);
    EXPECT_EQ(nf["error"]["kind"], "resource_not_found");
    EXPECT_EQ(nf["error"]["fix_command"], "qo-zub bucket create --bucket <name> --region <region>");
    EXPECT_TRUE(nf["error"].contains("docs_url"));
}

TEST(RunTest, EnvelopeMemberOrderPerFamily) {
    GlobalArgs g;
    auto err = CliError::json("bad json");
    auto pub = error_envelope_text(CommandFamily::Public, g, "qo-zub cp", err);
    // Sorted keys would put command before success, so this order tells the public text apart from
    // the drive text below.
    EXPECT_LT(pub.find("\"success\""), pub.find("\"command\""));  // declared order
    EXPECT_NE(pub.find("\"kind\": \"validation_error\""), std::string::npos);
    auto drive = error_envelope_text(CommandFamily::Drive, g, "qo-filaro ls", err);
    EXPECT_LT(drive.find("\"command\""), drive.find("\"success\""));  // key order
    EXPECT_LT(drive.find("\"code\""), drive.find("\"message\""));
    // The fix hint is built on the command passed in: zub cp becomes zub cp --help.
    auto internal = nlohmann::json::parse(error_envelope_text(CommandFamily::Internal, g, "zub cp", CliError::validation("x")));
    EXPECT_EQ(internal["error"]["fix_command"], "zub cp --help");
    EXPECT_EQ(internal["error"]["doctor_hint"], "zub doctor");
    EXPECT_FALSE(internal["error"].contains("docs_url"));
}

// An error text that starts with an HTTP status and names no request id
// takes the run's last request id, which starts as the one the run
// inherited, while the run has seen no reply of its own.
TEST(RunTest, HttpErrorWithoutIdTakesTheRunsLastRequestId) {
    GlobalArgs g;
    g.request_trace = RequestTracker::create();
    const auto err = CliError::transfer_failed("HTTP 503 [ServiceUnavailable] Please slow down.");
    for (auto f : {CommandFamily::Public, CommandFamily::Internal, CommandFamily::Drive})
        EXPECT_NE(envelope(f, g, "x", err)["request_id"], "inherited-id");
    g.request_trace->publish("inherited-id");
    for (auto f : {CommandFamily::Public, CommandFamily::Internal, CommandFamily::Drive})
        EXPECT_EQ(envelope(f, g, "x", err)["request_id"], "inherited-id");
    // A reply of the run's own decides once there is one.
    g.request_trace->record("own-id", false);
    EXPECT_EQ(envelope(CommandFamily::Public, g, "x", err)["request_id"], "own-id");
}

TEST(RunTest, ErrorTextsWithInvalidBytesStillGiveAnEnvelope) {
    GlobalArgs g;
    // Neither 0xFF nor 0xFE can occur in valid UTF-8, and nlohmann's dump throws on such bytes by
    // default. Each bad byte has to come out as U+FFFD, in the command as well as in the message,
    // with the text around it kept.
    const auto err = CliError::validation("invalid --query expression '\"\xFF\"'");
    for (auto f : {CommandFamily::Public, CommandFamily::Internal, CommandFamily::Drive}) {
        std::string text;
        ASSERT_NO_THROW(text = error_envelope_text(f, g, "qo-filaro ls \xFE", err));
        auto j = nlohmann::json::parse(text);
        EXPECT_EQ(j["command"], "qo-filaro ls \uFFFD");
        EXPECT_NE(j["error"]["message"].get<std::string>().find("'\"\uFFFD\"'"), std::string::npos);
    }
}

TEST(RunTest, DispatchPlugInPoints) {
    GlobalArgs g;
    std::optional<zub::cli::QoZubCommand> none;
    EXPECT_EQ(dispatch_zub(g, none).error().message(),
              "`qo-zub` requires a subcommand; use `qo-zub --help` or `qo-zub --describe`");
    g.ksn = "k";
    // The subcommand is still missing here, yet the ksn message wins, so that check has to come
    // first.
    EXPECT_EQ(dispatch_zub(g, none).error().message(), "qo-zub does not support --ksn");
    // Cleared so that the ksn refusal does not hide what the next dispatches return.
    g.ksn.reset();
    auto cli = parse_unified_cli({"mirel-cli", "qo-zub", "ls"});
    ASSERT_TRUE(cli);
    // This has to run before the registration below, which makes the same command succeed.
    EXPECT_EQ(dispatch_zub(g, cli->public_cmd).error().message(), "`qo-zub ls` is not available in this build");
    register_public_handler("qo-zub ls", [](GlobalArgs&, zub::cli::QoZubCommand& c) -> Result<int> {
        // The command line gave no page size, so a result of 3 shows that the handler received the
        // parsed arguments with the default of 1000 filled in.
        return std::get<zub::cli::LsArgs>(c.args).max_keys == 1000 ? 3 : 0;
    });
    EXPECT_EQ(*dispatch_zub(g, cli->public_cmd), 3);
    auto drive = parse_unified_cli({"mirel-cli", "qo-filaro", "ls", "filaro://i"});
    ASSERT_TRUE(drive);
    EXPECT_EQ(dispatch_filaro(g, *drive).error().exit_code(), 6);
    register_family_handler("qo-filaro ls", [](GlobalArgs&, Cli&) -> Result<int> { return 0; });
    EXPECT_EQ(*dispatch_filaro(g, *drive), 0);
}

}  // namespace

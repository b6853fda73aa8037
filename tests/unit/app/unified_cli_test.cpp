/*
 * Checks how a whole command line becomes a parsed result: which family it selects, which options
 * and environment variables take effect, and what a usage error looks like as JSON. The tests feed
 * argument lists, program name first, to parse_unified_cli and inspect either the parsed value or
 * the error, which also carries help and version text. Environment variables are shared by the
 * whole process, so tests that depend on them set or unset them through EnvGuard before parsing.
 * Several tests run a table of cases through one loop, so a new case is usually one more row.
 */
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/describe_roots.hpp"
#include "app/unified_cli.hpp"
#include "support/test_support.hpp"

using namespace mirel::app;
using mirel::test::EnvGuard;

namespace {

TEST(UnifiedCliTest, UsageErrorEnvelope) {
    // word is passed to the envelope function, label is the command expected in the envelope, and
    // v is the program name expected in the hints. The last two are separate from word because
    // quilld-zub still yields hints that start with zub.
    struct Case {
        Args args;
        std::string word;
        std::string label;
        std::string v;
    };
    const Case cases[] = {
        {{"mirel-cli", "qo-zub", "cp"}, "qo-zub", "qo-zub cp", "qo-zub"},
        {{"mirel-cli", "zub", "lss"}, "quilld-zub", "zub lss", "zub"},
        {{"mirel-cli", "qo-zub", "ls", "zub://b", "--bogus-flag"}, "qo-zub", "qo-zub ls zub://b", "qo-zub"},
        {{"mirel-cli", "qo-zub", "object", "put", "x", "y", "z"}, "qo-zub", "qo-zub object put", "qo-zub"},
        {{"mirel-cli", "qo-zub", "--bogus"}, "qo-zub", "qo-zub", "qo-zub"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_unified_cli(c.args);
        ASSERT_FALSE(parsed) << c.label;
        // The raw text is kept next to the parsed form because parsing sorts the members, and the
        // order checks at the end need them as printed.
        auto text = usage_error_envelope_text(c.args, c.word, parsed.error());
        auto j = nlohmann::json::parse(text);
        EXPECT_EQ(j["command"], c.label);
        EXPECT_EQ(j["success"], false);
        EXPECT_EQ(j["status"], "failed");
        EXPECT_EQ(j["error"]["exit_code"], 6);
        EXPECT_EQ(j["error"]["kind"], "validation_error");
        EXPECT_EQ(j["error"]["category"], "InvalidParam");
        EXPECT_EQ(j["error"]["code"], "ValidationError");
        EXPECT_EQ(j["error"]["fix_command"], c.v + " <command> --help");
        EXPECT_EQ(j["error"]["doctor_hint"], c.v + " capabilities --view groups");
        // The parser's rendered text has to arrive unchanged as the message.
        EXPECT_EQ(j["error"]["message"], parsed.error().rendered);
        EXPECT_FALSE(j["error"].contains("docs_url"));
        // Members in key order.
        EXPECT_LT(text.find("\"category\""), text.find("\"code\""));
        EXPECT_LT(text.find("\"command\""), text.find("\"success\""));
    }
}

TEST(UnifiedCliTest, ParsesFamiliesAndPublicCommands) {
    // Unset so that a profile or output format from the caller's environment does not mix with the
    // options given here.
    EnvGuard p("ZUB_PROFILE", std::nullopt), o("ZUB_OUTPUT", std::nullopt);
    // The group is spelled storgeclass on purpose: the parser accepts it, and the command path
    // below reports the regular storageclass. The -o option stands after the subcommand and still
    // lands in the global options.
    auto c = parse_unified_cli({"mirel-cli", "qo-zub", "storgeclass", "set", "zub://b", "--storage-class", "IA", "--auth-mode", "unified", "-o", "yaml"});
    ASSERT_TRUE(c) << c.error().rendered;
    EXPECT_EQ(c->family, CommandFamily::Public);
    EXPECT_EQ(c->auth_mode, "unified");
    EXPECT_EQ(c->global.output, mirel::OutputFormat::Yaml);
    EXPECT_EQ(mirel::zub::cli::zub_command_path(&*c->public_cmd), "qo-zub storageclass set");
    // A family word alone parses without error and leaves public_cmd empty; refusing it is left to
    // dispatch_zub.
    auto bare = parse_unified_cli({"mirel-cli", "qo-zub"});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->public_cmd);
    auto api = parse_unified_cli({"mirel-cli", "zub", "api", "object", "list", "--describe"});
    ASSERT_TRUE(api);
    EXPECT_EQ(api->label, "zub api object list");
    EXPECT_FALSE(api->global.describe);  // api's own --describe
    // A version request takes the error branch, as --help does, with the text to print in
    // rendered. A caller cannot treat every failed parse as a usage error.
    auto v = parse_unified_cli({"mirel-cli", "--version"});
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().rendered, "mirel-cli 1.0.2\n");
}

TEST(UnifiedCliTest, RootDescribeLanguageAndGroupLabels) {
    EXPECT_TRUE(is_public_group_label("qo-zub"));
    EXPECT_TRUE(is_public_group_label("qo-zub bucket"));
    EXPECT_FALSE(is_public_group_label("qo-zub frobnicate"));
    // A language comes back for zub api with --describe, but not for zub ls with the same flags,
    // nor for zub api once --describe is missing.
    EXPECT_FALSE(handle_root_describe({"mirel-cli", "zub", "ls", "--describe", "--language", "zh"}));
    EXPECT_EQ(handle_root_describe({"mirel-cli", "zub", "api", "o", "l", "--describe", "--language", "zh"}),
              HelpLanguage::Zh);
    EXPECT_FALSE(handle_root_describe({"mirel-cli", "zub", "api", "o", "l", "--language", "zh"}));
    auto root = filaro_root_record();
    EXPECT_EQ(root["groups"][0]["name"], "high_level");
    EXPECT_EQ(root.begin().key(), "description");
}

TEST(UnifiedCliTest, InternalFamilyReadsItsOwnVariablesWithoutChangingAny) {
    // The two profile variables hold different values, so the parsed profile tells which one was
    // read. For the output format only the plain variable is set, which shows whether the internal
    // family falls back to it.
    EnvGuard plain("ZUB_PROFILE", "plain"), quill("QUILL_ZUB_PROFILE", "quill"), out("ZUB_OUTPUT", "yaml"),
        quill_out("QUILL_ZUB_OUTPUT", std::nullopt);
    struct Case {
        Args args;
        std::string profile;
    };
    // The family word decides which variable is read: zub gives quill, also with a global flag
    // ahead of it, and qo-zub gives plain.
    const Case cases[] = {
        {{"mirel-cli", "zub", "ls", "zub://b/"}, "quill"},
        {{"mirel-cli", "--dry-run", "zub", "ls", "zub://b/"}, "quill"},
        {{"mirel-cli", "qo-zub", "ls", "zub://b/"}, "plain"},
        // A word spelled "zub" elsewhere does not choose the family.
        {{"mirel-cli", "qo-zub", "ls", "zub"}, "plain"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_unified_cli(c.args);
        ASSERT_TRUE(parsed) << c.args[1];
        EXPECT_EQ(parsed->global.profile, c.profile) << c.args[1] << " " << c.args[2];
    }
    auto internal = parse_unified_cli({"mirel-cli", "zub", "ls", "zub://b/"});
    EXPECT_FALSE(internal->global.output);  // QUILL_ZUB_OUTPUT is unset; ZUB_OUTPUT is not the edition's
    EXPECT_EQ(parse_unified_cli({"mirel-cli", "qo-zub", "ls", "zub://b/"})->global.output, mirel::OutputFormat::Yaml);
    // Checked after the zub parses above, since those are the ones that could have copied their
    // own variables over the plain ones.
    EXPECT_STREQ(std::getenv("ZUB_PROFILE"), "plain");
    EXPECT_STREQ(std::getenv("ZUB_OUTPUT"), "yaml");
    auto help = parse_unified_cli({"mirel-cli", "zub", "ls", "--help"});
    ASSERT_FALSE(help);
    // The help text names ZUB_PROFILE but shows the value quill, which comes from
    // QUILL_ZUB_PROFILE.
    EXPECT_NE(help.error().rendered.find("[env: ZUB_PROFILE=quill]"), std::string::npos);
}

}  // namespace

namespace {

// What a later run repeats is read from every level of the command line:
// the globals, the family word's own and the command's, wherever they stand.
TEST(UnifiedCliTest, GivenOptionsComeFromEveryLevel) {
    // All six are unset so that the caller's environment cannot affect which options count as
    // given.
    EnvGuard profile("ZUB_PROFILE", std::nullopt), config("ZUB_CONFIG_PATH", std::nullopt),
        credentials("ZUB_CREDENTIALS_PATH", std::nullopt), output("ZUB_OUTPUT", std::nullopt),
        color("NO_COLOR", std::nullopt), quill("QUILL_ZUB_PROFILE", std::nullopt);
    struct Case {
        Args args;
        std::vector<std::string> ids;
    };
    // The expected ids are in order of level, not of typing. In the second case --recursive is
    // typed before --auth-mode and --endpoint, yet both of these come first, and endpoint precedes
    // auth_mode. Ids use underscores where the option has dashes, as in no_clobber.
    const Case cases[] = {
        {{"mirel-cli", "qo-zub", "cp", "a", "zub://b/", "--recursive"}, {"recursive"}},
        {{"mirel-cli", "-P", "p2", "qo-zub", "cp", "a", "zub://b/", "--recursive", "--auth-mode", "aksk", "--endpoint",
          "http://e", "--acl", "private", "--meta", "k=v"},
         {"profile", "endpoint", "auth_mode", "recursive", "acl", "meta"}},
        {{"mirel-cli", "zub", "--ksn", "k", "cp", "a", "zub://b/", "--idc", "lf", "--recursive"},
         {"ksn", "idc", "recursive"}},
        {{"mirel-cli", "qo-filaro", "cp", "a", "filaro://i/s/", "--recursive", "--endpoint", "http://e",
          "--no-clobber", "--auth-mode", "oauth"},
         {"endpoint", "auth_mode", "recursive", "no_clobber"}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_unified_cli(c.args);
        ASSERT_TRUE(parsed) << c.args[1] << ": " << parsed.error().message;
        std::vector<std::string> ids;
        for (const auto& o : parsed->global.given)
            if (!o.arg->positional()) ids.emplace_back(o.arg->id);
        // Comparing vectors checks order and repeats as well as membership, so an option recorded
        // at two levels would fail.
        EXPECT_EQ(ids, c.ids) << c.args[1];
    }
}

}  // namespace

/*
 * Checks how GlobalArgs takes its values from defaults, environment variables and command line
 * words. Most checks go through parse(), which builds a root command with one subcommand, runs the
 * command line parser against a fake environment and hands the matches to
 * GlobalArgs::from_parsed_args. The last test skips the parser and passes empty matches instead.
 * The fake environment is reached through a global pointer that is set only while the parser runs.
 */
#include <gtest/gtest.h>

#include "cli/parser.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/request_tracker.hpp"

using namespace mirel;

namespace {

std::map<std::string, std::string>* g_env = nullptr;
std::optional<std::string> fake_env(const char* n) {
    if (!g_env) return std::nullopt;
    auto it = g_env->find(n);
    if (it == g_env->end()) return std::nullopt;
    return it->second;
}

// The specs of the subcommand are static, so they outlive the root that refers to them. The env
// map is taken by value and lives until the function returns, which covers the time g_env points
// at it.
std::expected<GlobalArgs, cli::ParseError> parse(std::vector<std::string> words, std::map<std::string, std::string> env = {}) {
    static const cli::CommandSpec sub{.name = "cmd"};
    static const cli::CommandSpec subs[] = {sub};
    cli::CommandSpec root = GlobalArgs::register_options(cli::CommandSpec{.name = "mirel-cli"});
    root.subcommands = subs;
    words.insert(words.begin(), "mirel-cli");
    g_env = &env;
    auto m = cli::parse(root, words, cli::ParseOptions{fake_env});
    // Cleared before from_parsed_args runs, so a fake variable can reach GlobalArgs only by way of
    // the matches.
    g_env = nullptr;
    if (!m) return std::unexpected(m.error());
    return GlobalArgs::from_parsed_args(*m);
}

TEST(GlobalArgsTest, Defaults) {
    auto g = parse({"cmd"});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->profile, "default");
    EXPECT_EQ(g->trace_redact, "strict");
    EXPECT_FALSE(g->dry_run || g->describe || g->yes || g->no_color || g->verbose || g->quiet);
    EXPECT_FALSE(g->output || g->region || g->config_path);
    ASSERT_TRUE(g->request_trace);
    EXPECT_TRUE(g->request_trace->snapshot().ids.empty());
    EXPECT_FALSE(g->qo_zub_auth_mode || g->documentation_language);
    // The total is fixed here, so adding or removing a global option means changing this number
    // too.
    EXPECT_EQ(GlobalArgs::option_specs().size(), 22u);
}

TEST(GlobalArgsTest, SourcesAndSpellings) {
    EXPECT_EQ(parse({"cmd"}, {{"ZUB_PROFILE", "envp"}})->profile, "envp");
    EXPECT_EQ(parse({"-P", "cli", "cmd"}, {{"ZUB_PROFILE", "envp"}})->profile, "cli");
    EXPECT_EQ(parse({"cmd"}, {{"ZUB_OUTPUT", "yaml"}})->output, OutputFormat::Yaml);
    EXPECT_FALSE(parse({"cmd"}, {{"ZUB_OUTPUT", "YAML"}}));
    EXPECT_FALSE(parse({"cmd", "--output", "JSON"}));
    // The command line wins, and the bad value in ZUB_OUTPUT behind it raises no error.
    EXPECT_EQ(parse({"cmd", "--output", "json"}, {{"ZUB_OUTPUT", "bad"}})->output, OutputFormat::Json);
    EXPECT_TRUE(parse({"cmd"}, {{"NO_COLOR", "1"}})->no_color);
    EXPECT_TRUE(parse({"cmd"}, {{"NO_COLOR", "on"}})->no_color);
    EXPECT_FALSE(parse({"cmd"}, {{"NO_COLOR", "0"}})->no_color);
    auto bad = parse({"cmd"}, {{"NO_COLOR", "maybe"}});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().rendered.find("value was not a boolean"), std::string::npos);
    EXPECT_TRUE(parse({"cmd", "--no-color"})->no_color);
    EXPECT_FALSE(parse({"cmd", "--no-color=off"})->no_color);
    EXPECT_EQ(parse({"cmd", "--addr_family", "v6"})->addr_family, "v6");
    EXPECT_EQ(parse({"cmd", "--addr-family", "v6"})->addr_family, "v6");
    auto hidden = parse({"cmd", "--trace-dir", "/t", "--trace-redact", "off"});
    EXPECT_EQ(hidden->trace_dir, "/t");
    EXPECT_EQ(hidden->trace_redact, "off");
    EXPECT_FALSE(parse({"cmd", "-p", "x"}));
    EXPECT_FALSE(parse({"cmd", "-v", "-v"}));  // a switch given twice is a usage error
    // Global options are also accepted after the subcommand, and -yq sets two switches at once.
    auto after = parse({"cmd", "--credentials-path", "/c.toml", "-o", "csv", "--dry-run", "-yq"});
    EXPECT_EQ(after->credentials_path, std::filesystem::path("/c.toml"));
    EXPECT_EQ(after->output, OutputFormat::Csv);
    EXPECT_TRUE(after->dry_run && after->yes && after->quiet);
}

TEST(GlobalArgsTest, MissingDefaultedValueIsParseError) {
    // The parser would have filled in the default profile; without it the conversion reports an
    // error and does not fall back.
    cli::Matches empty;
    auto r = GlobalArgs::from_parsed_args(empty);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "the following required argument was not provided: profile");
}

}  // namespace

/*
 * Checks how the program name selects a command family, how argv is rewritten into the unified
 * form, and how the family then affects environment variables, refused flags and help texts. The
 * stem of the program path decides the family, and the rewrite puts a family word after mirel-cli,
 * where the word tests look for it. The variables are shared by the whole process, so the tests
 * that set them hold EnvGuard objects while they run.
 */
#include <gtest/gtest.h>

#include "app/family.hpp"
#include "support/test_support.hpp"

using namespace mirel::app;
using mirel::test::EnvGuard;

namespace {

// The stem is the last path component without an .exe ending, and case counts: QO-ZUB-CLI and
// qo-zub-cli2 match no known name and come out as Unified. An empty path yields the stem
// mirel-cli.
TEST(FamilyTest, StemSelectsFamilyExactly) {
    struct Case {
        std::string path;
        std::string stem;
        CommandFamily family;
    };
    const Case cases[] = {
        {"/usr/bin/qo-zub-cli", "qo-zub-cli", CommandFamily::Public},
        {"C:/tools/qo-filaro-cli.exe", "qo-filaro-cli", CommandFamily::Drive},
        {"zub-cli.exe", "zub-cli", CommandFamily::Internal},
        {"./zub", "zub", CommandFamily::Internal},
        {"qo-zub", "qo-zub", CommandFamily::Public},
        {"qo-filaro", "qo-filaro", CommandFamily::Drive},
        {"/x/QO-ZUB-CLI", "QO-ZUB-CLI", CommandFamily::Unified},
        {"/x/qo-zub-cli2", "qo-zub-cli2", CommandFamily::Unified},
        {"mirel-cli", "mirel-cli", CommandFamily::Unified},
        {"", "mirel-cli", CommandFamily::Unified},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_stem(c.path), c.stem) << c.path;
        EXPECT_EQ(family_from_stem(program_stem(c.path), CommandFamily::Unified), c.family) << c.path;
    }
}

// A known stem is replaced by two words and the remaining arguments keep their order: "qo-zub-cli
// -V extra" becomes "mirel-cli qo-zub -V extra". An argv that is already unified, or whose stem is
// not recognised, comes back unchanged, path included.
TEST(FamilyTest, UnifiedFormRewritesKnownStems) {
    struct Case {
        Args in;
        Args out;
    };
    const Case cases[] = {
        {{"/b/qo-zub-cli", "cp", "a", "zub://b/k"}, {"mirel-cli", "qo-zub", "cp", "a", "zub://b/k"}},
        {{"qo-filaro-cli.exe", "ls"}, {"mirel-cli", "qo-filaro", "ls"}},
        {{"zub-cli"}, {"mirel-cli", "zub"}},
        {{"/b/mirel-cli", "qo-zub", "ls"}, {"/b/mirel-cli", "qo-zub", "ls"}},
        {{"QO-ZUB-CLI", "ls"}, {"QO-ZUB-CLI", "ls"}},
        {{"qo-zub-cli", "-V", "extra"}, {"mirel-cli", "qo-zub", "-V", "extra"}},
    };
    for (const auto& c : cases) EXPECT_EQ(unified_form(c.in), c.out) << c.in[0];
    EXPECT_EQ(rewrite_argv_for_family({"x", "ls"}, "quilld-zub"), (Args{"mirel-cli", "zub", "ls"}));
}

TEST(FamilyTest, InvocationVariablesPerFamily) {
    // Starting from unset variables keeps a value in the developer's shell from satisfying an
    // expectation.
    EnvGuard a("MIREL_USER_AGENT_NAME", std::nullopt), b("MIREL_ZUB_EXAMPLE_PREFIX", std::nullopt),
        c("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", std::nullopt), d("MIREL_FILARO_EXAMPLE_PREFIX", std::nullopt);
    set_invocation_env(CommandFamily::Public);
    EXPECT_EQ(env_text("MIREL_USER_AGENT_NAME"), "qo-zub-cli");
    EXPECT_EQ(env_text("MIREL_ZUB_EXAMPLE_PREFIX"), "qo-zub-cli");
    EXPECT_EQ(env_text("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX"), "mirel-cli zub");
    set_invocation_env(CommandFamily::Drive);
    EXPECT_EQ(env_text("MIREL_USER_AGENT_NAME"), "qo-filaro-cli");
    EXPECT_EQ(env_text("MIREL_FILARO_EXAMPLE_PREFIX"), "qo-filaro-cli");
    // The running family is named by its own executable and the others through mirel-cli. The
    // public prefix was qo-zub-cli a moment ago, so this also shows that a second call overwrites
    // what the first one set.
    EXPECT_EQ(env_text("MIREL_ZUB_EXAMPLE_PREFIX"), "mirel-cli qo-zub");
    set_invocation_env(CommandFamily::Unified);
    EXPECT_EQ(env_text("MIREL_USER_AGENT_NAME"), "mirel-cli");
}

// An override lasts as long as the returned object. At the end of its scope the variable is
// removed if it was unset before, or gets its earlier value back.
TEST(FamilyTest, EnvOverrideRestoresOrRemoves) {
    EnvGuard g("MIREL_ZUB_CONFIG_BINARY", std::nullopt);
    { auto o = EnvOverride::set("MIREL_ZUB_CONFIG_BINARY", "qo-zub"); EXPECT_EQ(env_text("MIREL_ZUB_CONFIG_BINARY"), "qo-zub"); }
    EXPECT_FALSE(env_text("MIREL_ZUB_CONFIG_BINARY"));
    EnvGuard g2("MIREL_ZUB_CONFIG_BINARY", "zub");
    { auto o = EnvOverride::set("MIREL_ZUB_CONFIG_BINARY", "qo-zub"); }
    EXPECT_EQ(env_text("MIREL_ZUB_CONFIG_BINARY"), "zub");
    EnvGuard p("ZUB_PROFILE", "a"), q("QUILL_ZUB_PROFILE", std::nullopt);
    {
        // The alias source is unset here, so ZUB_PROFILE is hidden for the scope instead of
        // keeping "a".
        auto o = EnvOverride::alias("ZUB_PROFILE", "QUILL_ZUB_PROFILE");
        EXPECT_FALSE(env_text("ZUB_PROFILE"));
    }
    EXPECT_EQ(env_text("ZUB_PROFILE"), "a");
}

TEST(FamilyTest, FamilyWordTestsAndPositionalWord) {
    // The word counts at any position after the program name, even as an argument of ls; the
    // program name itself does not count.
    EXPECT_TRUE(argv_has_internal_family({"mirel-cli", "qo-zub", "ls", "zub"}));
    EXPECT_FALSE(argv_has_internal_family({"zub"}));
    EXPECT_TRUE(argv_has_public_family({"mirel-cli", "--profile", "p", "qo-zub"}));
    EXPECT_TRUE(argv_has_filaro_family({"mirel-cli", "qo-filaro", "ls"}));
    // The aliasing decision uses the family word in its position only.
    EXPECT_EQ(positional_family_word({"mirel-cli", "qo-zub", "ls", "zub"}), "qo-zub");
    // The word after --profile is that option's value, so the search goes on to qo-zub. By
    // contrast, -v takes no value, so the zub that follows it below is the family word.
    EXPECT_EQ(positional_family_word({"mirel-cli", "--profile", "zub", "qo-zub"}), "qo-zub");
    EXPECT_EQ(positional_family_word({"mirel-cli", "--credentials-path", "zub", "qo-zub"}), "qo-zub");
    EXPECT_EQ(positional_family_word({"mirel-cli", "-v", "zub", "ls"}), "zub");
}

// An option written with "=" already carries its value and must not claim the next word. Case
// matters as well: -P and -o take a value, -p and -O do not. A wrong answer would make a reader of
// argv swallow a command word or mistake a value for one.
TEST(FamilyTest, OptionTakesValue) {
    for (auto w : {"--addr_family", "-P", "-o", "--language", "--help-language", "--control-endpoint",
                   "--credentials-path", "--trace-redact"})
        EXPECT_TRUE(option_takes_value(w)) << w;
    for (auto w : {"--output=json", "-O", "--language=zh", "--checkpoint-dir", "-p", "--describe"})
        EXPECT_FALSE(option_takes_value(w)) << w;
}

TEST(FamilyTest, RejectFlagsPerFamily) {
    mirel::GlobalArgs g{};
    g.ksn = "k";
    g.control_endpoint = "c";
    EXPECT_EQ(reject_internal_only_flags(g, "qo-filaro").error().message(), "qo-filaro does not support --ksn");
    EXPECT_EQ(reject_public_only_flags(g, "zub").error().message(), "zub does not support --control-endpoint");
    // Cleared so that the next refusal can come from account_id alone.
    g.control_endpoint.reset();
    g.account_id = "1";
    EXPECT_EQ(reject_public_only_flags(g, "zub").error().display(), "Validation error: zub does not support --account-id");
    EXPECT_EQ(reject_public_only_flags(g, "zub").error().exit_code(), 6);
}

// Bad or incomplete values leave a field empty instead of raising an error: "yml" is no output
// format, and the --region that ends the last argv has no value.
TEST(FamilyTest, LenientGlobalReader) {
    auto g = global_args_from_argv({"mirel-cli", "--output", "yml", "--describe"});
    EXPECT_FALSE(g.output);
    EXPECT_TRUE(g.describe);
    // The word after --no-color can decide its value: "0" below gives false, while "json" leaves
    // it true and is not taken as the output format.
    g = global_args_from_argv({"mirel-cli", "--no-color", "json", "-o", "yaml"});
    EXPECT_TRUE(g.no_color);
    EXPECT_EQ(g.output, mirel::OutputFormat::Yaml);
    g = global_args_from_argv({"mirel-cli", "--no-color", "0", "--credentials-path", "/c", "--region"});
    EXPECT_FALSE(g.no_color);
    EXPECT_EQ(g.credentials_path, std::filesystem::path("/c"));
    EXPECT_FALSE(g.region);
}

TEST(FamilyTest, SmallHelpers) {
    // A plus sign and leading zeros are accepted. The largest 64-bit value still parses, and one
    // more is refused instead of wrapping round to 0.
    EXPECT_EQ(parse_u64_opt("+42"), 42u);
    EXPECT_EQ(parse_u64_opt("0042"), 42u);
    EXPECT_EQ(parse_u64_opt("18446744073709551615"), UINT64_MAX);
    for (auto bad : {"-0", " 42", "4 2", "", "+", "18446744073709551616"}) EXPECT_FALSE(parse_u64_opt(std::string(bad))) << bad;
    EXPECT_FALSE(parse_u64_opt(std::nullopt));
    EXPECT_TRUE(find_word_ignore_case({{"Content-Type", "x"}}));
    EXPECT_TRUE(find_word_ignore_case({{"CONTENT-TYPE", "x"}}));
    // The whole name has to match apart from case, so a trailing space or an underscore is enough
    // to miss.
    EXPECT_FALSE(find_word_ignore_case({{"content-type ", "x"}, {"content_type", "y"}}));
    // An empty string counts as given; only an absent value is an error.
    EXPECT_EQ(*missing_target_part_error(std::string()), "");
    EXPECT_EQ(missing_target_part_error(std::nullopt).error().message(), "missing --folder: required without positional URI");
    EXPECT_EQ(filaro_help_prefix("qo-filaro"), "qo-filaro");
    struct PrefixCase {
        const char* prefix;
        const char* example;
        const char* want;
    };
    for (const auto& c : std::initializer_list<PrefixCase>{
             {"mirel-cli qo-filaro", "qo-filaro-cli ls filaro://i/s", "mirel-cli qo-filaro ls filaro://i/s"},
             {"mirel-cli qo-filaro", "qo-filaro", "qo-filaro"},
             // Not valid UTF-8: the default prefix stands in.
             {"\xff\xfe", "qo-filaro ls", "qo-filaro-cli ls"},
         }) {
        EnvGuard p("MIREL_FILARO_EXAMPLE_PREFIX", c.prefix);
        EXPECT_EQ(filaro_help_prefix(c.example), c.want) << c.prefix << " | " << c.example;
    }
    EXPECT_EQ(abort_uploads_plan_text({"a"}).back(), "abort_multipart_upload for matching checkpointed uploads");
}

}  // namespace

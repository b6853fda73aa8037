/*
 * Checks the path from a help request to the printed text: argv is normalised, the language option
 * is read and stripped, and the text is rewritten for the family or localised. A request for help
 * comes back from parse_unified_cli as a failed parse, and rewrite_help_for_family builds the text
 * from that error and the argv that caused it. Program names in the examples come from environment
 * variables, so the tests set these before they ask for a text.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>

#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "internal/overlay.hpp"
#include "support/test_support.hpp"

using namespace mirel::app;
using mirel::test::EnvGuard;

namespace {

// Two steps run in order: the word "help" becomes the flag, then the flag moves behind the command
// words. The first must precede the second, or a converted flag would stay in front of its
// command, as in "qo-zub help cp".
TEST(HelpTest, HelpWordAndReordering) {
    struct Case {
        Args in, out;
    };
    // After a command, "help" may be an ordinary argument, such as a file name, so "cp help" stays
    // as it is. The moved flag stops before the first option that follows the command: in the last
    // row --help lands between cp and --output.
    const Case cases[] = {
        {{"mirel-cli", "help"}, {"mirel-cli", "--help"}},
        {{"mirel-cli", "qo-zub", "help", "cp"}, {"mirel-cli", "qo-zub", "cp", "--help"}},
        {{"mirel-cli", "qo-zub", "cp", "help"}, {"mirel-cli", "qo-zub", "cp", "help"}},
        {{"mirel-cli", "-h", "qo-filaro", "ls"}, {"mirel-cli", "qo-filaro", "ls", "-h"}},
        {{"mirel-cli", "qo-zub", "--help", "ls"}, {"mirel-cli", "qo-zub", "ls", "--help"}},
        {{"mirel-cli", "qo-zub", "cp", "--help"}, {"mirel-cli", "qo-zub", "cp", "--help"}},
        {{"mirel-cli", "--help", "--output", "json"}, {"mirel-cli", "--help", "--output", "json"}},
        {{"mirel-cli", "--help", "qo-zub", "cp", "--output", "json"},
         {"mirel-cli", "qo-zub", "cp", "--help", "--output", "json"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reorder_help_args(help_subcommand_to_flag(c.in)), c.out) << c.in.size();
}

TEST(HelpTest, LanguageParsingAndStripping) {
    for (auto s : {"ZH-CN", "Chinese", "cn", "zh"}) EXPECT_EQ(parse_help_language(s), HelpLanguage::Zh) << s;
    for (auto s : {"en", "EN-US", "English"}) EXPECT_EQ(parse_help_language(s), HelpLanguage::En) << s;
    // Case is ignored, but nothing is trimmed and an underscore does not pass for a hyphen.
    for (auto s : {"zh_cn", "", " zh"}) EXPECT_FALSE(parse_help_language(s)) << s;
    EXPECT_EQ(help_language_from_args({"mirel-cli", "--help", "--language=zh"}), HelpLanguage::Zh);
    EXPECT_EQ(help_language_from_args({"mirel-cli", "--help-language", "chinese"}), HelpLanguage::Zh);
    EXPECT_EQ(help_language_from_args({"mirel-cli", "--help-language=EN"}), HelpLanguage::En);
    // An option at the end of the line has no value, so no language is chosen.
    EXPECT_FALSE(help_language_from_args({"mirel-cli", "--help", "--language"}));
    // The first option decides.
    EXPECT_FALSE(help_language_from_args({"mirel-cli", "--language", "xx", "--language", "zh"}));
    // The value has to go together with a bare --language; left behind, "zh" would look like a
    // command word.
    EXPECT_EQ(strip_language_args({"mirel-cli", "--language", "zh", "--help"}), (Args{"mirel-cli", "--help"}));
    EXPECT_EQ(strip_language_args({"mirel-cli", "--help", "--language=zh"}), (Args{"mirel-cli", "--help"}));
}

TEST(HelpTest, FamilyTopHelpAndLabels) {
    // A bare family word already counts as a request for its top help, but further options or a
    // command word rule it out.
    EXPECT_TRUE(is_family_top_help({"mirel-cli", "qo-zub"}, "qo-zub"));
    EXPECT_TRUE(is_family_top_help({"mirel-cli", "qo-zub", "help"}, "qo-zub"));
    EXPECT_TRUE(is_family_top_help({"mirel-cli", "qo-zub", "-h"}, "qo-zub"));
    EXPECT_FALSE(is_family_top_help({"mirel-cli", "qo-zub", "--help", "--output", "json"}, "qo-zub"));
    EXPECT_FALSE(is_family_top_help({"mirel-cli", "qo-zub", "ls"}, "qo-zub"));
    // The label keeps the command words and drops options, their values and the positional
    // arguments. For a nested command such as "lifecycle get" both words stay.
    EXPECT_EQ(family_command_label({"mirel-cli", "zub", "cp", "--profile", "dev", "./a", "zub://b/k"}, HelpFamily::Internal),
              "zub cp");
    EXPECT_EQ(family_command_label({"mirel-cli", "qo-zub", "cp", "./a", "zub://b/c", "--force"}, HelpFamily::Public),
              "qo-zub cp");
    EXPECT_EQ(family_command_label({"mirel-cli", "qo-zub", "lifecycle", "get", "zub://b"}, HelpFamily::Public),
              "qo-zub lifecycle get");
    // "frob" is not a known command, so the word after it is kept as well.
    EXPECT_EQ(family_command_label({"mirel-cli", "qo-zub", "frob", "x"}, HelpFamily::Public), "qo-zub frob x");
    EXPECT_EQ(family_command_label({"mirel-cli", "qo-filaro", "ls", "filaro://i"}, HelpFamily::Drive),
              "qo-filaro ls filaro://i");
    EXPECT_EQ(command_path_from_args({"mirel-cli", "--profile", "p", "foo", "bar", "--help"}), "mirel-cli foo bar");
}

TEST(HelpTest, RemoveOptionLines) {
    // An option's block runs from its flag line up to the next option, blank lines and indented
    // paragraphs included. Removing less would leave the text "CLI flag only." behind without its
    // option.
    const std::string long_help =
        "Options:\n"
        "      --ksn <KSN>\n"
        "          Quillon ZUB KSN service name.\n"
        "\n"
        "          CLI flag only.\n"
        "\n"
        "      --query <QUERY>\n"
        "          JMESPath filter expression\n";
    EXPECT_EQ(remove_option_lines(long_help, {"--ksn"}),
              "Options:\n      --query <QUERY>\n          JMESPath filter expression\n");
    const std::string short_help = "  -r, --region <R>  Region\r\n      --ksn <KSN>  Name\r\n  -h, --help  Print help\r\n";
    // Windows line ends come back as plain newlines, whereas the next case shows that a missing
    // final newline is not added.
    EXPECT_EQ(remove_option_lines(short_help, {"--ksn"}), "  -r, --region <R>  Region\n  -h, --help  Print help\n");
    EXPECT_EQ(remove_option_lines("a\nb", {"zzz"}), "a\nb");
}

TEST(HelpTest, InternalRewriteOfCpHelp) {
    EnvGuard p("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "zub-cli"), e("ZUB_PROFILE", std::nullopt), o("ZUB_OUTPUT", std::nullopt);
    Args args{"mirel-cli", "zub", "cp", "--help"};
    auto parsed = parse_unified_cli(args);
    ASSERT_FALSE(parsed);
    auto text = rewrite_help_for_family(args, parsed.error());
    EXPECT_EQ(text.find("--storage-class"), std::string::npos);
    EXPECT_EQ(text.find("--control-endpoint"), std::string::npos);
    EXPECT_EQ(text.find("--account-id"), std::string::npos);
    EXPECT_EQ(text.find("qo-zub-cli"), std::string::npos);
    // The hint has to name the internal edition's variable, and nothing follows the equals sign
    // while ZUB_PROFILE is unset.
    EXPECT_NE(text.find("[env: QUILL_ZUB_PROFILE=]"), std::string::npos);
    EXPECT_NE(text.find("  zub-cli cp ./file.txt zub://mybucket/path/file.txt"), std::string::npos);
    // The language section must stay last, after the examples.
    EXPECT_TRUE(text.ends_with("\nLanguage:\n  --language <en|zh>      Help output language, e.g. --help --language zh\n"));
}

// The internal edition's help leaves out exactly what its overlay refuses
// whatever the value; the refusal names a flag the parser declares.
TEST(HelpTest, InternalHelpOmitsOptionsTheEditionRefuses) {
    EnvGuard p("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "zub-cli"), e("ZUB_PROFILE", std::nullopt), o("ZUB_OUTPUT", std::nullopt);
    // The list is first compared with what the overlay refuses and then searched for in the help,
    // which ties the two together: a newly refused flag must be added here and must also leave the
    // help text. The empty lists of ls and rm still check that the overlay refuses nothing by flag
    // alone.
    const struct {
        std::string_view word;
        std::vector<std::string> refused;
    } cases[] = {
        {"cp", {"--storage-class"}},  {"mv", {"--storage-class"}},  {"sync", {"--storage-class"}},
        {"find", {"--storage-class"}}, {"put", {"--storage-class"}}, {"ls", {}},
        {"rm", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mirel::internal::refused_option_flags(fmt::format("zub {}", c.word)), c.refused) << c.word;
        Args args{"mirel-cli", "zub", std::string(c.word), "--help"};
        auto parsed = parse_unified_cli(args);
        ASSERT_FALSE(parsed) << c.word;
        auto text = rewrite_help_for_family(args, parsed.error());
        // The searches for refused flags expect absence, so an empty text would pass them; this
        // makes sure there is a help text at all.
        EXPECT_NE(text.find("Usage:"), std::string::npos) << c.word;
        for (const auto& flag : c.refused) EXPECT_EQ(text.find(flag), std::string::npos) << c.word << text;
    }
}

// A public command's help gets its capability row's examples (an inferred row's
// is the describe call); a group has no row and gets no examples section.
TEST(HelpTest, PublicHelpTakesExamplesFromTheCapabilityRow) {
    EnvGuard p("MIREL_ZUB_EXAMPLE_PREFIX", "qo-zub-cli");
    // The expected examples begin with the section heading, so the first example has to follow it
    // directly, and they carry the prefix set above. Without a value, the heading itself must be
    // missing.
    const struct {
        std::vector<std::string> words;
        std::optional<std::string> examples;
    } cases[] = {
        {{"bucket", "head"}, "\nExamples:\n  qo-zub-cli bucket head --describe\n"},
        {{"bucket", "create"}, "\nExamples:\n  qo-zub-cli bucket create zub://bucket --storage-class STANDARD\n"},
        {{"skill", "list"},
         "\nExamples:\n  qo-zub-cli skill list --output json\n  qo-zub-cli skill list --language zh --output json\n"},
        {{"worm"}, std::nullopt},
        {{"rename"}, std::nullopt},
    };
    for (const auto& c : cases) {
        Args args{"mirel-cli", "qo-zub"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.push_back("--help");
        auto parsed = parse_unified_cli(args);
        ASSERT_FALSE(parsed) << c.words[0];
        auto text = rewrite_help_for_family(args, parsed.error());
        if (c.examples) EXPECT_NE(text.find(*c.examples), std::string::npos) << text;
        else EXPECT_EQ(text.find("Examples:"), std::string::npos) << text;
        EXPECT_EQ(text.find("--ksn"), std::string::npos);
    }
}

TEST(HelpTest, LocalizePhrases) {
    EXPECT_EQ(localize_help_zh(""), "");
    EXPECT_EQ(localize_help_zh("nothing known here"), "nothing known here");
    EXPECT_EQ(localize_help_zh("Usage: mirel-cli qo-zub cp"), "用法: mirel-cli qo-zub cp");
    EXPECT_EQ(localize_help_zh("Print help (see a summary with '-h')"), "显示帮助（使用 '-h' 查看摘要）");
    // Phrases are replaced as plain substrings, without regard to word ends, so "Region" is
    // translated inside "Regional" and "al" stays.
    EXPECT_EQ(localize_help_zh("Regional endpoint"), "区域al endpoint");
    // Text that is already partly translated is matched too: the plural "URLs" after the Chinese
    // words loses its "s".
    EXPECT_EQ(localize_help_zh("生成预签名 URLs"), "生成预签名 URL");
    EXPECT_EQ(localize_help_zh("已经是中文"), "已经是中文");
}

// The first paragraph counts as the description only if a blank line ends it and it is not the
// usage section. It then gets a heading and two spaces of indent; other text comes back unchanged.
TEST(HelpTest, DescriptionHeading) {
    EXPECT_EQ(add_description_heading_zh("复制\n\n用法: x\n"), "说明:\n  复制\n\n用法: x\n");
    EXPECT_EQ(add_description_heading_zh("用法:\n\nx"), "用法:\n\nx");
    EXPECT_EQ(add_description_heading_zh("no blank line"), "no blank line");
}

TEST(HelpTest, PublicTopHelpUsageOrder) {
    EnvGuard p("MIREL_ZUB_EXAMPLE_PREFIX", "mirel-cli qo-zub");
    auto t = public_family_help_text(public_global_options_block());
    // The configured prefix comes first and the standalone executable second.
    EXPECT_NE(t.find("Usage:\n  mirel-cli qo-zub <command> [options]\n  qo-zub-cli <command> [options]\n"), std::string::npos);
    EXPECT_NE(t.find("  cp                         Copy local files, ZUB objects, or prefixes\n"), std::string::npos);
    // The space after "quota" rules out a longer command name that merely starts with it.
    EXPECT_NE(t.find("Low-Level API — Bucket Configuration:\n  quota "), std::string::npos);
    EXPECT_TRUE(t.ends_with("Run 'mirel-cli qo-zub doctor' for environment diagnostics.\n"));
}

TEST(HelpTest, InternalTopHelpFollowsTheRunningProgram) {
    // The stored text is the help as it reads with the prefix zub-cli, and the other prefixes are
    // compared with it line by line.
    const std::string stored = mirel::test::read_file(std::string(MIREL_TEST_DATA_DIR) + "/help/zub_top_en.txt");
    auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < t.size();) {
            auto nl = t.find('\n', at);
            out.push_back(t.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    };
    struct Case {
        std::optional<std::string> prefix;
        std::vector<std::string> wanted;  // texts the help holds
    };
    // An unset prefix, "zub-cli" and a byte that is not valid UTF-8 all give the stored text. An
    // empty prefix is used as it is, which explains the three spaces in its usage line: two of
    // indent and the one before <command>.
    const Case cases[] = {
        {std::nullopt, {}},
        {"zub-cli", {}},
        {"\xff", {}},
        {"mirel-cli zub",
         {"Usage:\n  mirel-cli zub <command> [options]\n  zub-cli <command> [options]\n", "\n  mirel-cli zub ls zub://mybucket/\n",
          "\nRun 'mirel-cli zub <command> --help' for details", "\nRun 'mirel-cli zub doctor' for environment diagnostics.\n"}},
        {"", {"Usage:\n   <command> [options]\n  zub-cli <command> [options]\n", "\n   ls zub://mybucket/\n", "\nRun ' doctor'"}},
    };
    for (const auto& c : cases) {
        EnvGuard p("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", c.prefix);
        const std::string text = internal_help_text();
        // No wanted texts means that the whole help must equal the stored one, so the line
        // comparison below would add nothing.
        if (c.wanted.empty()) {
            EXPECT_EQ(text, stored);
            continue;
        }
        for (const auto& w : c.wanted) {
            EXPECT_NE(text.find(w), std::string::npos) << w;
        }
        // Only the usage lines and those naming the executable change.
        auto got = lines(text), was = lines(stored);
        // The lines are compared by index, so the counts have to agree first; a different prefix
        // may change a line but not add or remove one.
        ASSERT_EQ(got.size(), was.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The second condition exempts the usage line "mirel-cli zub <command> [options]",
            // which does not contain "zub-cli" and yet changes with the prefix.
            if (was[i].find("zub-cli") == std::string::npos && was[i] != "  mirel-cli zub <command> [options]") {
                EXPECT_EQ(got[i], was[i]);
            }
        }
    }
}

}  // namespace

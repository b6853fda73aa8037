// The bucket-configuration and control-plane groups as the program sees
// them: every text has its Chinese pair, and the options that are also
// global (--query, --region) belong to the subcommand only after it.
#include <gtest/gtest.h>

#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "cli/spec.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/control_plane_args.hpp"
#include "zub/cli/low_level_groups.hpp"

using namespace mirel::app;

namespace {

TEST(LowLevelGroupsHelpTest, EveryTextHasItsChinesePair) {
    namespace z = mirel::zub::cli;
    std::size_t texts = 0;
    auto check = [&](std::string_view en, std::string_view where) {
        if (en.empty()) return;
        ++texts;
        EXPECT_TRUE(help_phrase_zh(en)) << where << ": " << en;
    };
    for (auto groups : {z::bucket_config_groups(), z::control_plane_groups()})
        for (const auto& g : groups) {
            const auto* spec = mirel::cli::find_subcommand(
                *mirel::cli::find_subcommand(unified_command(), "qo-zub"), g.word);
            ASSERT_TRUE(spec) << g.word;
            check(spec->about, g.word);
            for (const auto& v : spec->subcommands) {
                check(v.about, v.name);
                for (const auto& a : v.args) check(a.help, a.id);
            }
            // The rows' own Chinese texts are the ones the help uses.
            for (const auto& v : g.verbs) EXPECT_EQ(help_phrase_zh(v.about.en), v.about.zh) << v.word;
        }
    EXPECT_GT(texts, 221u);
}

// A JMESPath --query or a --region before the group word is the global
// option; after a control-plane subcommand it is that subcommand's own.
TEST(LowLevelGroupsHelpTest, GlobalAndSubcommandQueryAndRegion) {
    namespace z = mirel::zub::cli;
    auto own = [](const Cli& c) { return *z::GenericArgs::from_arg_matches(*c.public_cmd->matches); };

    auto before = parse_unified_cli({"mirel-cli", "qo-zub", "--query", "data.items", "ap", "list"});
    ASSERT_TRUE(before) << before.error().rendered;
    EXPECT_EQ(before->global.query, "data.items");
    EXPECT_TRUE(own(*before).query.empty());

    auto after = parse_unified_cli({"mirel-cli", "qo-zub", "ap", "list", "--query", "a=1"});
    ASSERT_TRUE(after) << after.error().rendered;
    EXPECT_FALSE(after->global.query);
    EXPECT_EQ(own(*after).query, (std::vector<std::string>{"a=1"}));

    auto region_before = parse_unified_cli({"mirel-cli", "qo-zub", "--region", "r1", "accelerator", "create"});
    ASSERT_TRUE(region_before) << region_before.error().rendered;
    EXPECT_EQ(region_before->global.region, "r1");
    EXPECT_FALSE(own(*region_before).region);

    auto region_after = parse_unified_cli({"mirel-cli", "qo-zub", "accelerator", "create", "--region", "r2"});
    ASSERT_TRUE(region_after) << region_after.error().rendered;
    EXPECT_FALSE(region_after->global.region);
    EXPECT_EQ(own(*region_after).region, "r2");
}

}  // namespace

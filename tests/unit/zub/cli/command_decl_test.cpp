// The command declarations: the curated parameter tables are read from the
// parser rows, so the curated texts cannot drift from the parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/cli/command_decl.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::zub::cli {
namespace {

// Every curated table reads its rows from the parser rows of its command:
// each row names an option the command takes (or is marked as a row of its
// own), each option it does not show is listed as left out, and the table
// says only what differs from its option. A new option thus shows in every
// table of its command as its parser row says it.
TEST(CommandDecl, EveryCuratedTableReadsItsParserRows) {
    std::size_t tables = 0;
    for (const auto& d : command_decls()) {
        const std::string command = "qo-zub " + std::string(d.word);
        for (const auto& c : d.capability()) {
            if (!c.parameters) continue;
            ++tables;
            EXPECT_EQ(parameter_view_faults(*c.parameters, declared_args(d, c.verb)), std::vector<std::string>{})
                << command << " " << c.verb;
        }
        if (const auto* desc = d.describe(); desc && desc->parameters) {
            ++tables;
            EXPECT_EQ(parameter_view_faults(*desc->parameters, declared_args(d)), std::vector<std::string>{})
                << command << " (describe)";
        }
    }
    EXPECT_GT(tables, 30u);
}

TEST(CommandDecl, CuratedRowsHaveUniquePlacesAndNames) {
    std::vector<int> seen(29, 0);
    for (const auto& d : command_decls()) {
        for (const auto& c : d.capability()) {
            ASSERT_LT(c.order, seen.size()) << d.word << " " << c.verb;
            ++seen[c.order];
            std::vector<std::string_view> names;
            for (const auto& p : capability_parameters(d, c)) {
                for (auto n : names) EXPECT_NE(n, p.name) << d.word << " " << c.verb;
                names.push_back(p.name);
            }
            std::vector<std::string_view> examples;
            for (auto e : c.examples) {
                for (auto x : examples) EXPECT_NE(x, e) << d.word << " " << c.verb;
                examples.push_back(e);
            }
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "curated place " << i;
}

// Each output states sync's risk as its own rules ask; all read the one declaration.
TEST(CommandDecl, SyncRiskPerOutput) {
    const CommandDecl* sync = find_command_decl("sync");
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->capability().size(), 1u);
    EXPECT_EQ(sync->capability()[0].risk, RiskLevel::Critical);
    SyncArgs plain;
    SyncArgs deleting;
    deleting.delete_ = true;
    EXPECT_EQ(sync->describe()->risk(CommandArgs(plain)), RiskLevel::Medium);
    EXPECT_EQ(sync->describe()->risk(CommandArgs(deleting)), RiskLevel::Critical);
    EXPECT_TRUE(sync->facts->guard.force_required);
    EXPECT_EQ(sync->facts->guard.risk, RiskLevel::High);
}

}  // namespace
}  // namespace mirel::zub::cli

// The drive command declarations: the curated parameter tables are read from
// the parser rows, every described subcommand exists, each declaration reads
// its own record, and the risk of an invocation follows its arguments.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "filaro/cli/command_decl.hpp"
#include "filaro/cli/command_tree.hpp"

namespace mirel::filaro::cli {
namespace {

bool declares(const CommandSpec& cmd, std::string_view name) {
    for (const auto& a : cmd.args)
        if (a.long_name == name || (a.positional() && a.id == name)) return true;
    for (const auto& s : cmd.subcommands)
        if (declares(s, name)) return true;
    return false;
}

// Every curated table reads its rows from the parser rows of its command (or
// subcommand): each row names an option it takes or is marked as a row of its
// own, each option it does not show is listed as left out, and it says only
// what differs from its option.
TEST(FilaroCommandDecl, EveryCuratedTableReadsItsParserRows) {
    const auto specs = filaro_command_specs();
    ASSERT_EQ(specs.size(), command_decls().size());
    std::size_t tables = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& d = command_decls()[i];
        ASSERT_EQ(specs[i].name, d.word);
        if (d.parameters) {
            ++tables;
            EXPECT_EQ(parameter_view_faults(*d.parameters, specs[i].args), std::vector<std::string>{}) << d.word;
        }
        for (const auto& u : d.utility_describe)
            for (const auto& s : specs[i].subcommands)
                if (u.parameters && !u.subcommand.empty() && s.name == u.subcommand) {
                    ++tables;
                    EXPECT_EQ(parameter_view_faults(*u.parameters, s.args), std::vector<std::string>{})
                        << d.word << " " << u.subcommand;
                }
    }
    EXPECT_GT(tables, 15u);
}

// A describe entry for a subcommand the parser does not know would never be
// shown, and its rows must name what that subcommand takes.
TEST(FilaroCommandDecl, EveryDescribedSubcommandIsDeclaredWithItsRows) {
    const auto specs = filaro_command_specs();
    std::size_t subcommands = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        for (const auto& u : command_decls()[i].utility_describe) {
            if (u.subcommand.empty()) {
                EXPECT_EQ(u.parameters, nullptr) << specs[i].name << " lists the registry row's parameters";
                continue;
            }
            ++subcommands;
            const CommandSpec* sub = nullptr;
            for (const auto& s : specs[i].subcommands)
                if (s.name == u.subcommand) sub = &s;
            ASSERT_NE(sub, nullptr) << specs[i].name << " " << u.subcommand;
            for (const auto& p : parameter_rows(command_decls()[i], u))
                EXPECT_TRUE(declares(*sub, p.name)) << specs[i].name << " " << u.subcommand << " " << p.name;
        }
    }
    EXPECT_EQ(subcommands, 2u);
}

TEST(FilaroCommandDecl, EachDeclarationReadsItsOwnRecord) {
    const auto decls = command_decls();
    ASSERT_EQ(decls.size(), std::variant_size_v<FilaroCommand>);
    for (std::size_t i = 0; i < decls.size(); ++i) {
        const auto& d = decls[i];
        EXPECT_EQ(d.binding.index, i) << d.word;
        EXPECT_EQ(find_command_decl(d.word), &d);
        // High-level commands carry their describe facts; utilities do not.
        EXPECT_EQ(d.high_level != nullptr, d.group == CommandGroup::HighLevel) << d.word;
    }
    EXPECT_EQ(&command_decl_of<SyncArgs>(), find_command_decl("sync"));
    EXPECT_EQ(&command_decl_of<AuthCommand>(), find_command_decl("auth"));
    EXPECT_EQ(find_command_decl("SYNC"), nullptr);
    EXPECT_EQ(find_command_decl(""), nullptr);
    EXPECT_EQ(filaro_command_word(FilaroCommand(std::in_place_type<mirel::ConfigCommand>)), "config");
    // The overview lists every high-level word once.
    std::size_t high = 0;
    for (const auto& d : decls) high += d.group == CommandGroup::HighLevel;
    ASSERT_EQ(filaro_overview_high_level_words().size(), high);
    for (auto w : filaro_overview_high_level_words()) {
        const auto* d = find_command_decl(w);
        ASSERT_NE(d, nullptr) << w;
        EXPECT_EQ(d->group, CommandGroup::HighLevel) << w;
    }
}

TEST(FilaroCommandDecl, InvocationRiskFollowsTheArguments) {
    SyncArgs sync_delete;
    sync_delete.delete_ = true;
    struct Case {
        const char* name;
        FilaroCommand cmd;
        RiskLevel risk;
    };
    const Case cases[] = {
        {"sync", SyncArgs{}, RiskLevel::Medium},
        {"sync --delete", sync_delete, RiskLevel::Critical},
        {"cp", CpArgs{}, RiskLevel::Medium},
        {"mv", MvArgs{}, RiskLevel::Critical},
        {"rm", RmArgs{}, RiskLevel::Critical},
        {"del", DeleteArgs{}, RiskLevel::Critical},
        {"crt", CreateArgs{}, RiskLevel::Medium},
        {"ls", LsArgs{}, RiskLevel::Low},
        {"cat", CatArgs{}, RiskLevel::Low},
        {"put", PutArgs{}, RiskLevel::Medium},
        {"doctor", DoctorArgs{}, RiskLevel::Low},
        {"api", ApiArgs{}, RiskLevel::Medium},
    };
    for (const auto& c : cases) EXPECT_EQ(invocation_risk(c.cmd), c.risk) << c.name;
    // The registry row stands for every invocation: the highest an invocation reaches.
    for (const auto& c : cases) EXPECT_LE(invocation_risk(c.cmd), command_decl(c.cmd).risk) << c.name;
}

}  // namespace
}  // namespace mirel::filaro::cli

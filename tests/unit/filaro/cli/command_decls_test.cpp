// The drive command declarations: every curated parameter row names an option
// the command really takes and every option has its row (or is listed as left
// out), every described subcommand exists, each
// declaration reads its own record, and the
// risk of an invocation follows its arguments.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "filaro/cli/command_decl.hpp"
#include "filaro/cli/command_tree.hpp"
#include "support/curated_rows.hpp"

namespace mirel::filaro::cli {
namespace {

bool declares(const CommandSpec& cmd, std::string_view name) {
    for (const auto& a : cmd.args)
        if (a.long_name == name || (a.positional() && a.id == name)) return true;
    for (const auto& s : cmd.subcommands)
        if (declares(s, name)) return true;
    return false;
}

// Rows the curated texts keep for what the command itself does not declare:
// the family's own option, and the subcommand chosen, named `action`.
struct Known {
    std::string_view word, name;
};
constexpr Known kNotDeclared[] = {
    {"auth", "auth-mode"},
    {"auth", "action"},
};

bool known_undeclared(std::string_view word, std::string_view name) {
    for (const auto& k : kNotDeclared)
        if (k.word == word && k.name == name) return true;
    return false;
}

TEST(FilaroCommandDecl, EveryCuratedParameterRowNamesADeclaredOption) {
    const auto specs = filaro_command_specs();
    ASSERT_EQ(specs.size(), command_decls().size());
    std::size_t rows = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& d = command_decls()[i];
        ASSERT_EQ(specs[i].name, d.word);
        for (const auto& p : d.parameters) {
            ++rows;
            if (known_undeclared(d.word, p.name))
                EXPECT_FALSE(declares(specs[i], p.name)) << d.word << " now declares " << p.name;
            else
                EXPECT_TRUE(declares(specs[i], p.name)) << d.word << " has a row for undeclared " << p.name;
        }
    }
    EXPECT_GT(rows, 100u);
}

// Declared options each curated table leaves out on purpose.
constexpr test::TableNames kLeftOut[] = {
    // The target as a URI, or as --instance, --space, --folder and --file: the
    // rows name one of the two forms.
    {"qo-filaro stat", "path"},
    {"qo-filaro cat", "path range"},
    {"qo-filaro put", "instance space folder file"},
    {"qo-filaro mkdir", "path"},
    {"qo-filaro api", "describe"},
};
// Rows naming no argument of the command (see kNotDeclared).
constexpr test::TableNames kNotArguments[] = {
    // The family's own option, the subcommand chosen, and its subcommands' options.
    {"qo-filaro auth", "action auth-endpoint auth-mode device-name instance"},
};

TEST(FilaroCommandDecl, EveryDeclaredOptionHasItsCuratedRowOrIsListedAsLeftOut) {
    const auto specs = filaro_command_specs();
    ASSERT_EQ(specs.size(), command_decls().size());
    std::vector<test::CuratedTable> tables;
    auto add = [&](std::string name, const CommandSpec& spec, ParameterRows rows) {
        // A table without rows is no curated parameter row.
        if (rows.empty()) return;
        test::CuratedTable t{std::move(name), spec.args, {}};
        for (const auto& r : rows) t.rows.push_back(r.name);
        tables.push_back(std::move(t));
    };
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& d = command_decls()[i];
        const std::string command = "qo-filaro " + std::string(d.word);
        add(command, specs[i], d.parameters);
        for (const auto& u : d.utility_describe)
            for (const auto& s : specs[i].subcommands)
                if (!u.subcommand.empty() && s.name == u.subcommand)
                    add(command + " " + std::string(u.subcommand), s, u.parameters);
    }
    EXPECT_GT(tables.size(), 15u);
    test::expect_rows_cover_declared_options(tables, kLeftOut, kNotArguments);
}

// A describe entry for a subcommand the parser does not know would never be
// shown, and its rows must name what that subcommand takes.
TEST(FilaroCommandDecl, EveryDescribedSubcommandIsDeclaredWithItsRows) {
    const auto specs = filaro_command_specs();
    std::size_t subcommands = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        for (const auto& u : command_decls()[i].utility_describe) {
            if (u.subcommand.empty()) {
                EXPECT_TRUE(u.parameters.empty()) << specs[i].name << " lists the registry row's parameters";
                continue;
            }
            ++subcommands;
            const CommandSpec* sub = nullptr;
            for (const auto& s : specs[i].subcommands)
                if (s.name == u.subcommand) sub = &s;
            ASSERT_NE(sub, nullptr) << specs[i].name << " " << u.subcommand;
            for (const auto& p : u.parameters)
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

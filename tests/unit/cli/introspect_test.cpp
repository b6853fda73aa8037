#include <gtest/gtest.h>

#include "cli/introspect.hpp"

using namespace mirel::cli;

namespace {

constexpr PossibleValue kVals[] = {{"a"}, {"b"}};
constexpr ArgSpec kArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Path", .required = true},
    {.id = "mode", .long_name = "mode", .short_name = 'm', .value_name = "MODE", .kind = ValueKind::Enum,
     .help = "Mode", .default_value = "a", .values = kVals},
    {.id = "secret", .long_name = "secret", .kind = ValueKind::Flag, .help = "Hidden", .hidden = true},
};
constexpr CommandSpec kLeaves[] = {{.name = "get"}, {.name = "set", .args = kArgs}};
constexpr CommandSpec kGroups[] = {{.name = "grp", .subcommands = kLeaves}, {.name = "old", .hidden = true}};

TEST(IntrospectTest, OptionRowsAndWalk) {
    auto rows = option_rows(kLeaves[1]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].positional && rows[0].required && rows[0].takes_value);
    EXPECT_EQ(rows[1].long_name, "mode");
    EXPECT_EQ(rows[1].short_name, 'm');
    EXPECT_EQ(rows[1].possible_values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[1].default_value, "a");

    CommandSpec root{.name = "tool", .subcommands = kGroups};
    std::vector<std::string> seen;
    walk_commands(root, [&](const std::vector<const CommandSpec*>& path) {
        std::string s;
        for (auto* c : path) s += (s.empty() ? "" : " ") + std::string(c->name);
        seen.push_back(s);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"tool", "tool grp", "tool grp get", "tool grp set"}));
}

}  // namespace

/*
 * Exercises the helpers that read constexpr command and argument tables: one flattens a command's
 * arguments into rows, one walks the command tree, and three look up a single parameter by name.
 * The first test uses a small tree with one hidden option and one hidden group, so it also pins
 * what is left out. The second uses a flat list with clashing names and runs the three look-ups on
 * the same inputs, so they must agree about which argument was found.
 */
#include <gtest/gtest.h>

#include "cli/introspect.hpp"

using namespace mirel::cli;

namespace {

constexpr PossibleValue kVals[] = {{"a"}, {"b"}};
// Order matters, since the test indexes the rows: path becomes rows[0] and mode rows[1]. The
// hidden secret must yield no row, so three specs give two rows.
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
    // The callback gets the whole path from the root to the current command. A parent is reported
    // before its children, and siblings come in table order; the hidden group old is not reported.
    walk_commands(root, [&](const std::vector<const CommandSpec*>& path) {
        std::string s;
        // The separator depends on what is already in s, so the first name gets no leading space:
        // "tool", then "tool grp", then "tool grp get".
        for (auto* c : path) s += (s.empty() ? "" : " ") + std::string(c->name);
        seen.push_back(s);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"tool", "tool grp", "tool grp get", "tool grp set"}));
}

}  // namespace

namespace {

// The one look-up every family's describe, skills and tool schemas read: an
// option by its long name before a positional of that id, hidden ones too, and
// "_" for "-" only where the family spells its tool arguments so.
constexpr ArgSpec kParameterArgs[] = {
    {.id = "top", .value_name = "TOP"},
    {.id = "top_k", .long_name = "top-k", .kind = ValueKind::U32},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag},
    {.id = "top-pos", .long_name = "top", .kind = ValueKind::U16},
    {.id = "quiet", .long_name = "quiet", .kind = ValueKind::OptionalBool, .hidden = true},
    {.id = "offset", .long_name = "offset", .kind = ValueKind::U64, .json_type = "string"},
    {.id = "source", .value_name = "SOURCE", .kind = ValueKind::Path},
};

TEST(IntrospectTest, ParameterLookUpAndType) {
    constexpr auto kExact = ParameterSpelling::LongName;
    constexpr auto kEither = ParameterSpelling::DashOrUnderscore;
    // A null id marks a name that must not be found. Such rows still carry a type and a switch
    // value, because the other two look-ups fall back to "string" and false.
    struct Case {
        const char* name;
        ParameterSpelling spelling;
        const char* id;  // nullptr: not declared
        const char* type;
        bool is_switch;
    } cases[] = {
        {"top-k", kExact, "top_k", "integer", false},
        {"top_k", kExact, nullptr, "string", false},
        {"top_k", kEither, "top_k", "integer", false},
        {"no_clobber", kEither, "no_clobber", "boolean", true},
        {"no-clobber", kEither, "no_clobber", "boolean", true},
        {"no-clobber", kExact, "no_clobber", "boolean", true},
        {"top", kExact, "top-pos", "integer", false},  // the option before the positional
        {"quiet", kExact, "quiet", "boolean", true},
        {"offset", kExact, "offset", "string", false},  // a count the row shows as text
        {"source", kExact, "source", "string", false},
        {"Source", kExact, nullptr, "string", false},
        {"no-clobber-x", kEither, nullptr, "string", false},
        {"", kExact, nullptr, "string", false},
        {"top_pos", kEither, nullptr, "string", false},  // ids are no spelling of an option
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ArgSpec* a = find_parameter(kParameterArgs, c.name, c.spelling);
        if (c.id) {
            // An ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->id, c.id);
        } else {
            EXPECT_EQ(a, nullptr);
        }
        EXPECT_EQ(parameter_json_type(kParameterArgs, c.name, c.spelling), c.type);
        EXPECT_EQ(parameter_is_switch(kParameterArgs, c.name, c.spelling), c.is_switch);
    }
    // An empty argument list is valid input and behaves like an unknown name. These calls also
    // rely on the default spelling argument.
    EXPECT_EQ(find_parameter({}, "top"), nullptr);
    EXPECT_EQ(parameter_json_type({}, "top"), "string");
}

}  // namespace

/*
 * Checks that skill definitions, describe metadata and value formatting agree with the capability
 * rows and the parser's command table they are compared against. The skill tests start from built
 * definitions or a single row, look up the matching row and command spec, and compare the
 * resulting JSON schema with expectations worked out from those. The describe tests query one
 * command at a time and compare its examples, API fields and typed parameters. Each test builds
 * its own data; the one piece of outside state is the MIREL_ZUB_EXAMPLE_PREFIX environment
 * variable, which two describe tests set before they ask for metadata.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "support/test_support.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/skill_definitions.hpp"
#include "zub/registry/value_enums.hpp"

namespace mirel::zub::registry {
namespace {

using nlohmann::json;

// Returns a pointer into `all`, or nullptr when no name matches. The vector must outlive the
// result and must not be resized meanwhile, so bind it to a variable first instead of passing a
// temporary.
const SkillDefinition* find_skill(const std::vector<SkillDefinition>& all, std::string_view name) {
    for (const auto& s : all)
        if (s.name == name) return &s;
    return nullptr;
}

TEST(SkillDefinitionsTest, CuratedFirstThenLeaves) {
    auto all = build_skill_definitions();
    // An ASSERT, since the fixed indexes below would read out of bounds on a short list. Indexes 0
    // to 28 are the 29 curated entries, so a size above 29 also proves that at least one leaf
    // follows them.
    ASSERT_GT(all.size(), 29u);
    EXPECT_EQ(all[0].name, "qo_zub_cp");
    EXPECT_EQ(all[28].name, "qo_zub_bucket_delete");
    EXPECT_TRUE(find_skill(all, "qo_zub_object_list_versions"));
    EXPECT_FALSE(find_skill(all, "qo_zub_object"));  // groups get no skill
    std::set<std::string> names;
    // insert() reports false in `second` for a name already present, so a duplicate skill name
    // fails here and is printed.
    for (const auto& s : all) EXPECT_TRUE(names.insert(s.name).second) << s.name;
    const auto* api = find_skill(all, "qo_zub_api");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->domain, "zub-shared");
    // Through a const reference, operator[] cannot insert missing keys, so the size check further
    // down counts just the keys the builder wrote.
    const json& schema = *api->input_schema;
    // Two plain strings in braces make a JSON array, not an object, and arrays compare in order.
    // The outer parentheses keep the comma from splitting the macro's arguments.
    EXPECT_EQ(schema["required"], (json{"group", "action"}));
    EXPECT_EQ(schema["properties"]["force"]["type"], "boolean");
    EXPECT_EQ(schema["properties"]["execute"]["type"], "boolean");
    EXPECT_FALSE(schema["additionalProperties"].get<bool>());
    // Pins the number of top-level keys: adding one to the schema means updating this count.
    EXPECT_EQ(schema.size(), 4u);
    json v = to_value(*api);
    EXPECT_EQ(v["usage"]["mcp_tool_name"], "qo_zub_api");
    EXPECT_EQ(v["usage"]["mcp_server"], "qo-zub serve --mcp");
    EXPECT_FALSE(v["usage"]["serve_reads_exported_files"].get<bool>());
    EXPECT_EQ(v["schema_version"], "zub-skill-v1");
}

// The schema lists the command's capability row, in row order, typed as
// describe types it: a switch of the parser is a boolean whatever its name.
TEST(SkillDefinitionsTest, SchemaListsTheRowTypedOnce) {
    for (const auto& s : build_skill_definitions()) {
        SCOPED_TRACE(s.name);
        const auto row = capability_row_for_command(s.command, true);
        ASSERT_TRUE(row);
        const json& schema = *s.input_schema;
        json want_required = json::array();
        // `execute` is expected in every schema even though it need not come from the row;
        // `confirm` joins it when the row's risk is critical.
        std::set<std::string> want{"execute"};
        if (row->risk_level == "critical") want.insert("confirm");
        // Without a spec, or with one that declares no arguments, there is nothing to filter
        // against, so every row parameter is expected in the schema.
        const auto* spec = find_command_spec(s.command);
        for (const auto& p : row->parameters.value_or(std::vector<CapabilityParameter>{})) {
            // A curated name the command has no argument for is left out.
            const bool taken = !spec || !has_declared_arguments(*spec) ||
                               std::any_of(spec->args.begin(), spec->args.end(), [&](const auto& a) {
                                   // A hidden argument does not count as accepted. Matching on the
                                   // id as well as the long name covers arguments whose row name
                                   // equals just one of the two.
                                   return !a.hidden && (a.long_name == p.name || a.id == p.name);
                               });
            if (!taken) {
                EXPECT_FALSE(schema["properties"].contains(p.name)) << p.name;
                continue;
            }
            want.insert(p.name);
            // Collected in row order and compared as an array below, so the order of `required`
            // matters. Property names are compared as sets, where a missing name and an unexpected
            // extra one both fail.
            if (p.required) want_required.push_back(p.name);
            const json& prop = schema["properties"][p.name];
            EXPECT_EQ(prop["type"], parameter_json_type(s.command, p.name)) << p.name;
            EXPECT_EQ(prop["location"], p.location) << p.name;
            EXPECT_EQ(prop["description"], p.description) << p.name;
        }
        std::set<std::string> got;
        for (const auto& [name, prop] : schema["properties"].items()) got.insert(name);
        EXPECT_EQ(got, want);
        EXPECT_EQ(schema["required"], want_required);
    }
    // sync: its row parameters, `confirm` and `execute`.
    auto sync = skill_definition(*capability_row_for_command("qo-zub sync", true));
    // `confirm` takes text, unlike the boolean `execute`.
    EXPECT_EQ((*sync.input_schema)["properties"]["confirm"]["type"], "string");
    EXPECT_EQ((*sync.input_schema)["required"], (json{"source", "destination"}));
    // Each parameter is typed by its parser row: a switch is a boolean
    // (--checkpoint=true would be refused), a count an integer unless its row
    // shows it as text; a name no parser row declares is text.
    struct Case {
        // The type depends on command and name together: `checkpoint` is boolean under `qo-zub cp`
        // but string when the command is empty, as no parser row is then found for it.
        const char *command, *name, *type;
    } cases[] = {{"qo-zub api", "describe", "boolean"},
                 {"qo-zub object rename", "forbid-overwrite", "boolean"},
                 {"qo-zub multipart complete", "complete-all", "boolean"},
                 {"qo-zub doctor", "live-network", "boolean"},
                 {"qo-zub cp", "checkpoint", "boolean"},
                 {"qo-zub ls", "max-keys", "integer"},
                 {"qo-zub serve", "port", "integer"},
                 {"qo-zub doctor", "network-timeout-ms", "string"},
                 {"qo-zub object append", "offset", "string"},
                 {"qo-zub sync", "source", "string"},
                 {"qo-zub object set-expires", "expires", "integer"},
                 {"qo-zub presign", "expires", "integer"},
                 {"qo-zub multipart upload", "part-number", "string"},
                 {"qo-zub turbo open", "mode", "string"},
                 {"qo-zub object copy", "storage-class", "string"},
                 {"", "portal", "string"},
                 {"", "checkpoint", "string"}};
    for (const auto& c : cases) EXPECT_EQ(parameter_json_type(c.command, c.name), c.type) << c.command << " " << c.name;
    // Curated names that no option of the command takes are not offered.
    for (auto [command, name] : {std::pair{"qo-zub config show", "language"},
                                 std::pair{"qo-zub object copy", "storage-class"}})
        EXPECT_FALSE((*skill_definition(*capability_row_for_command(command, true)).input_schema)["properties"]
                         .contains(name))
            << command;
    // mkdir creates folder markers with a fixed type; it takes no --content-type.
    auto mkdir = skill_definition(*capability_row_for_command("qo-zub mkdir", true));
    EXPECT_FALSE((*mkdir.input_schema)["properties"].contains("content-type"));
}

TEST(SkillDefinitionsTest, ExamplesFallBackToHelp) {
    // Leaves examples and parameters unset to reach the fallbacks: one `--help` example built from
    // the command, and a `required` that is an empty array, not null. The name shows the mapping
    // too, with spaces and hyphens both turned into underscores.
    CapabilityRow row;
    row.command = "qo-zub object list-versions";
    row.risk_level = "low";
    auto d = skill_definition(row);
    EXPECT_EQ(d.name, "qo_zub_object_list_versions");
    EXPECT_EQ(d.examples, (std::vector<std::string>{"qo-zub object list-versions --help"}));
    EXPECT_EQ((*d.input_schema)["required"], json::array());
}

TEST(SkillDefinitionsTest, ReadOnlyOnlyWhenNothingChanges) {
    struct Case {
        const char* cmd;
        bool read_only;
    } cases[] = {
        {"qo-zub ls", true},           {"qo-zub stat", true},         {"qo-zub lifecycle get", true},
        {"qo-zub doctor", true},       {"qo-zub cp", false},          {"qo-zub mb", false},
        {"qo-zub object upload", false}, {"qo-zub bucket create", false}, {"qo-zub config init", false},
        {"qo-zub skill export", false}, {"qo-zub object seal-append", false}, {"qo-zub ap bind-accelerator", false},
        {"qo-zub rm", false},
    };
    // Fixed expectations for known commands; the sweep afterwards applies a general rule to the
    // whole table.
    for (const auto& c : cases) {
        auto row = capability_row_for_command(c.cmd, false);
        ASSERT_TRUE(row) << c.cmd;
        EXPECT_EQ(is_read_only_command(*row), c.read_only) << c.cmd;
    }
    // Every row above low risk, and every row sending a changing method, is advertised as writing.
    std::size_t above_low = 0;
    for (const auto& row : all_capability_rows(false)) {
        // A low-risk row still counts as changing if its method is, say, PUT. A low-risk row with
        // no method is not counted, and the check below runs one way: it asserts nothing about
        // such rows.
        bool changes = row.risk_level != "low" || (row.method && *row.method != "GET" && *row.method != "HEAD");
        above_low += row.risk_level == "medium";
        if (changes) {
            EXPECT_FALSE(is_read_only_command(row)) << row.command;
        }
    }
    // Counts medium rows alone, and proves the sweep met at least one, so the loop cannot pass
    // merely because the table was empty.
    EXPECT_GT(above_low, 0u);
}

TEST(DescribeMetadataTest, LsGuidanceAndFilters) {
    test::EnvGuard prefix("MIREL_ZUB_EXAMPLE_PREFIX", std::nullopt);
    auto d = describe_command_metadata("qo-zub ls");
    ASSERT_TRUE(d);
    // Four is the two examples every command gets plus the two specific to `ls`.
    EXPECT_EQ(d->output_filter_examples->size(), 4u);
    EXPECT_EQ(d->scenario_routing->size(), 12u);
    EXPECT_EQ(d->scenario_routing->at("endpoint_kind"), "DataPlane");
    EXPECT_EQ(d->api, "ListBuckets + ListObjects");
    EXPECT_EQ(d->related_commands->low_level->size(), 2u);
    // Tests that the field is unset; an empty list would not satisfy it.
    EXPECT_FALSE(d->related_commands->high_level);
    for (const auto& p : *d->parameters) {
        if (p.name == "max-keys") {
            EXPECT_EQ(p.schema->get()["type"], "integer");
        }
    }

    auto show = describe_command_metadata("qo-zub config show");
    EXPECT_FALSE(show->api);
    EXPECT_FALSE(show->low_level_apis);
    EXPECT_FALSE(show->wraps_apis);
    // `lifecycle` is a group, whereas `lifecycle get` is a command, and a group yields no
    // metadata.
    EXPECT_FALSE(describe_command_metadata("qo-zub lifecycle"));

    // The variable is read again on each describe call, so changing it midway affects the next
    // result. It replaces the program name in the examples, while `command` keeps its `qo-zub`
    // form.
    test::EnvGuard cli("MIREL_ZUB_EXAMPLE_PREFIX", "qo-zub-cli");
    auto ls = describe_command_metadata("qo-zub ls");
    EXPECT_EQ(ls->command, "qo-zub ls");
    EXPECT_TRUE(ls->output_filter_examples->at(0).starts_with("qo-zub-cli ls "));
}

TEST(DescribeMetadataTest, QueryExamplesOfEachCommand) {
    // The expected strings start with `qo-zub`, so a prefix inherited from the environment would
    // break them.
    test::EnvGuard prefix("MIREL_ZUB_EXAMPLE_PREFIX", std::nullopt);
    // After the two every command has, the examples its row command adds.
    struct Case {
        const char* command;
        // Empty means the command has just the two common examples, as with `qo-zub stat`.
        std::vector<std::string> added;
    } cases[] = {
        {"qo-zub cp",
         {"qo-zub cp ... --query 'data.transfers[?status==`failed`].key'",
          "qo-zub cp ... --query 'data.summary.total_bytes'"}},
        {"qo-zub mv",
         {"qo-zub mv ... --query 'data.transfers[?status==`failed`].key'",
          "qo-zub mv ... --query 'data.summary.total_bytes'"}},
        {"qo-zub sync",
         {"qo-zub sync ... --query 'data.summary'", "qo-zub sync ... --query 'data.changes[?action==`upload`].key'"}},
        {"qo-zub cat", {"qo-zub cat zub://bucket/key --output json --query 'data.content'"}},
        {"qo-zub rm", {"qo-zub rm ... --dry-run --query 'data.impact'"}},
        {"qo-zub rb", {"qo-zub rb ... --dry-run --query 'data.impact'"}},
        {"qo-zub ls",
         {"qo-zub ls zub://bucket/prefix --query 'data.objects[*].key'",
          "qo-zub ls zub://bucket --query 'data.common_prefixes[*]'"}},
        {"qo-zub stat", {}},
        {"qo-zub put", {}},
        {"qo-zub object head", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string shown = c.command;
        std::vector<std::string> want = {shown + " ... --output json | jq '.data'", shown + " ... --query 'data'"};
        want.insert(want.end(), c.added.begin(), c.added.end());
        // Compared as whole vectors, so order counts: common examples first, then the added ones.
        // The same list must come from the helper and, below, from the full metadata.
        EXPECT_EQ(output_filter_examples(c.command), want);
        auto d = describe_command_metadata(c.command);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->output_filter_examples, want);
    }
}

TEST(DescribeMetadataTest, TypedParameters) {
    // The same name and location text give two outcomes: with both booleans true, `config` becomes
    // `config(body)` in the body; with both false it stays `config`, typed as a string.
    EXPECT_EQ(typed_command_parameter({"config", "flag", true, "x"}, true, "").name, "config(body)");
    EXPECT_EQ(typed_command_parameter({"config", "flag", true, "x"}, true, "").location, ParameterLocation::Body);
    auto plain = typed_command_parameter({"config", "flag", false, "x"}, false, "");
    EXPECT_EQ(plain.name, "config");
    EXPECT_EQ(plain.schema->get()["type"], "string");
    // Naming the command lets the parser decide the type: `delete` is a switch of `sync`, hence
    // boolean.
    EXPECT_EQ(typed_command_parameter({"delete", "flag", false, ""}, true, "qo-zub sync").schema->get()["type"],
              "boolean");
    EXPECT_EQ(typed_command_parameter({"acl", "header", false, ""}, false, "").location, ParameterLocation::Header);
    // Unrecognised location text falls back to Flag instead of failing.
    EXPECT_EQ(typed_command_parameter({"acl", "weird", false, ""}, false, "").location, ParameterLocation::Flag);
}

TEST(ValueEnumsTest, HumanSizes) {
    // The unit is chosen before rounding: 1048575 is below 1 MiB, so it is divided by 1024 and
    // 1023.999 prints as `1024.00 KiB`. Below 1024 the count is a whole number of bytes. TiB is
    // the largest unit, so 2^50 shows as `1024.00 TiB`.
    struct Case {
        std::uint64_t n;
        const char* text;
    } cases[] = {{0, "0 B"},           {1023, "1023 B"},         {1024, "1.00 KiB"},
                 {1536, "1.50 KiB"},    {1048575, "1024.00 KiB"}, {1048576, "1.00 MiB"},
                 {1ull << 50, "1024.00 TiB"}};
    for (const auto& c : cases) EXPECT_EQ(human_size_text(c.n), c.text) << c.n;
    // The last argument picks the form of `size`: false keeps the number, true gives the human
    // text, so 2048 becomes `2.00 KiB`. A row without a time reads back as null.
    auto rows = listing_rows_json({{"a", "object", 0, std::nullopt, "e", std::nullopt}}, false);
    EXPECT_TRUE(rows[0]["size"].is_number());
    EXPECT_TRUE(rows[0]["last_modified"].is_null());
    EXPECT_EQ(listing_rows_json({{"a", "object", 2048}}, true)[0]["size"], "2.00 KiB");
    // Spelling is strict: the underscore form is rejected with nullopt, and the listed value uses
    // a hyphen.
    EXPECT_EQ(parse_recursive_delete_mode("bottom_up"), std::nullopt);
    EXPECT_EQ(recursive_delete_mode_values()[0].name, "bottom-up");
    EXPECT_EQ(doc_language_values().size(), 2u);
}

}  // namespace
}  // namespace mirel::zub::registry

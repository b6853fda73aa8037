// Tool input schemas, skill definitions and the SKILL.md pack (golden
// documents in English and Chinese).

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "internal/overlay.hpp"
#include "internal/skills.hpp"
#include "zub/cli/command_tree.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The looked-up row is dereferenced without a check, so the command has to be one that the
// registry holds; "zub mb", for example, would be a null pointer here.
json schema_of(const char* command) { return internal_tool_input_schema(*internal_registry_row(command)); }

TEST(InternalToolSchema, Rows) {
    json doctor = schema_of("zub doctor");
    std::vector<std::string> keys;
    // Iteration over a JSON object of this type is in key order, so the expected names are
    // alphabetical whatever order the schema builder adds them in. The exact list also catches a
    // property that should not be there.
    for (auto& [k, v] : doctor["properties"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"describe", "dry_run", "endpoint", "execute", "output", "profile",
                                              "quiet", "region", "verbose"}));
    // A tool without required arguments still carries the key, with an empty array.
    EXPECT_EQ(doctor["required"], json::array());
    EXPECT_EQ(doctor["additionalProperties"], false);
    EXPECT_EQ(doctor["type"], "object");
    EXPECT_EQ(doctor.dump().find("{\"additionalProperties\""), 0u);

    json completion = schema_of("zub completion");
    // Comparing the complete property shows that nothing but a description and a type is given for
    // the argument.
    EXPECT_EQ(completion["properties"]["shell"],
              (json{{"description", "Shell type: bash, zsh, fish, or powershell"}, {"type", "string"}}));
    EXPECT_EQ(completion["required"], json::array({"shell"}));

    json serve = schema_of("zub serve");
    EXPECT_EQ(serve["properties"]["mcp"]["type"], "boolean");
    EXPECT_EQ(serve["properties"]["port"]["type"], "integer");
    EXPECT_EQ(serve["properties"]["transport"]["type"], "string");
    // The required names follow the order of the command line, not the alphabet: "group" stands
    // before "action", and for "zub cp" "source" stands before "destination".
    EXPECT_EQ(schema_of("zub api")["required"], json::array({"group", "action"}));

    json cp = schema_of("zub cp");
    EXPECT_EQ(cp["required"], json::array({"source", "destination"}));
    // Hyphenated flags are flags too.
    for (auto name : {"recursive", "force", "progress", "no-clobber", "include-parent", "report-failures-only"})
        EXPECT_EQ(cp["properties"][name]["type"], "boolean") << name;
    // Options that hold a count are integers even though their names are hyphenated like the
    // switches above, so the type cannot be guessed from the spelling.
    for (auto name : {"batch-concurrency", "list-concurrency"}) EXPECT_EQ(cp["properties"][name]["type"], "integer");
    for (auto name : {"source", "include", "meta"}) EXPECT_EQ(cp["properties"][name]["type"], "string") << name;
    // Every option its command takes without a value is a boolean of the tool.
    const std::pair<const char*, const char*> flags[] = {
        {"zub cp", "checkpoint"},    {"zub mkdir", "parents"},      {"zub rm", "all-versions"},
        {"zub rm", "include-uploads"}, {"zub sync", "size-only"}, {"zub sync", "exact-timestamps"},
        {"zub du", "cost"}};
    for (auto [command, name] : flags) EXPECT_EQ(schema_of(command)["properties"][name]["type"], "boolean") << name;
}

// Finds the parser row behind a displayed parameter name. Options match by long name and
// positionals by id, because a positional has no flag spelling to compare. The result points into
// the given spec, so the spec must outlive it; null means that the parser has no row for the name.
const cli::ArgSpec* option_of(const cli::CommandSpec& spec, std::string_view name) {
    for (const auto& a : spec.args)
        if (a.long_name == name || (a.positional() && a.id == name)) return &a;
    return nullptr;
}

// Gives the JSON type that the overlay sets for an option. An empty result covers three cases
// alike: the command has no overlay, no patch names the option, or the patch leaves the type
// alone. The caller treats all three as "same type as the public command".
std::string_view declared_json_type(const InternalRegistryEntry& row, std::string_view id) {
    if (row.overlay)
        for (const auto& p : row.overlay->patches)
            if (p.id == id) return p.json_type;
    return {};
}

// Every parameter of every tool has the one type its parser row gives it: a
// switch is a boolean, a count an integer. Where this edition shows another
// type than the public command, the overlay says so on that option.
TEST(InternalToolSchema, TypesComeFromTheParserRows) {
    for (const auto& row : internal_registry()) {
        const json props = internal_tool_input_schema(row)["properties"];
        // Stays null for a command the public edition does not have; its parameters are then
        // checked against this edition's parser rows only.
        const cli::CommandSpec* public_spec = nullptr;
        for (const auto& c : zub::cli::public_command_specs())
            if (c.name == row.name) public_spec = &c;
        for (const auto& p : internal_parameters(row)) {
            const std::string where = fmt::format("{} {}", row.command, p.name);
            const std::string type = props[std::string(p.name)]["type"];
            // Two separate ways to ask about a switch have to agree: the flag predicate must be
            // true exactly when the schema says "boolean".
            EXPECT_EQ(is_flag_tool_parameter(row.command, p.name), type == "boolean") << where;
            const cli::ArgSpec* a = option_of(internal_command_spec(row.name), p.name);
            // A parameter with no parser row has nothing to take a type from, so it must be a
            // plain string, and there is nothing further to compare it with.
            if (!a) {
                EXPECT_EQ(type, "string") << where;
                continue;
            }
            EXPECT_EQ(type, a->schema_type()) << where;
            // Checked in one direction only: an option without a value must be boolean, but
            // nothing here forbids a boolean on an option that takes one.
            if (!a->takes_value()) {
                EXPECT_EQ(type, "boolean") << where;
            }
            // The public option is looked up by id rather than by the name shown here, so the two
            // editions are compared as the same option even where their spelling differs. An
            // option unknown to the public command ends the comparison.
            const cli::ArgSpec* public_arg = public_spec ? cli::find_arg(*public_spec, a->id) : nullptr;
            if (!public_arg) continue;
            const std::string_view own = declared_json_type(row, a->id);
            if (own.empty()) {
                EXPECT_EQ(type, public_arg->schema_type()) << where;
            } else {
                // An exception that changes nothing would hide the next real one.
                EXPECT_EQ(type, own) << where;
                EXPECT_NE(own, public_arg->schema_type()) << where;
            }
        }
    }
    // Fixed answers, independent of the tables walked above. The last rows show the limits of the
    // lookup: "no_clobber" with an underscore still finds the switch "no-clobber", but "Force"
    // with a capital is not "force" and falls back to "string", as does a name under a command
    // that does not exist.
    struct Case {
        const char *command, *name, *type;
    } cases[] = {{"zub du", "max-depth", "string"},   {"zub du", "top-k", "string"},
                 {"zub presign", "expires", "string"}, {"zub cp", "multipart-concurrency", "string"},
                 {"zub mv", "multipart-concurrency", "string"}, {"zub sync", "multipart-concurrency", "string"},
                 {"zub ls", "max-keys", "integer"},   {"zub serve", "port", "integer"},
                 {"zub cp", "list-concurrency", "integer"}, {"zub cp", "no_clobber", "boolean"},
                 {"zub mkdir", "parents", "boolean"}, {"zub cp", "source", "string"},
                 {"zub du", "top_k", "string"},       {"zub cp", "Force", "string"},
                 {"zub nothing", "force", "string"}};
    for (const auto& c : cases) EXPECT_EQ(parameter_json_type(c.command, c.name), c.type) << c.command << " " << c.name;
}

TEST(InternalSkills, Definitions) {
    test::EnvGuard prefix("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", std::nullopt);
    // The definitions follow registry order, which the indices below rely on: 0 is "zub_cp" and 5
    // is "zub_ls". Inserting a command before them means adjusting these numbers.
    auto skills = internal_skill_definitions();
    ASSERT_EQ(skills.size(), 19u);
    EXPECT_EQ(skills[0].name, "zub_cp");
    EXPECT_EQ(skills[5].name, "zub_ls");
    EXPECT_EQ(skills[17].examples.size(), 3u);
    for (const auto& s : skills) {
        EXPECT_EQ(s.schema_version, "zub.skill.v1");
        // The one skill allowed another number of examples. Together with the check for three
        // examples at index 17, this also fixes the place of "zub_skill" in the list.
        if (s.name != "zub_skill") {
            EXPECT_EQ(s.examples.size(), 1u) << s.name;
        }
    }
    json ls = to_value(skills[5]);
    EXPECT_EQ(ls.size(), 8u);

    // Localising must not reorder or rename anything: index 5 is still "zub_ls" with the same
    // examples. Only descriptions change, including those nested inside the input schema.
    auto zh = internal_skill_list(true);
    EXPECT_EQ(zh[5].description, "列出 Bucket 内的对象前缀或对象");
    EXPECT_EQ(zh[5].name, skills[5].name);
    EXPECT_EQ(zh[5].examples, skills[5].examples);
    EXPECT_EQ((*zh[5].input_schema)["properties"]["path"]["description"],
              "可选的 zub://bucket/key 或 zub://bucket/prefix 目标");

    // Changes the same variable while the first guard is still alive. Locals are destroyed in
    // reverse order, so this guard ends first and the outer one last.
    test::EnvGuard other("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "mirel-cli zub");
    // The definitions are fetched again because the prefix is applied when they are built; the
    // earlier list keeps its "zub-cli" examples. The command field is an identifier and must not
    // take the prefix.
    auto shown = internal_skill_definitions();
    EXPECT_EQ(shown[5].examples[0], "mirel-cli zub ls zub://bucket/prefix/");
    EXPECT_EQ(shown[5].command, "zub ls");
}

// Follows an export from selection through planning to writing. Select accepts a skill name, a
// command or nothing, plan reports what would be written, and export writes it unless files are
// already there.
TEST(InternalSkills, ExportGoldenAndConflicts) {
    test::EnvGuard prefix("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", std::nullopt);
    test::TempDir tmp;
    for (const char* lang : {"en", "zh"}) {
        const bool zh = std::string_view(lang) == "zh";
        const std::string dir = (tmp.path() / lang).string();
        // The tool name "zub_ls" and the command "zub ls" must select the same skill, which the
        // equality of the two plans confirms.
        auto by_name = select_internal_skills("zub_ls", dir);
        auto by_command = select_internal_skills("zub ls", dir);
        ASSERT_TRUE(by_name && by_command);
        json plan = plan_internal_skill_export(*by_name, dir, zh);
        EXPECT_EQ(plan, plan_internal_skill_export(*by_command, dir, zh));
        // Even a single skill brings the index along: one SKILL.md at the top and one under domain
        // and skill name, so "zub_ls" lands in "zub-transfer/zub_ls".
        EXPECT_EQ(plan["paths"], json::array({dir + "/SKILL.md", dir + "/zub-transfer/zub_ls/SKILL.md"}));
        EXPECT_EQ(plan["selected"], 1);
        // Has to stand before the export, as it proves that planning leaves the disk alone, down
        // to not creating the target folder.
        EXPECT_FALSE(fs::exists(dir));
        auto written = export_internal_skills(*by_name, dir, zh);
        ASSERT_TRUE(written) << written.error().display();
        EXPECT_EQ((*written)["language"], lang);
        const fs::path golden = fs::path(MIREL_TEST_DATA_DIR) / "internal" / "skills";
        // Compared byte for byte with stored documents, so a change to a description, example or
        // template means updating the golden files in both languages.
        EXPECT_EQ(test::read_file(fs::path(dir) / "zub-transfer/zub_ls/SKILL.md"),
                  test::read_file(golden / fmt::format("zub_ls.{}.md", lang)));
        EXPECT_EQ(test::read_file(fs::path(dir) / "SKILL.md"), test::read_file(golden / fmt::format("index.{}.md", lang)));
    }
    // Without a name all skills are selected. The export then reports 19 skills but 20 files, the
    // extra one being the index.
    auto all = select_internal_skills(std::nullopt, (tmp.path() / "all").string());
    ASSERT_TRUE(all);
    auto first = export_internal_skills(*all, (tmp.path() / "all").string(), false);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["selected"], 19);
    EXPECT_EQ((*first)["files"].size(), 20u);
    EXPECT_TRUE(fs::exists(tmp.path() / "all/zub-admin/zub_doctor/SKILL.md"));
    const std::string before = test::read_file(tmp.path() / "all/SKILL.md");
    // Repeats the same export on purpose. Existing files make it fail with exit code 9, and the
    // index is read before and after to show that the refused run did not alter it.
    auto again = export_internal_skills(*all, (tmp.path() / "all").string(), false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().exit_code(), 9);
    EXPECT_EQ(test::read_file(tmp.path() / "all/SKILL.md"), before);
    // Planning over existing files is not an error: it still returns a plan and marks each entry
    // as a conflict, so a caller can show the clashes before trying to write.
    json replan = plan_internal_skill_export(*all, (tmp.path() / "all").string(), false);
    for (const auto& e : replan["entries"]) EXPECT_TRUE(e["conflict"].get<bool>());

    // An unknown name already fails at selection, so neither planning nor exporting is reached
    // with it.
    auto unknown = select_internal_skills("zub_unknown", tmp.path());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "Validation error: unknown zub skill 'zub_unknown'");
}

}  // namespace
}  // namespace mirel::internal

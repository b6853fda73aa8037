// The curated registry and the Chinese phrase walk: lookups, domains, the
// capability objects, describe records, example prefixes and localisation.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "internal/localize.hpp"
#include "internal/overlay.hpp"
#include "internal/registry.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;

// Ties the fields of each row to one another, so a new row has to satisfy all of these relations
// at once: group repeats layer, command is "zub " plus name, and supports_force follows
// destructive. Adding or moving a row also touches the count of 19 and the first and last commands
// here, and the fixed indices used by other tests.
TEST(InternalRegistry, RowsAndInvariants) {
    auto rows = internal_registry();
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows.front().command, "zub cp");
    EXPECT_EQ(rows.back().command, "zub doctor");
    // Remembers the first parameter seen under each name. When emplace finds the name taken it
    // leaves the old entry in place and returns it, so the later description is compared with the
    // earlier one. Two commands that share an option name must therefore share its wording too.
    std::map<std::string_view, const InternalRegistryParameter*> first_seen;
    for (const auto& r : rows) {
        EXPECT_EQ(r.group, r.layer);
        EXPECT_EQ(r.command, "zub " + std::string(r.name));
        // Critical is the one risk level that counts as destructive. "zub cp" is "high" and so
        // must not be marked destructive, while "zub mv" is critical and must be.
        EXPECT_EQ(r.destructive, r.risk_level == "critical") << r.command;
        EXPECT_EQ(r.supports_force, r.destructive) << r.command;
        // Holds in both directions: these three commands must lack dry-run support, and a row with
        // another name must have it.
        EXPECT_EQ(!r.supports_dry_run, r.name == "capabilities" || r.name == "completion" || r.name == "doctor");
        // The phrase lookup matches whole texts, so rewording a description, even by one letter,
        // fails here until the Chinese phrase for the new text exists.
        EXPECT_TRUE(internal_zh_phrase(r.description)) << r.description;
        for (const auto& p : internal_parameters(r)) {
            EXPECT_TRUE(internal_zh_phrase(p.description)) << p.name;
            auto [it, fresh] = first_seen.emplace(p.name, &p);
            if (!fresh) {
                EXPECT_EQ(it->second->description, p.description) << p.name;
            }
        }
    }
}

// Every curated table reads its rows from the edition's parser rows of its
// command: each row names an option it takes or is marked as a row of its own
// (--confirm, a global option), each option it does not show is listed as
// left out, and it says only what differs from its option.
TEST(InternalRegistry, EveryCuratedTableReadsItsParserRows) {
    // Counts the rows that really have a curated table. Rows without one are skipped, so without
    // the final check on this count the test would pass even if no table were compared.
    std::size_t tables = 0;
    for (const auto& r : internal_registry()) {
        if (!r.parameters) continue;
        ++tables;
        // Comparing with an empty list, rather than asking whether the result is empty, makes a
        // failure print the faults themselves.
        EXPECT_EQ(parameter_view_faults(*r.parameters, internal_command_spec(r.name).args,
                                        cli::ParameterSpelling::DashOrUnderscore),
                  std::vector<std::string>{})
            << r.command;
    }
    EXPECT_GT(tables, 10u);
}

// Compares addresses, not contents: the lookup has to return the row inside the registry itself.
// The index 12 is the position of "zub capabilities", so inserting a row before it means changing
// the number.
TEST(InternalRegistry, LookupIsExact) {
    EXPECT_EQ(internal_registry_row("zub capabilities"), &internal_registry()[12]);
    // Near misses must give null, since the text is neither trimmed nor case-folded: a trailing
    // space, the name without "zub", a doubled space, a capital letter, a command without a row
    // and an empty string.
    for (auto miss : {"zub capabilities ", "capabilities", "zub  capabilities", "Zub capabilities", "zub mb", ""})
        EXPECT_EQ(internal_registry_row(miss), nullptr) << miss;
}

TEST(InternalRegistry, SkillDomains) {
    // "zub mb" has no registry row, as the lookup test shows, yet it gets "zub-shared" here.
    // Getting a domain back therefore does not prove that the command exists.
    const std::pair<const char*, const char*> rows[] = {
        {"zub doctor", "zub-admin"},  {"zub capabilities", "zub-admin"}, {"zub api", "zub-shared"},
        {"zub config", "zub-shared"}, {"zub skill", "zub-shared"},       {"zub cp", "zub-transfer"},
        {"zub presign", "zub-transfer"}, {"zub mb", "zub-shared"}};
    for (auto [command, domain] : rows) EXPECT_EQ(internal_skill_domain(command), domain) << command;
    EXPECT_EQ(internal_skill_domains(), (std::vector<std::string_view>{"zub-admin", "zub-shared", "zub-transfer"}));
}

TEST(InternalRegistry, CapabilityObjects) {
    // The example strings depend on this variable, so it is left unset for the test; a value from
    // the surrounding environment would change the "zub-cli" example expected further down.
    test::EnvGuard prefix("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", std::nullopt);
    json mv = internal_capability_row(*internal_registry_row("zub mv"));
    EXPECT_TRUE(mv["destructive"] && mv["supports_force"] && mv["supports_dry_run"]);
    EXPECT_EQ(mv["api_actions"].size(), 11u);
    // A wrong count ends the test here, before the first element is read. Indexing a mutable JSON
    // array past its end would add null elements instead of failing.
    ASSERT_EQ(mv["parameters"].size(), 27u);
    // The whole object is compared, so an extra key in a parameter fails as much as a wrong value
    // does.
    EXPECT_EQ(mv["parameters"][0], (json{{"description", "Local path or zub://bucket/key source"},
                                         {"name", "source"},
                                         {"required", true}}));
    EXPECT_FALSE(mv.contains("name"));
    json cp = internal_capability_row(*internal_registry_row("zub cp"));
    EXPECT_EQ(cp["risk_level"], "high");
    EXPECT_FALSE(cp["destructive"] || cp["supports_force"]);
    // Both commands must show this edition's wording of the option. The parser's help text for it
    // is "Bandwidth limit (e.g., 100MB)", which has no Chinese phrase, so falling back to it would
    // also leave the text untranslated.
    for (const char* command : {"zub cp", "zub sync"}) {
        json row = internal_capability_row(*internal_registry_row(command));
        auto p = std::find_if(row["parameters"].begin(), row["parameters"].end(),
                              [](const json& q) { return q["name"] == "bandwidth-limit"; });
        // Must stop the test when nothing was found, because the next step dereferences the
        // iterator.
        ASSERT_NE(p, row["parameters"].end()) << command;
        EXPECT_EQ((*p)["description"], "Throttle upload/download bandwidth, e.g. 100MB") << command;
    }
    json caps = internal_capability_row(*internal_registry_row("zub capabilities"));
    EXPECT_TRUE(caps["api_actions"].empty() && caps["parameters"].empty());
    EXPECT_EQ(caps["examples"], json::array({"zub-cli capabilities --view full"}));
    // Equality with a five-key object also proves that the compact form leaves out the parameters,
    // examples and API actions of the full capability object.
    json compact = internal_registry_row_json(*internal_registry_row("zub api"));
    EXPECT_EQ(compact, (json{{"command", "zub api"},
                             {"description", "Guarded API metadata and dry-run planning utility"},
                             {"group", "utilities"},
                             {"layer", "utilities"},
                             {"risk_level", "low"}}));
}

// A describe record is optional: a command with a registry row yields one, and "zub mb", which has
// no row, yields nothing. The record turns the row's text values into enum values, so "critical"
// becomes RiskLevel::Critical.
TEST(InternalRegistry, DescribeRecords) {
    auto cat = describe_internal_command("zub cat");
    ASSERT_TRUE(cat);
    EXPECT_TRUE(cat->supports_pipe);
    auto doctor = describe_internal_command("zub doctor");
    ASSERT_TRUE(doctor);
    EXPECT_EQ(doctor->layer, CommandLayer::Meta);
    EXPECT_EQ(doctor->risk_level, RiskLevel::Low);
    EXPECT_FALSE(doctor->supports_dry_run || doctor->supports_pipe);
    // The list is present but empty, which is different from having no list at all, so both halves
    // of the condition matter.
    EXPECT_TRUE(doctor->low_level_apis && doctor->low_level_apis->empty());
    auto mv = describe_internal_command("zub mv");
    ASSERT_TRUE(mv);
    EXPECT_EQ(mv->risk_level, RiskLevel::Critical);
    EXPECT_EQ(mv->layer, CommandLayer::HighLevel);
    EXPECT_EQ(mv->low_level_apis->size(), 11u);
    EXPECT_EQ(mv->wraps_apis, mv->low_level_apis);
    // The record carries no parameters although the capability object of the same command lists 27
    // of them. Callers that need parameters have to take them from there.
    EXPECT_FALSE(mv->parameters);
    // rm is its own row, never the public edition's.
    auto rm = describe_internal_command("zub rm");
    ASSERT_TRUE(rm);
    EXPECT_EQ(rm->risk_level, RiskLevel::Critical);
    EXPECT_FALSE(rm->parameters);
    EXPECT_FALSE(describe_internal_command("zub mb"));
}

TEST(InternalRegistry, ExampleDisplayForm) {
    struct Row {
        std::optional<std::string> prefix;
        const char* example;
        const char* shown;
    };
    // Only a program word at the very start is replaced by the prefix. Without a prefix, "zub
    // doctor" becomes "zub-cli doctor", but a bare "zub" with no space after it stays as it is. A
    // prefix that is set but empty is still used, so "zub-cli doctor" becomes " doctor" with its
    // leading space. In the pipeline row "zub-cli" comes after "echo hello |", so the text is
    // unchanged.
    const Row rows[] = {
        {std::nullopt, "zub doctor", "zub-cli doctor"},
        {std::nullopt, "zub", "zub"},
        {std::nullopt, "zub ", "zub-cli "},
        {std::nullopt, "zub-cli cp ./a.txt zub://bucket/a.txt", "zub-cli cp ./a.txt zub://bucket/a.txt"},
        {"mirel-cli zub", "zub-cli cp ./a.txt zub://bucket/a.txt", "mirel-cli zub cp ./a.txt zub://bucket/a.txt"},
        {"", "zub-cli doctor", " doctor"},
        {"zub-cli", "mirel-cli zub ls", "zub-cli ls"},
        {"mirel-cli zub", "echo hello | zub-cli put zub://bucket/hello.txt",
         "echo hello | zub-cli put zub://bucket/hello.txt"},
    };
    for (const auto& r : rows) {
        // Created inside the loop so that each prefix ends with its own row; an unset prefix must
        // not see the value of the row before.
        test::EnvGuard g("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", r.prefix);
        EXPECT_EQ(internal_example_command(r.example), r.shown) << r.example;
    }
}

// The lookup key is the complete English text, including case and spaces: "Byte range" is found,
// while "byte range" and "Byte range " are not.
TEST(InternalPhrases, WholeTextLookup) {
    EXPECT_EQ(internal_zh_text("Byte range"), "字节范围");
    EXPECT_FALSE(internal_zh_phrase("byte range"));
    EXPECT_FALSE(internal_zh_phrase("Byte range "));
    EXPECT_EQ(internal_zh_text("List object prefixes or objects within a bucket"), "列出 Bucket 内的对象前缀或对象");
    EXPECT_EQ(internal_zh_text("Throttle upload/download bandwidth, e.g. 100MB"), "限制上传/下载带宽，例如 100MB");
    // The parser's own help text of the option is not one of this edition's phrases.
    EXPECT_FALSE(internal_zh_phrase("Bandwidth limit (e.g., 100MB)"));
}

TEST(InternalPhrases, LocalisationWalk) {
    struct Row {
        const char* name;
        json in;
        json out;
    };
    // What gets translated depends on the key that holds a string. A string under "description" is
    // translated at whatever depth these rows put it, but a property that is merely named
    // "description" is walked as an object. Strings under "name", "command", "examples" or an
    // unlisted key such as "hint" stay English. Under "scenario_routing", strings that are object
    // values are translated, while a string sitting directly in an array is not.
    const Row rows[] = {
        {"schema property",
         json{{"type", "object"},
              {"required", {"range"}},
              {"properties", {{"range", {{"type", "string"}, {"description", "Byte range"}}}}}},
         json{{"type", "object"},
              {"required", {"range"}},
              {"properties", {{"range", {{"type", "string"}, {"description", "字节范围"}}}}}}},
        {"property named description",
         json{{"properties", {{"description", {{"description", "Sort field"}}}}}},
         json{{"properties", {{"description", {{"description", "排序字段"}}}}}}},
        {"never keys", json{{"name", "Sort field"}, {"command", "Sort field"}, {"examples", {"Sort field"}}},
         json{{"name", "Sort field"}, {"command", "Sort field"}, {"examples", {"Sort field"}}}},
        {"scenario routing",
         json{{"scenario_routing", {{"a", "Sort field"}, {"b", {"Sort field"}}, {"c", {{{"x", "Sort field"}}}}}}},
         json{{"scenario_routing", {{"a", "排序字段"}, {"b", {"Sort field"}}, {"c", {{{"x", "排序字段"}}}}}}}},
        {"high level semantics", json{{"high_level_semantics", {{{"note", "Compare by size only"}}}}},
         json{{"high_level_semantics", {{{"note", "仅按大小比较"}}}}}},
        {"other key", json{{"hint", "Sort field"}}, json{{"hint", "Sort field"}}},
        {"description object", json{{"description", {{"description", "Sort field"}, {"x", "Sort field"}}}},
         json{{"description", {{"description", "排序字段"}, {"x", "Sort field"}}}}},
        {"bare string", json("Sort field"), json("Sort field")},
    };
    for (const auto& r : rows) {
        json v = r.in;
        // The walk changes its argument in place, hence the copy: the rows are const and keep
        // their input.
        localize_internal_output(v);
        EXPECT_EQ(v, r.out) << r.name;
    }
}

}  // namespace
}  // namespace mirel::internal

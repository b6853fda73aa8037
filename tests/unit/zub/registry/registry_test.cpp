/*
 * Checks the command registry from its tables up to the decisions made on them. A lookup first
 * tries the curated rows and otherwise infers a row from the command's words and the handler
 * texts; the resulting risk and source then decide whether a command needs --force. Most tests are
 * tables of commands and expected answers, and the full set of rows is also compared with a stored
 * JSON file. Tests that look at examples set or clear the example prefix variable, because it
 * changes the text of the rows.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/force_guard.hpp"
#include "zub/registry/inference.hpp"

namespace mirel::zub::registry {
namespace {

using nlohmann::json;

// Compares with a file under tests/data/registry; MIREL_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const json& actual) {
    std::filesystem::path p = std::filesystem::path(MIREL_TEST_DATA_DIR) / "registry" / name;
    std::string text = actual.dump(2) + "\n";
    // The variable counts as set whatever its value. In that mode the file is written and nothing
    // is compared, so such a run proves nothing about the rows.
    if (std::getenv("MIREL_UPDATE_GOLDEN")) {
        std::ofstream(p) << text;
        return;
    }
    // A failed ASSERT here leaves this helper and not the test that called it.
    ASSERT_TRUE(std::filesystem::exists(p)) << p << " missing; run with MIREL_UPDATE_GOLDEN=1";
    // The stored text is parsed before comparing, so its layout does not matter.
    json expected = json::parse(test::read_file(p));
    // Sizes must match first, because the loop indexes both arrays by the expected length.
    // Comparing row by row then names the index that differs instead of printing two whole arrays.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], actual[i]) << name << " [" << i << "]";
}

TEST(RegistryTest, GoldenCapabilityRows) {
    // A prefix set on the machine would be written into the examples and make the comparison fail.
    test::EnvGuard prefix("MIREL_ZUB_EXAMPLE_PREFIX", std::nullopt);
    json rows = json::array();
    for (const auto& r : all_capability_rows(true)) rows.push_back(to_value(r));
    // The curated table has 29 rows, so more than 29 shows that inferred rows were added to it.
    ASSERT_GT(rows.size(), 29u);
    expect_golden("capability_rows.json", rows);
}

TEST(RegistryTest, CuratedTableShape) {
    const auto& e = registry_entries();
    // The count and the first and last rows are fixed because the order matters: looking up a bare
    // group name returns a particular row of that group.
    ASSERT_EQ(e.size(), 29u);
    EXPECT_EQ(e[0].command, "qo-zub cp");
    EXPECT_EQ(e[28].command, "qo-zub bucket delete");
    // mv shares cp's list less --checkpoint, which mv does not take.
    std::vector<std::string> cp_names, mv_names;
    for (const auto& p : e[0].parameters)
        if (p.name != "checkpoint") cp_names.push_back(p.name);
    for (const auto& p : e[1].parameters) mv_names.push_back(p.name);
    // Vectors are compared in order, so mv must list the shared parameters in the same sequence as
    // cp.
    EXPECT_EQ(mv_names, cp_names);
    // Commands are looked up by their full name, so a row without this prefix would not match a
    // normalised query.
    for (const auto& r : e) EXPECT_TRUE(r.command.starts_with("qo-zub ")) << r.command;
}

TEST(RegistryTest, LookupByCommandAndGroup) {
    struct Case {
        const char* query;
        const char* found;  // nullptr: none
        bool inferred;
    } cases[] = {
        {"qo-zub   cp", "qo-zub cp", false},
        {"cp", "qo-zub cp", false},
        {"config", "qo-zub config init", false},
        {"skill", "qo-zub skill list", false},
        {"object", "qo-zub object upload", false},
        {"qo-zub config", nullptr, false},
        {"qo-zub lifecycle", nullptr, false},
        {"qo-zub lifecycle get", "qo-zub lifecycle get", true},
        {"qo-zub  storgeclass   set", "qo-zub storageclass set", true},
        {"qo-zub nope", nullptr, false},
        {"qo-zub", nullptr, false},
        {"", nullptr, false},
    };
    // A bare word may name a command or a group: "config" gives the config init row, but "qo-zub
    // config" is taken as a full command and finds nothing. Runs of spaces collapse, and the
    // spelling "storgeclass" leads to the storageclass command. A group without a subcommand, such
    // as "qo-zub lifecycle", gets no inferred row.
    for (const auto& c : cases) {
        auto row = capability_row_for_command(c.query, false);
        if (!c.found) {
            EXPECT_FALSE(row) << c.query;
            continue;
        }
        ASSERT_TRUE(row) << c.query;
        EXPECT_EQ(row->command, c.found);
        // An inferred row is recognised by its single example, which ends in --describe; curated
        // rows must not look like that.
        EXPECT_EQ(row->examples.size() == 1 && row->examples[0].ends_with(" --describe"), c.inferred) << c.query;
        // The false argument leaves the parameters unset, even for curated rows that have them.
        EXPECT_FALSE(row->parameters) << c.query;
    }
}

TEST(RegistryTest, JsonForms) {
    auto api = capability_row_for_command("qo-zub api", false);
    ASSERT_TRUE(api);
    json v = to_value(*api);
    // The unset parameter list is left out of the JSON, while the unset endpoint rule and method
    // below are written as null. Readers can therefore count on those two keys being present.
    EXPECT_FALSE(v.contains("parameters"));
    EXPECT_TRUE(v["endpoint_rule"].is_null());
    EXPECT_TRUE(v["method"].is_null());
    EXPECT_TRUE(v["destructive"].get<bool>());
    auto cp = capability_row_for_command("qo-zub cp", true);
    EXPECT_FALSE(cp->destructive);  // medium, though it supports --force
    json cv = to_value(*cp);
    EXPECT_EQ(cv["parameters"][0], (json{{"name", "source"}, {"location", "path"}, {"required", true},
                                         {"description", "Source local path or zub:// URI"}}));
    // The curated entry has its own JSON form: it carries no destructive flag, which is a field of
    // the capability row, and its parameters are present without being asked for.
    json entry = to_value(*explicit_registry_row("qo-zub cp"));
    EXPECT_FALSE(entry.contains("destructive"));
    EXPECT_EQ(entry["endpoint_kind"], "DataPlane");
    EXPECT_TRUE(entry["parameters"].is_array());
}

TEST(RegistryTest, ExamplePrefixAppliesToExamplesOnly) {
    test::EnvGuard prefix("MIREL_ZUB_EXAMPLE_PREFIX", "qo-zub-cli");
    auto cp = capability_row_for_command("qo-zub cp", false);
    // The space after "cp" makes sure that the prefix replaced the whole program name and left the
    // arguments alone.
    for (const auto& e : cp->examples) EXPECT_TRUE(e.starts_with("qo-zub-cli cp ")) << e;
    // The command and its related commands keep the registry name, since they serve as lookup
    // keys.
    EXPECT_EQ(cp->command, "qo-zub cp");
    EXPECT_EQ(cp->related_commands[0], "qo-zub object upload");
    auto put = capability_row_for_command("qo-zub put", false);
    // The program name occurs twice in this pipeline, and both places are replaced.
    EXPECT_EQ(put->examples[0], "qo-zub-cli cat zub://src/key | gzip | qo-zub-cli put zub://dst/key.gz");
    // Words before "qo-zub" are dropped along with it, so "mirel-cli qo-zub ls" becomes
    // "qo-zub-cli ls". A bare "qo-zub" with nothing after it and commands of other programs pass
    // through unchanged.
    EXPECT_EQ(public_zub_command("mirel-cli qo-zub ls"), "qo-zub-cli ls");
    EXPECT_EQ(public_zub_command("qo-zub"), "qo-zub");
    EXPECT_EQ(public_zub_command("aws s3 ls"), "aws s3 ls");
}

TEST(RegistryTest, ExamplesUseDeclaredFlags) {
    // The download destination flag is --body; --output is the global format.
    for (const auto& e : explicit_registry_row("qo-zub object download")->examples)
        EXPECT_EQ(e.find("--output"), std::string::npos) << e;
    for (const auto& p : explicit_registry_row("qo-zub mkdir")->parameters) EXPECT_NE(p.name, "content-type");
}

TEST(RegistryTest, AliasLookupAndDomains) {
    // "metadata" has no row of its own and is served by the upload row, while "tagging" has
    // neither row nor alias and gives a null pointer that callers must check.
    EXPECT_EQ(explicit_row_alias_lookup("object", "metadata")->command, "qo-zub object upload");
    EXPECT_EQ(explicit_row_alias_lookup("object", "upload")->command, "qo-zub object upload");
    EXPECT_EQ(explicit_row_alias_lookup("object", "tagging"), nullptr);
    EXPECT_EQ(explicit_row_alias_lookup("skill", "export")->command, "qo-zub skill export");
    struct D {
        const char* cmd;
        const char* domain;
    } cases[] = {{"qo-zub cp", "zub-transfer"},         {"qo-zub restore", "zub-transfer"},
                 {"qo-zub object upload", "zub-bucket"}, {"qo-zub turbo open", "zub-bucket"},
                 {"qo-zub storgeclass set", "zub-bucket-config"}, {"qo-zub ap get", "zub-control"},
                 {"qo-zub doctor", "zub-admin"},         {"qo-zub capabilities", "zub-admin"},
                 {"qo-zub skill export", "zub-shared"},  {"qo-zub api", "zub-shared"},
                 {"qo-zub nothing", "zub-shared"}};
    // The domain does not follow from the group name alone: cp is a transfer, but object upload
    // belongs to the bucket domain. An unknown command falls back to zub-shared instead of
    // failing.
    for (const auto& c : cases) EXPECT_EQ(skill_domain_for_command(c.cmd), c.domain) << c.cmd;
}

TEST(CommandTreeTest, TableAndTree) {
    ASSERT_EQ(command_table().size(), 63u);
    EXPECT_EQ(command_table()[15].description, "Bucket Core APIs");
    EXPECT_EQ(command_tree().size(), 63u);
    // The alias works with or without the program name, but this lookup does not tidy its input:
    // two spaces or a capital letter give no entry.
    EXPECT_EQ(command_tree_entry("storgeclass")->name, "storageclass");
    EXPECT_EQ(command_tree_entry("qo-zub storgeclass")->name, "storageclass");
    EXPECT_EQ(command_tree_entry("qo-zub  storgeclass"), nullptr);
    EXPECT_EQ(command_tree_entry("Storageclass"), nullptr);
    for (auto w : {"utilities", "qo-zub doctor", "doctor", "storgeclass"}) EXPECT_TRUE(command_tree_lookup(w)) << w;
    // The text is matched whole, so a trailing flag makes it unknown.
    EXPECT_FALSE(command_tree_lookup("qo-zub doctor --check"));

    // A group node carries the layer and category of its table entry; the subcommand node below
    // has no layer. This lookup does collapse spaces, unlike command_tree_entry, and the bare
    // program name is not a node.
    auto ap = find_command_tree_entry("qo-zub ap");
    ASSERT_TRUE(ap);
    EXPECT_EQ(ap->layer, "low_level");
    EXPECT_EQ(ap->category, "advanced");
    auto apget = find_command_tree_entry("qo-zub  ap   get");
    ASSERT_TRUE(apget);
    EXPECT_FALSE(apget->layer);
    EXPECT_FALSE(find_command_tree_entry("qo-zub"));
    EXPECT_EQ(find_command_tree_entry("qo-zub storgeclass set")->command, "qo-zub storageclass set");

    auto nodes = command_tree_nodes();
    std::size_t object_at = 0, groups = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].command == "qo-zub object") object_at = i, ++groups;
    }
    // Finding the group once shows that it is not repeated for each subcommand, and makes
    // object_at the one place to look for its first child.
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(nodes[object_at + 1].command, "qo-zub object upload");  // pre-order

    json root = command_tree_json();
    EXPECT_EQ(root["groups"].size(), 63u);
    EXPECT_EQ(root["groups"][56]["layer"], "meta");
}

TEST(CommandTreeTest, Normalisation) {
    EXPECT_EQ(normalize_registry_command("  qo-zub\t storgeclass  set "), "qo-zub storageclass set");
    // The alias is replaced just when the word follows "qo-zub", so without the program name, or
    // after "zub", the spelling stays.
    EXPECT_EQ(normalize_registry_command("storgeclass set"), "storgeclass set");
    EXPECT_EQ(normalize_registry_command("zub storgeclass"), "zub storgeclass");
    // U+3000 is the ideographic space, so separators are not limited to ASCII.
    EXPECT_EQ(normalize_registry_command("qo-zub\u3000ls"), "qo-zub ls");
    EXPECT_EQ(normalize_registry_command("   "), "");
    EXPECT_EQ(pascal_case_words("delete-tagging"), "DeleteTagging");
    // Separators split the text and empty pieces vanish: the words are a, b and c, giving ABC.
    EXPECT_EQ(pascal_case_words("-a--b_/c-"), "ABC");
    EXPECT_EQ(pascal_case_words(""), "");
}

// A small handler text in the shapes the scanner reads.
constexpr std::string_view kObjectText = R"(
    plan("qo-zub object head", "HEAD", Method::HEAD);
    run("qo-zub object head", "HeadObject", Method::GET);
    run("qo-zub object set-acl", "bad literal");
    run("qo-zub object set-acl", "PutObjectAcl", Method::PUT, Method::GET);
    need("qo-zub object get-acl");
    {"qo-zub object get-acl", "GetObjectAcl", "Get the ACL", "GET"},
)";
// Apart from the texts they quote, these lines differ in the word before the bracket. The expected
// endpoint rule is control for the first and data for the second.
constexpr std::string_view kAdvancedText = R"(
    cp("qo-zub ap get", "GetAccessPoint", Method::GET),
    dp("qo-zub data-process get-job", "GetJob", Method::GET),
)";

TEST(InferenceTest, ScansHandlerTexts) {
    // The bucket source is empty on purpose: a handler without text must not disturb the scan of
    // the others.
    HandlerSource sources[] = {{"bucket", ""}, {"object", kObjectText}, {"advanced", kAdvancedText}};
    // The command is the one field filled in, so the results below come from it and the handler
    // texts.
    auto node = [](std::string cmd) {
        CommandTreeNode n;
        n.command = std::move(cmd);
        return n;
    };
    auto head = infer_capability_row(node("qo-zub object head"), false, sources);
    // Both calls for this command add a name, in text order. The method comes from the first call,
    // so HEAD stands although the second one says GET.
    EXPECT_EQ(head->apis, (std::vector<std::string>{"HEAD", "HeadObject"}));
    EXPECT_EQ(head->method, "HEAD");
    EXPECT_EQ(head->endpoint_rule, "data");
    auto acl = infer_capability_row(node("qo-zub object set-acl"), false, sources);
    // "bad literal" contains a space and is not accepted as an API name, so the scan goes on to
    // the next call.
    EXPECT_EQ(acl->apis, (std::vector<std::string>{"PutObjectAcl"}));
    EXPECT_EQ(acl->risk_level, "medium");
    // A repeated command literal is not used up as the API of the one before.
    auto getacl = infer_capability_row(node("qo-zub object get-acl"), false, sources);
    EXPECT_EQ(getacl->apis, (std::vector<std::string>{"GetObjectAcl"}));
    EXPECT_EQ(getacl->method, "GET");
    EXPECT_EQ(infer_capability_row(node("qo-zub ap get"), false, sources)->endpoint_rule, "control");
    EXPECT_EQ(infer_capability_row(node("qo-zub data-process get-job"), false, sources)->endpoint_rule, "data");
    // Nothing quoted: names built from the words, method from the leaf.
    auto built = infer_capability_row(node("qo-zub object list-versions"), false, sources);
    EXPECT_EQ(built->apis, (std::vector<std::string>{"ListVersions"}));
    EXPECT_FALSE(built->method);
    // The leaf "set" is just a verb, so it becomes Put and the group supplies the noun. In the
    // next case "get-quota" brings its own noun and the group name is left out.
    EXPECT_EQ(infer_capability_row(node("qo-zub lifecycle set"), false, sources)->apis[0], "PutLifecycle");
    EXPECT_EQ(infer_capability_row(node("qo-zub object-set get-quota"), false, sources)->apis[0], "GetQuota");
    auto doctor = infer_capability_row(node("qo-zub doctor"), false, sources);
    // A command that calls no API gets an empty list and no endpoint rule rather than invented
    // names.
    EXPECT_TRUE(doctor->apis.empty());
    EXPECT_FALSE(doctor->endpoint_rule);
    EXPECT_EQ(doctor->consistency_guards[0], "read-only or metadata-only command");
    EXPECT_FALSE(infer_capability_row(node("qo-zub"), false, sources));
    // Inference needs a known group; it does not make up a row for arbitrary words.
    EXPECT_FALSE(infer_capability_row(node("qo-zub nosuch x"), false, sources));
}

TEST(InferenceTest, RiskWords) {
    struct Case {
        const char* cmd;
        const char* risk;
    } cases[] = {
        {"qo-zub object batch-delete", "critical"}, {"qo-zub object set-retention", "high"},
        {"qo-zub acl set", "medium"},               {"qo-zub object set-acl", "medium"},
        {"qo-zub object seal-append", "low"},       {"qo-zub object form-upload", "medium"},
        {"qo-zub multipart abort", "high"},         {"qo-zub lifecycle delete", "critical"},
        {"qo-zub acl get", "low"},
    };
    // These rows come through the public lookup, so the built-in handler texts are used. The verb
    // alone does not decide: object set-retention is high, while acl set is medium.
    for (const auto& c : cases) {
        auto row = capability_row_for_command(c.cmd, false);
        ASSERT_TRUE(row) << c.cmd;
        EXPECT_EQ(row->risk_level, c.risk) << c.cmd;
    }
}

TEST(ForceGuardTest, Verdicts) {
    struct Case {
        const char* cmd;
        bool force;
        bool violation;
        const char* source;
    } cases[] = {
        {"qo-zub object delete", false, true, "registry"},
        {"qo-zub object delete", true, false, "registry"},
        {"qo-zub object delete-tagging", false, true, "inferred"},
        {"qo-zub object batch-delete", false, true, "inferred"},
        {"qo-zub multipart abort", false, true, "inferred"},
        {"qo-zub multipart complete", false, false, "inferred"},
        {"qo-zub bucket delete", true, false, "registry"},
        {"qo-zub bucket delete", false, true, "registry"},
        {"qo-zub cp", false, false, "registry"},
        {"qo-zub restore", false, true, "registry"},
        {"qo-zub mv", false, true, "registry"},
        {"qo-zub sync", false, true, "registry"},
        {"qo-zub object set-retention", false, false, "inferred"},
        {"qo-zub acl set", false, false, "inferred"},
        {"qo-zub object set-acl", false, false, "inferred"},
        {"qo-zub object-set purge-all", false, true, "inferred"},
        {"qo-zub", false, false, nullptr},
    };
    // A null source means that the command has no capability, and then the guard lets it pass, as
    // for the bare "qo-zub". Risk is not the whole rule either: object set-retention is rated high
    // but passes without --force, while multipart abort, also high, is stopped.
    for (const auto& c : cases) {
        auto cap = effective_capability(c.cmd);
        EXPECT_EQ(cap.has_value(), c.source != nullptr) << c.cmd;
        if (cap) {
            EXPECT_EQ(cap->source, c.source) << c.cmd;
        }
        auto r = enforce_registry_guards(c.cmd, c.force);
        // The guard returns a failed result for a violation, hence the negation.
        EXPECT_EQ(!r.has_value(), c.violation) << c.cmd;
    }
    auto v = enforce_registry_guards("qo-zub rm", false);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().display(),
              "command 'qo-zub rm' (risk=Critical) destructive command requires --force before execution; rerun with "
              "--force after reviewing impact");
}

TEST(ForceGuardTest, SummaryIsSortedUniqueAndDestructive) {
    auto s = registry_force_summary();
    // An empty summary would skip the loop and pass all its checks, so it has to fail here.
    ASSERT_FALSE(s.empty());
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_TRUE(s[i].risk == RiskLevel::High || s[i].risk == RiskLevel::Critical) << s[i].command;
        if (i) {
            // Strictly less than the previous command proves sorting and uniqueness in one check,
            // since equal neighbours fail it too.
            EXPECT_LT(s[i - 1].command, s[i].command);
        }
        // The doctor's count of commands that need --force holds only those
        // the program stops.
        EXPECT_NE(s[i].command, "qo-zub acl set");
        EXPECT_NE(s[i].command, "qo-zub object set-retention");
    }
}

}  // namespace
}  // namespace mirel::zub::registry

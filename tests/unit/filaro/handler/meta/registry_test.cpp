// The drive utilities and the registry they read: registry invariants,
// describe records, capabilities views and search, the api request reader,
// Chinese texts, skills and the doctor checks with the live probe.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "filaro/cli/command_decl.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/meta/doctor.hpp"
#include "filaro/handler/meta/registry.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/profile.hpp"
#include "support/probe_server.hpp"
#include "support/test_support.hpp"

namespace mirel::filaro {
namespace {

using nlohmann::json;

// Row order is part of what is checked. The first 13 rows are high-level, the remaining 8 are
// utilities, and index i also addresses the parser's table. A command added to the registry must
// therefore go in at the same position there, and the boundary of 13 moves with it.
TEST(FilaroRegistry, Invariants) {
    auto rows = filaro_registry();
    // Fatal on mismatch, because rows.back() and the parallel indexing below rely on the exact
    // size.
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows.back().command, "qo-filaro auth");
    std::vector<std::string> destructive, force, no_dry_run;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(r.command, "qo-filaro " + std::string(r.domain));
        EXPECT_EQ(r.layer, i < 13 ? "high-level" : "utility") << r.command;
        EXPECT_EQ(r.group, i < 13 ? "High-Level" : "Capabilities / Utilities") << r.command;
        // Checked in both directions: a destructive row must be rated critical, and a critical row
        // must be marked destructive.
        EXPECT_EQ(r.destructive, r.risk_level == "critical") << r.command;
        // Compares addresses, not contents. The lookup has to return the very row that
        // filaro_registry() shows, which can only hold while both refer to the same storage and no
        // copy is made.
        EXPECT_EQ(filaro_command_registry(r.command), &r);
        if (r.destructive) destructive.emplace_back(r.domain);
        if (r.supports_force) force.emplace_back(r.domain);
        if (!r.supports_dry_run) no_dry_run.emplace_back(r.domain);
        // Every high-level row's word is a command of the parser's tree.
        EXPECT_EQ(std::string(cli::filaro_command_rows()[i].word), std::string(r.domain));
    }
    // The vectors were filled while walking the registry, so these comparisons also fix the
    // relative order of the rows. Here the force list is the destructive list plus cp.
    EXPECT_EQ(destructive, (std::vector<std::string>{"mv", "sync", "del", "rm"}));
    EXPECT_EQ(force, (std::vector<std::string>{"cp", "mv", "sync", "del", "rm"}));
    EXPECT_EQ(no_dry_run, (std::vector<std::string>{"completion", "doctor"}));
    // Lookup is by exact label. A doubled space, different case, a missing prefix, a trailing
    // space and an appended subcommand each miss and give null.
    for (auto bad : {"qo-filaro  cp", "QO-FILARO CP", "cp", "qo-filaro cp ", "qo-filaro auth login"})
        EXPECT_EQ(filaro_command_registry(bad), nullptr) << bad;
    // These words come in alphabetical order, unlike the registry, whose last row is auth.
    EXPECT_EQ(filaro_command_words(),
              (std::vector<std::string>{"api", "auth", "capabilities", "cat", "completion", "config", "cp", "crt", "del",
                                        "doctor", "du", "find", "ls", "mkdir", "mv", "put", "rm", "serve", "skill",
                                        "stat", "sync"}));
    EXPECT_EQ(required_filaro_skill_domains(),
              (std::vector<std::string>{"filaro-admin", "filaro-shared", "filaro-transfer"}));
}

// Rows that share a parameter name but describe it each in their own words.
TEST(FilaroRegistry, ParameterDescriptionsOfTheirOwnRow) {
    struct Case {
        const char* command;
        const char* parameter;
        const char* description;
    };
    // Both force rows and the shared bandwidth text are listed because a description belongs to a
    // command and parameter pair. Looking it up by parameter name alone would give cp and sync the
    // same force text.
    const Case cases[] = {
        {"qo-filaro cp", "bandwidth-limit", "Throttle upload/download bandwidth, e.g. 100MB"},
        {"qo-filaro sync", "bandwidth-limit", "Throttle upload/download bandwidth, e.g. 100MB"},
        {"qo-filaro cp", "force", "Allow overwrite/delete operations without interactive confirmation"},
        {"qo-filaro sync", "force", "Required safety gate when --delete is enabled"},
        {"qo-filaro mv", "checkpoint-dir", "Directory reserved for transfer checkpoint state"},
    };
    for (const auto& c : cases) {
        const auto* row = filaro_command_registry(c.command);
        ASSERT_NE(row, nullptr) << c.command;
        auto p = std::find_if(row->parameters.begin(), row->parameters.end(),
                              [&](const auto& x) { return x.name == c.parameter; });
        // Has to be fatal, since p is dereferenced on the next line and end() must not be.
        ASSERT_NE(p, row->parameters.end()) << c.command << " " << c.parameter;
        EXPECT_EQ(p->description, c.description) << c.command << " " << c.parameter;
    }
}

TEST(FilaroRegistry, KeysNamesAndUsageLines) {
    // Letters are lowered, a run of other characters becomes one underscore, and runs at either
    // end vanish, so "  Foo--Bar  " gives foo_bar and not __foo__bar__.
    EXPECT_EQ(normalize_capability_key("  Foo--Bar  "), "foo_bar");
    EXPECT_EQ(normalize_capability_key("A1 b2"), "a1_b2");
    EXPECT_EQ(normalize_capability_key("___"), "");
    EXPECT_EQ(normalize_capability_key("Capabilities / Utilities"), "capabilities_utilities");
    // The u-umlaut is two bytes in UTF-8. Both count as separators and fall into one run, so the
    // key gets a single underscore.
    EXPECT_EQ(normalize_capability_key("gr\xc3\xbcn"), "gr_n");
    EXPECT_EQ(mcp_tool_name("qo-filaro cp"), "qo_filaro_cp");
    // Tool names keep their case, unlike capability keys, so the two functions are not
    // interchangeable.
    EXPECT_EQ(mcp_tool_name("Qo_Filaro"), "Qo_Filaro");
    {
        // This block and the next set different values and expect different output, so the prefix
        // has to be read again on later calls and not cached at first use.
        test::EnvGuard p("MIREL_FILARO_EXAMPLE_PREFIX", "mirel-cli qo-filaro");
        EXPECT_EQ(command_usage_line("qo-filaro-cli cp ./a.txt filaro://inst/space/docs/a.txt"),
                  "mirel-cli qo-filaro cp ./a.txt filaro://inst/space/docs/a.txt");
        // The program name is replaced at both places in the pipeline, not just at the start of
        // the line.
        EXPECT_EQ(command_usage_line("qo-filaro-cli cat filaro://x | gzip | qo-filaro-cli put filaro://y"),
                  "mirel-cli qo-filaro cat filaro://x | gzip | mirel-cli qo-filaro put filaro://y");
        // Only the full word qo-filaro-cli is replaced. The file name .qo-filaro-completion.bash
        // contains a similar text and must survive, or the example would write to another file.
        EXPECT_EQ(command_usage_line(
                      "qo-filaro-cli completion bash --output json | jq -r '.data.script' > ~/.qo-filaro-completion.bash"),
                  "mirel-cli qo-filaro completion bash --output json | jq -r '.data.script' > "
                  "~/.qo-filaro-completion.bash");
        // A line that does not mention the program passes through untouched.
        EXPECT_EQ(command_usage_line("qo login"), "qo login");
    }
    {
        test::EnvGuard p("MIREL_FILARO_EXAMPLE_PREFIX", "");
        EXPECT_EQ(public_filaro_command("qo-filaro cp"), " cp");
        // The bare label comes back unchanged, although the same label with a word after it is
        // rewritten under the same setting.
        EXPECT_EQ(public_filaro_command("qo-filaro"), "qo-filaro");
    }
}

TEST(FilaroRegistry, ToolSchemas) {
    const auto* mkdir = filaro_command_registry("qo-filaro mkdir");
    json s = filaro_tool_input_schema(*mkdir);
    EXPECT_EQ(s["required"], json({"instance", "space", "folder"}));
    // A client that validates against the schema will reject misspelled arguments instead of
    // passing them on.
    EXPECT_EQ(s["additionalProperties"], false);
    EXPECT_EQ(s["properties"]["parents"]["type"], "boolean");
    // One property per parameter row, beside those of a tool without rows.
    const auto* doctor = filaro_command_registry("qo-filaro doctor");
    // The baseline below is only valid while doctor has no parameter rows of its own. If it gains
    // some, another command without rows must supply the baseline.
    ASSERT_TRUE(doctor->parameters.empty());
    // Holds its own copy of the properties. items() only refers to the json it is called on, so
    // looping over the temporary schema directly would leave a dangling reference.
    const json fixed = filaro_tool_input_schema(*doctor)["properties"];
    std::set<std::string> expected;
    for (const auto& [name, _] : fixed.items()) expected.insert(name);
    EXPECT_FALSE(expected.empty());
    // The expected names are the baseline joined with mkdir's rows. Comparing sets ignores order
    // but catches both a missing and an extra property.
    for (const auto& p : mkdir->parameters) expected.insert(std::string(p.name));
    std::set<std::string> shown;
    for (const auto& [name, _] : s["properties"].items()) shown.insert(name);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(filaro_tool_input_schema(*filaro_command_registry("qo-filaro del"))["properties"]["force"]["type"],
              "boolean");
    // Each parameter is typed by its parser row; a name no row declares is text.
    struct Case {
        const char *command, *name, *type;
    } cases[] = {{"qo-filaro du", "top-k", "integer"},  {"qo-filaro serve", "port", "integer"},
                 {"qo-filaro ls", "max-keys", "integer"}, {"qo-filaro cp", "checkpoint", "boolean"},
                 {"qo-filaro cp", "source", "string"},    {"qo-filaro du", "top_k", "string"},
                 {"qo-filaro del", "Force", "string"}};
    // Names are matched exactly: top-k is an integer, while top_k with an underscore is unknown
    // and falls back to string. Likewise Force with a capital does not find the force flag.
    for (const auto& c : cases) EXPECT_EQ(parameter_json_type(c.command, c.name), c.type) << c.command << " " << c.name;
    // An option the parser takes without a value is a boolean of every tool
    // that lists it, or the tool would send "--checkpoint=true".
    for (const auto& row : filaro_registry()) {
        const auto* decl = cli::find_command_decl(row.domain);
        // Rows without a direct argument list have nothing to compare here and are passed over.
        if (!decl || !decl->binding.args) continue;
        json props = filaro_tool_input_schema(row)["properties"];
        for (const auto& a : decl->binding.args()) {
            // Options that the tool does not list are skipped, so the check says nothing about
            // whether a flag is missing from the schema, only that a listed one has the right
            // type.
            if (a.kind != mirel::cli::ValueKind::Flag || !props.contains(std::string(a.long_name))) continue;
            EXPECT_EQ(props[std::string(a.long_name)]["type"], "boolean") << row.command << " " << a.long_name;
        }
    }
    // The pair shows that the whole name decides. A prefix match would treat checkpoint-dir as a
    // flag and lose its value.
    EXPECT_TRUE(is_flag_tool_parameter("qo-filaro cp", "checkpoint"));
    EXPECT_FALSE(is_flag_tool_parameter("qo-filaro cp", "checkpoint-dir"));
    // Subcommand tools carry their subcommand's arguments.
    json config = filaro_tool_input_schema(*filaro_command_registry("qo-filaro config"));
    // For a command with subcommands, the choice of subcommand travels as the action property, and
    // it is the only required one because the other arguments depend on it.
    EXPECT_TRUE(config["properties"].contains("action"));
    EXPECT_EQ(config["required"], json({"action"}));
}

TEST(FilaroDescribe, HighLevelRecords) {
    // The example strings below contain the prefix, so the variable is controlled for the whole
    // test and does not come from the developer's shell. A nested guard later sets it to "tool".
    test::EnvGuard p("MIREL_FILARO_EXAMPLE_PREFIX", std::nullopt);
    auto cp = describe_filaro_command("qo-filaro cp");
    ASSERT_TRUE(cp);
    json j = to_value(*cp);
    EXPECT_EQ(j["command"], "qo-filaro cp");
    // The describe record spells the layer with an underscore, while the registry row has
    // "high-level". Code comparing the two has to normalize first.
    EXPECT_EQ(j["layer"], "high_level");
    // The registry row's parameters, in its order.
    std::vector<std::string> names;
    for (const auto& p : filaro_command_registry("qo-filaro cp")->parameters) names.emplace_back(p.name);
    std::vector<std::string> described;
    for (const auto& p : j["parameters"]) described.push_back(p["name"]);
    // Compared as lists, so a reordered parameter fails as well as a missing one. The index checks
    // that follow depend on this order.
    EXPECT_EQ(described, names);
    EXPECT_EQ(j["parameters"][1]["name"], "source");
    EXPECT_EQ(j["parameters"][1]["location"], "path");
    EXPECT_EQ(j["parameters"][0]["schema"]["type"], "boolean");
    EXPECT_EQ(j["output_filter_examples"].size(), 4u);
    EXPECT_EQ(j["output_filter_examples"][0], "qo-filaro cp ... --output json | jq '.data'");
    // The same API list appears under three keys, and all three must change together.
    EXPECT_EQ(j["wraps_apis"], j["low_level_apis"]);
    EXPECT_EQ(j["related_commands"], json({{"low_level", j["wraps_apis"]}}));
    struct Count {
        const char* label;
        std::size_t examples;
        std::vector<std::string> notes;
    };
    // Each row gives a label, its number of filter examples, and the routing notes it has beyond
    // the common ones.
    const Count counts[] = {
        {"qo-filaro du", 2, {}},
        {"qo-filaro del", 3, {"destructive_guard"}},
        {"qo-filaro rm", 3, {"destructive_guard", "recursive_delete", "target_scope"}},
        {"qo-filaro ls", 4, {"output_shapes", "target_matrix"}},
        {"qo-filaro put", 3, {"input", "multipart"}},
    };
    for (const auto& c : counts) {
        json d = to_value(*describe_filaro_command(c.label));
        EXPECT_EQ(d["output_filter_examples"].size(), c.examples) << c.label;
        // Seven routing entries are common, so rm with its three notes has 7 + 3 = 10 and du has
        // 7. The size together with the lookups below excludes unexpected extra notes.
        EXPECT_EQ(d["scenario_routing"].size(), 7 + c.notes.size()) << c.label;
        for (const auto& n : c.notes) EXPECT_TRUE(d["scenario_routing"].contains(n)) << c.label << " " << n;
    }
    // The describe record keeps its own text where the registry row words it otherwise.
    EXPECT_EQ(to_value(*describe_filaro_command("qo-filaro mv"))["description"],
              "Move files or folders by copy plus source delete");
    EXPECT_EQ(filaro_command_registry("qo-filaro mv")->description,
              "Move files or folders by same-space rename or copy plus source delete");
    // A utility label gets no answer from this function; describe_filaro_meta_command supplies
    // that record.
    EXPECT_FALSE(describe_filaro_command("qo-filaro auth"));
    {
        test::EnvGuard q("MIREL_FILARO_EXAMPLE_PREFIX", "tool");
        json put = to_value(*describe_filaro_command("qo-filaro put"));
        EXPECT_EQ(put["output_filter_examples"][2],
                  "tool cat filaro://inst/space/docs/a.txt | gzip | tool put filaro://inst/space/docs/a.txt.gz");
        // The prefix only changes the example lines. The command field keeps the registry label,
        // which is what lookups accept.
        EXPECT_EQ(put["command"], "qo-filaro put");
    }
}

TEST(FilaroDescribe, UtilityMetadata) {
    auto auth = describe_filaro_meta_command("qo-filaro auth");
    ASSERT_TRUE(auth);
    EXPECT_EQ((*auth)["scenario_routing"]["mode_resolution"],
              "--auth-mode <MODE> > profile auth_mode > FILARO_AUTH_MODE > aksk");
    EXPECT_EQ((*auth)["examples"].back(), "qo logout");
    EXPECT_EQ((*auth)["parameters"].size(), 5u);
    auto completion = describe_filaro_meta_command("qo-filaro completion");
    EXPECT_EQ((*completion)["supports_dry_run"], false);
    EXPECT_EQ((*completion)["parameters"][0]["location"], "path");
    auto exp = describe_filaro_meta_command("qo-filaro skill export");
    // The subcommand's own options.
    std::vector<std::string> options, described;
    // The expected list is read from the parser's own declaration, leaving out hidden and global
    // options. A new visible option of skill export must therefore show up in the describe record,
    // in the same order.
    for (const auto& s : cli::find_command_decl("skill")->binding.subcommands())
        if (s.name == "export")
            for (const auto& a : s.args)
                if (!a.hidden && !a.global) options.emplace_back(a.long_name);
    for (const auto& p : (*exp)["parameters"]) described.push_back(p["name"]);
    EXPECT_EQ(described, options);
    EXPECT_EQ((*exp)["risk_level"], "medium");
    EXPECT_TRUE((*exp)["scenario_routing"].contains("serve_relationship"));
    auto show = describe_filaro_meta_command("qo-filaro config show");
    // An exact key count, so a field added to or dropped from this record has to be reflected
    // here.
    EXPECT_EQ(show->size(), 6u);
    EXPECT_EQ((*show)["kind"], "command");
    auto del = describe_filaro_meta_command("qo-filaro del");
    EXPECT_EQ((*del)["related_commands"]["low_level"],
              json({"get_instance", "get_space", "delete_instance", "delete_space"}));
    // Not every subcommand has a record: skill export and config show are answered above, but auth
    // login is not.
    EXPECT_FALSE(describe_filaro_meta_command("qo-filaro auth login"));
    EXPECT_EQ(describe_filaro_config()["subcommands"].size(), 3u);
    // Every one of the 21 labels has a describe answer.
    for (const auto& r : filaro_registry()) EXPECT_TRUE(describe_filaro_label(r.command)) << r.command;
}

TEST(FilaroCapabilities, ViewsFiltersAndSearch) {
    // The same argument object is reused with only its view changed, so differences between the
    // results come from the view alone.
    cli::CapabilitiesArgs a;
    json groups = *filaro_capabilities_data(a);
    EXPECT_EQ(groups["groups"].size(), 2u);
    // The two groups share out the whole registry: 13 + 8 = 21 rows.
    EXPECT_EQ(groups["groups"][0]["command_count"], 13);
    EXPECT_EQ(groups["groups"][1]["command_count"], 8);
    // This view still carries the capabilities key, as an empty array, so a reader can iterate
    // without testing for its presence.
    EXPECT_EQ(groups["capabilities"], json::array());
    EXPECT_EQ(groups["high_level_semantics"].size(), 13u);
    a.view = "tree";
    json tree = *filaro_capabilities_data(a);
    // "tree" is accepted as another name for the full view, and the answer reports the canonical
    // name, not the one given.
    EXPECT_EQ(tree["view"], "full");
    EXPECT_EQ(tree["capabilities"].size(), 21u);
    EXPECT_EQ(tree["parameters"].size(), 4u);
    // View names are case-sensitive, unlike the group and layer filters below.
    for (auto bad : {"Groups", "json", "Full"}) {
        a.view = bad;
        EXPECT_NE(filaro_capabilities_data(a).error().display().find("unsupported capabilities view"), std::string::npos);
    }
    a.view = "text";
    json text = *filaro_capabilities_data(a);
    EXPECT_EQ(text["lines"][0], "qo-filaro cp [medium] - Copy local files, Filaro files, or folders");

    // Runs the selection with up to three filters and returns the domains in result order, so
    // callers can check both membership and ranking.
    auto select = [](std::optional<std::string> group, std::optional<std::string> layer,
                     std::optional<std::string> search) {
        cli::CapabilitiesArgs c;
        c.group = std::move(group);
        c.layer = std::move(layer);
        c.search = std::move(search);
        std::vector<std::string> out;
        for (const auto* r : select_capability_rows(c)) out.emplace_back(r->domain);
        return out;
    };
    EXPECT_EQ(select("high_level", {}, {}).size(), 13u);
    EXPECT_EQ(select("High-Level", {}, {}).size(), 13u);
    // Group filters are compared as normalized keys: "high level", "High-Level" and "high_level"
    // all reduce to high_level.
    EXPECT_EQ(select("high level", {}, {}).size(), 13u);
    EXPECT_EQ(select("utilities", {}, {}).size(), 8u);
    EXPECT_EQ(select({}, "utility", {}).size(), 8u);
    EXPECT_EQ(select({}, "HIGH_LEVEL", {}).size(), 13u);
    // "utilities" names a group but not a layer. The layer is called "utility", so this selects
    // nothing, while the group filter with the same word finds 8 rows.
    EXPECT_EQ(select({}, "utilities", {}).size(), 0u);
    // The group filter also takes a single command's name, here in another case.
    EXPECT_EQ(select("CP", {}, {}), std::vector<std::string>{"cp"});
    // Filters narrow each other. Utilities has 8 rows, none of them in the high-level layer, so
    // the result is empty.
    EXPECT_EQ(select("utilities", "high-level", {}).size(), 0u);
    EXPECT_EQ(select({}, {}, "").size(), 21u);
    EXPECT_EQ(select({}, {}, "qo-filaro ls").front(), "ls");
    // A misspelled query still finds the commands related to deleting. Only membership is checked,
    // because their ranking is not what this case is about.
    auto typo = select({}, {}, "delete_fiel");
    for (auto want : {"mv", "sync", "rm", "del"})
        EXPECT_NE(std::find(typo.begin(), typo.end(), want), typo.end()) << want;
    auto uplod = select({}, {}, "uplod_part");
    EXPECT_EQ(uplod, (std::vector<std::string>{"cp", "put"}));
    // Tolerance has a limit: this misspelling stays below what counts as a match, so it returns
    // nothing instead of a weak guess.
    EXPECT_TRUE(select({}, {}, "cpy").empty());
    // The value agrees with Jaro-Winkler similarity. All 11 characters match with one
    // transposition, giving (1 + 1 + 10/11) / 3 = 0.970, and four equal leading characters add 4 *
    // 0.1 * 0.030, giving 0.982.
    EXPECT_NEAR(capability_match_score("delete_fiel", {"delete_file"}), 0.982, 0.001);
    // A query that occurs inside a candidate, ignoring case, gets this fixed score, which ranks
    // below the near-complete match above.
    EXPECT_DOUBLE_EQ(capability_match_score("LS", {"qo-filaro ls"}), 0.92);
    cli::CapabilitiesArgs none;
    none.search = "zzzzqqqq";
    json empty = *filaro_capabilities_data(none);
    // A search without hits succeeds and yields empty arrays, neither an error nor null.
    EXPECT_EQ(empty["groups"], json::array());
    EXPECT_EQ(empty["search_scores"], json::array());
}

TEST(FilaroCompletion, GoldenScriptsAndRefusals) {
    // One expected script per shell is stored on disk and compared in full. A change to the
    // generated text, even in whitespace, needs the matching file updated too.
    const std::filesystem::path golden = std::filesystem::path(MIREL_TEST_DATA_DIR) / "filaro" / "completion";
    for (auto shell : {"bash", "zsh", "fish", "powershell"}) {
        auto s = filaro_completion_script(shell);
        ASSERT_TRUE(s) << shell;
        EXPECT_EQ(*s, test::read_file(golden / (std::string(shell) + ".txt"))) << shell;
    }
    EXPECT_EQ(*filaro_completion_script("pwsh"), *filaro_completion_script("powershell"));
    // Shell names must match exactly: neither capitals nor a leading space are forgiven, and the
    // message quotes the name as it was given.
    for (auto shell : {"Bash", "tcsh", "", " zsh"}) {
        auto s = filaro_completion_script(shell);
        ASSERT_FALSE(s) << shell;
        EXPECT_EQ(s.error().display(),
                  fmt::format("Validation error: unsupported completion shell '{}': expected bash, zsh, fish, or "
                              "powershell",
                              shell));
    }
}

TEST(FilaroApi, RequestReader) {
    test::TempDir dir;
    auto file = dir.write("req.json", "{\"k\": 1}\n");
    auto two = dir.write("two.json", "{} {}");
    // No request at all gives null, which stays distinct from "{}", an empty object.
    EXPECT_EQ(*read_filaro_api_request(std::nullopt), json(nullptr));
    EXPECT_EQ(*read_filaro_api_request("{}"), json::object());
    // Any JSON value is accepted at this stage, not only objects.
    EXPECT_EQ(*read_filaro_api_request("42"), json(42));
    EXPECT_EQ(*read_filaro_api_request("file://" + file.string()), json({{"k", 1}}));
    // A bare path of an existing file is read too; a file:// naming nothing
    // is parsed as it stands and fails as JSON.
    EXPECT_EQ(*read_filaro_api_request(file.string()), json({{"k", 1}}));
    auto missing = read_filaro_api_request("file://" + (dir.path() / "absent.json").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().exit_code(), 6) << missing.error().display();
    EXPECT_NE(missing.error().display().find("invalid --request JSON"), std::string::npos);
    // A directory exists, so it takes the file path and fails as an I/O error, whereas the absent
    // file above fails as JSON.
    auto directory = read_filaro_api_request("file://" + dir.path().string());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().variant(), CliError::Variant::Io);
    // Reading /dev/zero never reaches an end, so the kind of file has to be checked before any
    // content is read.
    auto device = read_filaro_api_request("file:///dev/zero");
    ASSERT_FALSE(device);
    EXPECT_NE(device.error().display().find("is not a regular file"), std::string::npos);
    // Each half is valid JSON, but a request must be one single value; text after the first is
    // refused, not ignored.
    auto twice = read_filaro_api_request("file://" + two.string());
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().display().find("invalid --request JSON"), std::string::npos);
    // Nesting that would exhaust the stack when printed is refused.
    auto deep = dir.write("deep.json", std::string(1'000'000, '[') + std::string(1'000'000, ']'));
    // The inline case is not valid JSON either, since an object cannot begin with another brace.
    // The depth error must still win, so nesting has to be judged ahead of that syntax error.
    for (const std::string& request : {"file://" + deep.string(), "{\"a\":" + std::string(200, '{')}) {
        auto r = read_filaro_api_request(request);
        ASSERT_FALSE(r);
        // The limit is hit on entering level 128. In the file that is the 128th bracket, column
        // 128. Inline, five characters open level 1 and 127 more braces follow, which ends at
        // column 5 + 127 = 132.
        EXPECT_EQ(r.error().message(), request.starts_with("file://")
                                           ? "invalid --request JSON: recursion limit exceeded at line 1 column 128"
                                           : "invalid --request JSON: recursion limit exceeded at line 1 column 132");
    }
}

TEST(FilaroChinese, TableCoversTheSkillTextsAndFallsBack) {
    // Names the phrases still without a translation, so a failure here prints exactly which rows
    // to add.
    EXPECT_EQ(filaro_untranslated_phrases(), std::vector<std::string>{});
    EXPECT_EQ(filaro_zh_phrase("Copy local files, Filaro files, or folders"), "复制本地文件、Filaro 文件或文件夹");
    // Phrases are looked up by their exact text; one trailing space is enough to miss.
    EXPECT_FALSE(filaro_zh_phrase("Copy local files, Filaro files, or folders "));
    json a = {{"description", "Configuration management"}, {"command", "Configuration management"}};
    // Works in place and goes by key: the same text is translated under description but left alone
    // under command, whose values must stay usable as input.
    localize_filaro_output(a);
    EXPECT_EQ(a["description"], "配置管理");
    EXPECT_EQ(a["command"], "Configuration management");
    json b = {{"scenario_routing",
               {{"dry_run", "returns a deterministic plan without mutating local files or Filaro resources"},
                {"mode_resolution", "Set configuration value"}}}};
    localize_filaro_output(b);
    EXPECT_NE(b["scenario_routing"]["dry_run"], "returns a deterministic plan without mutating local files or Filaro resources");
    // Even inside a translated section some keys are kept. This one holds a phrase that does have
    // a translation, so only the key can explain why it stays.
    EXPECT_EQ(b["scenario_routing"]["mode_resolution"], "Set configuration value");
    json c = {{"notes", {"Set configuration value", {{"x", "Set configuration value"}}}}};
    localize_filaro_output(c);
    EXPECT_EQ(c["notes"][0], "设置配置值");
    // Translation carries down from notes through the array into nested objects, although x itself
    // is not a key with any meaning.
    EXPECT_EQ(c["notes"][1]["x"], "设置配置值");
    // A phrase without a row stays English instead of failing.
    json d = {{"description", "A text nobody translated"}};
    localize_filaro_output(d);
    EXPECT_EQ(d["description"], "A text nobody translated");
}

TEST(FilaroSkills, DefinitionsAndFilters) {
    auto skills = filaro_skill_definitions();
    ASSERT_EQ(skills.size(), 21u);
    EXPECT_EQ(skills.front().skill.name, "qo_filaro_cp");
    // Positions 18 and 19 hold skills that are not registry commands, so this list must not be
    // indexed in step with the registry, although both have 21 entries.
    EXPECT_EQ(skills[18].skill.domain, "filaro-shared");
    EXPECT_EQ(skills[18].skill.risk_level, "medium");
    EXPECT_EQ(skills[19].skill.domain, "filaro-admin");
    const auto& ls = skills[6];
    // One skill answers to its short word, its full label, its tool name and the wider skill it
    // belongs to.
    for (std::string f : {"ls", "qo-filaro ls", "qo_filaro_ls", "filaro-transfer"})
        EXPECT_TRUE(filaro_skill_matches(ls, f)) << f;
    // Filters compare whole names and case, so a shared prefix or a single letter does not select
    // anything.
    for (std::string f : {"qo-filaro", "l", "LS"}) EXPECT_FALSE(filaro_skill_matches(ls, f)) << f;
}

using test::ProbeServer;

TEST(FilaroDoctor, ChecksSelectionAndProbe) {
    test::TempDir home;
    // A temporary home and the cleared variables below keep the developer's own configuration out
    // of the results. Both must come before env is built from the process.
    test::EnvGuard h("HOME", home.path().string());
    for (auto v : {"FILARO_AUTH_MODE", "FILARO_ENDPOINT", "FILARO_REGION", "FILARO_ACCESS_KEY", "FILARO_SECRET_KEY",
                   "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH"})
        ::unsetenv(v);
    GlobalArgs g;
    auto env = Environment::from_process();
    cli::DoctorArgs args;
    auto all = filaro_doctor(g, std::nullopt, args, env);
    ASSERT_TRUE(all) << all.error().display();
    std::vector<std::string> names;
    for (const auto& c : *all) names.push_back(c.name);
    // Without a selection six checks run in this order, and the indexes used below rely on it. The
    // principles check is absent and runs only when asked for by name.
    EXPECT_EQ(names, (std::vector<std::string>{"config", "auth", "registry", "network", "mcp", "completion"}));
    const auto& network = (*all)[3];
    // A missing endpoint is a warning with a suggested command, not a failure, and no connection
    // is tried because the live probe is off by default.
    EXPECT_EQ(network.status, "warning");
    EXPECT_EQ(network.fix_command, "qo-filaro config set endpoint <endpoint>");
    EXPECT_EQ(network.details.get()["endpoint"], nullptr);
    EXPECT_EQ(network.details.get()["live_check"], false);
    const auto& auth = (*all)[1];
    EXPECT_EQ(auth.message, "Filaro Access Key and Secret Key are not configured");
    EXPECT_EQ(auth.fix_command, "qo-filaro config init");
    EXPECT_EQ(auth.details.get()["has_access_token"], nullptr);
    EXPECT_EQ(auth.details.get()["has_login_auth_endpoint"], true);

    for (auto bad : {"Auth", "permissions", ""}) {
        args.check = bad;
        // An unknown check name fails the whole call, so no partial list comes back.
        auto r = filaro_doctor(g, std::nullopt, args, env);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().display(), fmt::format("Validation error: unknown doctor check '{}': expected auth, config, "
                                                   "registry, network, mcp, principles, or completion",
                                                   bad));
    }
    args.check = "principles";
    auto p = filaro_doctor(g, std::nullopt, args, env);
    ASSERT_EQ(p->size(), 1u);
    EXPECT_EQ((*p)[0].status, "passed");
    EXPECT_EQ((*p)[0].details.get()["skill_definitions"], 3);

    GlobalArgs empty;
    empty.profile = "";
    args.check = "network";
    // A profile that cannot be resolved is reported as a failed check inside a successful result,
    // in contrast to the unknown check name above.
    auto n = filaro_doctor(empty, std::nullopt, args, env);
    EXPECT_EQ((*n)[0].status, "failed");
    EXPECT_NE((*n)[0].message.find("Invalid profile name: profile must not be empty"), std::string::npos);

    // Live probe: 404 passes, 503 warns, a closed port and a slow answer fail.
    args.live_network = true;
    // Captures args by reference, with check still set to network, which is why the first entry of
    // the result is the one wanted. Endpoint and region arrive the way command-line options do.
    auto probe = [&](const std::string& endpoint, std::uint64_t timeout_ms) {
        GlobalArgs e;
        e.endpoint = endpoint;
        e.region = "cn-x";
        args.network_timeout_ms = timeout_ms;
        return (*filaro_doctor(e, std::nullopt, args, env))[0];
    };
    {
        ProbeServer s(404);
        auto c = probe(s.endpoint(), 5000);
        // A 404 passes because any such answer proves that the endpoint can be reached; the probe
        // does not ask for a real resource.
        EXPECT_EQ(c.status, "passed") << c.message;
        EXPECT_TRUE(c.message.ends_with("(HTTP 404)")) << c.message;
        EXPECT_EQ(c.details.get()["http_status"], 404);
    }
    {
        ProbeServer s(503);
        EXPECT_EQ(probe(s.endpoint(), 5000).status, "warning");
    }
    std::string closed;
    {
        // The server lives only for this block. Its port was just in use and is released at the
        // closing brace, which gives an address where nothing should be listening.
        ProbeServer s(200);
        closed = s.endpoint();
    }
    auto refused = probe(closed, 5000);
    EXPECT_EQ(refused.status, "failed");
    EXPECT_EQ(refused.details.get()["is_connect"], true);
    {
        ProbeServer s(200);
        s.hold();
        // The held answer against a limit of 50 ms forces a time-out. The detail flag separates it
        // from the refused connection, since both have the status failed.
        auto slow = probe(s.endpoint(), 50);
        EXPECT_EQ(slow.status, "failed");
        EXPECT_EQ(slow.details.get()["is_timeout"], true);
    }
}

TEST(FilaroDoctor, PrinciplesOverTestRegistries) {
    // Edits a copy, because the registry itself is shared by the other tests and by the lookups.
    std::vector<FilaroRegistryEntry> rows(filaro_registry().begin(), filaro_registry().end());
    rows[0].domain = "";
    // Row 1 is mv, which is destructive, and a destructive command without force support breaks
    // the rule. Each of the three edits hits a different row, so each should appear in its own
    // list only.
    rows[1].supports_force = false;
    rows[2].layer = "Low Level";
    auto c = doctor_principles_check(rows);
    EXPECT_EQ(c.status, "failed");
    const json& d = c.details.get();
    EXPECT_EQ(d["missing_domain"], json({"qo-filaro cp"}));
    EXPECT_EQ(d["destructive_force_violations"], json({"qo-filaro mv"}));
    EXPECT_EQ(d["exposed_unimplemented_low_level"], json({"qo-filaro sync"}));
    EXPECT_EQ(d["principle_keys"].size(), 6u);
    // Two runs must give equal records, so the check may not include anything that varies between
    // calls, such as a time.
    EXPECT_EQ(to_value(doctor_registry_check()), to_value(doctor_registry_check()));
    // The record form: a failed check from an error, fix command left out.
    json failed = to_value(failed_doctor_check_from_error("auth", CliError::conflict("x")));
    // Compares the full text, which works because nlohmann::json sorts object keys by default. An
    // absent fix command is omitted, not written as null.
    EXPECT_EQ(failed.dump(), R"({"details":{"recoverable":true},"message":"Conflict: x","name":"auth","status":"failed"})");
}

TEST(FilaroDoctor, UnifiedAuthRecord) {
    FilaroAuthModeChoice m{FilaroAuthMode::Unified, AuthModeSource::CommandLine};
    UnifiedAuthContext failed;
    // The tag in square brackets at the start of the message is what comes out below as sdk_code,
    // so the wording of that error is part of the contract.
    failed.sdk_code = unified_credential_unavailable(
        CliError::auth_failed("[UnifiedCredentialJoin] unified login credential task failed"));
    auto c = doctor_unified_auth_check("default", m, failed);
    EXPECT_EQ(c.status, "warning");
    EXPECT_EQ(c.fix_command, "qo login");
    EXPECT_EQ(c.details.get()["sdk_code"], "UnifiedCredentialJoin");
    // An unknown provider is written as null, while sdk_code is left out altogether when there was
    // no failure, as the ready case shows.
    EXPECT_EQ(c.details.get()["provider_name"], nullptr);
    // Values are given by position, so reordering the members of UnifiedAuthContext would silently
    // change what this case means.
    UnifiedAuthContext ready{"cli", std::nullopt, false, true};
    auto ok = doctor_unified_auth_check("default", m, ready);
    EXPECT_EQ(ok.status, "passed");
    EXPECT_FALSE(ok.fix_command);
    EXPECT_FALSE(to_value(ok).contains("fix_command"));
    EXPECT_FALSE(ok.details.get().contains("sdk_code"));
}

}  // namespace
}  // namespace mirel::filaro

namespace mirel::filaro {
namespace {

// The connect time-out from the environment: the first spelling that is set
// decides, parsed or not; the profile's own value wins over both.
TEST(FilaroTransport, ConnectTimeoutFromTheEnvironment) {
    struct Case {
        std::optional<std::string> primary, alternate;
        std::optional<std::uint64_t> want;
    };
    // Surrounding spaces and a plus sign are tolerated. Zero counts as no value, and it does not
    // fall through to the second variable's 20. The largest 64-bit value, 2^64 - 1, is kept, while
    // one more overflows and yields nothing, as does a negative number.
    const Case cases[] = {
        {" +15 ", std::nullopt, 15},
        {"0", "20", std::nullopt},
        {"1x", "20", std::nullopt},
        {std::nullopt, "20", 20},
        {"18446744073709551615", std::nullopt, 18446744073709551615ull},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so a variable set in one does not leak into the next and
        // the process environment is not touched.
        Environment env;
        if (c.primary) env.set("FILARO_CONNECTTIMEOUT", *c.primary);
        if (c.alternate) env.set("FILARO_CONNECT_TIMEOUT", *c.alternate);
        EXPECT_EQ(environment_profile_overlay(env, false).connecttimeout, c.want) << c.primary.value_or("-");
    }
    Environment env;
    env.set("FILARO_CONNECTTIMEOUT", "5");
    Profile file;
    file.connecttimeout = 30;
    // Argument order matters: the second profile overrides the first, so 30 from the file replaces
    // 5 from the environment. Swapping them would reverse the precedence.
    EXPECT_EQ(Profile::merge(environment_profile_overlay(env, false), file).connecttimeout, 30u);
}

}  // namespace
}  // namespace mirel::filaro

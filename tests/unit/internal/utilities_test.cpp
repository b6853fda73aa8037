// Capabilities views and selection, the guarded api's request reader, the
// completion scripts (golden), the serve report and the MCP tool calls.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "internal/utilities.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Builds capability arguments with unset filters by default. An unset filter differs from an empty
// one: an empty group matches no command, as the selection table shows, so the optionals must be
// passed on as they are.
zub::cli::CapabilitiesArgs ca(std::string view, std::optional<std::string> group = {},
                              std::optional<std::string> search = {}, std::optional<std::string> layer = {}) {
    zub::cli::CapabilitiesArgs a;
    a.view = std::move(view);
    a.group = std::move(group);
    a.search = std::move(search);
    a.layer = std::move(layer);
    return a;
}

// Unwraps the document for tests that expect success. On an error it records the failure and
// returns a null document, so the calling test goes on instead of reading a missing value. The
// error text is evaluated only when the check fails, which matters because a successful result has
// no error to read.
json caps(zub::cli::CapabilitiesArgs a) {
    auto d = internal_capabilities_document(a);
    EXPECT_TRUE(d) << d.error().display();
    return d ? *d : json();
}

// Keeps the order of the document, so callers check ordering along with content. The document must
// contain "capabilities": reading an absent key from a const object is not allowed by the JSON
// library.
std::vector<std::string> commands_of(const json& doc) {
    std::vector<std::string> out;
    for (const auto& c : doc["capabilities"]) out.push_back(c["command"]);
    return out;
}

TEST(InternalCapabilities, Views) {
    json groups = caps(ca("groups"));
    EXPECT_EQ(groups["view"], "groups");
    // The two groups add up to the whole registry, 12 and 7 making 19, so a new command changes
    // one of these counts.
    EXPECT_EQ(groups["groups"][0]["command_count"], 12);
    EXPECT_EQ(groups["groups"][1]["command_count"], 7);
    EXPECT_TRUE(groups["capabilities"].empty() && groups["commands"].empty());
    for (auto m : {"uri_form", "implemented_layers", "unimplemented_layers", "listing_semantics"})
        EXPECT_TRUE(groups.contains(m)) << m;

    // "tree" is accepted as another word for "compact", and the result names the view "compact".
    // Consumers should therefore not expect to read back the word they asked for.
    EXPECT_EQ(caps(ca("tree")), caps(ca("compact")));
    EXPECT_EQ(caps(ca("tree"))["view"], "compact");
    // View names are matched exactly: a capital letter is refused, and an empty name does not
    // select a default view.
    for (auto bad : {"Groups", "TEXT", ""}) {
        auto r = internal_capabilities_document(ca(bad));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), fmt::format("Validation error: unsupported capabilities view '{}': expected "
                                                   "groups, text, compact, full, or tree",
                                                   bad));
    }
    json text = caps(ca("text"));
    ASSERT_EQ(text["lines"].size(), 19u);
    // Each line is the command, a tab and the description. This view starts at "zub api" and ends
    // at "zub sync", unlike the registry, which runs from "zub cp" to "zub doctor", so registry
    // positions cannot be used to find a line.
    EXPECT_EQ(text["lines"][0], "zub api\tGuarded API metadata and dry-run planning utility");
    EXPECT_EQ(text["lines"][18], "zub sync\tSynchronize source and destination incrementally");

    // Set only now, as the views above do not depend on it; the full view is the one checked for
    // examples.
    test::EnvGuard prefix("MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "mirel-cli zub");
    json full = caps(ca("full", "cp"));
    ASSERT_EQ(full["capabilities"].size(), 1u);
    EXPECT_EQ(full["capabilities"][0]["examples"][0], "mirel-cli zub cp ./a.txt zub://bucket/a.txt");
    // The list named "commands" holds skill domains and is not narrowed by the filter: all three
    // appear although "zub cp" alone was selected.
    EXPECT_EQ(full["commands"], json::array({"zub-admin", "zub-shared", "zub-transfer"}));
    EXPECT_TRUE(full.contains("high_level_semantics"));
}

TEST(InternalCapabilities, Selection) {
    struct Row {
        zub::cli::CapabilitiesArgs args;
        std::vector<std::string> commands;
    };
    // The group filter also accepts a command name, and "cp" then selects just that command, while
    // a search for "cp" reaches "zub serve" as well. Searching ignores case, so "LIST" finds "zub
    // ls". Filters are combined: since group and layer are equal in each row, "utilities" together
    // with "high_level" leaves nothing.
    const Row rows[] = {
        {ca("compact", "cp"), {"zub cp"}},
        {ca("compact", {}, "cp"), {"zub cp", "zub serve"}},
        {ca("compact", {}, "LIST"), {"zub ls", "zub skill"}},
        {ca("compact", {}, "delete"), {"zub mv", "zub rm"}},
        {ca("compact", "utilities", {}, "high_level"), {}},
        {ca("compact", ""), {}},
    };
    for (const auto& r : rows) EXPECT_EQ(commands_of(caps(r.args)), r.commands);
    EXPECT_EQ(caps(ca("compact", {}, {}, "high_level"))["capabilities"].size(), 12u);
    // An empty search text keeps all 19 commands, the opposite of an empty group, which keeps
    // none.
    EXPECT_EQ(caps(ca("compact", {}, ""))["capabilities"].size(), 19u);
    // The groups view applies the filter to its counts but keeps both entries, so a group without
    // matches shows 0 rather than disappearing.
    json g = caps(ca("groups", {}, {}, "utilities"));
    EXPECT_EQ(g["groups"][0]["command_count"], 0);
    EXPECT_EQ(g["groups"][1]["command_count"], 7);
}

TEST(InternalApi, RequestReader) {
    test::TempDir tmp;
    // A valid document whose value differs from the other inputs, so getting [1, 2] back proves
    // that the file was read and not its path.
    const std::string file = tmp.write("req.json", "[1, 2]").string();
    struct Row {
        std::string text;
        std::optional<json> value;  // nothing: a validation error
    };
    const Row rows[] = {
        {"{\"a\": 1}", json{{"a", 1}}},
        {"42", json(42)},
        {"file://" + file, json::array({1, 2})},
        {"@" + file, json::array({1, 2})},
        // A bare path of an existing file is read; a file:// naming nothing is JSON text.
        {file, json::array({1, 2})},
        {"file://" + file + ".missing", std::nullopt},
        {"{", std::nullopt},
        // Nested too deep to print back: refused, never a crash.
        {std::string(60000, '[') + std::string(60000, ']'), std::nullopt},
    };
    for (const auto& r : rows) {
        auto v = parse_api_request_json(r.text);
        // Tests whether a value is expected at all, not what it is. The optional keeps "must be
        // refused" apart from JSON null, which is a legal value.
        if (r.value) {
            ASSERT_TRUE(v) << r.text << ": " << v.error().display();
            EXPECT_EQ(*v, *r.value) << r.text;
        } else {
            // Prints at most 80 characters, as the deeply nested row is 120000 characters long.
            EXPECT_FALSE(v) << r.text.substr(0, 80);
        }
    }
    auto bad = parse_api_request_json("file://" + file + ".missing");
    ASSERT_FALSE(bad);
    // Only the start of the message is fixed; what follows is the reason for the parse error,
    // which this test leaves open.
    EXPECT_TRUE(bad.error().display().starts_with("Validation error: invalid --request JSON: ")) << bad.error().display();
    // No request text at all is a success with JSON null, unlike text that cannot be parsed.
    EXPECT_EQ(*parse_api_request_json(std::nullopt), json(nullptr));
}

TEST(InternalCompletion, GoldenScriptsAndRefusals) {
    const fs::path golden = fs::path(MIREL_TEST_DATA_DIR) / "internal" / "completion";
    // Scripts are compared byte for byte with stored files, so a new command or changed wording in
    // a script means renewing the golden file of each shell it affects.
    for (auto shell : {"bash", "zsh", "fish", "powershell"}) {
        auto s = internal_completion_script(shell);
        ASSERT_TRUE(s) << shell;
        EXPECT_EQ(*s, test::read_file(golden / (std::string(shell) + ".txt"))) << shell;
    }
    // Shell names get no trimming, case folding or aliases: "Bash", " bash" and the short form
    // "pwsh" are refused like a shell that is not supported.
    for (auto shell : {"Bash", "pwsh", "tcsh", " bash"}) {
        auto s = internal_completion_script(shell);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().display(),
                  fmt::format("Validation error: unsupported completion shell '{}': expected bash, zsh, fish, or "
                              "powershell",
                              shell));
    }
    // One completion word for each of the 19 registry rows; a new command has to raise both
    // numbers.
    EXPECT_EQ(internal_completion_words().size(), 19u);
}

// The report is checked as a whole against stored JSON, once per transport. The inputs also differ
// in the mcp flag, so the golden files pin that too. Transport names are case-sensitive, which is
// why "SSE" fails although "sse" works.
TEST(InternalServe, ReportForBothTransports) {
    auto stdio = internal_serve_plan({.mcp = false, .transport = "stdio", .port = 9090});
    ASSERT_TRUE(stdio);
    const fs::path golden = fs::path(MIREL_TEST_DATA_DIR) / "internal" / "serve";
    // The dump ends without a line break while the stored file has one, so it is added before
    // comparing.
    EXPECT_EQ(stdio->dump(2) + "\n", test::read_file(golden / "stdio.json"));
    auto sse = internal_serve_plan({.mcp = true, .transport = "sse", .port = 9090});
    ASSERT_TRUE(sse);
    EXPECT_EQ(sse->dump(2) + "\n", test::read_file(golden / "sse.json"));
    auto bad = internal_serve_plan({.mcp = false, .transport = "SSE", .port = 8080});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "Validation error: unsupported serve transport 'SSE': expected stdio or sse");
}

TEST(InternalServe, ToolListAnnotations) {
    // Default global arguments are enough here, because only the name, the version and the tool
    // list are read.
    GlobalArgs g;
    auto server = build_internal_mcp_server(g);
    EXPECT_EQ(server.name(), "zub-cli");
    EXPECT_EQ(server.version(), "1.0.2");
    const json& tools = server.tools();
    ASSERT_EQ(tools.size(), 19u);
    // Tools keep registry order, from "zub_cp" to "zub_doctor".
    EXPECT_EQ(tools[0]["name"], "zub_cp");
    EXPECT_EQ(tools[18]["name"], "zub_doctor");
    std::map<std::string, json> by_name;
    // Indexed by name so that the table below does not depend on positions. A tool that is missing
    // from the list shows up as a failure rather than a crash: the map then yields a null value,
    // which equals neither true nor false.
    for (const auto& t : tools) by_name[t["name"]] = t["annotations"];
    // Each row gives the read-only hint and then the destructive hint. The second is wider than
    // the registry's destructive field: "zub cp" is not destructive there but is announced as such
    // here. "zub mkdir" has neither hint, so one cannot be derived by negating the other.
    const std::tuple<const char*, bool, bool> rows[] = {
        {"zub_rm", false, true}, {"zub_cp", false, true},  {"zub_put", false, true},
        {"zub_ls", true, false}, {"zub_mkdir", false, false}, {"zub_doctor", true, false}};
    for (auto [name, read_only, destructive] : rows) {
        EXPECT_EQ(by_name[name]["readOnlyHint"], read_only) << name;
        EXPECT_EQ(by_name[name]["destructiveHint"], destructive) << name;
    }
}

TEST(InternalServe, ToolCallArgv) {
    GlobalArgs g;  // profile "default", no region or endpoint
    using V = std::vector<std::string>;
    // What each command line starts with by default: the output format and the serving profile
    // come before the subcommand. The tail gives the subcommand and its own arguments.
    const V head{"--output=json", "--profile=default"};
    auto with_head = [&](V tail) {
        V v = head;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct Row {
        const char* command;
        json args;
        const char* stem;
        V argv;
    };
    // The order comes from the command, not from the JSON: "recursive" goes before
    // "batch-concurrency", and positionals follow "--" as source, then destination. True becomes a
    // bare flag, false and null add nothing, and an array repeats its option, so two includes give
    // two "--include=" words. An output that is not a string is ignored and "json" stays. A path
    // of "--recursive" lands after "--" and so cannot be read as an option. With the stem
    // "mirel-cli" the extra word "zub" comes before the subcommand.
    const Row rows[] = {
        {"zub ls", json::object(), "zub-cli", with_head({"ls"})},
        {"zub ls", json::object(), "mirel-cli", with_head({"zub", "ls"})},
        {"zub cp",
         json{{"batch-concurrency", 8}, {"recursive", true}, {"destination", "zub://bucket/a.txt"}, {"source", "./a.txt"}},
         "zub-cli", with_head({"cp", "--recursive", "--batch-concurrency=8", "--", "./a.txt", "zub://bucket/a.txt"})},
        {"zub cp", json{{"source", "a"}, {"destination", "b"}, {"no-clobber", true}, {"recursive", false}}, "zub-cli",
         with_head({"cp", "--no-clobber", "--", "a", "b"})},
        {"zub cp", json{{"source", "a"}, {"destination", "b"}, {"include", {"*.log", "*.txt"}}, {"exclude", nullptr}},
         "zub-cli", with_head({"cp", "--include=*.log", "--include=*.txt", "--", "a", "b"})},
        {"zub ls", json{{"dry_run", true}, {"output", "yaml"}}, "zub-cli", V{"--output=yaml", "--profile=default",
                                                                             "--dry-run", "ls"}},
        {"zub ls", json{{"output", 1}}, "zub-cli", with_head({"ls"})},
        {"zub mkdir", json{{"path", "zub://b/p/"}, {"parents", true}}, "zub-cli",
         with_head({"mkdir", "--parents", "--", "zub://b/p/"})},
        {"zub cp", json{{"source", "a"}, {"destination", "b"}, {"checkpoint", true}}, "zub-cli",
         with_head({"cp", "--checkpoint", "--", "a", "b"})},
        {"zub rm", json{{"path", "zub://b/p/"}, {"all-versions", false}}, "zub-cli", with_head({"rm", "--", "zub://b/p/"})},
        {"zub ls", json{{"path", "--recursive"}}, "zub-cli", with_head({"ls", "--", "--recursive"})},
        {"zub doctor", json{{"verbose", true}, {"quiet", false}, {"profile", "default"}}, "zub-cli",
         with_head({"--verbose", "doctor"})},
    };
    for (const auto& r : rows) {
        auto argv = internal_tool_argv(g, r.command, r.args, r.stem);
        // The arguments are printed with a failure because several rows share a command, which
        // alone would not tell them apart.
        ASSERT_TRUE(argv) << r.args.dump() << ": " << argv.error().display();
        EXPECT_EQ(*argv, r.argv) << r.args.dump();
    }
    // Each kind of refusal has its own exact message: an unknown argument, a missing positional
    // named by its parameter, an object where only scalars or arrays fit, and a command without a
    // tool.
    const std::tuple<const char*, json, const char*> refused[] = {
        {"zub ls", json{{"foo", 1}}, "Validation error: unknown argument 'foo' for MCP tool 'zub ls'"},
        {"zub cp", json{{"destination", "b"}}, "Validation error: missing required argument 'source' for MCP tool 'zub cp'"},
        {"zub cp", json{{"source", "a"}}, "Validation error: missing required argument 'destination' for MCP tool 'zub cp'"},
        {"zub put", json{{"meta", {{"a", "b"}}}}, "Validation error: MCP typed command arguments must be scalar values or arrays"},
        {"zub mb", json::object(), "Validation error: unknown typed MCP command 'zub mb'"},
    };
    for (const auto& [command, args, message] : refused) {
        auto argv = internal_tool_argv(g, command, args, "zub-cli");
        ASSERT_FALSE(argv) << args.dump();
        EXPECT_EQ(argv.error().display(), message);
    }
    // The serving profile, region and endpoint are fixed for every call.
    for (auto name : {"profile", "region", "endpoint"}) {
        // Only a differing value is refused. The "zub doctor" row above passes the profile
        // "default", which equals the serving one, and is accepted.
        auto argv = internal_tool_argv(g, "zub ls", json{{name, "elsewhere"}}, "zub-cli");
        EXPECT_FALSE(argv) << name;
    }
}

TEST(InternalServe, ToolCalls) {
    GlobalArgs g;
    // Without "execute" a call only plans: it succeeds, names the command and reports that nothing
    // was run.
    auto plan = call_internal_tool(g, "zub_ls", json::object());
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->failed);
    EXPECT_EQ(plan->value["command"], "zub ls");
    EXPECT_EQ(plan->value["execution_status"], "planned_not_executed");
    // Serving can be planned through a tool call but not executed, so the same tool succeeds here
    // and is refused in the next step.
    EXPECT_TRUE(call_internal_tool(g, "zub_serve", json::object()));
    auto serve = call_internal_tool(g, "zub_serve", json{{"execute", true}});
    ASSERT_FALSE(serve);
    EXPECT_EQ(serve.error().display(), "Validation error: zub_serve MCP tool only supports planning; omit execute=true "
                                       "and use dry_run/describe");
    auto unknown = call_internal_tool(g, "zub_nope", json::object());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().display(), "Validation error: unknown MCP tool 'zub_nope'");
    // An empty array is refused although it holds no arguments; the type is checked, not just
    // whether something is inside.
    auto not_object = call_internal_tool(g, "zub_ls", json::array());
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error().display(), "Validation error: zub_ls arguments must be a JSON object");

    // Executed: a child that fails is a successful call marked as an error.
    test::TempDir tmp;
    // Stands in for the real program: it writes the arguments it was given to stderr and ends with
    // 6, so one run shows both the command line and the exit code handling.
    const auto script = tmp.write("child.sh", "#!/bin/sh\necho \"$@\" >&2\nexit 6\n");
    // The script is started as a program, which needs the execute permission; a file that was
    // merely written does not normally have it.
    fs::permissions(script, fs::perms::owner_all);
    // The program to start and the name it is known by are given separately. The script runs, but
    // the command line is built for "zub-cli", which is why "doctor" follows the options directly
    // with no "zub" before it.
    auto ran = call_internal_tool(g, "zub_doctor", json{{"execute", true}}, {},
                                  mcp::ToolRunner{.program = script.string(), .argv0 = "zub-cli"});
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_TRUE(ran->failed);
    EXPECT_EQ(ran->value["exit_code"], 6);
    // The final line break comes from echo and is kept, so captured output is passed on untrimmed.
    EXPECT_EQ(ran->value["stderr"], "--output=json --profile=default doctor\n");
}

}  // namespace
}  // namespace mirel::internal

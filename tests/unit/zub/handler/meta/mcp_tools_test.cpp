/*
 * Checks how a tool call from an MCP client turns into a child command line, and what running that
 * child gives back. The argv tests feed JSON arguments to mcp_tool_argv and compare the resulting
 * vector or the refusal message exactly. The call tests go one level up through call_mcp_tool,
 * where a ToolRunner swaps in a small program or script, so planning, running, failing and timing
 * out can be told apart. The raw API tool is tested against a fake server instead, because it
 * sends from inside the process. The last test pins settings first, then removes the file they
 * came from, so that order matters there.
 */
#include "zub/handler/meta/mcp_tools.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "core/agent/request_tracker.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "zub/handler/meta/serve.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::zub::handler::meta {
namespace {

using nlohmann::json;
using Argv = std::vector<std::string>;

// The smallest settings a server can have in these tests: a profile and nothing else. Each further
// option in an expected command line therefore comes from the test itself.
GlobalArgs server_options() {
    GlobalArgs g;
    g.profile = "default";
    return g;
}

// The command lines tool arguments become, including attempts to smuggle
// options, shell syntax or serve-time settings through argument values.
TEST(McpToolArgv, Table) {
    struct Case {
        const char* what;
        std::string command;
        json args;
        std::string stem;
        Argv expected;
    };
    // With server_options() the output format falls back to json and the profile is the one serve
    // holds. The row that changes the output format spells out its whole command line instead of
    // using this head.
    const Argv head = {"--output=json", "--profile=default"};
    auto with_head = [&](Argv tail) {
        Argv a = head;
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    // Order is part of each expectation: global options, the command words, the command's options,
    // then "--" and the positionals. For path "--force" and bucket "-rf" the result ends in
    // "--bucket=-rf", "--", "--force", so neither text can be read as an option of its own. The
    // max-keys row lists bucket second but expects it first, so the order in which the caller
    // wrote the arguments does not matter.
    const std::vector<Case> cases = {
        {"empty arguments", "qo-zub ls", json::object(), "mirel-cli", with_head({"qo-zub", "ls"})},
        {"entry adds the family word", "qo-zub ls", json::object(), "qo-zub-cli", with_head({"ls"})},
        {"positional after --", "qo-zub ls", {{"path", "zub://b/p/"}}, "mirel-cli",
         with_head({"qo-zub", "ls", "--", "zub://b/p/"})},
        {"value as --opt=value", "qo-zub ls", {{"max-keys", 5}, {"bucket", "b"}}, "mirel-cli",
         with_head({"qo-zub", "ls", "--bucket=b", "--max-keys=5"})},
        {"leading dash stays a value", "qo-zub ls", {{"path", "--force"}, {"bucket", "-rf"}}, "mirel-cli",
         with_head({"qo-zub", "ls", "--bucket=-rf", "--", "--force"})},
        {"shell syntax is data", "qo-zub ls", {{"path", "zub://b/$(id); rm -rf / 'x\" `y`"}}, "mirel-cli",
         with_head({"qo-zub", "ls", "--", "zub://b/$(id); rm -rf / 'x\" `y`"})},
        {"newline is data", "qo-zub ls", {{"bucket", "a\n--force"}}, "mirel-cli",
         with_head({"qo-zub", "ls", "--bucket=a\n--force"})},
        {"null adds nothing", "qo-zub ls", {{"bucket", nullptr}}, "mirel-cli", with_head({"qo-zub", "ls"})},
        {"execute never reaches argv", "qo-zub ls", {{"execute", true}}, "mirel-cli", with_head({"qo-zub", "ls"})},
        {"output string and switches", "qo-zub ls",
         {{"output", "yaml"}, {"dry_run", true}, {"verbose", true}, {"no_color", true}}, "mirel-cli",
         {"--output=yaml", "--profile=default", "--dry-run", "--verbose", "--no-color=true", "qo-zub", "ls"}},
        {"output of another type is json", "qo-zub ls", {{"output", 3}}, "mirel-cli", with_head({"qo-zub", "ls"})},
        {"profile equal to serve's is accepted", "qo-zub ls", {{"profile", "default"}}, "mirel-cli",
         with_head({"qo-zub", "ls"})},
        {"two positionals in order", "qo-zub cp", {{"source", "./a"}, {"destination", "zub://b/a"}}, "mirel-cli",
         with_head({"qo-zub", "cp", "--", "./a", "zub://b/a"})},
        {"command's own region parameter", "qo-zub mb", {{"bucket", "b"}, {"region", "cn-x"}}, "mirel-cli",
         with_head({"qo-zub", "mb", "--region=cn-x", "--", "b"})},
    };
    for (const auto& c : cases) {
        // The stem is the name of the program that will be run. With "mirel-cli" the family word
        // "qo-zub" stays in the argv, while "qo-zub-cli" already implies it, so "qo-zub ls"
        // shrinks to "ls".
        auto r = mcp_tool_argv(server_options(), c.command, c.args, c.stem);
        // The result must be checked before it is dereferenced below. A failed ASSERT also leaves
        // the whole test, so the rows after a refused one do not run.
        ASSERT_TRUE(r) << c.what << ": " << r.error().display();
        EXPECT_EQ(*r, c.expected) << c.what;
    }
}

TEST(McpToolArgv, ServeSettingsAreCarriedAndCannotBeChanged) {
    // Starts from a server with more settings than the default, so that the expected argv shows
    // where each of them lands.
    GlobalArgs g = server_options();
    g.region = "cn-1";
    g.endpoint = "https://zub.example";
    g.config_path = "/cfg/config.toml";
    g.verbose = true;
    g.qo_zub_auth_mode = "unified";
    // The call repeats serve's own region, which is accepted because it changes nothing. It also
    // turns verbose off, and that is honoured: "--verbose" is absent below although g.verbose is
    // true.
    auto r = mcp_tool_argv(g, "qo-zub ls", {{"verbose", false}, {"region", "cn-1"}}, "mirel-cli");
    ASSERT_TRUE(r) << r.error().display();
    // The auth mode belongs to the command and not to the global options, so it follows "ls" while
    // the paths, region and endpoint come before "qo-zub".
    EXPECT_EQ(*r, (Argv{"--output=json", "--profile=default", "--config-path=/cfg/config.toml", "--region=cn-1",
                        "--endpoint=https://zub.example", "qo-zub", "ls", "--auth-mode=unified"}));
    // The control endpoint is refused although g never sets one, so a setting that serve left
    // empty is closed to callers too. The last row gives the profile as a number: a wrong type is
    // refused like a wrong value, not dropped.
    for (auto [name, value] : std::vector<std::pair<std::string, json>>{{"endpoint", "http://evil.example"},
                                                                         {"control_endpoint", "http://evil.example"},
                                                                         {"region", "other"},
                                                                         {"profile", "prod"},
                                                                         {"profile", 7}}) {
        auto bad = mcp_tool_argv(g, "qo-zub ls", {{name, value}}, "mirel-cli");
        ASSERT_FALSE(bad) << name;
        // Comparing only the common part of the message lets one check cover all the settings in
        // the list.
        EXPECT_NE(bad.error().message().find("cannot change the value serve was started with"), std::string::npos);
    }
}

TEST(McpToolArgv, Refusals) {
    struct Case {
        std::string command;
        json args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"qo-zub nope", json::object(), "unknown typed MCP command 'qo-zub nope'"},
        {"qo-zub ls", {{"zzz", 1}, {"aaa", 1}}, "unknown argument 'aaa' for MCP tool 'qo-zub ls'"},
        {"qo-zub ls", {{"include_parent", 1}}, "unknown argument 'include_parent' for MCP tool 'qo-zub ls'"},
        {"qo-zub ls", {{"bucket", {{"a", 1}}}}, "MCP typed command arguments must be scalar values or arrays"},
        {"qo-zub ls", {{"path", json::array({json::object()})}},
         "MCP typed command arguments must be scalar values or arrays"},
        {"qo-zub cp", {{"destination", "zub://b/k"}}, "missing required argument 'source' for MCP tool 'qo-zub cp'"},
        {"qo-zub ls", {{"path", std::string("zub://b/\0x", 10)}}, "MCP tool argument 'value' must not contain NUL"},
        {"qo-zub ls", {{"bucket", std::string("b\0", 2)}}, "MCP tool argument '--bucket' must not contain NUL"},
        {"qo-zub ls", {{"output", std::string("json\0", 5)}}, "MCP tool argument '--output' must not contain NUL"},
    };
    for (const auto& c : cases) {
        auto r = mcp_tool_argv(server_options(), c.command, c.args, "mirel-cli");
        // With the replace handler dump() substitutes bytes that are not valid UTF-8 instead of
        // throwing, so describing a failing row cannot end the test by itself.
        ASSERT_FALSE(r) << c.command << " " << c.args.dump(-1, ' ', false, json::error_handler_t::replace);
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(McpToolArgv, TypedValues) {
    Argv out;
    std::string flag = "--include";
    // Nested arrays are flattened and each scalar gets its own copy of the flag. The null adds
    // nothing, so five elements give four arguments.
    ASSERT_TRUE(push_typed_argument(out, &flag, json::array({"a", json::array({"b"}), 1.5, true, nullptr})));
    EXPECT_EQ(out, (Argv{"--include=a", "--include=b", "--include=1.5", "--include=true"}));
    out.clear();
    // A null flag pointer means positionals: values go out bare, and the number 42 becomes text.
    // The empty string is kept as an empty argument, unlike null, since dropping it would shift
    // the positions after it.
    ASSERT_TRUE(push_typed_argument(out, nullptr, json::array({"x", 42, ""})));
    EXPECT_EQ(out, (Argv{"x", "42", ""}));
    out.clear();
    // An empty array is valid input and leaves the command line as it was; it does not produce a
    // bare "--include".
    ASSERT_TRUE(push_typed_argument(out, &flag, json::array()));
    EXPECT_TRUE(out.empty());
}

// Both config set rows below expect this same text, one for the region and one for the endpoint,
// so the refusal does not depend on which key is being set.
constexpr const char* kConfigSetRefusal =
    "qo_zub_config_set only plans over MCP: a served tool never changes the configuration or credentials files; "
    "run `qo-zub config set` in a terminal instead";
constexpr const char* kConfigInitRefusal =
    "qo_zub_config_init only plans over MCP: a served tool never changes the configuration or credentials files; "
    "run `qo-zub config init` in a terminal instead";

// Calls through a stand-in program: /bin/echo shows the argv it was given.
TEST(McpToolCall, PlansRunsAndRefuses) {
    GlobalArgs g = server_options();
    // The program is what gets executed, while argv0 is the name it is run under. With "mirel-cli"
    // as that name the family word stays in the argv, as in the table above.
    ToolRunner echo{.program = "/bin/echo", .argv0 = "mirel-cli"};

    // Without "execute" the call stops at the plan. The result can be compared as text because
    // dump() writes the sorted keys in a fixed order.
    auto plan = call_mcp_tool(g, "qo_zub_ls", {{"path", "zub://b/"}}, {}, echo);
    ASSERT_TRUE(plan) << plan.error().display();
    EXPECT_FALSE(plan->failed);
    EXPECT_EQ(plan->value.dump(),
              R"({"argv":["--output=json","--profile=default","qo-zub","ls","--","zub://b/"],)"
              R"("command":"qo-zub ls","execution_status":"planned_not_executed"})");

    // The same arguments with execute set to true run the child. Echo joins its arguments with
    // spaces, so its output proves that the child got the planned argv and that "execute" itself
    // was not passed on.
    auto ran = call_mcp_tool(g, "qo_zub_ls", {{"path", "zub://b/"}, {"execute", true}}, {}, echo);
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_FALSE(ran->failed);
    EXPECT_EQ(ran->value["exit_code"], 0);
    EXPECT_EQ(ran->value["stdout"], "--output=json --profile=default qo-zub ls -- zub://b/\n");
    EXPECT_EQ(ran->value["stderr"], "");

    // A child that exits with an error is still a completed call: the result holds a value with
    // the failed flag and the exit code. The error side is used for refusals and for the timeout
    // tested further down.
    ToolRunner falsy{.program = "/bin/false", .argv0 = "mirel-cli"};
    auto failed = call_mcp_tool(g, "qo_zub_ls", {{"execute", true}}, {}, falsy);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->failed);
    EXPECT_EQ(failed->value["exit_code"], 1);

    // `execute` given as a string plans.
    auto str = call_mcp_tool(g, "qo_zub_ls", {{"execute", "true"}}, {}, falsy);
    // The runner is still /bin/false, so a run would have returned exit code 1 instead of this
    // status.
    ASSERT_TRUE(str);
    EXPECT_EQ(str->value["execution_status"], "planned_not_executed");

    struct Refusal {
        std::string tool;
        json args;
        std::string message;
    };
    // Several rows pin down which check wins. Tool names match by exact case. An unknown "force"
    // is reported before the config refusal, even with execute set. A null request is a type
    // error, whereas a missing one is "required". The "@/etc/passwd" row has no "execute", so file
    // paths are turned away while planning too.
    for (const auto& c : std::vector<Refusal>{
             {"QO_ZUB_LS", json::object(), "unknown MCP tool 'QO_ZUB_LS'"},
             {"qo_zub_ls", json::array(), "qo_zub_ls arguments must be a JSON object"},
             {"qo_zub_ls", {{"nope", 1}}, "unknown argument 'nope' for MCP tool 'qo-zub ls'"},
             {"qo_zub_serve", {{"mcp", true}, {"execute", true}},
              "qo_zub_serve MCP tool only supports planning; omit execute=true and use dry_run/describe"},
             {"qo_zub_config_set", {{"execute", true}, {"key", "region"}, {"value", "r1"}}, kConfigSetRefusal},
             {"qo_zub_config_set", {{"execute", true}, {"key", "endpoint"}, {"value", "http://other-host"}},
              kConfigSetRefusal},
             {"qo_zub_config_init", {{"execute", true}}, kConfigInitRefusal},
             // `force` is no gate here: the agent could set it itself.
             {"qo_zub_config_set", {{"execute", true}, {"force", true}, {"key", "region"}, {"value", "r1"}},
              "unknown argument 'force' for MCP tool 'qo-zub config set'"},
             {"qo_zub_api", json::array(), "qo_zub_api arguments must be a JSON object"},
             {"qo_zub_api", {{"request", nullptr}}, "qo_zub_api request must be a JSON object or JSON string"},
             {"qo_zub_api", {{"execute", true}}, "--request is required"},
             {"qo_zub_api", {{"request", "file:///etc/passwd"}, {"execute", true}},
              "qo_zub_api request must be inline JSON (a file path is not accepted)"},
             {"qo_zub_api", {{"request", "@/etc/passwd"}}, "qo_zub_api request must be inline JSON (a file path is not accepted)"},
         }) {
        auto r = call_mcp_tool(g, c.tool, c.args, {}, echo);
        ASSERT_FALSE(r) << c.tool << " " << c.args.dump();
        EXPECT_EQ(r.error().message(), c.message);
    }
    // Planning a configuration change still shows its command line.
    auto plan_set = call_mcp_tool(g, "qo_zub_config_set", {{"key", "region"}, {"value", "r1"}}, {}, echo);
    ASSERT_TRUE(plan_set) << plan_set.error().display();
    // Key and value are positionals, so they come after "--" in the order the command defines, not
    // as options.
    EXPECT_EQ(plan_set->value["argv"],
              json({"--output=json", "--profile=default", "qo-zub", "config", "set", "--", "region", "r1"}));
}

// A child gets what the run set for itself and the run's last request id
// over the environment the server inherited; without an id of its own the
// inherited one passes on unchanged.
TEST(McpToolCall, ChildGetsTheRunsVariablesAndLastRequestId) {
    test::TempDir dir;
    // Prints the three variables with "|" between them, so an empty one would still show up as a
    // gap. The test never sets the third, so the "1" expected for it must come from the tool call.
    auto script = dir.write("env.sh", "#!/bin/sh\nprintf '%s|%s|%s' \"$MIREL_ZUB_CONFIG_BINARY\" "
                                      "\"$ZUB_LAST_REQUEST_ID\" \"$MIREL_SERVED_TOOL_CALL\"\n");
    // The runner starts the script by its path, which needs the execute bit.
    chmod(script.c_str(), 0755);
    ToolRunner show{.program = script.string(), .argv0 = "mirel-cli"};
    // These two guards change the environment of the test process, which plays the part of the
    // server the child inherits from.
    test::EnvGuard binary("MIREL_ZUB_CONFIG_BINARY", "zub");
    test::EnvGuard inherited("ZUB_LAST_REQUEST_ID", "from-parent");
    GlobalArgs g = server_options();
    // The tracker exists from the start but holds no id yet. This is the case in which the
    // inherited "from-parent" has to survive.
    g.request_trace = RequestTracker::create();
    // The lambda returns a string, so ASSERT, which returns without a value, cannot be used.
    // EXPECT records the failure and the conditional below avoids reading a missing value. It
    // captures g by reference, so the second call sees the changes made after the first.
    auto stdout_of = [&] {
        auto r = call_mcp_tool(g, "qo_zub_ls", {{"execute", true}}, {}, show);
        EXPECT_TRUE(r) << r.error().display();
        return r ? r->value["stdout"].get<std::string>() : std::string();
    };
    EXPECT_EQ(stdout_of(), "zub|from-parent|1");
    // The run's own value has to beat the inherited one: the variable is still "zub" in the
    // process, and the child must see "qo-zub".
    g.child_env["MIREL_ZUB_CONFIG_BINARY"] = "qo-zub";
    g.request_trace->record("rid-7", false);
    EXPECT_EQ(stdout_of(), "qo-zub|rid-7|1");
}

TEST(McpToolCall, DeadlineEndsTheChildWithTheTimeoutError) {
    test::TempDir dir;
    // With exec the shell is replaced by sleep, so the process that the runner ends is the
    // sleeping one and no grandchild is left to hold the output open.
    auto script = dir.write("slow.sh", "#!/bin/sh\nexec sleep 30\n");
    chmod(script.c_str(), 0755);
    ToolRunner slow{.program = script.string(), .argv0 = "mirel-cli"};
    // The deadline is far below the 30 seconds of sleep, so the child cannot finish first. The
    // message below reports these 200 ms as 1 second, not as 0.
    slow.limits.deadline = std::chrono::milliseconds(200);
    slow.limits.kill_grace = std::chrono::milliseconds(200);
    auto r = call_mcp_tool(server_options(), "qo_zub_ls", {{"execute", true}}, {}, slow);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Validation error: MCP typed command 'qo-zub ls' timed out after 1 seconds");
}

}  // namespace
}  // namespace mirel::zub::handler::meta

namespace mirel::zub::handler::meta {
namespace {

// The raw API tool runs in-process with serve's own profile and endpoint:
// refused without force before any profile work, sent with it.
TEST(McpToolCall, RawApiToolSendsInProcess) {
    test::ZubFake fake;
    test::TempDir dir;
    // The file names no endpoint. The one the call uses is set on g below and points at the fake.
    auto cfg = dir.write("config.toml", "[default]\nregion = \"cn-north\"\naccess_key_id = \"AKFAKE\"\n"
                                        "secret_access_key = \"fake-secret\"\n");
    test::EnvGuard binary("MIREL_ZUB_CONFIG_BINARY", "qo-zub");
    GlobalArgs g = server_options();
    g.config_path = cfg;
    g.endpoint = fake.endpoint();
    // Passed once as an object and once as its dumped text, which covers both accepted forms of
    // the request.
    const json request = {{"method", "PUT"}, {"endpoint_kind", "bucket"}, {"bucket", "made-by-tool"}};

    auto refused = call_mcp_tool(g, "qo_zub_api", {{"request", request}, {"execute", true}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "raw API method 'PUT' requires --force because it may mutate remote state");
    // The refusal has to come before anything is sent, so the fake must not have seen a single
    // request.
    EXPECT_EQ(fake.request_count(), 0u);

    // Arguments naming another profile or endpoint change nothing here.
    auto sent = call_mcp_tool(g, "qo_zub_api", {{"request", request.dump()}, {"execute", true}, {"force", true},
                                                {"endpoint", "http://evil.example"}, {"profile", "other"}});
    ASSERT_TRUE(sent) << sent.error().display();
    EXPECT_EQ(sent->value["command"], "qo-zub api");
    EXPECT_EQ(sent->value["success"], true);
    // The bucket exists in the fake, so the request went to serve's endpoint. Unlike the typed
    // tools, which refuse a different endpoint, this one ignores it.
    EXPECT_TRUE(fake.bucket_exists("made-by-tool"));
}

}  // namespace
}  // namespace mirel::zub::handler::meta

namespace mirel::zub::handler::meta {
namespace {

// What serve resolved at start goes into every child's command line, so that
// a later change of the files cannot redirect a call; a call cannot change it.
TEST(McpServePin, ChildArgvCarriesWhatServeResolved) {
    test::EnvGuard binary("MIREL_ZUB_CONFIG_BINARY", "qo-zub");
    // Keeps values from the shell that runs the tests out of the resolved settings, which would
    // otherwise break the exact comparisons.
    test::EnvGuard no_endpoint("ZUB_ENDPOINT", std::nullopt), no_region("ZUB_REGION", std::nullopt),
        no_control("ZUB_CONTROL_ENDPOINT", std::nullopt);
    // In TOML a key belongs to the table header above it. These lines must therefore come before
    // "[default.qo-zub]" in the rows below, or the keys would land in the wrong table.
    const std::string keys = "access_key_id = \"AK\"\nsecret_access_key = \"SK\"\n";
    struct Case {
        const char* what;
        std::string config;
        std::optional<std::string> cli_endpoint;
        Argv pinned;
    };
    const std::vector<Case> cases = {
        {"from the file",
         "[default]\nregion = \"cn-north\"\nendpoint = \"http://a.example\"\n" + keys +
             "[default.qo-zub]\ncontrol_endpoint = \"http://ctl.example\"\n",
         std::nullopt,
         {"--region=cn-north", "--endpoint=http://a.example", "--control-endpoint=http://ctl.example"}},
        {"command line beats the file",
         "[default]\nregion = \"cn-north\"\nendpoint = \"http://a.example\"\n" + keys, "http://b.example",
         {"--region=cn-north", "--endpoint=http://b.example"}},
        {"edition section", "[default]\nregion = \"r1\"\n" + keys + "[default.qo-zub]\nendpoint = \"http://s.example\"\n",
         std::nullopt, {"--region=r1", "--endpoint=http://s.example"}},
        {"control endpoint derived from the data endpoint",
         "[default]\nregion = \"r1\"\nendpoint = \"https://zub-r1.example.com\"\n" + keys, std::nullopt,
         {"--region=r1", "--endpoint=https://zub-r1.example.com", "--control-endpoint=https://zub-control-r1.example.com"}},
        {"nothing resolves: nothing pinned", "[other]\nregion = \"x\"\n", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        GlobalArgs g = server_options();
        g.config_path = dir.write("config.toml", c.config);
        g.credentials_path = dir.write("credentials.toml", "schema_version = 1\n");
        g.endpoint = c.cli_endpoint;
        // Resolving reads the files and the result is stored in g, so this has to happen before
        // the first command line is built and before the file is removed below.
        mcp::pin_settings(g, serve_pinned_settings(g));
        auto argv = mcp_tool_argv(g, "qo-zub ls", json::object(), "mirel-cli");
        ASSERT_TRUE(argv) << c.what << ": " << argv.error().display();
        // The file paths stay in the argv next to the pinned values, in the order config path,
        // credentials path, region, endpoint, control endpoint.
        Argv expected = {"--output=json", "--profile=default", "--config-path=" + g.config_path->string(),
                         "--credentials-path=" + g.credentials_path->string()};
        expected.insert(expected.end(), c.pinned.begin(), c.pinned.end());
        expected.insert(expected.end(), {"qo-zub", "ls"});
        EXPECT_EQ(*argv, expected) << c.what;
        if (!c.pinned.empty()) {
            // The files may change after start; the pinned values do not.
            std::filesystem::remove(*g.config_path);
            auto again = mcp_tool_argv(g, "qo-zub ls", json::object(), "mirel-cli");
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, expected) << c.what;
            // Pinned values are protected in the same way as those given on the command line: a
            // call that names another endpoint fails instead of replacing it.
            auto redirect = mcp_tool_argv(g, "qo-zub ls", {{"endpoint", "http://other-host"}}, "mirel-cli");
            EXPECT_FALSE(redirect) << c.what;
        }
    }
}

}  // namespace
}  // namespace mirel::zub::handler::meta

// Every drive MCP tool's planned command line goes through the program's own
// parser and reads back as the command and values the tool call asked for.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/unified_cli.hpp"
#include "filaro/handler/meta/registry.hpp"
#include "filaro/handler/meta/utilities.hpp"

namespace mirel::app {
namespace {

using nlohmann::json;

// The label can hold more than the command, because an action argument selects a subcommand:
// "qo-filaro api" with group "instance" and action "create" parses as "qo-filaro api instance
// create".
struct ToolCase {
    std::string command;
    json args;
    std::string label;  // the parsed command's label
};

// Each tool call is planned into an argv, which is then parsed like a typed command line, so a
// tool whose arguments and parser disagree fails here. Planning and parsing are asserted before
// their results are read, and a failure message carries the command.
TEST(FilaroToolPlans, EveryToolParsesWithTheRealParser) {
    // Several values start with a dash, such as "-odd name.txt", "-1GB" and "-cn-x", since these
    // would be read as options if the plan placed them carelessly. Some rows name the target by
    // one path and others by separate instance, space and file arguments, so both forms are
    // covered.
    const std::vector<ToolCase> cases = {
        {"qo-filaro cp", {{"source", "-odd name.txt"}, {"destination", "filaro://i/s/"}, {"recursive", true},
                          {"include", {"*.md"}}, {"batch-concurrency", 4}, {"overwrite-strategy", "newer"}},
         "qo-filaro cp"},
        {"qo-filaro mv", {{"source", "filaro://i/s/a"}, {"destination", "filaro://i/s/b"}, {"force", true}}, "qo-filaro mv"},
        {"qo-filaro sync", {{"source", "./d"}, {"destination", "filaro://i/s/d"}, {"delete", true}, {"size-only", true}},
         "qo-filaro sync"},
        {"qo-filaro crt", {{"path", "filaro://inst/sp"}, {"index-enabled", true}, {"owner-type", "group"}}, "qo-filaro crt"},
        {"qo-filaro del", {{"path", "filaro://inst"}, {"force", true}}, "qo-filaro del"},
        {"qo-filaro rm", {{"path", "filaro://i/s/d/"}, {"recursive", true}, {"recursive-delete-mode", "direct"},
                          {"force", true}},
         "qo-filaro rm"},
        {"qo-filaro ls", {{"path", "filaro://i/s/docs/"}, {"max-keys", 100}, {"human-readable", true},
                          {"dry_run", true}},
         "qo-filaro ls"},
        {"qo-filaro stat", {{"instance", "i"}, {"space", "s"}, {"file", "a.txt"}}, "qo-filaro stat"},
        {"qo-filaro du", {{"path", "filaro://i/s/docs"}, {"top-k", 3}, {"storage-price", {"STANDARD=0.1"}}}, "qo-filaro du"},
        {"qo-filaro find", {{"path", "filaro://i/s/docs"}, {"name", "*.txt"}, {"size", "-1GB"}, {"mtime", "-7d"}},
         "qo-filaro find"},
        {"qo-filaro cat", {{"instance", "i"}, {"space", "s"}, {"folder", "docs"}, {"file", "a.txt"}}, "qo-filaro cat"},
        {"qo-filaro put", {{"path", "filaro://i/s/a.gz"}, {"content-type", "application/gzip"}, {"no-clobber", true}},
         "qo-filaro put"},
        {"qo-filaro mkdir", {{"instance", "i"}, {"space", "s"}, {"folder", "new/deep"}, {"parents", true}}, "qo-filaro mkdir"},
        {"qo-filaro capabilities", json::object(), "qo-filaro capabilities"},
        {"qo-filaro api", {{"group", "instance"}, {"action", "create"}, {"request", "{\"name\":\"demo\"}"}},
         "qo-filaro api instance create"},
        {"qo-filaro config", {{"action", "set"}, {"key", "region"}, {"value", "-cn-x"}}, "qo-filaro config set"},
        {"qo-filaro completion", {{"shell", "bash"}}, "qo-filaro completion"},
        {"qo-filaro serve", {{"mcp", true}, {"transport", "sse"}, {"port", 9090}}, "qo-filaro serve"},
        {"qo-filaro skill", {{"action", "export"}, {"name", "ls"}, {"dir", "./out"}, {"language", "zh"}},
         "qo-filaro skill export"},
        {"qo-filaro doctor", json::object(), "qo-filaro doctor"},
        {"qo-filaro auth", {{"action", "login"}, {"instance", "inst-1"}, {"auth-endpoint", "https://a.example"}},
         "qo-filaro auth login"},
    };
    // A tool added to the registry without a row here makes the sizes differ and stops the test
    // before the loop.
    ASSERT_EQ(cases.size(), filaro::filaro_registry().size());
    GlobalArgs g;
    for (const auto& c : cases) {
        auto argv = filaro::filaro_mcp_argv_for(g, filaro::cli::FilaroAuthMode::Oauth, c.command, c.args, false);
        ASSERT_TRUE(argv) << c.command << ": " << argv.error().display();
        // The plan starts after the program name, while the parser expects one in front.
        Args full{"mirel-cli"};
        full.insert(full.end(), argv->begin(), argv->end());
        auto parsed = parse_unified_cli(full);
        ASSERT_TRUE(parsed) << c.command << ": " << parsed.error().message << "\n" << json(full).dump();
        EXPECT_EQ(parsed->family, CommandFamily::Drive);
        EXPECT_EQ(parsed->label, c.label) << json(full).dump();
        // The mode went in as an enum value and has to come back from the parsed line as text.
        EXPECT_EQ(parsed->auth_mode, std::optional<std::string>("oauth"));
        // The command is a variant that may be absent, so it is checked before being dereferenced.
        // The get_if blocks below then run only for the rows that produced their alternative.
        ASSERT_TRUE(parsed->drive_cmd);
        const auto& cmd = *parsed->drive_cmd;
        // Values that begin with "-" arrive as values, never as options.
        if (const auto* cp = std::get_if<filaro::cli::CpArgs>(&cmd)) {
            EXPECT_EQ(cp->source, "-odd name.txt");
            // The call gave an array of one pattern, which becomes one flag and arrives as a
            // single text, not a list.
            EXPECT_EQ(cp->include, std::optional<std::string>("*.md"));
            EXPECT_EQ(cp->batch_concurrency, std::optional<std::uint64_t>(4));
        }
        if (const auto* find = std::get_if<filaro::cli::FindArgs>(&cmd)) {
            EXPECT_EQ(find->path, std::optional<std::string>("filaro://i/s/docs"));
            // The size must survive with its leading dash, as it would otherwise look like a
            // cluster of short options.
            EXPECT_EQ(find->size, std::optional<std::string>("-1GB"));
        }
        if (const auto* put = std::get_if<filaro::cli::PutArgs>(&cmd)) {
            EXPECT_EQ(put->path, std::optional<std::string>("filaro://i/s/a.gz"));
        }
        // The storage price is given as an array, and the path that follows must not be taken as
        // one more of its values.
        if (const auto* du = std::get_if<filaro::cli::DuArgs>(&cmd)) {
            EXPECT_EQ(du->path, std::optional<std::string>("filaro://i/s/docs"));
        }
        if (const auto* cfg = std::get_if<ConfigCommand>(&cmd)) { EXPECT_EQ(cfg->action->value, "-cn-x"); }
        if (const auto* auth = std::get_if<filaro::cli::AuthCommand>(&cmd)) {
            EXPECT_EQ(auth->action->login.instance, std::optional<std::string>("inst-1"));
        }
        // The call spells this name with an underscore, and it is a global option, so it lands in
        // the global arguments and not in those of ls.
        if (c.command == "qo-filaro ls") { EXPECT_TRUE(parsed->global.dry_run); }
    }
}

// Covers the planning step on its own: first the calls it refuses and their messages, then the
// exact argv it builds. Whatever planning lets through is left to the command's parser, which is
// why some calls accepted here are refused when parsed.
TEST(FilaroToolPlans, RefusedArguments) {
    GlobalArgs g;
    // This is the value that serve was started with in these cases: a call may repeat "prod" but
    // may not ask for "other".
    g.profile = "prod";
    // An empty string means that the call was planned, so the comparisons with "" below expect
    // acceptance.
    auto err = [&](const std::string& command, const json& args) {
        auto r = filaro::filaro_mcp_argv(g, command, args);
        return r ? std::string() : r.error().display();
    };
    EXPECT_EQ(err("qo-filaro nope", json::object()), "Validation error: unknown typed MCP command 'qo-filaro nope'");
    // Being a global option does not make a name valid for a tool: ls takes dry_run in the test
    // above, but not no_color. The message repeats the name just as the caller spelled it.
    EXPECT_EQ(err("qo-filaro ls", {{"no_color", true}}),
              "Validation error: unknown argument 'no_color' for MCP tool 'qo-filaro ls'");
    EXPECT_NE(err("qo-filaro ls", {{"control_endpoint", "x"}}).find("control_endpoint"), std::string::npos);
    EXPECT_EQ(err("qo-filaro completion", json::object()),
              "Validation error: missing required argument 'shell' for MCP tool 'qo-filaro completion'");
    // The doubled braces make "columns" a JSON object, {"a": 1}, and not a list of lists.
    EXPECT_EQ(err("qo-filaro ls", {{"columns", {{"a", 1}}}}),
              "Validation error: MCP typed command arguments must be scalar values or arrays");
    EXPECT_NE(err("qo-filaro ls", {{"profile", "other"}}).find("cannot change the value serve was started with"),
              std::string::npos);
    EXPECT_EQ(err("qo-filaro ls", {{"profile", "prod"}}), "");
    // An array is accepted for a flag, one element for each time the flag is given.
    EXPECT_EQ(err("qo-filaro du", {{"storage-price", {"A=1", "B=2"}}}), "");
    // The request has to hold the JSON text itself, as in the "create" row above; a reference to a
    // file is refused at planning.
    EXPECT_NE(err("qo-filaro api", {{"group", "g"}, {"action", "a"}, {"request", "file:///etc/passwd"}})
                  .find("file:// is not read"),
              std::string::npos);
    // The login row above passes an instance too; with the action "status" the same call is
    // refused.
    EXPECT_NE(err("qo-filaro auth", {{"action", "status"}, {"instance", "i"}}).find("requires action login"),
              std::string::npos);
    EXPECT_NE(err("qo-filaro config", json::object()).find("missing required argument 'action'"), std::string::npos);
    // The stat tool builds its line and leaves a missing flag to the parser.
    EXPECT_EQ(err("qo-filaro stat", json::object()), "");
    // An array gives a repeated flag, or several positional values; the
    // command's own parser judges how many it takes.
    const std::vector<std::string> head{"--output=json", "--profile=default", "qo-filaro", "cp"};
    // The tail is what follows the fixed head: flags in --name=value form, then "--", then the
    // positional values. With that separator, a value that begins with a dash cannot be read as an
    // option.
    struct Listed {
        json args;
        std::vector<std::string> tail;
    };
    // Nested arrays are flattened and an empty one adds no word: in the third row the source ["a",
    // ["b", "c"]] gives a, b and c, and the destination gives nothing.
    const Listed listed[] = {
        {{{"source", "a"}, {"destination", "filaro://i/s/"}, {"include", {"*.a", "*.b"}}},
         {"--include=*.a", "--include=*.b", "--", "a", "filaro://i/s/"}},
        {{{"source", {"a", "b"}}, {"destination", "filaro://i/s/"}}, {"--", "a", "b", "filaro://i/s/"}},
        {{{"source", {"a", {"b", "c"}}}, {"destination", json::array()}}, {"--", "a", "b", "c"}},
        {{{"source", "a"}, {"destination", "d"}, {"batch-concurrency", {2, 3}}},
         {"--batch-concurrency=2", "--batch-concurrency=3", "--", "a", "d"}},
    };
    for (const auto& c : listed) {
        auto argv = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro cp", c.args);
        ASSERT_TRUE(argv) << c.args.dump() << ": " << argv.error().display();
        auto want = head;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(*argv, want) << c.args.dump();
    }
    // More values than the command takes are the parser's refusal, never a
    // value dropped without a word.
    for (const auto& c : listed) {
        // The loop above has already asserted that each row can be planned, so the result is
        // dereferenced without a check. Each row holds one value too many for cp: two include
        // patterns, three positional values or two concurrency numbers.
        auto argv = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro cp", c.args);
        Args full{"mirel-cli"};
        full.insert(full.end(), argv->begin(), argv->end());
        auto parsed = parse_unified_cli(full);
        EXPECT_FALSE(parsed) << c.args.dump();
    }
    // An object is refused inside an array too, even next to a valid element such as "*.a".
    EXPECT_EQ(err("qo-filaro cp", {{"source", "a"}, {"destination", "d"}, {"include", {"*.a", {{"x", 1}}}}}),
              "Validation error: MCP typed command arguments must be scalar values or arrays");
    // With nothing asked for, the plan is just the head: JSON output, the profile "default"
    // because GlobalArgs names none, and the command words.
    auto plain = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro ls", json::object());
    EXPECT_EQ(*plain, (std::vector<std::string>{"--output=json", "--profile=default", "qo-filaro", "ls"}));
    // A switch given as the text "true" or "false" is that switch; any other
    // value is refused rather than dropped.
    auto flags = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro ls",
                                         {{"marker", nullptr}, {"human-readable", "true"}, {"output", 7}});
    // A null marker counts as not given, and the "output" of 7 leaves the fixed --output=json as
    // it is.
    EXPECT_EQ(*flags,
              (std::vector<std::string>{"--output=json", "--profile=default", "qo-filaro", "ls", "--human-readable"}));
    // "false" leaves the switch out instead of passing it with a value. A global option such as
    // quiet goes before the family word, not behind the command.
    auto off = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro ls", {{"human-readable", "false"}, {"quiet", "true"}});
    EXPECT_EQ(*off, (std::vector<std::string>{"--output=json", "--profile=default", "--quiet", "qo-filaro", "ls"}));
    // The message quotes a text value, as in "yes", but names other values by their JSON type, so
    // 1 is reported as number.
    for (const json& bad : {json("yes"), json(1), json::array({true}), json::object()})
        EXPECT_EQ(err("qo-filaro ls", {{"human-readable", bad}}),
                  "Validation error: argument 'human-readable' for MCP tool 'qo-filaro ls' is a switch: give true or "
                  "false, not " + (bad.is_string() ? bad.dump() : std::string(bad.type_name())));
    // `confirm` belongs to the critical tools only, passed as the global option.
    auto rm = filaro::filaro_mcp_argv(GlobalArgs{}, "qo-filaro rm",
                                      {{"path", "filaro://i/s/a"}, {"force", true}, {"confirm", "filaro://i/s/a"}});
    ASSERT_TRUE(rm) << rm.error().display();
    // Only its presence is checked here, not its place in the line.
    EXPECT_NE(std::find(rm->begin(), rm->end(), "--confirm=filaro://i/s/a"), rm->end());
    // Confirming means repeating the target, so a plain true is not enough.
    EXPECT_EQ(err("qo-filaro rm", {{"path", "filaro://i/s/a"}, {"confirm", true}}),
              "Validation error: argument 'confirm' for MCP tool 'qo-filaro rm' must be the exact target as text");
    EXPECT_EQ(err("qo-filaro cp", {{"source", "a"}, {"destination", "b"}, {"confirm", "b"}}),
              "Validation error: unknown argument 'confirm' for MCP tool 'qo-filaro cp'");
}

}  // namespace
}  // namespace mirel::app

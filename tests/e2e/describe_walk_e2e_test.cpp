// Every command the three programs list in their capabilities answers
// --describe, and every option a description names is one the program's own
// parser takes: an agent that follows a description is never refused.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/unified_cli.hpp"
#include "cli/spec.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;

namespace {

std::vector<std::string> words_of(const std::string& command) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < command.size()) {
        auto end = command.find(' ', at);
        if (end == std::string::npos) end = command.size();
        if (end > at) out.push_back(command.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// What the parser takes on the command `words` (family word first): the
// command's own options with their hidden aliases and its positional ids,
// and the global options declared above it; for a group, also what its
// subcommands take and `action`, the parameter that names the subcommand.
// Empty when the tree has no such command.
std::set<std::string> accepted_names(const std::vector<std::string>& words) {
    namespace cli = mirel::cli;
    std::set<std::string> names;
    auto add = [&](const cli::CommandSpec& c, bool globals_only) {
        for (const auto& a : c.args) {
            if (globals_only && !a.global) continue;
            if (a.positional()) {
                names.insert(std::string(a.id));
                continue;
            }
            if (!a.long_name.empty()) names.insert(std::string(a.long_name));
            for (auto alias : a.aliases) names.insert(std::string(alias));
        }
    };
    const cli::CommandSpec* cmd = &mirel::app::unified_command();
    for (const auto& w : words) {
        add(*cmd, true);
        cmd = cli::find_subcommand(*cmd, w);
        if (!cmd) return {};
    }
    add(*cmd, false);
    for (const auto& sub : cmd->subcommands) add(sub, false);
    if (!cmd->subcommands.empty()) names.insert("action");
    return names;
}

struct Answer {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class DescribeWalkE2E : public ::testing::Test {
protected:
    TempDir home;

    ProcessOptions options() const {
        auto o = mirel::test::zub_cli_options({.home = home.path(), .cwd = home.path(), .max_retry_count = std::nullopt});
        for (auto n : {"FILARO_AUTH_MODE", "FILARO_ENDPOINT", "FILARO_ACCESS_KEY", "FILARO_SECRET_KEY", "MIREL_LOG"})
            o.env.emplace_back(n, std::nullopt);
        return o;
    }

    // The capability rows the program itself lists (the full view).
    json rows(const std::string& program) const {
        auto r = run_process({built_program(program).string(), "capabilities", "--view", "full", "--output", "json"},
                             options());
        EXPECT_EQ(r.exit_code, 0) << program << "\n" << r.err;
        return json::parse(r.out)["data"]["capabilities"];
    }

    // `program <command words> --describe --output json` for every command,
    // all run by one shell so the walk stays quick.
    std::vector<Answer> describe_all(const std::string& program, const std::vector<std::vector<std::string>>& commands) {
        const std::string exe = built_program(program).string();
        std::string script = "cd \"$HOME\" || exit 3\n";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::string line = "'" + exe + "'";
            for (std::size_t k = 1; k < commands[i].size(); ++k) line += " '" + commands[i][k] + "'";
            const std::string n = std::to_string(i);
            // Four at a time: each answer goes to its own files.
            script += "{ " + line + " --describe --output json >out." + n + " 2>err." + n + " </dev/null; echo $? >rc." +
                      n + "; } &\n";
            if (i % 4 == 3) script += "wait\n";
        }
        script += "wait\n";
        auto r = run_process({"/bin/bash", "--norc", "--noprofile", "-c", script}, options());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<Answer> out;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            auto file = [&](const char* stem) { return mirel::test::read_file(home.path() / (stem + std::to_string(i))); };
            Answer a;
            a.exit_code = std::stoi("0" + file("rc."));
            a.out = file("out.");
            a.err = file("err.");
            out.push_back(std::move(a));
        }
        return out;
    }

    // A command whose Parts refuse it without a target even under --describe
    // (zub ls) answers when given the target of its own first example.
    Answer describe_example(const std::string& program, const json& row) const {
        std::string stage;
        for (const auto& e : row.value("examples", json::array())) {
            const std::string ex = e.get<std::string>();
            const auto at = ex.find(program + " ");
            if (at == std::string::npos) continue;
            stage = ex.substr(at, ex.find(" | ", at) == std::string::npos ? std::string::npos : ex.find(" | ", at) - at);
            break;
        }
        std::vector<std::string> argv = words_of(stage);
        if (argv.empty()) return {};
        argv[0] = built_program(program).string();
        argv.insert(argv.end(), {"--describe", "--output", "json"});
        auto r = run_process(argv, options());
        return {r.exit_code, r.out, r.err};
    }

    // Every parameter the description lists as a command-line flag (or a
    // row parameter, which has no location) is one the parser of that command
    // takes. Path, query, header and body names are the service's (a path
    // element such as "object" is given as the target, not as an option).
    static void expect_parameters_accepted(const std::string& command, const json& data) {
        if (!data.is_object() || !data.contains("parameters")) return;
        const auto accepted = accepted_names(words_of(command));
        ASSERT_FALSE(accepted.empty()) << command << ": not a command of the parser";
        for (const auto& p : data["parameters"]) {
            const std::string location = p.value("location", "");
            if (!location.empty() && location != "flag") continue;
            const std::string name = p.value("name", "");
            EXPECT_TRUE(accepted.contains(name)) << command << " --describe lists '" << name
                                                 << "', which its parser refuses";
        }
    }

    // Each command the program lists answers --describe with a success
    // envelope, and what it lists as options its parser takes.
    // Gives the rows and their answers (data) for further checks.
    void walk(const std::string& program, json* rows_out = nullptr, std::vector<json>* data_out = nullptr) {
        const json listed = rows(program);
        ASSERT_TRUE(listed.is_array() && !listed.empty());
        if (rows_out) *rows_out = listed;
        std::vector<std::vector<std::string>> commands;
        for (const auto& row : listed) commands.push_back(words_of(row["command"].get<std::string>()));
        auto answers = describe_all(program, commands);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const std::string command = listed[i]["command"];
            if (answers[i].exit_code != 0) answers[i] = describe_example(program, listed[i]);
            const Answer& a = answers[i];
            ASSERT_EQ(a.exit_code, 0) << command << "\n" << a.err;
            const json env = json::parse(a.out);
            ASSERT_EQ(env["success"], true) << command << "\n" << a.out;
            expect_parameters_accepted(command, env["data"]);
            if (data_out) data_out->push_back(env["data"]);
        }
    }
};

TEST_F(DescribeWalkE2E, PublicEdition) { walk("qo-zub-cli"); }
TEST_F(DescribeWalkE2E, Drive) { walk("qo-filaro-cli"); }

// The internal edition answers from its own rows (never the public edition's
// record, whose options this edition may refuse), for
// every command whose --describe is a description (capabilities, config,
// doctor and serve print their own documents instead).
TEST_F(DescribeWalkE2E, InternalEditionFromItsOwnRows) {
    json listed;
    std::vector<json> answers;
    ASSERT_NO_FATAL_FAILURE(walk("zub-cli", &listed, &answers));
    ASSERT_EQ(listed.size(), 19u);
    ASSERT_EQ(answers.size(), listed.size());
    const std::set<std::string> own_documents = {"zub capabilities", "zub config", "zub doctor", "zub serve"};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const json& row = listed[i];
        const std::string command = row["command"];
        if (own_documents.contains(command)) continue;
        SCOPED_TRACE(command);
        const json& data = answers[i];
        EXPECT_EQ(data["command"], command);
        EXPECT_EQ(data["description"], row["description"]);
        EXPECT_EQ(data["risk_level"], row["risk_level"]);
        EXPECT_EQ(data["supports_dry_run"], row["supports_dry_run"]);
        EXPECT_EQ(data["low_level_apis"], row["api_actions"]);
        // Its describe record lists no parameters, so none of another edition.
        EXPECT_FALSE(data.contains("parameters")) << data.dump();
    }
}

}  // namespace

// The generated completion scripts loaded into the real shells (bash, zsh,
// fish); each test skips when its shell is not installed. PowerShell is not
// available on the build hosts, so its script is checked as text.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pty_process.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> find_shell(const std::string& name) {
    for (auto dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        fs::path p = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(p, ec) || fs::is_symlink(p, ec)) return p;
    }
    return std::nullopt;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

class CompletionShellsE2E : public ::testing::Test {
protected:
    TempDir home;

    ProcessOptions options() const {
        return zub_cli_options({.home = home.path(), .cwd = home.path(), .max_retry_count = std::nullopt});
    }

    // The script as a user extracts it: data.script of the JSON envelope.
    std::string script_for(const std::string& shell) {
        auto r = run_process(zub_cli_argv({"completion", shell}), options());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return json::parse(r.out)["data"]["script"].get<std::string>();
    }

    ProcessResult shell(const fs::path& sh, std::vector<std::string> args) {
        args.insert(args.begin(), sh.string());
        return run_process(args, options());
    }
};

TEST_F(CompletionShellsE2E, BashDefinesTheCompletionAndAnswersQueries) {
    auto bash = find_shell("bash");
    if (!bash) GTEST_SKIP() << "bash is not installed";
    auto file = home.write("zub.bash", script_for("bash"));
    // Each query: the command words typed so far and the expected answers.
    const std::string body = "source '" + file.string() +
                             "' || exit 3\n"
                             "for c in qo-zub qo-zub-cli mirel-cli; do complete -p \"$c\" || exit 4; done\n"
                             "q() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=(); _zub_complete;"
                             " echo \"$*=>${COMPREPLY[*]}\"; }\n"
                             "q qo-zub-cli buck\n"
                             "q qo-zub-cli --dry\n"
                             "q mirel-cli qo\n"
                             "q mirel-cli qo-zub capab\n"
                             "q mirel-cli other buck\n";
    auto r = shell(*bash, {"--norc", "--noprofile", "-c", body});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (auto want : {"complete -o default -F _zub_complete qo-zub\n", "complete -o default -F _zub_complete qo-zub-cli\n",
                      "complete -o default -F _zub_complete mirel-cli\n", "qo-zub-cli buck=>bucket\n",
                      "qo-zub-cli --dry=>--dry-run\n", "mirel-cli qo=>qo-zub\n",
                      "mirel-cli qo-zub capab=>capabilities\n", "mirel-cli other buck=>\n"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(CompletionShellsE2E, ZshRegistersTheFunctionForAllThreeNames) {
    auto zsh = find_shell("zsh");
    if (!zsh) GTEST_SKIP() << "zsh is not installed";
    // zsh loads #compdef files from fpath; the file name becomes the function.
    home.write("zfunc/_qo-zub-cli", script_for("zsh"));
    const std::string body = "fpath=('" + (home.path() / "zfunc").string() +
                             "' $fpath)\n"
                             "autoload -Uz compinit && compinit -u -D\n"
                             "whence -w _qo-zub-cli\n"
                             "for c in qo-zub qo-zub-cli mirel-cli; do echo \"$c=>${_comps[$c]}\"; done\n"
                             "autoload +X _qo-zub-cli && whence -f _qo-zub-cli\n";
    auto r = shell(*zsh, {"-f", "-c", body});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (auto want : {"_qo-zub-cli: function\n", "qo-zub=>_qo-zub-cli\n", "qo-zub-cli=>_qo-zub-cli\n",
                      "mirel-cli=>_qo-zub-cli\n", "'1:command:(qo-zub ", " bucket ", "--dry-run"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(CompletionShellsE2E, FishDefinesTheCompletionAndAnswersQueries) {
    auto fish = find_shell("fish");
    if (!fish) GTEST_SKIP() << "fish is not installed";
    auto file = home.write("zub.fish", script_for("fish"));
    const std::string body = "source '" + file.string() +
                             "'; or exit 3\n"
                             "echo '#buck'; complete -C 'qo-zub-cli buck'\n"
                             "echo '#dry'; complete -C 'qo-zub --dry'\n"
                             "echo '#unified'; complete -C 'mirel-cli qo'\n"
                             "echo '#family'; complete -C 'mirel-cli qo-zub capab'\n"
                             "echo '#defined'; complete -c qo-zub-cli | count\n";
    auto r = shell(*fish, {"--no-config", "-c", body});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::map<std::string, std::vector<std::string>> sections;
    std::string cur;
    for (const auto& l : lines_of(r.out)) {
        if (l.starts_with("#")) cur = l.substr(1);
        else sections[cur].push_back(l.substr(0, l.find('\t')));
    }
    EXPECT_EQ(sections["buck"], std::vector<std::string>{"bucket"}) << r.out;
    EXPECT_EQ(sections["dry"], std::vector<std::string>{"--dry-run"}) << r.out;
    EXPECT_EQ(sections["unified"], std::vector<std::string>{"qo-zub"}) << r.out;
    EXPECT_EQ(sections["family"], std::vector<std::string>{"capabilities"}) << r.out;
    ASSERT_EQ(sections["defined"].size(), 1u) << r.out;
    EXPECT_GT(std::stoi(sections["defined"][0]), 0);
}

TEST_F(CompletionShellsE2E, PowerShellScriptAsText) {
    auto script = script_for("pwsh");
    auto lines = lines_of(script);
    ASSERT_EQ(lines.size(), 4u) << script;
    EXPECT_EQ(lines[0], "Register-ArgumentCompleter -Native -CommandName qo-zub,qo-zub-cli,mirel-cli -ScriptBlock {");
    EXPECT_EQ(lines[1], "  param($wordToComplete, $commandAst, $cursorPosition)");
    EXPECT_TRUE(lines[2].starts_with("  @('qo-zub','")) << lines[2];
    EXPECT_NE(lines[2].find(",'bucket',"), std::string::npos);
    EXPECT_TRUE(lines[2].ends_with("'ParameterValue', $_) }")) << lines[2];
    EXPECT_EQ(lines[3], "}");
    EXPECT_TRUE(script.ends_with("}\n"));
    // Every list item is a single-quoted word: braces and quotes stay balanced.
    auto list = lines[2].substr(4, lines[2].find(')') - 4);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\'') % 2, 0);
    EXPECT_EQ(script_for("powershell"), script);
}

// After the command word a local path is the usual argument: with each
// family's script installed, TAB completes a file name in every shell. The
// line editors insert what completes the typed "./rep", so that is what the
// terminal shows.
TEST_F(CompletionShellsE2E, FileNamesStillCompleteAfterTheCommand) {
    home.write("work/report.txt", "r");
    const fs::path work = home.path() / "work";
    struct Family {
        const char* program;
        const char* function_file;  // zsh takes the function's name from its file
    };
    const Family families[] = {
        {"qo-zub-cli", "_qo-zub-cli"}, {"zub-cli", "_zub-cli"}, {"qo-filaro-cli", "_qo-filaro-cli"}};
    auto script_of = [&](const char* program, const char* shell) {
        auto r = run_process({mirel::test::built_program(program).string(), "completion", shell, "--output", "json"},
                             options());
        EXPECT_EQ(r.exit_code, 0) << program << " " << shell << ": " << r.err;
        return r.exit_code == 0 ? json::parse(r.out)["data"]["script"].get<std::string>() : std::string();
    };
    ProcessOptions at_work = options();
    at_work.cwd = work;
    const std::string typed = " cp ./rep\t";
    for (const auto& f : families) {
        SCOPED_TRACE(f.program);
        if (auto bash = find_shell("bash")) {
            auto file = home.write(std::string(f.program) + ".bash", script_of(f.program, "bash"));
            mirel::test::PtyProcess sh({bash->string(), "--norc", "--noprofile", "-i"}, at_work);
            sh.type("source '" + file.string() + "'\n" + f.program + typed);
            EXPECT_TRUE(sh.wait_for("ort.txt")) << "bash: " << sh.screen();
        }
        if (auto zsh = find_shell("zsh")) {
            const fs::path dir = home.path() / "zfunc" / f.program;
            home.write(fs::path("zfunc") / f.program / f.function_file, script_of(f.program, "zsh"));
            mirel::test::PtyProcess sh({zsh->string(), "-f", "-i"}, at_work);
            sh.type("fpath=('" + dir.string() + "' $fpath); autoload -Uz compinit; compinit -u -D\n" + f.program +
                    typed);
            EXPECT_TRUE(sh.wait_for("ort.txt")) << "zsh: " << sh.screen();
        }
        if (auto fish = find_shell("fish")) {
            auto file = home.write(std::string(f.program) + ".fish", script_of(f.program, "fish"));
            auto r = run_process({fish->string(), "--no-config", "-c",
                                  "source '" + file.string() + "'; or exit 3; complete -C '" + f.program + " cp ./rep'"},
                                 at_work);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find("./report.txt"), std::string::npos) << "fish: " << r.out;
        }
    }
}

}  // namespace

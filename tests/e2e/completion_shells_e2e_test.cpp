// The generated completion scripts loaded into the real shells (bash, zsh,
// fish); each test skips when its shell is not installed. PowerShell is not
// available on the build hosts, so its script is checked as text.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Looks for the name in three fixed folders, in that order, and does not consult PATH. The
// error_code overloads report a missing folder as "no" instead of throwing. An empty result is
// what the tests turn into a skip, and the README test uses it to look for jq as well.
std::optional<fs::path> find_shell(const std::string& name) {
    for (auto dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        fs::path p = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(p, ec) || fs::is_symlink(p, ec)) return p;
    }
    return std::nullopt;
}

// Splits on newlines and drops empty lines, so an index into the result counts non-empty lines.
// The tests that address script lines by number depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// GoogleTest builds a new fixture object for each test, so home is a new directory every time and
// scripts written by one test are not seen by another.
class CompletionShellsE2E : public ::testing::Test {
protected:
    TempDir home;

    // HOME and the working directory are both the temporary directory. A test that needs another
    // working directory changes its own copy of the result, as
    // EveryFamilyCompletesItsCommandWordsOnly does.
    ProcessOptions options() const {
        return zub_cli_options({.home = home.path(), .cwd = home.path(), .max_retry_count = std::nullopt});
    }

    // The script as a user extracts it: data.script of the JSON envelope.
    std::string script_for(const std::string& shell) {
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a string. After a failed run the code still goes on to parse
        // r.out.
        auto r = run_process(zub_cli_argv({"completion", shell}), options());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return json::parse(r.out)["data"]["script"].get<std::string>();
    }

    // args is taken by value, so putting the shell's path in front as argv[0] leaves the caller's
    // list alone.
    ProcessResult shell(const fs::path& sh, std::vector<std::string> args) {
        args.insert(args.begin(), sh.string());
        return run_process(args, options());
    }
};

// Completion is queried without a terminal: q fills in the variables bash sets when Tab is
// pressed, then calls the function directly. The last word is the one being completed, so "q
// mirel-cli qo-zub capab" passes three words and COMP_CWORD is 3 - 1 = 2. Exit status 3 means the
// script did not load, and 4 that a name has no completion registered.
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
    // --norc and --noprofile keep the host's startup files out, so the completions found here come
    // from the sourced script.
    auto r = shell(*bash, {"--norc", "--noprofile", "-c", body});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The newline at the end of each expected text matters. COMPREPLY[*] joins candidates with
    // spaces, so "=>bucket\n" fails if a second candidate follows, and "=>\n" means there was
    // none. It also stops the qo-zub line from being satisfied by the longer qo-zub-cli one.
    for (auto want : {"complete -F _zub_complete qo-zub\n", "complete -F _zub_complete qo-zub-cli\n",
                      "complete -F _zub_complete mirel-cli\n", "qo-zub-cli buck=>bucket\n",
                      "qo-zub-cli --dry=>--dry-run\n", "mirel-cli qo=>qo-zub\n",
                      "mirel-cli qo-zub capab=>capabilities\n", "mirel-cli other buck=>\n"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(CompletionShellsE2E, ZshRegistersTheFunctionForAllThreeNames) {
    auto zsh = find_shell("zsh");
    if (!zsh) GTEST_SKIP() << "zsh is not installed";
    // zsh loads #compdef files from fpath; the file name becomes the function.
    home.write("zfunc/_qo-zub-cli", script_for("zsh"));
    // compinit scans fpath for #compdef files and records in _comps which function serves which
    // command. -u accepts the folders without asking, which would hang or fail with no user
    // present, and -D writes no dump file. autoload only marks a function for loading, so +X is
    // needed to read its body before whence -f can print it.
    const std::string body = "fpath=('" + (home.path() / "zfunc").string() +
                             "' $fpath)\n"
                             "autoload -Uz compinit && compinit -u -D\n"
                             "whence -w _qo-zub-cli\n"
                             "for c in qo-zub qo-zub-cli mirel-cli; do echo \"$c=>${_comps[$c]}\"; done\n"
                             "autoload +X _qo-zub-cli && whence -f _qo-zub-cli\n";
    // -f makes zsh skip the user's startup files, much as --norc does for bash.
    auto r = shell(*zsh, {"-f", "-c", body});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // whence -f prints the function as zsh formats it, not the file's own text, so the body is
    // checked by fragments. The exact text is compared in PublicScriptsAreTheTemplatesFilled.
    for (auto want : {"_qo-zub-cli: function\n", "qo-zub=>_qo-zub-cli\n", "qo-zub-cli=>_qo-zub-cli\n",
                      "mirel-cli=>_qo-zub-cli\n", "'1:command:(qo-zub ", " bucket ", "--dry-run"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(CompletionShellsE2E, FishDefinesTheCompletionAndAnswersQueries) {
    auto fish = find_shell("fish");
    if (!fish) GTEST_SKIP() << "fish is not installed";
    auto file = home.write("zub.fish", script_for("fish"));
    // fish answers with one candidate per line, so each query is preceded by an echoed "#name"
    // line that marks where its answers start.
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
    // Sorts the output into sections: a "#buck" line switches the current section, and the lines
    // after it are stored there. fish may add a tab and a description to a candidate, so the text
    // is cut at the tab; with no tab, find returns npos and substr keeps the whole line.
    for (const auto& l : lines_of(r.out)) {
        if (l.starts_with("#")) cur = l.substr(1);
        else sections[cur].push_back(l.substr(0, l.find('\t')));
    }
    // operator[] creates an empty list for a section that never appeared, so missing output shows
    // up as a failed comparison. Comparing whole lists also rejects extra candidates.
    EXPECT_EQ(sections["buck"], std::vector<std::string>{"bucket"}) << r.out;
    EXPECT_EQ(sections["dry"], std::vector<std::string>{"--dry-run"}) << r.out;
    EXPECT_EQ(sections["unified"], std::vector<std::string>{"qo-zub"}) << r.out;
    EXPECT_EQ(sections["family"], std::vector<std::string>{"capabilities"}) << r.out;
    // ASSERT is needed because the next line reads element 0. count prints a single number, the
    // number of lines fish lists for qo-zub-cli.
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
    // lines_of strips the newlines, so the final one can only be checked on the script itself.
    EXPECT_TRUE(script.ends_with("}\n"));
    // Every list item is a single-quoted word: braces and quotes stay balanced.
    auto list = lines[2].substr(4, lines[2].find(')') - 4);
    EXPECT_EQ(std::count(list.begin(), list.end(), '\'') % 2, 0);
    // Both shell names must give the same script.
    EXPECT_EQ(script_for("powershell"), script);
}

// The scripts as written: the bash, zsh and fish scripts of the public edition
// are its templates filled with the words and flags the bash script lists.
TEST_F(CompletionShellsE2E, PublicScriptsAreTheTemplatesFilled) {
    // Returns the whole data object, not just the script, because command_count is compared as
    // well.
    auto data = [&](const std::string& shell) {
        auto r = run_process(zub_cli_argv({"completion", shell}), options());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return json::parse(r.out)["data"];
    };
    const json bash = data("bash");
    const std::string b = bash["script"];
    // Takes the text between the quotes that follow -W on one line of the bash script; the 4 added
    // to the position is the length of -W and its space and opening quote.
    auto quoted_list = [&](std::size_t line) {
        auto l = lines_of(b).at(line);
        auto from = l.find("-W \"") + 4;
        return l.substr(from, l.find('"', from) - from);
    };
    const std::string flags = quoted_list(10), words = quoted_list(12);
    EXPECT_EQ(flags,
              "--profile --region --endpoint --control-endpoint --output --query --dry-run --describe --yes --confirm "
              "--no-color --verbose --quiet --help --version");
    std::vector<std::string> word_list;
    for (std::istringstream in(words); in.good();) {
        std::string w;
        in >> w;
        if (!w.empty()) word_list.push_back(w);
    }
    EXPECT_EQ(word_list.size(), bash["command_count"].get<std::size_t>());
    // The order check comes before the duplicate check for a reason: adjacent_find sees only
    // neighbours, and in a sorted list equal words are neighbours.
    EXPECT_TRUE(std::is_sorted(word_list.begin(), word_list.end()));
    EXPECT_EQ(std::adjacent_find(word_list.begin(), word_list.end()), word_list.end());
    for (auto w : {"cp", "get", "bucket", "doctor", "upload"})
        EXPECT_EQ(std::count(word_list.begin(), word_list.end(), w), 1) << w;

    // The words and flags were read out of this same script, so this comparison proves the fixed
    // text around them. The lists themselves are covered by the checks above, and the zsh and fish
    // comparisons below show that those scripts carry the same lists.
    EXPECT_EQ(b, "_zub_complete() {\n"
                 "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
                 "  if [[ \"${COMP_WORDS[0]}\" == \"mirel-cli\" ]]; then\n"
                 "    if [[ \"$COMP_CWORD\" -eq 1 ]]; then\n"
                 "      COMPREPLY=( $(compgen -W \"qo-zub\" -- \"$cur\") )\n"
                 "      return\n"
                 "    fi\n"
                 "    [[ \"${COMP_WORDS[1]}\" == \"qo-zub\" ]] || return\n"
                 "  fi\n"
                 "  if [[ \"$cur\" == -* ]]; then\n"
                 "    COMPREPLY=( $(compgen -W \"" + flags + "\" -- \"$cur\") )\n"
                 "  else\n"
                 "    COMPREPLY=( $(compgen -W \"" + words + "\" -- \"$cur\") )\n"
                 "  fi\n"
                 "}\n"
                 "complete -F _zub_complete qo-zub\n"
                 "complete -F _zub_complete qo-zub-cli\n"
                 "complete -F _zub_complete mirel-cli\n");
    EXPECT_EQ(data("zsh")["script"],
              "#compdef qo-zub qo-zub-cli mirel-cli\n_arguments '1:command:(qo-zub " + words + ")' '*::flag:(" + flags +
                  ")'\n");
    std::string fish;
    for (const auto& w : word_list)
        fish += "complete -c qo-zub -f -a " + w + "\ncomplete -c qo-zub-cli -f -a " + w +
                "\ncomplete -c mirel-cli -n '__fish_seen_subcommand_from qo-zub' -f -a " + w + "\n";
    // This line has no newline at the end, and the flag lines below each start with one, so the
    // expected fish script ends without a newline.
    fish += "complete -c mirel-cli -f -a qo-zub";
    for (std::istringstream in(flags); in.good();) {
        std::string f;
        in >> f;
        // fish takes long options without their dashes, so substr(2) turns "--profile" into
        // "profile". This needs every entry to have at least two characters; an empty one, such as
        // a trailing space would give, makes substr throw.
        fish += "\ncomplete -c qo-zub -l " + f.substr(2) + "\ncomplete -c qo-zub-cli -l " + f.substr(2);
    }
    EXPECT_EQ(data("fish")["script"], fish);
}

// After the command word the scripts offer the command words and nothing
// else: no file names, in every family and shell.
TEST_F(CompletionShellsE2E, EveryFamilyCompletesItsCommandWordsOnly) {
    // Gives file completion something to find: in this folder "./rep" would complete to report.txt
    // if a shell fell back to file names.
    home.write("work/report.txt", "r");
    const fs::path work = home.path() / "work";
    struct Family {
        const char* family;
        const char* program;
        const char* function;
    };
    const Family families[] = {{"qo-zub", "qo-zub-cli", "_zub_complete"},
                               {"zub", "zub-cli", "_zub_complete"},
                               {"qo-filaro", "qo-filaro-cli", "_filaro_complete"}};
    // On a failed run this returns an empty script instead of parsing the output, so the failure
    // is reported with the program and shell names and not as a JSON exception.
    auto script_of = [&](const char* program, const char* shell) {
        auto r = run_process({mirel::test::built_program(program).string(), "completion", shell, "--output", "json"},
                             options());
        EXPECT_EQ(r.exit_code, 0) << program << " " << shell << ": " << r.err;
        return r.exit_code == 0 ? json::parse(r.out)["data"]["script"].get<std::string>() : std::string();
    };
    ProcessOptions at_work = options();
    // Only the working directory moves to the folder with the file; HOME stays the same. The
    // shells are started through run_process because the fixture's shell() always uses options().
    at_work.cwd = work;
    for (const auto& f : families) {
        SCOPED_TRACE(f.program);
        const std::string zsh_script = script_of(f.program, "zsh");
        // _files is zsh's own function for completing file names, so its absence is checked in the
        // text, whether or not zsh is installed.
        EXPECT_EQ(zsh_script.find("_files"), std::string::npos) << zsh_script;
        if (auto bash = find_shell("bash")) {
            auto file = home.write(std::string(f.program) + ".bash", script_of(f.program, "bash"));
            const std::string body =
                "source '" + file.string() + "' || exit 3\n" + "complete -p " + f.family + " " + f.program +
                " mirel-cli\n"
                "q() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=(); " + f.function +
                "; echo \"$*=>${COMPREPLY[*]}\"; }\n"
                "q " + f.program + " cp ./rep\n"
                "q " + f.program + " capab\n";
            auto r = run_process({bash->string(), "--norc", "--noprofile", "-c", body}, at_work);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // The whole output is compared, so an unexpected candidate fails the test. "./rep"
            // matches no command word and must leave nothing after "=>".
            EXPECT_EQ(r.out, fmt::format("complete -F {0} {1}\ncomplete -F {0} {2}\ncomplete -F {0} mirel-cli\n"
                                         "{2} cp ./rep=>\n{2} capab=>capabilities\n",
                                         f.function, f.family, f.program));
        }
        if (auto fish = find_shell("fish")) {
            auto file = home.write(std::string(f.program) + ".fish", script_of(f.program, "fish"));
            auto r = run_process({fish->string(), "--no-config", "-c",
                                  "source '" + file.string() + "'; or exit 3; echo '#files'; complete -C '" +
                                      f.program + " cp ./rep'; echo '#words'; complete -C '" + f.program + " capab'"},
                                 at_work);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // "#words" directly after "#files" means that fish offered nothing for "./rep", not
            // even report.txt.
            EXPECT_EQ(r.out, "#files\n#words\ncapabilities\n") << "fish";
        }
    }
}

// The README's installation steps, run as written: a new bash and a fish
// then complete the program's command words.
TEST_F(CompletionShellsE2E, ReadmeInstallStepsWork) {
    auto bash = find_shell("bash");
    auto fish = find_shell("fish");
    if (!bash || !fish || !find_shell("jq")) GTEST_SKIP() << "bash, fish or jq is not installed";
    std::istringstream readme(mirel::test::read_file(fs::path(MIREL_TEST_DATA_DIR) / ".." / ".." / "README.md"));
    std::string steps;
    bool in_section = false;
    // Collects the lines indented by four spaces after the "Shell completion:" line, without the
    // indent. Text before the first step and blank lines between steps are passed over; the first
    // unindented text after a step ends the section.
    for (std::string l; std::getline(readme, l);) {
        if (l.starts_with("Shell completion:")) in_section = true;
        else if (in_section && l.starts_with("    ")) steps += l.substr(4) + "\n";
        else if (in_section && !steps.empty() && !l.empty()) break;
    }
    ASSERT_NE(steps.find("completion bash"), std::string::npos) << steps;
    ASSERT_NE(steps.find("completion fish"), std::string::npos) << steps;
    ProcessOptions o = options();
    const char* path = std::getenv("PATH");
    // The built program's folder comes first, so the README's commands run this build even if
    // another copy is installed.
    o.env.emplace_back("PATH", mirel::test::built_program("qo-zub-cli").parent_path().string() + ":" +
                                   (path ? path : "/usr/bin:/bin"));
    // fish looks in XDG_CONFIG_HOME before falling back to ~/.config, so a value inherited from
    // the developer's session could lead outside the temporary home.
    o.env.emplace_back("XDG_CONFIG_HOME", std::nullopt);
    o.env.emplace_back("XDG_DATA_HOME", std::nullopt);
    // -e stops at the first failing step, so its status reaches the check below instead of being
    // hidden by a later step that succeeds.
    auto installed = run_process({bash->string(), "--norc", "--noprofile", "-e", "-c", steps}, o);
    ASSERT_EQ(installed.exit_code, 0) << steps << installed.err;
    // An interactive bash reads ~/.bashrc, as a new terminal would.
    auto b = run_process({bash->string(), "-i", "-c",
                          "COMP_WORDS=(qo-zub-cli buck); COMP_CWORD=1; _zub_complete; echo \"=>${COMPREPLY[*]}\""},
                         o);
    // An interactive bash may print other text too, so the answer is searched for, and stderr is
    // shown but not checked.
    EXPECT_NE(b.out.find("=>bucket\n"), std::string::npos) << b.out << b.err;
    // fish loads the file from its completions folder by the program's name.
    auto f = run_process({fish->string(), "-c", "complete -C 'qo-zub-cli buck'"}, o);
    // Unlike the other fish runs this one has no --no-config, since the installed file has to be
    // found through the user's own folders.
    EXPECT_EQ(f.out, "bucket\n") << f.err;
}

}  // namespace

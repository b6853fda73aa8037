// The drive utilities as a user runs them: completion scripts loaded into
// the real shells, `config` under a temporary HOME, the SKILL.md pack in
// English and Chinese against golden files, the destructive gate at a
// terminal (a pty), and `serve --mcp` over stdio.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Starts the built program as a child process and judges it by exit code, output and the files it
// leaves in a temporary home. Most checks go through run(), which returns the raw process result,
// or through data(), which also demands success and unwraps the JSON answer; the shell tests feed
// a generated script to a real shell with the same options(). The terminal test forks its own
// child, because it must answer a prompt while the program is running. Exit codes carry meaning
// here: 6 for refused input, 9 for an export that already exists, 3 for missing credentials.
class FilaroUtilitiesE2E : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a config or pack written by one
    // test is not seen by the next.
    TempDir home;

    ProcessOptions options() const {
        ProcessOptions o;
        // Each name is paired with an empty optional instead of a string, so that a profile,
        // endpoint or key exported in the developer's shell does not steer the child. A new
        // variable that changes the program's behaviour belongs in this list.
        for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "NO_COLOR", "MIREL_LOG",
                       "MIREL_FILARO_EXAMPLE_PREFIX", "MIREL_ZUB_CONFIG_BINARY", "FILARO_AUTH_MODE", "FILARO_ENDPOINT",
                       "FILARO_REGION", "FILARO_ACCESS_KEY", "FILARO_SECRET_KEY", "FILARO_OAUTH_CLIENT_ID"})
            o.env.emplace_back(n, std::nullopt);
        o.env.emplace_back("HOME", home.path().string());
        // Relative paths given to the program resolve here, which is why tests can pass a bare
        // --dir and then look for the result under home.path().
        o.cwd = home.path().string();
        return o;
    }

    // The arguments are taken by value because the program path is pushed in front of them.
    // Nothing is asserted here, so this is the call for cases that should fail.
    ProcessResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = {}) const {
        args.insert(args.begin(), built_program("qo-filaro-cli").string());
        auto o = options();
        o.stdin_data = std::move(stdin_data);
        return run_process(args, o);
    }

    json data(std::vector<std::string> args) const {
        // The output switch goes before the subcommand, so callers pass just the command and its
        // own arguments.
        args.insert(args.begin(), {"--output", "json"});
        auto r = run(args);
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failed run
        // the parse still happens, and output that is not JSON then throws, which GoogleTest also
        // reports as a failure of the test.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return json::parse(r.out)["data"];
    }

    std::optional<fs::path> shell(const std::string& name) const {
        // Looks in three fixed directories and not along PATH; the first hit wins. An empty result
        // lets the caller skip that shell's checks.
        for (auto dir : {"/usr/bin", "/bin", "/usr/local/bin"})
            if (fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
        return std::nullopt;
    }
};

TEST_F(FilaroUtilitiesE2E, CompletionInBash) {
    auto bash = shell("bash");
    if (!bash) GTEST_SKIP() << "bash is not installed";
    auto file = home.write("f.bash", data({"completion", "bash"})["script"].get<std::string>());
    // The exit codes tell failures apart: 3 if the script cannot be sourced, 4 if a program name
    // has no completion registered. The q helper stands in for pressing Tab: it fills COMP_WORDS
    // with its arguments and points COMP_CWORD at the last one, so "q mirel-cli qo-filaro sk" has
    // three words and index 2. It then prints the words, "=>" and the replies on one line.
    const std::string body = "source '" + file.string() +
                             "' || exit 3\n"
                             "for c in qo-filaro qo-filaro-cli mirel-cli; do complete -p \"$c\" || exit 4; done\n"
                             "q() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=(); _filaro_complete;"
                             " echo \"$*=>${COMPREPLY[*]}\"; }\n"
                             "q qo-filaro-cli cap\nq mirel-cli qo\nq mirel-cli qo-filaro sk\nq qo-filaro c\n";
    // The two switches keep the machine's own bash startup files out, so the completions found
    // come from the sourced script.
    auto r = run_process({bash->string(), "--norc", "--noprofile", "-c", body}, options());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The newline ending each expected text matters: "cap=>capabilities" followed by a second
    // candidate would not match. The last entry also fixes the order of the six commands starting
    // with c.
    for (auto want : {"complete -F _filaro_complete qo-filaro-cli\n", "qo-filaro-cli cap=>capabilities\n",
                      "mirel-cli qo=>qo-filaro\n", "mirel-cli qo-filaro sk=>skill\n",
                      "qo-filaro c=>capabilities cat completion config cp crt\n"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST_F(FilaroUtilitiesE2E, CompletionInZshAndFish) {
    auto z = data({"completion", "zsh"});
    EXPECT_EQ(z["command_count"], 21);
    const std::string zsh_script = z["script"];
    EXPECT_NE(zsh_script.find("'1:command:(qo-filaro api auth capabilities cat "), std::string::npos);
    if (auto zsh = shell("zsh")) {
        // The file name is part of the contract: compinit scans fpath for files starting with an
        // underscore and registers the function under the file's name. That name is what the
        // _comps lookups below must print.
        home.write("zfunc/_qo-filaro-cli", zsh_script);
        // The temporary directory goes first in fpath so it wins over installed functions. With -u
        // compinit does not stop to ask about directory ownership, and with -D it writes no dump
        // file.
        const std::string body = "fpath=('" + (home.path() / "zfunc").string() +
                                 "' $fpath)\nautoload -Uz compinit && compinit -u -D\n"
                                 "for c in qo-filaro qo-filaro-cli mirel-cli; do echo \"$c=>${_comps[$c]}\"; done\n";
        auto r = run_process({zsh->string(), "-f", "-c", body}, options());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (auto want : {"qo-filaro=>_qo-filaro-cli\n", "qo-filaro-cli=>_qo-filaro-cli\n", "mirel-cli=>_qo-filaro-cli\n"})
            EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    }
    const std::string fish_script = data({"completion", "fish"})["script"];
    // Counts newlines plus one because the script ends without a newline: 63 newlines make 64
    // lines. The next check pins that ending.
    EXPECT_EQ(std::count(fish_script.begin(), fish_script.end(), '\n') + 1, 64);
    EXPECT_TRUE(fish_script.ends_with("complete -c mirel-cli -f -a qo-filaro"));
    if (auto fish = shell("fish")) {
        auto file = home.write("f.fish", fish_script);
        // The echoed marks separate the two answers in one output. Since each mark is matched
        // together with the line after it, the expected word must be the first candidate and must
        // carry no description.
        const std::string body = "source '" + file.string() +
                                 "'; or exit 3\necho '#a'; complete -C 'qo-filaro-cli sta'\n"
                                 "echo '#b'; complete -C 'mirel-cli qo-filaro do'\n";
        auto r = run_process({fish->string(), "--no-config", "-c", body}, options());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("#a\nstat\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("#b\ndoctor\n"), std::string::npos) << r.out;
    }
    // "Bash" is refused like an unknown shell, so the shell name is matched with its letter case.
    for (auto bad : {"Bash", "tcsh"}) {
        auto r = run({"completion", bad});
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_NE(r.err.find("unsupported completion shell"), std::string::npos);
    }
}

TEST_F(FilaroUtilitiesE2E, ConfigUnderATemporaryHome) {
    // The steps of this test build on one another: init creates the file, and later checks read
    // values set earlier, so their order matters.
    auto init = data({"config", "init"});
    EXPECT_EQ(init["status"], "initialized");
    const fs::path cfg = home.path() / ".zub" / "config.toml";
    const std::string text = read_file(cfg);
    EXPECT_NE(text.find("[default.filaro]"), std::string::npos) << text;
    EXPECT_NE(text.find("checkpoint_dir = \"~/.zub/checkpoints/qo-filaro\""), std::string::npos) << text;
    // A key without a profile lands in the default profile's drive section.
    EXPECT_EQ(data({"config", "set", "request_timeout", "60"})["section"], "[default.filaro]");
    EXPECT_NE(read_file(cfg).find("requesttimeout = 60"), std::string::npos);
    // A dotted key names its own target: prod.filaro.region writes region under [prod.filaro]. The
    // show checks further down look up this prod profile.
    EXPECT_EQ(data({"config", "set", "prod.filaro.region", "cn-x"})["section"], "[prod.filaro]");
    const fs::path creds = home.path() / ".zub" / "credentials.toml";
    // The credentials file may not exist yet, so an absent file counts as empty text in this and
    // the later comparison.
    const std::string creds_before = fs::exists(creds) ? read_file(creds) : std::string();
    // A credential name in another letter case is no credential key: it goes
    // to config.toml, whose field table refuses it, and no file changes.
    for (auto [key, value, want] : {std::tuple{"requesttimeout", "0", "expected a positive integer"},
                                    std::tuple{"progress_enabled", "maybe", "expected true/false"},
                                    // The drive's own section takes exactly true or false.
                                    std::tuple{"progress_enabled", "yes",
                                               "invalid boolean value 'yes': expected true/false"},
                                    std::tuple{"default.filaro.progress_enabled", "on",
                                               "invalid boolean value 'on': expected true/false"},
                                    std::tuple{"progress_enabled", "TRUE",
                                               "invalid boolean value 'TRUE': expected true/false"},
                                    std::tuple{"nope", "1", "Unknown filaro override key 'nope'"},
                                    std::tuple{"ACCESS_KEY_ID", "AKIDUPPER1234", "Unknown filaro override key 'ACCESS_KEY_ID'"},
                                    std::tuple{"default.Access_Key_Id", "AKIDMIXED1234",
                                               "Unknown shared config key 'Access_Key_Id'"},
                                    std::tuple{"default.filaro.Secret_Access_Key", "MIXEDSECRET1234",
                                               "Unknown filaro override key 'Secret_Access_Key'"}}) {
        // Read again for each case, so a stray write is reported against the key that caused it.
        const std::string config_before = read_file(cfg);
        auto r = run({"config", "set", key, value});
        EXPECT_EQ(r.exit_code, 6) << key;
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        EXPECT_EQ(read_file(cfg), config_before) << key;
        EXPECT_EQ(fs::exists(creds) ? read_file(creds) : std::string(), creds_before) << key;
    }
    // A dry run validates the value just as a real run does, instead of planning a write that
    // would be refused.
    auto planned = run({"--dry-run", "config", "set", "progress_enabled", "1"});
    EXPECT_EQ(planned.exit_code, 6) << planned.out;
    EXPECT_NE(planned.err.find("invalid boolean value '1': expected true/false"), std::string::npos) << planned.err;
    EXPECT_EQ(data({"config", "set", "progress_enabled", "false"})["section"], "[default.filaro]");
    EXPECT_NE(read_file(cfg).find("progress_enabled = false"), std::string::npos) << read_file(cfg);
    // Set back to true after the false check, because the show and table checks below expect true
    // for the default profile.
    EXPECT_EQ(data({"config", "set", "progress_enabled", "true"})["section"], "[default.filaro]");
    // Taken after the last plain setting, so a difference after the next command can come from the
    // secret alone.
    const std::string before = read_file(cfg);
    auto secret = data({"config", "set", "secret_access_key", "SECRETVALUE1234"});
    EXPECT_EQ(secret["value"], "****");
    EXPECT_EQ(secret["section"], "[default.filaro]");
    EXPECT_EQ(read_file(cfg), before) << "a secret never lands in config.toml";
    // The credentials file exists now but must not hold the secret as readable text.
    EXPECT_EQ(read_file(home.path() / ".zub" / "credentials.toml").find("SECRETVALUE1234"), std::string::npos);
    data({"config", "set", "access_key_id", "AKIDEXAMPLE9876"});
    auto show = data({"config", "show"});
    // Points into show, so show must stay alive and unchanged while the pointer is in use.
    const json* def = nullptr;
    for (const auto& p : show["profiles"])
        if (p["profile_name"] == "default") def = &p;
    ASSERT_TRUE(def) << show.dump();
    EXPECT_EQ((*def)["secret_access_key"]["value"], "****") << "presence only";
    // The key id keeps its last four characters, AKIDEXAMPLE9876 becoming ****9876, while the
    // secret above shows none.
    EXPECT_EQ((*def)["access_key_id"]["value"], "****9876");
    EXPECT_EQ(show.dump().find("SECRETVALUE"), std::string::npos);
    // progress_enabled that no file sets shows unset; `config init` set the default profile's.
    const json* prod = nullptr;
    for (const auto& p : show["profiles"])
        if (p["profile_name"] == "prod") prod = &p;
    ASSERT_TRUE(prod) << show.dump();
    EXPECT_EQ((*prod)["progress_enabled"], json({{"source", "Unset"}, {"value", nullptr}}));
    // The value comes from the drive's own section, which show reports as BinaryOverride; the
    // table names that section instead.
    EXPECT_EQ((*def)["progress_enabled"], json({{"source", "BinaryOverride"}, {"value", true}}));
    // Uses run() because a table is not JSON. Here the output switch follows the subcommand, a
    // position the program must accept too.
    auto table = run({"config", "show", "--output", "table"});
    EXPECT_EQ(table.exit_code, 0);
    EXPECT_TRUE(table.out.starts_with("Config file: ")) << table.out;
    EXPECT_EQ(table.out.find("SECRETVALUE"), std::string::npos);
    // Finds the first line holding both the profile and progress_enabled with a blank on each
    // side. The blanks keep "default" from matching inside "[default.filaro]".
    auto row_of = [&](const std::string& profile) {
        std::istringstream lines(table.out);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" " + profile + " ") != std::string::npos && line.find(" progress_enabled ") != std::string::npos) {
                std::string cells;  // the row's cells, blanks and rules dropped
                std::istringstream words(line);
                // Splitting on blanks removes the column padding, and both bar styles are dropped,
                // so "| prod | progress_enabled | - | - |" becomes "prod progress_enabled - -"
                // whatever the column widths.
                for (std::string w; words >> w;)
                    if (w != "|" && w != "│") cells += (cells.empty() ? "" : " ") + w;
                return cells;
            }
        return std::string("(no row)");
    };
    EXPECT_EQ(row_of("prod"), "prod progress_enabled - -") << table.out;
    EXPECT_EQ(row_of("default"), "default progress_enabled true [default.filaro]") << table.out;
    // A dry run writes nothing; no subcommand is a usage error.
    auto plan = data({"--dry-run", "config", "set", "secret_access_key", "x"});
    EXPECT_EQ(plan["warnings"][0], "Sensitive value redacted in dry-run output");
    // The command offered for confirmation is masked as well, so the planned value "x" does not
    // appear at its end.
    EXPECT_TRUE(plan["confirm_command"].get<std::string>().ends_with("****"));
    EXPECT_EQ(run({"config"}).exit_code, 6);
}

TEST_F(FilaroUtilitiesE2E, SkillPackGoldenInEnglishAndChinese) {
    for (auto lang : {"en", "zh"}) {
        // One directory per language, as a second export into the same one is refused, which the
        // end of the loop checks.
        const std::string dir = std::string("pack-") + lang;
        auto r = data({"skill", "export", "--name", "qo_filaro_doctor", "--language", lang, "--dir", dir});
        EXPECT_EQ(r["selected"], 1);
        const std::string golden = std::string(MIREL_TEST_DATA_DIR) + "/skills/filaro_doctor_" + lang;
        // The pack has an index at its root and a document per skill below it. Both are compared
        // in full, so an intended change of wording must update the golden files.
        EXPECT_EQ(read_file(home.path() / dir / "SKILL.md"), read_file(golden + "_index.md")) << lang;
        EXPECT_EQ(read_file(home.path() / dir / "filaro-admin" / "qo_filaro_doctor" / "SKILL.md"),
                  read_file(golden + "_skill.md"))
            << lang;
        // The refusal must come for both packs although no language is given this time.
        auto again = run({"skill", "export", "--name", "qo_filaro_doctor", "--dir", dir});
        EXPECT_EQ(again.exit_code, 9);
        EXPECT_NE(again.err.find("already exists"), std::string::npos);
    }
    auto list = data({"skill", "list", "--language", "zh"});
    EXPECT_EQ(list["skills"].size(), 21u);
    EXPECT_EQ(list["skills"][0]["description"], "复制本地文件、Filaro 文件或文件夹");
    // The program's name is not a skill name, and an unknown name is an error instead of an empty
    // pack.
    EXPECT_EQ(run({"skill", "export", "--name", "qo-filaro"}).exit_code, 6);
}

// Each text of an English output beside the text in its place in the Chinese one.
void pair_texts(const json& en, const json& zh, std::map<std::string, std::set<std::string>>& out) {
    if (en.is_string() && zh.is_string()) {
        // A set per English text, so one English text translated in two ways leaves two entries
        // and fails the caller's comparison with a single one.
        out[en.get<std::string>()].insert(zh.get<std::string>());
    } else if (en.is_object() && zh.is_object()) {
        // A key that the Chinese output lacks is passed over without complaint; the caller's count
        // of rows met guards against losing texts this way.
        for (auto it = en.begin(); it != en.end(); ++it)
            if (zh.contains(it.key())) pair_texts(*it, zh[it.key()], out);
    } else if (en.is_array() && zh.is_array() && en.size() == zh.size()) {
        // Array items pair by position, which needs equal lengths and the same order in both
        // languages. Arrays of different length contribute nothing.
        for (std::size_t i = 0; i < en.size(); ++i) pair_texts(en[i], zh[i], out);
    }
}

// The rows whose Chinese the drive's table fixes reach its skill list, its
// exported documents and its describe answers as written, also where help
// words the same English otherwise (--verbose: 在支持的场景输出额外诊断信息).
TEST_F(FilaroUtilitiesE2E, ChineseOutputsShowTheDrivesFixedRows) {
    std::vector<std::pair<std::string, std::string>> fixed;
    std::istringstream in(read_file(fs::path(MIREL_TEST_DATA_DIR) / "filaro" / "fixed_phrases_zh.tsv"));
    // Splits at the first tab: English before it, Chinese after it. Lines without a tab are
    // ignored, so the row count below catches a damaged table.
    for (std::string line; std::getline(in, line);)
        if (auto tab = line.find('\t'); tab != std::string::npos) fixed.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    ASSERT_EQ(fixed.size(), 19u);
    std::map<std::string, std::set<std::string>> shown;
    // The first call names no language and relies on English being the default.
    pair_texts(data({"skill", "list"}), data({"skill", "list", "--language", "zh"}), shown);
    pair_texts(data({"api", "--describe", "--language", "en"}), data({"api", "--describe", "--language", "zh"}), shown);
    std::size_t met = 0;
    for (const auto& [en, zh] : fixed) {
        auto it = shown.find(en);
        // A row that neither output shows is no failure by itself; the total checked after the
        // loop is what limits such gaps.
        if (it == shown.end()) continue;
        ++met;
        EXPECT_EQ(it->second, std::set<std::string>{zh}) << en;
    }
    // All but the pack format, which the skill records show as their format, in English.
    EXPECT_EQ(met, 18u);
    data({"skill", "export", "--language", "zh", "--dir", "zh"});
    std::size_t docs = 0;
    for (const auto& e : fs::recursive_directory_iterator(home.path() / "zh")) {
        // Skips the index at the root of the pack, leaving one document per skill, 21 in total.
        if (e.path().filename() != "SKILL.md" || e.path().parent_path() == home.path() / "zh") continue;
        ++docs;
        const std::string doc = read_file(e.path());
        EXPECT_NE(doc.find("\"description\": \"在支持时包含额外诊断输出\""), std::string::npos) << e.path();
        EXPECT_EQ(doc.find("在支持的场景输出额外诊断信息"), std::string::npos) << e.path();
    }
    EXPECT_EQ(docs, 21u);
}

// At a terminal the gate asks; the answer decides, and a passed gate reaches
// the router, which answers for the missing handler.
TEST_F(FilaroUtilitiesE2E, ApiDescribesAndPlansButNeverSends) {
    // Describing must succeed although the request file does not exist, so --describe may not try
    // to load it.
    auto d = data({"api", "object", "put_file", "--describe", "--request", "file:///nonexistent"});
    EXPECT_EQ(d["command"], "qo-filaro api object put_file");
    EXPECT_NE(d["description"].get<std::string>().find("object.put_file"), std::string::npos);
    EXPECT_EQ(d["capability"]["api_actions"], json({"raw_passthrough_plan"}));
    auto plan = data({"--dry-run", "api", "instance", "create"});
    // With no --request the plan carries an explicit null and still succeeds.
    EXPECT_EQ(plan["request"], nullptr);
    EXPECT_EQ(plan["status"], "planned_not_executed");
    // A request file that cannot be read is reported with the same message as malformed JSON, even
    // in a dry run.
    auto missing = run({"--dry-run", "api", "instance", "create", "--request", "file://absent.json"});
    EXPECT_EQ(missing.exit_code, 6) << missing.err;
    EXPECT_NE(missing.err.find("invalid --request JSON"), std::string::npos) << missing.err;
    const auto file = home.write("req.json", R"({"Name":"my-inst"})");
    auto bare = data({"--dry-run", "api", "instance", "create", "--request", file.string()});
    EXPECT_EQ(bare["request"], json({{"Name", "my-inst"}}));
    // No dry run here: the broken inline JSON itself must stop the command.
    auto bad = run({"api", "instance", "create", "--request", "{"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_NE(bad.err.find("invalid --request JSON"), std::string::npos);
}

TEST_F(FilaroUtilitiesE2E, DestructiveGateAsksAtATerminal) {
    // Past the gate the command runs: here it stops at the missing credentials.
    struct Case {
        const char* answer;
        const char* want;
        int exit_code;
    };
    // "YES" passes, so the answer is accepted in capitals although the prompt spells it 'yes'. The
    // command then fails with 3 for want of credentials, while a refusal at the gate gives 6 and
    // quotes the answer.
    for (auto [answer, want, exit_code] : {Case{"YES", "FILARO_ACCESS_KEY is required", 3},
                                           Case{"no", "operation cancelled by user (received 'no')", 6}}) {
        int master = -1;
        // The child gets the new pty as its standard input, output and error, so it sees a
        // terminal. The null arguments ask for no device name and default terminal settings and
        // size.
        pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("HOME", home.path().c_str(), 1);
            // In the child now. execl returns only if it fails, and the 127 that follows differs
            // from both expected codes, so a failed start cannot pass as a result.
            const std::string prog = built_program("qo-filaro-cli").string();
            ::execl(prog.c_str(), prog.c_str(), "rm", "filaro://inst/sp/a.txt", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        bool answered = false;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // Gives up after 30 seconds of silence. The usual way out is the read below: once the
            // child has closed its side, Linux reports an error on the master instead of more
            // data.
            if (::poll(&p, 1, 30000) <= 0) break;
            char buf[512];
            auto n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
            // Searches the whole text so far, since the prompt may arrive split over several
            // reads. The flag keeps the answer from being sent again, because the prompt stays in
            // that text.
            if (!answered && seen.find("Type 'yes' to proceed: ") != std::string::npos) {
                // The newline is needed: a terminal in its default line mode hands input to the
                // program a line at a time.
                std::string line = std::string(answer) + "\n";
                ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                answered = true;
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        EXPECT_TRUE(answered) << seen;
        EXPECT_NE(seen.find("destructive command 'qo-filaro rm' targeting 'filaro://inst/sp/a.txt'"), std::string::npos)
            << seen;
        EXPECT_NE(seen.find(want), std::string::npos) << seen;
        EXPECT_EQ(WEXITSTATUS(status), exit_code);
    }
}

// Puts one message on each line. dump() without indentation escapes newlines inside strings, so a
// message cannot break this framing.
std::string lines(std::initializer_list<json> msgs) {
    std::string s;
    for (const auto& m : msgs) s += m.dump() + "\n";
    return s;
}

// Builds a JSON-RPC request that calls one tool. The id must be unique within a session, since
// replies are looked up by it.
json call(int id, const std::string& name, json args) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", args}}}};
}

TEST_F(FilaroUtilitiesE2E, ServeOverStdio) {
    const json init = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params",
                        {{"protocolVersion", "2025-03-26"},
                         {"capabilities", json::object()},
                         {"clientInfo", {{"name", "e2e"}, {"version", "1"}}}}}};
    // The whole session is written to standard input at once, and the server must answer it and
    // exit with 0 when the input ends.
    auto r = run({"serve", "--mcp"},
                 lines({init, {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
                        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}},
                        call(3, "qo_filaro_ls", json::object()),
                        call(4, "qo_filaro_capabilities", {{"execute", true}, {"output", "json"}}),
                        call(5, "qo_filaro_serve", {{"execute", true}}),
                        call(6, "qo_filaro_rm", {{"path", "filaro://i/s/a"}, {"execute", true}}),
                        call(7, "qo_filaro_config", {{"action", "set"}, {"key", "region"}, {"value", "x"},
                                                     {"execute", true}}),
                        call(8, "qo_filaro_config", {{"action", "show"}, {"execute", true}}),
                        call(9, "qo_filaro_cp", {{"source", "a"}, {"destination", "filaro://i/s/a"}, {"checkpoint", true}})}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<int, json> m;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) {
            auto j = json::parse(l);
            // Keyed by id, so the order of replies does not matter. A reply to the initialized
            // notification would have no integer id, and the conversion would throw.
            m[j["id"].get<int>()] = j;
        }
    EXPECT_EQ(m[1]["result"]["serverInfo"]["name"], "filaro-mirel-cli");
    EXPECT_EQ(m[2]["result"]["tools"].size(), 21u);
    // A tool's answer is JSON carried as text inside the JSON reply, so it is parsed a second
    // time. For an executed command, its stdout is one more such layer.
    auto text = [&](int id) { return json::parse(m[id]["result"]["content"][0]["text"].get<std::string>()); };
    auto plan = text(3);
    // Call 3 did not ask for execution, so the tool returns a plan and runs nothing.
    EXPECT_EQ(plan["execution_status"], "planned_not_executed");
    EXPECT_EQ(plan["command"], "qo-filaro ls");
    auto executed = text(4);
    EXPECT_EQ(executed["exit_code"], 0) << executed.dump();
    EXPECT_EQ(json::parse(executed["stdout"].get<std::string>())["command"], "qo-filaro capabilities");
    // The serve tool is refused even with execute set, so a session cannot start another server.
    EXPECT_EQ(m[5]["result"]["isError"], true);
    // A destructive tool run without --force is refused by the child's gate.
    auto rm = text(6);
    EXPECT_EQ(rm["exit_code"], 6);
    EXPECT_EQ(m[6]["result"]["isError"], true);
    // A served tool never changes the configuration files; showing them runs.
    EXPECT_EQ(m[7]["result"]["isError"], true);
    EXPECT_NE(m[7]["result"]["content"][0]["text"].get<std::string>().find("only plans over MCP"), std::string::npos);
    // This test never ran config init, so the file could exist only if the refused call had
    // written it.
    EXPECT_FALSE(fs::exists(home.path() / ".zub" / "config.toml"));
    EXPECT_EQ(text(8)["exit_code"], 0) << text(8).dump();
    // A switch of the command goes out bare, as its parser takes it.
    EXPECT_EQ(text(9)["argv"], json({"--output=json", "--profile=default", "cp", "--checkpoint", "--", "a", "filaro://i/s/a"}));
}

}  // namespace

// Every command of the three programs, run with --dry-run on a machine with
// no configuration, no profile and no credentials: each one plans (exit 0)
// and writes nothing. The commands come from the parser's own tree, so a new
// command is swept without being listed here. A command's arguments start
// from a placeholder target and grow from the program's own answers ("the
// following required arguments were not provided", "missing required
// --bucket", ...); an answer about credentials is never one of those, so a
// dry run that wants a login stays a failure.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/unified_cli.hpp"
#include "cli/spec.hpp"
#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::read_file;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;

namespace {

namespace cli = mirel::cli;
namespace fs = std::filesystem;

// One command line under test together with its latest outcome. commands_of_the_tree and the tests
// fill args, run_all stores the exit code and passes standard error to read_answer, and sweep lets
// grow edit args before the next round. The default constructor has to be spelled out because the
// explicit one suppresses it, and commands_of_the_tree starts from an empty Probe.
struct Probe {
    Probe() = default;
    explicit Probe(std::vector<std::string> a) : args(std::move(a)) {}
    std::vector<std::string> args;  // family word first
    // Stays -1 until run_all has read back a status, so a probe that never ran cannot pass for
    // exit 0.
    int exit_code = -1;
    std::string message;  // the error envelope's message, else standard error
    std::string code;     // the error envelope's code
    int rounds = 0;
};

void read_answer(Probe& r, const std::string& err) {
    // With exceptions turned off, text that is not JSON yields a discarded value; is_object() is
    // then false and the whole of standard error becomes the message. That lets grow work on plain
    // usage text as well as on envelopes.
    auto j = json::parse(err, nullptr, false);
    if (!(j.is_object() && j.contains("error") && j["error"].is_object())) {
        r.message = err;
        return;
    }
    r.message = j["error"].value("message", std::string());
    r.code = j["error"].value("code", std::string());
}

// Reads the first element, so the list must not be empty. It keeps working when global options
// such as --auth-mode follow the family word, because only the front is looked at.
bool drive(const std::vector<std::string>& args) { return args.front() == "qo-filaro"; }

// Values of options the program asks for, by option name.
std::string value_for(const std::string& flag) {
    // Keys carry no leading dashes. An option that is not listed gets "x1": a request for --bucket
    // becomes "--bucket x1", while --offset becomes "--offset 0". An option that refuses "x1"
    // needs an entry here, unless its answer lists possible values that grow can pick from.
    static const std::map<std::string, std::string> values = {
        {"offset", "0"},
        {"part-number", "1"},
        {"upload-id", "u1"},
        {"time", "2030-01-01T00:00:00Z"},
        {"expires", "2030-01-01T00:00:00Z"},
        {"retain-until-date", "2030-01-01T00:00:00Z"},
        {"meta", "k=v"},
        {"tags", "k=v"},
        {"acl", "private"},
        {"mode", "COMPLIANCE"},
        {"body", "f.txt"},
        {"source-key", "src"},
        {"target-key", "tgt"},
        {"copy-source", "zub://bk0/src"},
        {"storage-class", "STANDARD"},
        {"domain", "d.example.com"},
        {"parts", R"([{"PartNumber":1,"ETag":"e"}])"},
        {"config", "{}"},
    };
    auto it = values.find(flag);
    return it == values.end() ? "x1" : it->second;
}

// The first target a command is given.
std::string placeholder_target(const std::vector<std::string>& words) {
    if (drive(words)) return "filaro://i1/s1/f2";
    static const std::set<std::string> object_groups = {"object", "multipart", "turbo"};
    return words.size() > 1 && object_groups.contains(words[1]) ? "zub://bk1/k1" : "zub://bk1";
}

// The next arguments after an answer, or false when the answer asks for
// nothing an argument can give.
bool grow(std::vector<std::string>& args, const std::string& m) {
    // These patterns are tied to the wording and layout of the program's messages. The two
    // "missing" ones expect one indented entry to a line, such as "  --bucket <BUCKET>" or "
    // <TARGET>", hence the multiline flag. If the wording changes, grow returns false and the
    // sweep reports the command as failed.
    static const std::regex missing_flag(R"(^\s+--([a-z0-9-]+) <)", std::regex::multiline);
    static const std::regex missing_positional(R"(^\s+<([A-Z_]+)>)", std::regex::multiline);
    static const std::regex unexpected(R"(unexpected argument '([^']+)' found)");
    static const std::regex required_flag(R"(missing required (--[a-z0-9-]+))");
    // The [\s\S]* crosses line breaks, which a plain dot would not, because the list of possible
    // values may stand on a later line than the option. The second group captures just the first
    // value of that list.
    static const std::regex bad_value(
        R"(invalid value '[^']*' for '--([a-z0-9-]+)[\s\S]*possible values: ([A-Za-z0-9_.-]+))");
    // Whether the exact word is already present. The branches that use it to hold back an addition
    // return false when the same answer comes again, which ends the growth instead of piling up
    // duplicates.
    auto has = [&](std::string_view a) { return std::find(args.begin(), args.end(), a) != args.end(); };
    std::smatch g;
    // This answer can list several arguments at once, so all of them are added in one round,
    // options first and then positionals. Nothing below is tried for such a message, even when
    // neither pattern matched.
    if (m.find("required arguments were not provided") != std::string::npos) {
        bool changed = false;
        for (std::sregex_iterator it(m.begin(), m.end(), missing_flag), end; it != end; ++it) {
            args.insert(args.end(), {"--" + (*it)[1].str(), value_for((*it)[1].str())});
            changed = true;
        }
        for (std::sregex_iterator it(m.begin(), m.end(), missing_positional), end; it != end; ++it) {
            // The second target differs from what placeholder_target gives (f3 against f2, k2
            // against k1), so a command that takes a source and a destination does not get the
            // same object twice.
            args.push_back(drive(args) ? "filaro://i1/s1/f3" : "zub://bk1/k2");
            changed = true;
        }
        return changed;
    }
    // Takes away a word the command does not accept, such as a placeholder target given to a
    // command that wants options instead. Only the first occurrence goes, and only if the word is
    // really in the list.
    if (std::regex_search(m, g, unexpected) && has(g[1].str())) {
        args.erase(std::find(args.begin(), args.end(), g[1].str()));
        return true;
    }
    // The captured name includes its dashes, so substr(2) strips them for the lookup: "missing
    // required --upload-id" adds "--upload-id u1".
    if (std::regex_search(m, g, required_flag) && !has(g[1].str())) {
        args.insert(args.end(), {g[1].str(), value_for(g[1].str().substr(2))});
        return true;
    }
    // Replaces the value after the option with the first one the program offers. The three checks
    // require the option to be present, to have a word after it, and that word to differ from the
    // offer; without the last, the same refusal would count as progress in each round.
    if (std::regex_search(m, g, bad_value)) {
        auto at = std::find(args.begin(), args.end(), "--" + g[1].str());
        if (at != args.end() && at + 1 != args.end() && *(at + 1) != g[2].str()) {
            *(at + 1) = g[2].str();
            return true;
        }
    }
    // A bucket where the command takes a bucket, an object where it takes one.
    const bool wants_bucket = m.find("expected zub://bucket;") != std::string::npos;
    const bool wants_object = m.find("expected zub://bucket/key") != std::string::npos;
    for (auto& a : args) {
        if (wants_bucket && a == "zub://bk1/k1") {
            a = "zub://bk1";
            return true;
        }
        if (wants_object && a == "zub://bk1") {
            a = "zub://bk1/k1";
            return true;
        }
    }
    const bool wants_body = m.find("requires --config") != std::string::npos ||
                            m.find("requires either a full JSON payload") != std::string::npos;
    if (wants_body && !has("--config")) {
        args.insert(args.end(), {"--config", "{}"});
        return true;
    }
    if (m.find("missing object target") != std::string::npos && !has("--key")) {
        args.insert(args.end(), {"--bucket", "bk1", "--key", "k1"});
        return true;
    }
    if (m.find("requires either ACL headers") != std::string::npos && !has("--acl")) {
        args.insert(args.end(), {"--acl", "private"});
        return true;
    }
    return false;
}

// Arguments a placeholder cannot stand for: bodies the program checks field
// by field, words of their own, targets of their own kind.
const std::map<std::string, std::vector<std::string>>& fixed_arguments() {
    // Declared before the map because the map's initializer copies it. Keys below are the command
    // words joined by single spaces, exactly as commands_of_the_tree builds its path; a key that
    // matches no command is never looked up and gives no error.
    static const std::string kLifecycleRequest = R"({"method":"GET","endpoint_rule":"bucket","bucket":"bk1"})";
    static const std::map<std::string, std::vector<std::string>> fixed = {
        {"qo-zub real-time-log set", {"zub://bk1", "--config", R"({"UseServiceTopic":true})"}},
        {"qo-zub trash set", {"zub://bk1", "--config", R"({"Status":"Enabled"})"}},
        {"qo-zub cdn-notification set",
         {"zub://bk1", "--config", R"({"Role":"r","Events":["e"],"CustomDomain":"d.example.com"})"}},
        {"qo-zub dataset create", {"--config", R"({"TemplateId":"t"})"}},
        {"qo-zub data-process set-image-style-separator", {"--bucket", "bk1", "--config", R"({"Separator":["-"]})"}},
        {"qo-zub data-process set-template",
         {"--bucket", "bk1", "--config", R"({"Tag":"Transcode","TranscodeConfig":{}})"}},
        {"qo-zub api", {"bucket", "lifecycle", "--request", kLifecycleRequest}},
        {"zub api", {"bucket", "lifecycle", "--request", kLifecycleRequest}},
        {"qo-filaro api", {"instance", "create", "--request", R"({"name":"demo"})"}},
        {"qo-zub config set", {"region", "r1"}},
        {"zub config set", {"region", "r1"}},
        {"qo-filaro config set", {"region", "r1"}},
        {"qo-filaro auth login",
         {"--auth-mode", "oauth", "--instance", "i1", "--auth-endpoint", "https://auth.example.invalid"}},
        {"qo-filaro auth logout", {"--auth-mode", "oauth"}},
        {"qo-zub completion", {"bash"}},
        {"zub completion", {"bash"}},
        {"qo-filaro completion", {"bash"}},
        {"qo-filaro crt", {"filaro://new-inst"}},
        {"qo-filaro del", {"filaro://i1/s1"}},
    };
    return fixed;
}

// More shapes of the commands that plan differently by their arguments.
std::vector<std::vector<std::string>> shapes() {
    // These lists are complete command lines apart from --dry-run and --output json, which run_all
    // appends. They go through sweep like the commands from the tree, so grow may still edit one
    // that is refused.
    std::vector<std::vector<std::string>> out;
    auto add = [&](std::string family, std::initializer_list<const char*> words) {
        std::vector<std::string> a{std::move(family)};
        a.insert(a.end(), words.begin(), words.end());
        out.push_back(std::move(a));
    };
    for (const char* f : {"qo-zub", "zub"}) {
        add(f, {"cp", "./f.txt", "zub://bk1/a"});
        add(f, {"cp", "zub://bk1/a", "./a"});
        add(f, {"cp", "./dir", "zub://bk1/p/", "--recursive"});
        add(f, {"mv", "zub://bk1/a", "zub://bk2/b"});
        add(f, {"sync", "./dir", "zub://bk1/p/", "--delete"});
        add(f, {"sync", "zub://bk1/p/", "./dir", "--delete"});
        add(f, {"rm", "zub://bk1/p/", "--recursive"});
        add(f, {"ls", "zub://bk1/p/"});
        add(f, {"du", "zub://bk1"});
        add(f, {"find", "zub://bk1/p/", "--name", "*.log"});
        add(f, {"put", "zub://bk1/k"});
        add(f, {"presign", "zub://bk1/k"});
        add(f, {"stat", "zub://bk1"});
    }
    add("qo-zub", {"ls"});
    add("qo-zub", {"mb", "zub://bk1"});
    add("qo-zub", {"rb", "zub://bk1"});
    add("qo-zub", {"restore", "zub://bk1/k"});
    // Each shape below runs once per login mode, 3 times 18 command lines. The mode stands between
    // the family word and the command, which keeps the family word at the front where drive()
    // expects it.
    for (const char* mode : {"aksk", "oauth", "unified"}) {
        auto add_mode = [&](std::initializer_list<const char*> words) {
            std::vector<std::string> a{"qo-filaro", "--auth-mode", mode};
            a.insert(a.end(), words.begin(), words.end());
            out.push_back(std::move(a));
        };
        add_mode({"crt", "filaro://new-inst"});
        add_mode({"crt", "filaro://i1/s9", "--owner-id", "u-9"});
        add_mode({"cp", "./f.txt", "filaro://i1/s1/d/"});
        add_mode({"cp", "filaro://i1/s1/a.bin", "./a.bin", "--checkpoint"});
        add_mode({"cp", "./dir", "filaro://i1/s1/d/", "--recursive"});
        add_mode({"mv", "filaro://i1/s1/a", "filaro://i1/s2/b"});
        add_mode({"sync", "./dir", "filaro://i1/s1/d/", "--delete"});
        add_mode({"rm", "filaro://i1/s1/d/", "--recursive"});
        add_mode({"rm", "filaro://i1/s1/d/", "--recursive", "--recursive-delete-mode", "direct", "--include-uploads"});
        add_mode({"del", "filaro://i1/s1"});
        add_mode({"ls"});
        add_mode({"ls", "filaro://i1"});
        add_mode({"stat", "filaro://i1/s1"});
        add_mode({"du", "filaro://i1/s1"});
        add_mode({"find", "filaro://i1/s1"});
        add_mode({"cat", "filaro://i1/s1/f"});
        add_mode({"put", "filaro://i1/s1/up.bin"});
        add_mode({"mkdir", "filaro://i1/s1/x/y", "-p"});
    }
    // The same command without --owner-id is listed for these two modes only. Under oauth it needs
    // the login and fails, which OAuthSpacePlanNeedsTheLogin checks on its own.
    add("qo-filaro", {"--auth-mode", "unified", "crt", "filaro://i1/s9"});
    add("qo-filaro", {"--auth-mode", "aksk", "crt", "filaro://i1/s9"});
    return out;
}

// Owns the temporary folder and the batch runner. The programs see only the "home" subfolder, as
// both HOME and working folder; the captured output goes one level above it, so that the listing
// at the end of the sweep finds nothing but the fixture files and whatever a command wrote.
class DryRunSweepE2E : public ::testing::Test {
protected:
    TempDir home;

    // The runs' home and working folder: a file and a folder to send.
    void SetUp() override {
        fs::create_directories(work() / "dir");
        std::ofstream(work() / "f.txt") << "hello";
        std::ofstream(work() / "dir" / "a.txt") << "a";
    }

    // Every run with nothing of this machine's environment but HOME and PATH,
    // four at a time in one shell.
    void run_all(std::vector<Probe*>& runs) const {
        const std::string exe = built_program("mirel-cli").string();
        // Wraps a word in single quotes for the shell and writes an inner quote as '\'' (close,
        // escaped quote, reopen). JSON bodies and patterns such as *.log thus reach the program
        // without expansion.
        auto quote = [](const std::string& s) {
            std::string q = "'";
            for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return q + "'";
        };
        std::string script = "cd \"$HOME\" || exit 3\n";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            std::string line = "env -i HOME=\"$HOME\" PATH=/usr/bin:/bin " + quote(exe);
            for (const auto& a : runs[i]->args) line += " " + quote(a);
            const std::string n = std::to_string(i);
            // The braces make the command and its echo one background job, so $? is that command's
            // own status. Standard input is /dev/null so that nothing can wait for a terminal.
            script += "{ " + line + " --dry-run --output json >../out." + n + " 2>../err." + n +
                      " </dev/null; echo $? >../rc." + n + "; } &\n";
            // Starts the next four only when the current four are done: after indexes 3, 7, 11 and
            // so on.
            if (i % 4 == 3) script += "wait\n";
        }
        // Collects the last, possibly incomplete, group. Without operands wait returns 0, so the
        // script succeeds even when single commands fail; their statuses are found in the rc
        // files.
        script += "wait\n";
        ProcessOptions o;
        o.env.emplace_back("HOME", (home.path() / "home").string());
        // The limit covers the whole batch, which is one shell process, not each command.
        o.timeout_seconds = 600;
        auto r = run_process({"/bin/bash", "--norc", "--noprofile", "-c", script}, o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // File numbers are positions in this call's list, not fixed identities. A later round
            // starts again at 0 and overwrites them, so the answers have to be read before the
            // next run_all.
            auto file = [&](const char* stem) { return read_file(home.path() / (stem + std::to_string(i))); };
            runs[i]->exit_code = std::stoi("0" + file("rc."));
            read_answer(*runs[i], file("err."));
            ++runs[i]->rounds;
        }
    }

    // Runs each command, growing the arguments of those refused for want of
    // one, until every answer stands.
    void sweep(std::vector<Probe>& runs) {
        // Holds pointers into runs, so the vector must not grow or be reordered while the sweep is
        // going on.
        std::vector<Probe*> open;
        for (auto& r : runs) open.push_back(&r);
        // Only commands that failed and whose arguments changed run again; the rest keep their
        // last exit code and message for the caller to check. Eight rounds bound the loop in case
        // two answers keep undoing each other, such as bucket and object targets being swapped
        // back and forth.
        for (int round = 0; round < 8 && !open.empty(); ++round) {
            // An ASSERT inside run_all leaves only run_all, so the failure has to be checked here,
            // and once more in the test that calls sweep.
            ASSERT_NO_FATAL_FAILURE(run_all(open));
            std::vector<Probe*> next;
            for (auto* r : open)
                if (r->exit_code != 0 && grow(r->args, r->message)) next.push_back(r);
            open = std::move(next);
        }
    }

    fs::path work() const { return home.path() / "home"; }
};

// The commands of the parser tree that take --dry-run, with their first
// arguments.
std::vector<Probe> commands_of_the_tree() {
    std::vector<Probe> out;
    const auto& root = mirel::app::unified_command();
    // A std::function because the lambda calls itself for subcommands. Words are passed by value,
    // so each branch extends its own copy.
    std::function<void(const cli::CommandSpec&, std::vector<std::string>, bool)> walk =
        [&](const cli::CommandSpec& c, std::vector<std::string> words, bool dry_run) {
            // Once declared on any level, --dry-run counts for everything below it, so a group or
            // the root can declare it for all its commands.
            dry_run = dry_run || cli::declares_flag(c.args, "dry-run");
            // A group is only passed through; just commands without subcommands become probes.
            // Hidden subcommands are left out together with all that is below them.
            if (!c.subcommands.empty()) {
                for (const auto& s : c.subcommands) {
                    if (s.hidden) continue;
                    auto w = words;
                    w.emplace_back(s.name);
                    walk(s, std::move(w), dry_run);
                }
                return;
            }
            if (!dry_run || words.empty()) return;
            Probe r;
            r.args = words;
            std::string path;
            for (const auto& w : words) path += (path.empty() ? "" : " ") + w;
            if (auto it = fixed_arguments().find(path); it != fixed_arguments().end()) {
                r.args.insert(r.args.end(), it->second.begin(), it->second.end());
            } else {
                // Only the first positional of the command's own is filled, with its first allowed
                // value if it has a list, else with a target. Further ones are left to grow, which
                // adds them when the program asks.
                for (const auto& a : c.args) {
                    if (!a.positional() || a.global) continue;
                    r.args.push_back(a.values.empty() ? placeholder_target(words) : std::string(a.values.front().name));
                    break;
                }
            }
            out.push_back(std::move(r));
        };
    for (const auto& family : root.subcommands)
        if (family.name == "qo-zub" || family.name == "zub" || family.name == "qo-filaro")
            walk(family, {std::string(family.name)}, cli::declares_flag(root.args, "dry-run"));
    return out;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

TEST_F(DryRunSweepE2E, EveryDryRunPlansWithoutCredentials) {
    std::vector<Probe> runs = commands_of_the_tree();
    std::set<std::string> families;
    for (const auto& r : runs) families.insert(r.args.front());
    // Checked before shapes() is added, since those lists name all three families themselves and
    // would hide one missing from the tree.
    ASSERT_EQ(families, (std::set<std::string>{"qo-filaro", "qo-zub", "zub"}));
    ASSERT_GT(runs.size(), 300u);  // the whole tree, not a part of it
    // Has to come before sweep, which keeps pointers into runs: an append afterwards could move
    // the elements.
    for (auto& s : shapes()) runs.emplace_back(std::move(s));
    ASSERT_NO_FATAL_FAILURE(sweep(runs));
    for (const auto& r : runs)
        EXPECT_EQ(r.exit_code, 0) << joined(r.args) << " --dry-run\n" << r.message;

    // Nothing was written: no configuration, no key, no credentials file.
    std::set<std::string> left;
    // The walk also returns folders and dot files, so an empty configuration folder would show up
    // here too, as would a file that a download or sync had really written to the working folder.
    for (const auto& e : fs::recursive_directory_iterator(work()))
        left.insert(fs::relative(e.path(), work()).string());
    EXPECT_EQ(left, (std::set<std::string>{"f.txt", "dir", "dir/a.txt"}));
}

// Where the plan itself needs the login (an OAuth user Space without
// --owner-id names its owner from it), the plan fails as the login does.
TEST_F(DryRunSweepE2E, OAuthSpacePlanNeedsTheLogin) {
    std::vector<Probe> runs;
    runs.emplace_back(std::vector<std::string>{"qo-filaro", "--auth-mode", "oauth", "crt", "filaro://i1/s9"});
    runs.emplace_back(std::vector<std::string>{"qo-filaro", "--auth-mode", "oauth", "crt", "--instance", "i1",
                                               "--space", "s9", "--owner-type", "user"});
    std::vector<Probe*> all;
    for (auto& r : runs) all.push_back(&r);
    // Uses run_all rather than sweep: the commands run once as written, and the first answer is
    // the one checked. The two lines ask for the same Space, once by URI and once by options.
    ASSERT_NO_FATAL_FAILURE(run_all(all));
    for (const auto& r : runs) {
        EXPECT_EQ(r.exit_code, 2) << joined(r.args) << "\n" << r.message;
        EXPECT_EQ(r.code, "login_required") << joined(r.args);
        EXPECT_EQ(r.message, "environment Access Token is missing; run qo-filaro auth login") << joined(r.args);
    }
}

}  // namespace

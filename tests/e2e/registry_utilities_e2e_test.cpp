// doctor and skill run as a user would: a temporary HOME, envelopes on
// stdout and stderr, exit statuses, files on disk.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a fresh fixture object for each test, so no test sees another's configuration
// or exported files. Within one test, successive runs share the same home, and several tests count
// on that: what a config set writes is read by a later doctor or config show.
class RegistryUtilitiesE2E : public ::testing::Test {
protected:
    // Serves as both HOME and working directory, which is why relative export targets such as
    // ./qo-zub-skills are looked for directly under it.
    TempDir home;

    // Callers give the words after the program name, and zub_cli_argv makes the full command line
    // from them. The exit status is returned unchecked, since some tests expect a failure.
    ProcessResult run(std::vector<std::string> args) {
        return run_process(zub_cli_argv(std::move(args)),
                           zub_cli_options({.home = home.path(), .cwd = home.path(), .max_retry_count = std::nullopt}));
    }
    void set(const std::string& key, const std::string& value) {
        auto r = run({"config", "set", key, value});
        // A fatal assertion returns from this helper alone. The test is marked as failed, but its
        // body goes on with the next statement.
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static std::map<std::string, json> checks_by_name(const json& data) {
        std::map<std::string, json> m;
        // Indexing by name keeps the assertions independent of report order. If a name came twice,
        // emplace would keep the first entry. The data is const here, so "checks" must be present:
        // the const operator[] does not insert missing keys.
        for (const auto& c : data["checks"]) m.emplace(c["name"].get<std::string>(), c);
        return m;
    }
};

TEST_F(RegistryUtilitiesE2E, DoctorWithoutAProfile) {
    auto r = run({"doctor"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json data = json::parse(r.out)["data"];
    // Eight checks run when no bucket is given. The run with --bucket further down reports nine,
    // the extra one being permissions.
    EXPECT_EQ(data["summary"]["total"], 8);
    // The map is not const, so c["name"] on an absent check inserts a null entry, and the status
    // comparison then fails instead of throwing.
    auto c = checks_by_name(data);
    EXPECT_EQ(c["auth"]["status"], "warning");
    EXPECT_EQ(c["auth"]["message"], "credentials are incomplete; network calls may fail");
    EXPECT_TRUE(c["auth"]["details"]["access_key_id"].is_null());
    EXPECT_EQ(c["network"]["message"], "no endpoint configured; QuillZUB may use explicit region plus KSN");
    for (auto n : {"registry", "version", "completion", "mcp"}) EXPECT_EQ(c[n]["status"], "passed") << n;
    // contains is needed here because operator[] would add the very key being tested for. This
    // check is left out of a default run but answers when --check names it.
    EXPECT_FALSE(c.contains("principles"));
    EXPECT_FALSE(fs::exists(home.path() / ".zub" / "checkpoints"));  // reported, never created
}

TEST_F(RegistryUtilitiesE2E, DoctorShowsSecretsAsPresenceOnly) {
    set("region", "cn-beijing");
    set("access_key_id", "AKIDEXAMPLE1234");
    set("secret_access_key", "SECRETVALUE9876");
    set("security_token", "TOKENVALUE5555");
    auto r = run({"doctor", "--check", "auth"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The tails of both secrets are searched for as well as the body, so masking that kept the
    // last four characters, as it does for the key id, would be caught.
    EXPECT_EQ(r.out.find("9876"), std::string::npos);
    EXPECT_EQ(r.out.find("5555"), std::string::npos);
    EXPECT_EQ(r.out.find("SECRETVALUE"), std::string::npos);
    // --check narrows the report to the named check, so index 0 is the auth entry.
    json auth = json::parse(r.out)["data"]["checks"][0];
    EXPECT_EQ(auth["status"], "passed");
    // AKIDEXAMPLE1234 is shown as four stars plus its last four characters, whatever the length of
    // the hidden part.
    EXPECT_EQ(auth["details"]["access_key_id"], "****1234");
    EXPECT_EQ(auth["details"]["secret_access_key"], "****");
    EXPECT_EQ(auth["details"]["security_token"], "****");

    // config show: the key id's last four, the secrets presence only.
    auto show = run({"config", "show"});
    ASSERT_EQ(show.exit_code, 0) << show.err;
    // The search is case-sensitive, so the lowercase field names secret_access_key and
    // security_token do not match SECRET or TOKEN; the stored values would.
    for (auto hidden : {"9876", "5555", "SECRET", "TOKEN"})
        EXPECT_EQ(show.out.find(hidden), std::string::npos) << hidden << "\n" << show.out;
    json p = json::parse(show.out)["data"]["profiles"][0];
    EXPECT_EQ(p["access_key_id"]["value"], "****1234");
    EXPECT_EQ(p["secret_access_key"]["value"], "****");
    EXPECT_EQ(p["security_token"]["value"], "****");
}

TEST_F(RegistryUtilitiesE2E, DoctorFailedChecksStillExitZero) {
    set("region", "cn-beijing");
    // The region was set without naming a profile, so nosuch does not exist in this home. Failed
    // checks are reported in the data and leave the exit status at zero.
    auto r = run({"doctor", "--profile", "nosuch", "--bucket", "mybucket"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json data = json::parse(r.out)["data"];
    // The whole object is compared, so a new summary key would fail too. The counts must add up: 5
    // + 0 + 4 = 9. The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(data["summary"], (json{{"total", 9}, {"passed", 5}, {"warnings", 0}, {"failed", 4}}));
    EXPECT_EQ(data["checks"][0]["details"], (json{{"recoverable", true}}));
    EXPECT_EQ(data["checks"][8]["name"], "permissions");

    // Check names are case-sensitive. An unknown one is an argument error: status 6, the message
    // on stderr and nothing on stdout.
    auto bad = run({"doctor", "--check", "AUTH"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("unknown doctor check 'AUTH'"), std::string::npos);

    // region is accepted as a check name, but the answer comes back under the name config.
    auto one = run({"doctor", "--check", "region"});
    EXPECT_EQ(json::parse(one.out)["data"]["checks"][0]["name"], "config");
    auto p = run({"doctor", "--check", "principles"});
    EXPECT_EQ(json::parse(p.out)["data"]["checks"][0]["status"], "passed") << p.out;
}

TEST_F(RegistryUtilitiesE2E, DoctorLiveProbe) {
    mirel::test::ZubFakeOptions fo;
    fo.verify_signatures = false;  // the probe is an unsigned HEAD
    mirel::test::ZubFake fake(fo);
    set("region", "cn-north");
    set("endpoint", fake.endpoint());
    // The fault is used up by one request, so the 503 meets the first probe and leaves nothing
    // behind for the timeout case below.
    fake.add_fault({.kind = mirel::test::FaultKind::Status, .status = 503, .times = 1});
    auto r = run({"doctor", "--check", "network", "--live-network"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json net = json::parse(r.out)["data"]["checks"][0];
    // Any HTTP answer shows that the endpoint was reached, so a 503 gives a warning, while a probe
    // with no answer in time gives failed.
    EXPECT_EQ(net["status"], "warning");
    EXPECT_EQ(net["details"]["http_status"], 503);
    // The elapsed time follows this prefix and varies from run to run, so only the fixed part is
    // compared.
    EXPECT_TRUE(net["message"].get<std::string>().starts_with("reached " + fake.endpoint() + " in "));

    // The reply is held for 600 ms against a 50 ms limit, a twelvefold margin that keeps the
    // timeout certain on a slow machine.
    fake.add_fault({.kind = mirel::test::FaultKind::Slow, .delay = std::chrono::milliseconds(600), .times = 1});
    auto slow = run({"doctor", "--check", "network", "--live-network", "--network-timeout-ms", "50"});
    json s = json::parse(slow.out)["data"]["checks"][0];
    EXPECT_EQ(s["status"], "failed");
    EXPECT_TRUE(s["details"]["is_timeout"].get<bool>());
    EXPECT_TRUE(s["message"].get<std::string>().starts_with("probe failed after "));
}

// A group's bare describe in Chinese answers with its record, skill too,
// though its parser refuses the group without a verb.
TEST_F(RegistryUtilitiesE2E, GroupDescribesAnswerInEitherLanguage) {
    // skill is the one group the parser refuses without its verb; its bare
    // describe still answers, as every other group's does.
    struct Row {
        std::string group, en, zh;
    };
    const Row rows[] = {
        {"skill", "Manage/export skill metadata", "管理/导出 skill 元数据"},
        {"config", "Configuration management", "配置管理"},
        {"bucket", "Bucket Core APIs", "Bucket 核心 API"},
    };
    // Three groups times three language cases make nine runs. Only the first list element spells
    // out std::pair; the others take the type deduced from it.
    for (const auto& row : rows)
        for (const auto& [language, description] : {std::pair{"", row.en}, {"en", row.en}, {"zh", row.zh}}) {
            std::vector<std::string> args{row.group, "--describe"};
            // The flag is added only for a non-empty language; otherwise the command runs with its
            // default language.
            if (*language) args.insert(args.end(), {"--language", language});
            auto r = run(args);
            ASSERT_EQ(r.exit_code, 0) << row.group << " " << language << "\n" << r.err;
            json data = json::parse(r.out)["data"];
            EXPECT_EQ(data["command"], "qo-zub " + row.group);
            EXPECT_EQ(data["description"], description) << row.group << " " << language;
        }
}

TEST_F(RegistryUtilitiesE2E, SkillListAndExport) {
    auto list = run({"skill", "ls", "--language", "zh"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    json l = json::parse(list.out);
    // The alias ls is reported under its full name, list.
    EXPECT_EQ(l["command"], "qo-zub skill list");
    EXPECT_EQ(l["data"]["language"], "zh");
    // The index depends on registry order: a command added ahead of ls shifts it, and both
    // assertions must move with it.
    EXPECT_EQ(l["data"]["skills"][7]["command"], "qo-zub ls");
    EXPECT_EQ(l["data"]["skills"][7]["description"], "列出 Bucket 或对象。");

    // --describe takes over from the export itself, so the answer is the command's own record and
    // no directory appears.
    auto describe = run({"skill", "export", "--describe", "--dry-run"});
    ASSERT_EQ(describe.exit_code, 0) << describe.err;
    EXPECT_EQ(json::parse(describe.out)["data"]["command"], "qo-zub skill export");
    EXPECT_FALSE(fs::exists(home.path() / "qo-zub-skills"));

    auto plan = run({"skill", "export", "--dry-run"});
    EXPECT_EQ(json::parse(plan.out)["data"]["status"], "planned_not_written");
    EXPECT_FALSE(fs::exists(home.path() / "qo-zub-skills"));

    auto wrote = run({"skill", "export", "--name", "qo-zub ls"});
    ASSERT_EQ(wrote.exit_code, 0) << wrote.err;
    // The file sits under the command's group, and its directory name has underscores for the
    // space and hyphen: "qo-zub ls" becomes qo_zub_ls.
    EXPECT_TRUE(fs::exists(home.path() / "qo-zub-skills/zub-transfer/qo_zub_ls/SKILL.md"));
    auto again = run({"skill", "export", "--name", "qo-zub ls"});
    // The earlier export left its files in place, and a repeat refuses to overwrite them. The
    // conflict is reported on the top-level SKILL.md, not on the per-command file.
    EXPECT_EQ(again.exit_code, 9);
    EXPECT_NE(again.err.find("skill export target './qo-zub-skills/SKILL.md' already exists"), std::string::npos);
    // The target still exists at this point, yet the status is 6 and not 9, so an unmatched name
    // is reported ahead of the conflict.
    auto none = run({"skill", "export", "--name", "nothing-like-this"});
    EXPECT_EQ(none.exit_code, 6);
}

TEST_F(RegistryUtilitiesE2E, CapabilitiesAndDescribe) {
    // The group is given as storgeclass and still finds storageclass, and the tree view is
    // reported back as compact.
    auto tree = run({"capabilities", "--view", "tree", "--group", "storgeclass"});
    ASSERT_EQ(tree.exit_code, 0) << tree.err;
    json t = json::parse(tree.out)["data"];
    EXPECT_EQ(t["view"], "compact");
    EXPECT_EQ(t["capabilities"][0]["command"], "qo-zub storageclass set");
    auto bad = run({"capabilities", "--view", "Text"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_NE(bad.err.find("unsupported capabilities view 'Text'"), std::string::npos);
    // A command whose required arguments are missing still describes itself.
    auto d = run({"cp", "--describe"});
    ASSERT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(json::parse(d.out)["data"]["risk_level"], "medium");
}

// Every example that capabilities advertises parses on the real command line:
// each `qo-zub-cli` stage of it (pipes and redirections dropped) runs with
// --dry-run through bash, and none may end in an argument error. Commands not
// available in this build answer with their own validation error instead.
TEST_F(RegistryUtilitiesE2E, AdvertisedExamplesParse) {
    auto caps = run({"capabilities", "--view", "full"});
    ASSERT_EQ(caps.exit_code, 0) << caps.err;
    // The set drops repeated examples and fixes the order. Both loops below walk it the same way,
    // so the n-th marker in the output belongs to the n-th stage.
    std::set<std::string> stages;
    // The document needs a name of its own: looping over a reference into a temporary parse result
    // would leave it dangling.
    const json parsed = json::parse(caps.out);
    for (const auto& row : parsed["data"]["capabilities"])
        for (const auto& e : row.value("examples", json::array())) {
            std::string ex = e.get<std::string>();
            std::size_t at = 0;
            while ((at = ex.find("qo-zub-cli ", at)) != std::string::npos) {
                // find gives npos, the largest size_t, when a separator is absent, so min picks
                // the nearest one present. In "qo-zub-cli ls | qo-zub-cli cat x > f" the first
                // stage ends at 13, and the second runs from 16 to 32.
                std::size_t end = std::min(ex.find(" | ", at), ex.find(" > ", at));
                end = std::min(end, ex.find(" >> ", at));
                std::string st = ex.substr(at, end == std::string::npos ? std::string::npos : end - at);
                // "<command> --describe" is the generated example of every inferred
                // row; the command words are checked by the tree tests.
                if (!st.ends_with(" --describe")) stages.insert(std::move(st));
                // Moving to the separator gets past the current match, so the loop advances. With
                // no separator left, ex.size() makes the next find return npos and ends it.
                at = end == std::string::npos ? ex.size() : end;
            }
        }
    // Without a lower bound, an empty or renamed examples list would let the test pass with
    // nothing run.
    ASSERT_GT(stages.size(), 30u);
    // One shell for all stages: each prints its status and both streams.
    std::string script = "cd \"$HOME\" || exit 3\n";
    std::size_t n = 0;
    for (const auto& st : stages) {
        std::string dry = st.find("--dry-run") == std::string::npos ? " --dry-run" : "";
        script += "echo '@@@ " + std::to_string(n++) + "'\n";
        // Empty standard input keeps a stage that reads stdin from waiting, and 2>&1 puts its
        // error text into the block under its marker.
        script += st + dry + " </dev/null 2>&1\n";
    }
    ProcessOptions o;
    // These are paired with nullopt instead of a value, so that profiles, credentials, endpoints
    // and proxies from the caller's environment do not change the outcome.
    for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "ZUB_REGION", "ZUB_ENDPOINT",
                   "MIREL_ZUB_EXAMPLE_PREFIX", "MIREL_ZUB_CONFIG_BINARY", "ZUB_ACCESS_KEY_ID", "ZUB_SECRET_ACCESS_KEY",
                   "https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("HOME", home.path().string());
    // The built program's directory comes first, so the bare name qo-zub-cli in the examples
    // resolves to this build before any installed copy.
    o.env.emplace_back("PATH", built_program("qo-zub-cli").parent_path().string() + ":/usr/bin:/bin");
    auto r = run_process({"/bin/bash", "--norc", "--noprofile", "-c", script}, o);
    std::size_t i = 0;
    for (const auto& st : stages) {
        // The newline is part of the search, so marker 1 does not match marker 10.
        std::size_t from = r.out.find("@@@ " + std::to_string(i++) + "\n");
        ASSERT_NE(from, std::string::npos) << st << "\n" << r.out;
        // Searching from + 4 skips this block's own marker. For the last block find returns npos,
        // the length becomes huge, and substr stops at the end of the output.
        std::string block = r.out.substr(from, r.out.find("@@@ ", from + 4) - from);
        EXPECT_EQ(block.find("Usage: "), std::string::npos) << st << "\n" << block;
        EXPECT_EQ(block.find("unexpected argument"), std::string::npos) << st << "\n" << block;
        EXPECT_EQ(block.find("invalid value"), std::string::npos) << st << "\n" << block;
    }
}

}  // namespace

namespace {

// Texts whose Chinese a table fixes for one output, shown by that output as
// written; the put note reads the same in every family's help.
TEST(ChineseFixedTextsE2E, EachOutputShowsTheTextItsTableFixes) {
    TempDir home;
    const std::string stdin_note =
        "标准输入会在 EOF 后上传：Unix/macOS 按 Ctrl+D，Windows 按 Ctrl+Z 后回车。Ctrl+C 会取消命令。\n";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string shown;
    };
    // The expected strings are matched against raw output, so JSON spacing, help indentation and
    // line breaks count as well as the wording.
    const Case cases[] = {
        {"qo-zub-cli", {"api", "--describe", "--language", "zh", "-o", "json"},
         "\"body_contract\": \"--request JSON 字段：method、endpoint_rule（endpoint_kind 的别名）、bucket、key、path、query、"
         "headers、body\""},
        {"qo-zub-cli", {"accelerator", "--describe", "--language", "zh", "-o", "json"},
         "\"description\": \"Accelerator 控制面 API\""},
        {"qo-zub-cli", {"put", "--help", "--language", "zh"}, stdin_note},
        {"zub-cli", {"put", "--help", "--language", "zh"}, stdin_note},
        {"qo-filaro-cli", {"put", "--help", "--language", "zh"}, stdin_note},
        // The long help's first paragraph has its own row, not the short help's with a full stop.
        {"zub-cli", {"ls", "--help", "--language", "zh"}, "      --ksn <KSN>\n          KSN 服务名。\n\n"},
        {"zub-cli", {"ls", "-h", "--language", "zh"}, "Quillon ZUB KSN 服务名\n"},
    };
    for (const auto& c : cases) {
        // The program differs between cases, so the command line is built here from built_program.
        std::vector<std::string> argv{built_program(c.program).string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run_process(argv, zub_cli_options({.home = home.path(), .cwd = home.path()}));
        // Non-fatal checks let the remaining cases run after one fails.
        EXPECT_EQ(r.exit_code, 0) << c.program << " " << c.args.front() << "\n" << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.program << " " << c.args.front() << "\n" << r.out;
        // The note names Ctrl+D plainly; a version of it in backquotes must not show up in any of
        // the outputs.
        EXPECT_EQ(r.out.find("`Ctrl+D`"), std::string::npos) << c.program << " " << c.args.front();
    }
}

}  // namespace

// The internal edition's utilities as a user runs them through zub-cli: the
// arguments of serve, skill and completion, the guarded api, the doctor's exit
// status and a skill export dry run that writes nothing.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/localize.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

using mirel::test::built_program;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;
using mirel::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class ZubEditionUtilitiesE2E : public ::testing::Test {
protected:
    TempDir home;

    ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), built_program("zub-cli").string());
        auto opts = mirel::test::zub_cli_options({.home = home.path(), .cwd = home.path()});
        for (auto n : {"QUILL_ZUB_KSN", "QUILL_ZUB_REGION", "QUILL_ZUB_ENDPOINT", "QUILL_ZUB_ACCESS_KEY",
                       "QUILL_ZUB_SECRET_KEY"})
            opts.env.emplace_back(n, std::nullopt);
        return run_process(args, opts);
    }
    json data(std::vector<std::string> args) {
        args.insert(args.end(), {"--output", "json"});
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0 ? json::parse(r.out)["data"] : json();
    }
};

TEST_F(ZubEditionUtilitiesE2E, ArgumentsOfServeSkillAndCompletion) {
    const std::pair<std::vector<std::string>, int> rows[] = {
        {{"serve", "--port", "0"}, 6},         {{"serve", "--port", "65536"}, 6},
        {{"serve", "--port", "-1"}, 6},        {{"serve", "--port", "abc"}, 6},
        {{"serve", "--transport", "SSE"}, 6},  {{"serve", "--port", "1"}, 0},
        {{"serve", "--port", "65535"}, 0},     {{"serve", "--port", "+9090"}, 0},
        {{"skill"}, 6},                        {{"skill", "list", "--language", "fr"}, 6},
        {{"skill", "list", "--name", "x"}, 6}, {{"completion"}, 6},
        {{"completion", "tcsh"}, 6},           {{"doctor", "--check", "permissions"}, 6},
        {{"doctor", "--check", "Auth"}, 6},    {{"doctor"}, 0},
    };
    for (const auto& [args, code] : rows) {
        auto r = run(args);
        EXPECT_EQ(r.exit_code, code) << args.back() << "\n" << r.err;
        if (code != 0) {
            EXPECT_EQ(r.out, "") << args.back();
        }
    }
    json plain = data({"serve"});
    EXPECT_EQ(plain["mode"], "registry");
    EXPECT_EQ(plain["port"], nullptr);
    EXPECT_EQ(data({"skill", "ls"}), data({"skill", "list"}));
    json zh = data({"skill", "list", "--language", "zh"});
    EXPECT_EQ(zh["language"], "zh");
    EXPECT_EQ(zh["skills"].size(), 19u);
    json script = data({"completion", "bash", "--dry-run"});
    EXPECT_EQ(script["command_count"], 19);
    EXPECT_EQ(script["status"], "generated");
}

TEST_F(ZubEditionUtilitiesE2E, GuardedApiNeverSends) {
    auto refused = run({"api", "object", "list", "--force"});
    EXPECT_EQ(refused.exit_code, 6);
    EXPECT_NE(refused.err.find("zub-cli raw API execution is not implemented"), std::string::npos) << refused.err;
    json plan = data({"api", "object", "list", "--dry-run"});
    EXPECT_EQ(plan["request"], nullptr);
    EXPECT_EQ(plan["status"], "planned_not_executed");
    json number = data({"api", "object", "list", "--dry-run", "--request", "[1,2]"});
    EXPECT_EQ(number["request"], json::array({1, 2}));
    // A malformed request is not read under --describe; both describes agree.
    json own = data({"api", "object", "list", "--describe", "--request", "{"});
    json global = data({"--describe", "api", "object", "list", "--dry-run"});
    EXPECT_EQ(own, global);
    EXPECT_EQ(own["capability"].size(), 5u);
    // A bare path of an existing file is read; a file:// naming nothing is JSON text.
    mirel::test::TempDir tmp;
    const auto file = tmp.write("req.json", "{\"a\": 1}");
    json bare = data({"api", "object", "list", "--dry-run", "--request", file.string()});
    EXPECT_EQ(bare["request"], (json{{"a", 1}}));
    json via_at = data({"api", "object", "list", "--dry-run", "--request", "@" + file.string()});
    EXPECT_EQ(via_at["request"], (json{{"a", 1}}));
    auto missing = run({"api", "object", "list", "--dry-run", "--request", "file://" + file.string() + ".missing"});
    EXPECT_EQ(missing.exit_code, 6) << missing.err;
    EXPECT_NE(missing.err.find("invalid --request JSON"), std::string::npos) << missing.err;
}

TEST_F(ZubEditionUtilitiesE2E, SkillExportDryRunWritesNothing) {
    const fs::path out = home.path() / "out";
    json plan = data({"skill", "export", "--name", "zub ls", "--dir", out.string(), "--dry-run"});
    EXPECT_EQ(plan["status"], "planned_not_written");
    EXPECT_EQ(plan["selected"], 1);
    EXPECT_FALSE(fs::exists(out));
    auto unknown = run({"skill", "export", "--name", "zub_unknown", "--dir", out.string(), "--dry-run"});
    EXPECT_EQ(unknown.exit_code, 6);
    json written = data({"skill", "export", "--dir", out.string()});
    EXPECT_EQ(written["selected"], 19);
    auto again = run({"skill", "export", "--dir", out.string()});
    EXPECT_EQ(again.exit_code, 9);
}

// Each text of an English skill list beside the text in its place in the Chinese one.
void pair_texts(const json& en, const json& zh, std::map<std::string, std::vector<std::string>>& out) {
    if (en.is_string() && zh.is_string()) {
        out[en.get<std::string>()].push_back(zh.get<std::string>());
    } else if (en.is_object() && zh.is_object()) {
        for (auto it = en.begin(); it != en.end(); ++it)
            if (zh.contains(it.key())) pair_texts(*it, zh[it.key()], out);
    } else if (en.is_array() && zh.is_array() && en.size() == zh.size()) {
        for (std::size_t i = 0; i < en.size(); ++i) pair_texts(en[i], zh[i], out);
    }
}

// Every text of an output, at any depth.
void all_texts(const json& v, std::set<std::string>& out) {
    if (v.is_string()) out.insert(v.get<std::string>());
    else if (v.is_structured())
        for (const auto& e : v) all_texts(e, out);
}

// skill list and the root describe in Chinese show exactly the rows of the
// edition's table, also where help words the same English otherwise
// ("Upload stdin to an object" is 将标准输入上传为对象 in help); every text
// they translate is a row, and every row is a text of the edition's outputs.
TEST_F(ZubEditionUtilitiesE2E, ChineseSkillListAndDescribeShowTheEditionsTable) {
    const auto table = mirel::internal::internal_phrases_zh();
    ASSERT_FALSE(table.empty());
    std::map<std::string, std::string> rows;
    for (const auto& p : table) rows.emplace(p.en, p.zh);
    std::map<std::string, std::vector<std::string>> shown;
    pair_texts(data({"skill", "list"}), data({"skill", "list", "--language", "zh"}), shown);
    pair_texts(data({"--describe", "--language", "en"}), data({"--describe", "--language", "zh"}), shown);
    auto chinese = [](const std::string& s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    for (const auto& [en, zhs] : shown) {
        auto row = rows.find(en);
        for (const auto& zh : zhs) {
            if (row != rows.end()) EXPECT_EQ(zh, row->second) << en;
            else EXPECT_FALSE(zh != en && chinese(zh)) << "translated without a row of the edition's table: " << en;
        }
    }
    // The rows neither shows are texts of the capabilities views, which stay English.
    std::set<std::string> capabilities;
    for (const char* view : {"groups", "full"}) all_texts(data({"capabilities", "--view", view}), capabilities);
    for (const auto& [en, zh] : rows)
        EXPECT_TRUE(shown.contains(en) || capabilities.contains(en)) << "no output shows the row " << en;
    const auto put = data({"skill", "list", "--language", "zh"})["skills"][10];
    EXPECT_EQ(put["name"], "zub_put");
    EXPECT_EQ(put["description"], "将 stdin 上传为对象");
    EXPECT_EQ(put["input_schema"]["properties"]["verbose"]["description"], "在支持时包含额外诊断输出");
    // The exported Chinese documents read the same cells.
    const fs::path out = home.path() / "zh";
    data({"skill", "export", "--language", "zh", "--name", "zub_put", "--dir", out.string()});
    const std::string doc = read_file(out / "zub-transfer" / "zub_put" / "SKILL.md");
    for (const char* cell : {"将 stdin 上传为对象", "执行 CLI 命令；false 仅返回计划", "将全局 --dry-run 传递给 CLI 命令",
                             "将全局 --describe 传递给 CLI 命令", "在支持时包含额外诊断输出"})
        EXPECT_NE(doc.find(cell), std::string::npos) << cell;
    EXPECT_NE(read_file(out / "SKILL.md").find("`zub put` - 将 stdin 上传为对象"), std::string::npos);
}

// --describe answers with the skill record and writes nothing, neither into
// --dir nor into the default folder under the working directory.
TEST_F(ZubEditionUtilitiesE2E, SkillDescribeWritesNothing) {
    const fs::path out = home.path() / "out";
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"skill", "export", "--describe"}, "List ZUB skill metadata or export Markdown SKILL.md files"},
        {{"skill", "export", "--dir", out.string(), "--describe"},
         "List ZUB skill metadata or export Markdown SKILL.md files"},
        {{"skill", "export", "--language", "zh", "--describe"}, "列出 ZUB Skill 元数据或导出 Markdown SKILL.md 文件"},
        {{"skill", "list", "--describe"}, "List ZUB skill metadata or export Markdown SKILL.md files"},
    };
    for (const auto& [args, description] : rows) {
        json d = data(args);
        EXPECT_EQ(d["command"], "zub skill") << args.back();
        EXPECT_EQ(d["description"], description) << args.back();
        EXPECT_FALSE(d.contains("skills")) << args.back();
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(home.path() / "zub-skills"));
}

// The shared config declarations read in this edition's names: a section is
// named once and never as the public edition's, in both languages.
TEST_F(ZubEditionUtilitiesE2E, ConfigHelpNamesThisEditionsSections) {
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"config", "init", "--help"}, "the active binary section (`[profile.zub]`)."},
        {{"config", "init", "--help", "--language", "zh"}, "当前二进制 section（`[profile.zub]`）。"},
        {{"config", "set", "--help"}, "written to the current command surface `[active-profile.zub]`."},
        {{"config", "set", "--help", "--language", "zh"}, "写入当前命令面 `[active-profile.zub]`。"},
    };
    for (const auto& [args, said] : rows) {
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
        for (std::string_view garbled : {"`[profile.zub]` or `[profile.zub]`", "`[active-profile.zub]` for `qo-zub`",
                                         "[profile.qo-zub]", "[active-profile.qo-zub]"})
            EXPECT_EQ(r.out.find(garbled), std::string::npos) << garbled << "\n" << r.out;
    }
}

// A failed command's envelope names its whole path, subcommand included.
TEST_F(ZubEditionUtilitiesE2E, ErrorEnvelopesNameTheCommandPath) {
    const fs::path out = home.path() / "labels";
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"config", "show"}, "zub config show"},
        {{"skill", "export", "--name", "zub_unknown", "--dir", out.string()}, "zub skill export"},
        {{"api", "object", "list"}, "zub api object list"},
        {{"doctor", "--check", "permissions"}, "zub doctor"},
    };
    for (const auto& [args, label] : rows) {
        auto r = run(args);
        EXPECT_NE(r.exit_code, 0) << label;
        auto e = json::parse(r.err, nullptr, false);
        ASSERT_TRUE(e.is_object()) << r.err;
        EXPECT_EQ(e["command"], label) << r.err;
    }
}

}  // namespace

// The drive family's command line as a user meets it: the hand-written top
// help, `cp --help` in both languages, `mv --help` in Chinese, the example prefix of each
// executable, usage errors and the answer of a command not in this build.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;

namespace {

ProcessOptions clean_env() {
    ProcessOptions o;
    for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "NO_COLOR", "MIREL_LOG",
                   "MIREL_FILARO_EXAMPLE_PREFIX", "MIREL_ZUB_CONFIG_BINARY", "FILARO_AUTH_MODE"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("HOME", "/nonexistent-home-for-tests");
    return o;
}

ProcessResult run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), built_program(program).string());
    return run_process(args, clean_env());
}

TEST(FilaroCliE2E, GoldenHelpTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string golden;
    };
    const Case cases[] = {
        {{"--help"}, "qo_filaro_top_en.txt"},
        {{"--help", "--language", "zh"}, "qo_filaro_top_zh.txt"},
        {{"cp", "--help"}, "qo_filaro_cp_en.txt"},
        {{"cp", "--help", "--language", "zh"}, "qo_filaro_cp_zh.txt"},
        {{"mv", "--help", "--language", "zh"}, "qo_filaro_mv_zh.txt"},
    };
    for (const auto& c : cases) {
        auto r = run("qo-filaro-cli", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.golden << r.err;
        EXPECT_EQ(r.out, read_file(std::string(MIREL_TEST_DATA_DIR) + "/help/" + c.golden)) << c.golden;
        EXPECT_EQ(r.err, "");
    }
    // The bare family word and the help word show the same overview.
    EXPECT_EQ(run("qo-filaro-cli", {}).out, run("qo-filaro-cli", {"--help"}).out);
    EXPECT_EQ(run("mirel-cli", {"qo-filaro", "help"}).out, run("mirel-cli", {"qo-filaro"}).out);
}

TEST(FilaroCliE2E, UnifiedExecutableShowsItsOwnPrefix) {
    auto top = run("mirel-cli", {"qo-filaro", "--help"});
    EXPECT_EQ(top.exit_code, 0);
    EXPECT_NE(top.out.find("Usage:\n  mirel-cli qo-filaro <command> [options]\n  qo-filaro-cli <command> [options]\n"),
              std::string::npos);
    EXPECT_NE(top.out.find("Run 'mirel-cli qo-filaro doctor' for environment diagnostics.\n"), std::string::npos);
    EXPECT_EQ(top.out.find("__FILARO_"), std::string::npos);
    auto cp = run("mirel-cli", {"qo-filaro", "cp", "-h"});
    EXPECT_NE(cp.out.find("  mirel-cli qo-filaro cp ./file.txt filaro://inst/space/docs/file.txt"), std::string::npos);
    auto zh = run("mirel-cli", {"qo-filaro", "--help", "--language", "zh"});
    EXPECT_NE(zh.out.find("用法:\n  mirel-cli qo-filaro <命令> [选项]\n\n"), std::string::npos);
    EXPECT_NE(zh.out.find("查看命令详情：mirel-cli qo-filaro <命令> --help --language zh\n"), std::string::npos);
}

TEST(FilaroCliE2E, UsageErrorsAndMissingHandlers) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string command;  // the envelope's command
        std::string message_part;
        // Options of the object family, which the drive refuses, never appear.
        bool names_only_drive_options = false;
    };
    const Case cases[] = {
        // Parsed and handled: the default access-key mode cannot log in.
        {{"auth", "login", "--instance", "inst-1"}, 6, "qo-filaro auth login",
         "auth login requires OAuth mode; select it with --auth-mode oauth"},
        // The guarded api plans only; without --dry-run or --describe it refuses.
        {{"api", "instance", "create"}, 6, "qo-filaro api instance create",
         "Filaro raw API execution is not implemented yet; use --dry-run"},
        // Usage errors of the parser.
        {{"cp", "a"}, 6, "qo-filaro cp a", "<DESTINATION>"},
        {{"ls", "filaro://i", "--instance", "i"}, 6, "qo-filaro ls filaro://i", "cannot be used with"},
        {{"--auth-mode", "OAuth", "ls"}, 6, "qo-filaro", "invalid value 'OAuth' for '--auth-mode <MODE>'"},
        {{"copy"}, 6, "qo-filaro copy", "unrecognized subcommand 'copy'"},
        // A bare group word reports the group's own help.
        {{"skill"}, 6, "qo-filaro skill", "Commands:\n  list ", true},
        // A tip names only what the drive accepts.
        {{"auth", "status", "--instance", "x"}, 6, "qo-filaro auth status", "unexpected argument '--instance'", true},
        {{"ls", "--idx", "1"}, 6, "qo-filaro ls", "unexpected argument '--idx'", true},
        {{"ls", "--account", "1"}, 6, "qo-filaro ls", "unexpected argument '--account'", true},
    };
    for (const auto& c : cases) {
        auto r = run("qo-filaro-cli", c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.command << r.err;
        auto e = nlohmann::json::parse(r.err, nullptr, false);
        ASSERT_TRUE(e.is_object()) << r.err;
        EXPECT_EQ(e["command"], c.command);
        const auto message = e["error"]["message"].get<std::string>();
        EXPECT_NE(message.find(c.message_part), std::string::npos) << r.err;
        if (c.names_only_drive_options) {
            for (auto refused : {"--ksn", "--idc", "--cluster", "--addr-family", "--control-endpoint", "--account-id"})
                EXPECT_EQ(message.find(refused), std::string::npos) << c.command << ": " << refused;
        }
        EXPECT_EQ(r.out, "");
    }
    auto bare = nlohmann::json::parse(run("qo-filaro-cli", {"skill"}).err, nullptr, false);
    ASSERT_TRUE(bare.is_object());
    EXPECT_EQ(bare["error"]["message"], run("qo-filaro-cli", {"skill", "-h"}).out);
}

}  // namespace

// Runs the built executables as a user would and checks stdout, stderr and
// the exit status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::read_file;
using mirel::test::run_process;

namespace {

// Builds the environment for the runs in these tests: variables that could change output or
// configuration are entered without a value, and HOME points to a folder that is not expected to
// exist, so the results do not depend on who runs the tests. The extra entries come last on
// purpose: a test that passes ZUB_PROFILE=a follows the valueless entry of the same name and
// relies on the later one taking effect. A new variable that alters the checked output belongs in
// this list.
ProcessOptions clean_env(std::vector<std::pair<std::string, std::optional<std::string>>> extra = {}) {
    ProcessOptions o;
    for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "NO_COLOR",
                   "QUILL_ZUB_PROFILE", "QUILL_ZUB_OUTPUT", "MIREL_LOG", "MIREL_ZUB_EXAMPLE_PREFIX",
                   "MIREL_QUILLD_ZUB_EXAMPLE_PREFIX", "MIREL_FILARO_EXAMPLE_PREFIX", "MIREL_ZUB_CONFIG_BINARY"})
        o.env.emplace_back(n, std::nullopt);
    o.env.emplace_back("HOME", "/nonexistent-home-for-tests");
    for (auto& e : extra) o.env.push_back(std::move(e));
    return o;
}

// Puts the path of the built executable in front as the program word. The tests depend on that,
// because the file name selects the command family and the name that is printed.
ProcessResult run(const std::string& program, std::vector<std::string> args, ProcessOptions o = clean_env()) {
    args.insert(args.begin(), built_program(program).string());
    return run_process(args, o);
}

TEST(EntryE2E, VersionByProgramName) {
    // Four names times both spellings. The expected text is put together from the executable's
    // name, so a release has to change the number here and in the copy test below.
    for (auto name : {"mirel-cli", "qo-zub-cli", "zub-cli", "qo-filaro-cli"}) {
        for (auto flag : {"-V", "--version"}) {
            auto r = run(name, {flag});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out, std::string(name) + " 1.0.2\n");
        }
    }
    // Not a lone version request: the public family rejects -V as a usage error.
    auto r = run("qo-zub-cli", {"-V", "extra"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(nlohmann::json::parse(r.err)["error"]["kind"], "validation_error");
    // Lower-case -v is no alias of -V; it ends as the same usage error.
    EXPECT_EQ(run("qo-zub-cli", {"-v"}).exit_code, 6);
}

TEST(EntryE2E, CopiesUnderFamilyNamesIncludingExeStems) {
    mirel::test::TempDir dir;
    // Both copies are made from mirel-cli, so any difference in behaviour comes from the file name
    // alone. The .exe case shows that the extension is dropped, on other platforms too: the
    // version line reads "qo-filaro-cli 1.0.2".
    for (auto name : {"qo-filaro-cli.exe", "zub-cli"}) {
        auto dst = dir.path() / name;
        std::filesystem::copy_file(built_program("mirel-cli"), dst);
        // Sets the mode outright, so the copy can be executed by its owner whatever the copy
        // carried over.
        std::filesystem::permissions(dst, std::filesystem::perms::owner_all);
    }
    auto v = run_process({(dir.path() / "qo-filaro-cli.exe").string(), "--version"}, clean_env());
    EXPECT_EQ(v.out, "qo-filaro-cli 1.0.2\n");
    auto ls = run_process({(dir.path() / "qo-filaro-cli.exe").string(), "ls"}, clean_env());
    EXPECT_EQ(ls.exit_code, 3);  // the drive ls runs, and there are no credentials
    EXPECT_EQ(nlohmann::json::parse(ls.err)["command"], "qo-filaro ls");
    auto help = run_process({(dir.path() / "zub-cli").string(), "ls", "-h"}, clean_env());
    EXPECT_EQ(help.exit_code, 0);
    // The examples in the help use the name the program was started by, not mirel-cli.
    EXPECT_NE(help.out.find("  zub-cli ls zub://mybucket/"), std::string::npos);
}

TEST(EntryE2E, GoldenHelpTexts) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string golden;
    };
    // Each row compares the complete standard output with a stored file, so any change of wording,
    // spacing or order in a help text needs its golden file updated as well. zub-cli appears with
    // --help and with no arguments against the same file, which fixes that both print the same
    // text.
    const Case cases[] = {
        {"qo-zub-cli", {"--help"}, "qo_zub_top.txt"},
        {"qo-zub-cli", {"cp", "--help"}, "qo_zub_cp_en.txt"},
        {"qo-zub-cli", {"cp", "--help", "--language", "zh"}, "qo_zub_cp_zh.txt"},
        {"qo-zub-cli", {"object", "--help"}, "qo_zub_object_en.txt"},
        {"qo-zub-cli", {"object", "--help", "--language", "zh"}, "qo_zub_object_zh.txt"},
        {"qo-zub-cli", {"multipart", "--help"}, "qo_zub_multipart_en.txt"},
        {"qo-zub-cli", {"multipart", "--help", "--language", "zh"}, "qo_zub_multipart_zh.txt"},
        {"qo-zub-cli", {"bucket", "create", "--help"}, "qo_zub_bucket_create_en.txt"},
        {"qo-zub-cli", {"bucket", "create", "--help", "--language", "zh"}, "qo_zub_bucket_create_zh.txt"},
        {"qo-zub-cli", {"object", "list", "--help"}, "qo_zub_object_list_en.txt"},
        {"qo-zub-cli", {"object", "list", "--help", "--language", "zh"}, "qo_zub_object_list_zh.txt"},
        {"mirel-cli", {"--help", "--language", "zh"}, "unified_zh.txt"},
        {"zub-cli", {"cp", "-h"}, "zub_cp_short_en.txt"},
        {"zub-cli", {"--help"}, "zub_top_en.txt"},
        {"zub-cli", {}, "zub_top_en.txt"},
        {"zub-cli", {"rm", "--help"}, "zub_rm_en.txt"},
        {"qo-zub-cli", {"acl", "-h"}, "qo_zub_acl_en.txt"},
        {"qo-zub-cli", {"acl", "-h", "--language", "zh"}, "qo_zub_acl_zh.txt"},
        {"qo-zub-cli", {"lifecycle", "-h"}, "qo_zub_lifecycle_en.txt"},
        {"qo-zub-cli", {"lifecycle", "-h", "--language", "zh"}, "qo_zub_lifecycle_zh.txt"},
        {"qo-zub-cli", {"ap", "-h"}, "qo_zub_ap_en.txt"},
        {"qo-zub-cli", {"ap", "-h", "--language", "zh"}, "qo_zub_ap_zh.txt"},
        {"qo-zub-cli", {"data-process", "-h"}, "qo_zub_data_process_en.txt"},
        {"qo-zub-cli", {"data-process", "-h", "--language", "zh"}, "qo_zub_data_process_zh.txt"},
    };
    for (const auto& c : cases) {
        auto r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, 0) << c.golden << r.err;
        EXPECT_EQ(r.out, read_file(std::string(MIREL_TEST_DATA_DIR) + "/help/" + c.golden)) << c.golden;
        // Help must leave standard error empty; a stray warning fails the row even if the text
        // itself matches.
        EXPECT_EQ(r.err, "");
    }
}

TEST(EntryE2E, FamilyTopHelpsAndHelpWord) {
    auto top = run("qo-zub-cli", {});
    EXPECT_EQ(top.exit_code, 0);
    EXPECT_TRUE(top.out.starts_with("ZUB Object Storage CLI — Agent-Native\n"));
    // The word help, without a command after it, equals the bare family word. Comparing two runs
    // keeps this true through changes of the text.
    EXPECT_EQ(run("mirel-cli", {"qo-zub", "help"}).out, run("mirel-cli", {"qo-zub"}).out);
    EXPECT_NE(run("mirel-cli", {"qo-zub"}).out.find("  mirel-cli qo-zub <command> [options]\n  qo-zub-cli"),
              std::string::npos);
    auto internal = run("mirel-cli", {"zub"});
    EXPECT_EQ(internal.exit_code, 0);
    EXPECT_NE(internal.out.find("mirel-cli zub <command>"), std::string::npos);
    auto zh = run("mirel-cli", {"zub", "--help", "--language", "zh"});
    EXPECT_EQ(zh.exit_code, 0);
    // The run of spaces is part of the check: it fixes the column where descriptions start, also
    // in front of Chinese text.
    EXPECT_NE(zh.out.find("  presign                生成预签名 URL"), std::string::npos) << zh.out;
    auto help_cp = run("mirel-cli", {"qo-zub", "help", "cp"});
    EXPECT_EQ(help_cp.exit_code, 0);
    EXPECT_TRUE(help_cp.out.starts_with("Copy local files, ZUB objects, or prefixes\n\nUsage: mirel-cli qo-zub cp"));
    EXPECT_NE(help_cp.out.find("  mirel-cli qo-zub cp ./file.txt"), std::string::npos);
    // The two spellings differ: -h goes from the summary straight to the usage line, while --help
    // puts the longer description between them.
    auto serve_short = run("qo-zub-cli", {"serve", "-h"});
    EXPECT_TRUE(serve_short.out.starts_with("Start MCP server\n\nUsage:"));
    auto serve_long = run("qo-zub-cli", {"serve", "--help"});
    EXPECT_TRUE(serve_long.out.starts_with("Start MCP server\n\nSSE is same-host only."));
}

TEST(EntryE2E, LanguageErrors) {
    // Codes must match exactly; zh_cn is not shortened to zh. The language is not known at that
    // point, and the message comes in English.
    auto r = run("mirel-cli", {"--help", "--language", "zh_cn"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.err, "unsupported or missing --language value; expected en or zh\n");
    // The option as last word, with no value after it, gives the same status as a wrong value.
    EXPECT_EQ(run("mirel-cli", {"--help", "--language"}).exit_code, 6);
    auto unknown = run("mirel-cli", {"qo-zub", "nosuch", "--help", "--language", "zh"});
    EXPECT_EQ(unknown.exit_code, 6);
    EXPECT_TRUE(unknown.err.starts_with("未知命令：qo-zub nosuch\n")) << unknown.err;
    // With --help and a language, an unknown word directly after mirel-cli exits with 6. Without
    // them it exits with 2, as UsageErrorsAndExitCodes checks for "lss".
    auto foo = run("mirel-cli", {"foo", "--help", "--language", "zh"});
    EXPECT_EQ(foo.exit_code, 6);
    EXPECT_TRUE(foo.err.starts_with("未知命令：mirel-cli foo\n"));
}

TEST(EntryE2E, UsageErrorsAndExitCodes) {
    // Inside a family a usage error is a JSON envelope on standard error with status 6, even
    // though no output format was asked for. Standard output stays empty, so a script reading it
    // never takes an error for a result.
    auto r = run("mirel-cli", {"qo-zub", "cp"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out, "");
    auto j = nlohmann::json::parse(r.err);
    EXPECT_EQ(j["command"], "qo-zub cp");
    EXPECT_EQ(j["error"]["fix_command"], "qo-zub <command> --help");
    EXPECT_EQ(j["error"]["doctor_hint"], "qo-zub capabilities --view groups");

    // The command field repeats the words as typed, including one that does not exist.
    auto lss = run("mirel-cli", {"zub", "lss"});
    EXPECT_EQ(lss.exit_code, 6);
    EXPECT_EQ(nlohmann::json::parse(lss.err)["command"], "zub lss");

    // Before any family is chosen the other convention holds: plain text starting with "error:"
    // and status 2. Callers can thus tell the two levels apart by status alone.
    auto plain = run("mirel-cli", {"lss"});
    EXPECT_EQ(plain.exit_code, 2);
    EXPECT_TRUE(plain.err.starts_with("error: unrecognized subcommand 'lss'")) << plain.err;

    auto bare = run("mirel-cli", {});
    EXPECT_EQ(bare.exit_code, 2);
}

// A bare group word reports the help its -h shows, and a tip names an option
// only where the running command accepts it.
TEST(EntryE2E, UsageHelpAndTipsNameOnlyAcceptedOptions) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> absent;   // refused by this family or command
        std::vector<std::string> present;  // accepted, so still offered
    };
    const Case cases[] = {
        {"qo-zub-cli", {"skill"}, {"--ksn", "--idc", "--cluster", "--addr-family"}, {"--control-endpoint"}},
        {"zub-cli", {"skill"}, {"--control-endpoint", "--account-id"}, {"--ksn"}},
        {"qo-zub-cli", {"ls", "--idx", "1"}, {"'--idc'"}, {}},
        {"qo-zub-cli", {"ls", "--account", "1"}, {}, {"tip: a similar argument exists: '--account-id'"}},
        {"zub-cli", {"ls", "--account", "1"}, {"'--account-id'"}, {}},
        {"zub-cli", {"ls", "--idx", "1"}, {}, {"tip: a similar argument exists: '--idc'"}},
        {"zub-cli", {"cp", "--storage-clas", "X", "a", "zub://b/k"}, {"'--storage-class'"}, {}},
    };
    for (const auto& c : cases) {
        const std::string name = c.program + " " + c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        auto r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, 6) << name << r.err;
        EXPECT_EQ(r.out, "") << name;
        // Parsed without exceptions, so output that is not JSON stops at the assertion below, with
        // the case name and the text, instead of ending the test with a bare parse error.
        auto e = nlohmann::json::parse(r.err, nullptr, false);
        ASSERT_TRUE(e.is_object()) << name << r.err;
        const auto message = e["error"]["message"].get<std::string>();
        // Only the rows with a lone group word are compared with -h. The same text arrives by two
        // routes: as the message of an error with status 6, and as the standard output of the help
        // run.
        if (c.args.size() == 1) {
            EXPECT_EQ(message, run(c.program, {c.args[0], "-h"}).out) << name;
        }
        for (const auto& a : c.absent) EXPECT_EQ(message.find(a), std::string::npos) << name << ": " << a;
        for (const auto& p : c.present) EXPECT_NE(message.find(p), std::string::npos) << name << ": " << p;
    }
}

// Arguments that are not UTF-8 end as an ordinary usage error: exit 6 and an
// envelope in valid UTF-8 with U+FFFD where the bytes were.
TEST(EntryE2E, ArgumentsThatAreNotUtf8AreUsageErrors) {
    // The bad byte stands in a different place in each row: as a command, as an option's value,
    // inside an option's name, as a lone lead byte (\xC3 needs a continuation byte after it), and
    // at the end of a command after a valid option.
    const std::vector<std::vector<std::string>> cases = {
        {"qo-zub", "\xFF"},
        {"qo-zub", "config", "show", "-o", "\xFF"},
        {"zub", "cp", "--bogus\xFE"},
        {"qo-filaro", "\xC3"},
        {"qo-zub", "--output", "yaml", "ls\xFF"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        auto r = run("mirel-cli", args);
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(r.out, "");
        // This parse is itself a check: the library rejects strings that are not valid UTF-8 and
        // throws, so a raw byte copied into the envelope would fail here.
        auto j = nlohmann::json::parse(r.err);
        EXPECT_EQ(j["error"]["kind"], "validation_error");
        EXPECT_NE(r.err.find("\uFFFD"), std::string::npos) << r.err;
    }
}

// Plain usage text on standard error echoes arguments with their control
// characters escaped.
TEST(EntryE2E, UsageTextEscapesControlCharacters) {
    auto r = run("mirel-cli", {"ls\x1B]0;x\x07\r"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err.starts_with("error: unrecognized subcommand 'ls\\u{1b}]0;x\\u{7}\\r'")) << r.err;
    // Read as unsigned char because bytes above 0x7F could be negative in a plain char and would
    // fail the comparison. Line feed is the only character below 0x20 that may appear.
    for (unsigned char c : r.err) EXPECT_TRUE(c == '\n' || c >= 0x20) << r.err;
}

TEST(EntryE2E, DispatchOutcomes) {
    // These options parse well but do not fit the chosen mode: two single keys without a batch
    // option. The refusal comes after parsing, and its message names the whole group of batch
    // options, not just the one given.
    auto na = run("qo-zub-cli", {"mv", "k.txt", "j.txt", "--force", "--confirm", "k.txt", "--report-path", "r.csv"});
    EXPECT_EQ(na.exit_code, 6);
    auto j = nlohmann::json::parse(na.err);
    EXPECT_EQ(j["command"], "qo-zub mv");
    EXPECT_EQ(j["error"]["message"],
              "Validation error: qo-zub mv: --report-path/--report-failures-only/--manifest-path/--no-manifest/"
              "--batch-concurrency/--list-concurrency are only valid for batch mode");
    EXPECT_TRUE(j["error"].contains("docs_url"));

    auto group = run("qo-zub-cli", {"bucket"});
    EXPECT_EQ(group.exit_code, 6);
    EXPECT_NE(group.err.find("`qo-zub bucket` requires a subcommand; use `qo-zub bucket --help`"), std::string::npos);

    auto drive = run("qo-filaro-cli", {"ls", "--ksn", "x"});
    EXPECT_EQ(drive.exit_code, 6);
    auto dj = nlohmann::json::parse(drive.err);
    EXPECT_EQ(dj["error"]["message"], "Validation error: qo-filaro does not support --ksn");
    EXPECT_EQ(dj["command"], "qo-filaro ls");

    // Two unsupported options are given, and the message names only --control-endpoint. Here
    // fix_command names the actual command, zub ls --help, whereas the parse error for "qo-zub cp"
    // carries the general form with <command>.
    auto internal = run("mirel-cli", {"zub", "ls", "--control-endpoint", "x", "--account-id", "y"});
    EXPECT_EQ(internal.exit_code, 6);
    auto ij = nlohmann::json::parse(internal.err);
    EXPECT_EQ(ij["error"]["message"], "Validation error: zub does not support --control-endpoint");
    EXPECT_EQ(ij["error"]["doctor_hint"], "zub doctor");
    EXPECT_EQ(ij["error"]["fix_command"], "zub ls --help");
}

TEST(EntryE2E, RootDescribes) {
    auto pub = run("qo-zub-cli", {"--describe", "-o", "json"});
    EXPECT_EQ(pub.exit_code, 0) << pub.err;
    auto j = nlohmann::json::parse(pub.out);
    EXPECT_EQ(j["command"], "qo-zub");
    EXPECT_EQ(j["data"]["command"], "qo-zub");

    // The family may be named after --describe, as here, or before it, as in the drive run below;
    // both reach the description of that family.
    auto internal = run("mirel-cli", {"--describe", "zub", "-o", "json"});
    EXPECT_EQ(internal.exit_code, 0) << internal.err;
    EXPECT_EQ(nlohmann::json::parse(internal.out)["data"]["tool"], "zub");

    auto drive = run("mirel-cli", {"qo-filaro", "--describe", "-o", "json"});
    EXPECT_EQ(drive.exit_code, 0) << drive.err;
    EXPECT_EQ(nlohmann::json::parse(drive.out)["data"]["uri_format"], "filaro://instance/space/folder/file");

    // A describe whose output cannot be produced is an error, never a silent success.
    auto bad = run("mirel-cli", {"zub", "--describe", "-o", "json", "--query", "[[["});
    EXPECT_EQ(bad.exit_code, 6) << bad.out << bad.err;
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(nlohmann::json::parse(bad.err)["error"]["kind"], "validation_error");
}

TEST(EntryE2E, InternalAliasingFollowsTheFamilyWordPosition) {
    // "zub" as an argument of a public command does not swap the profile variables.
    auto pub = run("mirel-cli", {"qo-zub", "cp", "zub", "x", "--help"}, clean_env({{"ZUB_PROFILE", "a"}}));
    EXPECT_NE(pub.out.find("ZUB_PROFILE=a]"), std::string::npos) << pub.out.substr(0, 400);
    // Both variables are set, to different values, so the text shown in the help tells which one
    // was read: b can only come from QUILL_ZUB_PROFILE. The family word zub comes first here,
    // while above it was merely an argument of cp.
    auto internal = run("mirel-cli", {"zub", "cp", "-h"},
                        clean_env({{"ZUB_PROFILE", "a"}, {"QUILL_ZUB_PROFILE", "b"}}));
    EXPECT_NE(internal.out.find("[env: QUILL_ZUB_PROFILE=b]"), std::string::npos);
}

TEST(EntryE2E, DiagnosticsNeverReachStandardOutput) {
    // An unknown entry in the list does not cancel the one after it: "bogus,debug" still turns
    // debug lines on. They go to standard error, and standard output must remain a single JSON
    // document that a caller can parse.
    auto r = run("qo-zub-cli", {"--describe", "-o", "json"}, clean_env({{"MIREL_LOG", "bogus,debug"}}));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    EXPECT_NE(r.err.find("program stem 'qo-zub-cli'"), std::string::npos) << r.err;
    // Default level is error: no debug line.
    EXPECT_EQ(run("qo-zub-cli", {"--describe", "-o", "json"}).err, "");
}

}  // namespace

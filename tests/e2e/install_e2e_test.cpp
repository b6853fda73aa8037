// `cmake --install` as a user runs it: the installed bin directory on PATH
// holds every name the program prints in its fix commands, so a fix runs as
// printed (its placeholders filled in) from a shell.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <regex>

#include "support/zub_cli_fixture.hpp"

namespace {

using mirel::test::built_program;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using nlohmann::json;
namespace fs = std::filesystem;

class InstallE2E : public mirel::test::ZubCliTest {};

// The fix command of the error envelope on standard error, with each
// `<placeholder>` replaced by the value a user would type.
std::string filled_fix_command(const ProcessResult& r, const std::map<std::string, std::string>& values) {
    auto e = json::parse(r.err, nullptr, false);
    if (e.is_discarded() || !e["error"].contains("fix_command")) return {};
    std::string fix = e["error"]["fix_command"].get<std::string>();
    std::string out;
    static const std::regex placeholder("<([a-z_]+)>");
    auto last = fix.cbegin();
    for (std::sregex_iterator it(fix.begin(), fix.end(), placeholder), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        auto v = values.find((*it)[1].str());
        out += v == values.end() ? (*it)[0].str() : v->second;
        last = (*it)[0].second;
    }
    out.append(last, fix.cend());
    return out;
}

TEST_F(InstallE2E, PrintedFixCommandsRunFromTheInstalledBinDirectory) {
    mirel::test::TempDir prefix;
    auto installed = run_process({MIREL_CMAKE_COMMAND, "--install", MIREL_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    const fs::path bin = prefix.path() / "bin";
    // Only the program and its names.
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(bin)) names.insert(f.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"mirel-cli", "qo-zub-cli", "zub-cli", "qo-filaro-cli", "qo-zub", "zub",
                                            "qo-filaro"}));

    const std::map<std::string, std::string> values{{"name", "mybucket"},       {"region", "cn-north"},
                                                    {"endpoint", fake.endpoint()}, {"access_key_id", "AKNEW"}};
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        bool configured;       // the fake's endpoint and keys in the environment
        const char* fixed_by;  // the command of the fix's own envelope
    } cases[] = {
        {"a missing bucket", "qo-zub-cli", {"ls", "zub://mybucket/docs/"}, true, "qo-zub bucket create"},
        {"the internal edition without an endpoint", "zub-cli", {"ls", "zub://mybucket/"}, false, "zub config set"},
        {"the drive without keys", "qo-filaro-cli", {"ls", "filaro://inst/space/"}, false, "qo-filaro config set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto opts = mirel::test::zub_cli_options({c.configured ? fake.endpoint() : "", home.path(), work.path()});
        std::vector<std::string> argv{built_program(c.program).string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto failed = run_process(argv, opts);
        ASSERT_NE(failed.exit_code, 0) << failed.out;
        const std::string fix = filled_fix_command(failed, values);
        ASSERT_NE(fix, "") << failed.err;

        opts.env.emplace_back("PATH", bin.string() + ":/usr/bin:/bin");
        auto ran = run_process({"/bin/sh", "-c", fix}, opts);
        EXPECT_EQ(ran.exit_code, 0) << fix << "\n" << ran.err;
        auto env = json::parse(ran.out, nullptr, false);
        ASSERT_FALSE(env.is_discarded()) << fix << "\n" << ran.out << ran.err;
        EXPECT_EQ(env["command"], c.fixed_by) << fix;
    }
    EXPECT_TRUE(fake.bucket_exists("mybucket"));
}

}  // namespace

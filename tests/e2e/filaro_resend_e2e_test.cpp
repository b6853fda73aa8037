// Drive commands whose POST the service reads on a kept-alive connection and
// then drops without a reply, as a user meets them: the POST is not repeated
// (the service may have carried it out), the command ends with the transfer
// error, and the journal shows the request exactly once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"

namespace {

using mirel::test::built_program;
using mirel::test::FilaroFake;
using mirel::test::FilaroFault;
using mirel::test::FilaroFaultKind;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;

class FilaroResendE2E : public ::testing::Test {
protected:
    FilaroFake fake;
    TempDir home;

    void SetUp() override {
        fake.add_instance("inst-1", "Docs");
        fake.add_space("inst-1", "sp-1", "Team");
        fake.put_file("inst-1", "sp-1", "a.txt", "hello");
    }

    ProcessResult drive(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) const {
        args.insert(args.begin(), {built_program("mirel-cli").string(), "qo-filaro"});
        ProcessOptions o = mirel::test::filaro_cli_options(fake, home.path());
        o.cwd = home.path().string();
        o.stdin_data = std::move(input);
        return run_process(args, o);
    }
};

TEST_F(FilaroResendE2E, PostDroppedOnAReusedConnectionIsSentOnceAndFails) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* path_contains;  // of the POST that is dropped
        std::optional<std::string> input;
        bool reused = true;  // dropped only on a kept-alive connection
    };
    const Case cases[] = {
        {"crt of a space by name", {"crt", "--by-name", "filaro://Docs/reports"}, "/spaces", std::nullopt},
        {"mkdir --parents", {"mkdir", "--parents", "filaro://inst-1/sp-1/x/y/z/"}, "/folders", std::nullopt},
        // Its one request opens its connection: the same drop on a fresh
        // connection ends the same way.
        {"crt of an instance", {"crt", "filaro://fresh"}, "/v1/instances", std::nullopt, false},
        {"rename",
         {"mv", "--force", "--confirm", "filaro://inst-1/sp-1/a.txt", "filaro://inst-1/sp-1/a.txt",
          "filaro://inst-1/sp-1/b.txt"},
         "rename",
         std::nullopt},
        {"remote copy", {"cp", "filaro://inst-1/sp-1/a.txt", "filaro://inst-1/sp-1/c.txt"}, "copy", std::nullopt},
        {"multipart complete",
         {"put", "filaro://inst-1/sp-1/big.bin", "--multipart-threshold", "16"},
         "completeMultipart",
         std::string(100, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clear_faults();
        fake.clear_journal();
        fake.put_file("inst-1", "sp-1", "a.txt", "hello");
        FilaroFault f;
        f.kind = FilaroFaultKind::Reset;
        f.method = "POST";
        f.path_contains = c.path_contains;
        f.reused_connection = c.reused;
        f.after_work = true;  // carried out; only the reply is lost
        fake.add_fault(f);
        auto r = drive(c.args, c.input);
        // Every POST went out once (a command may send several, one per
        // folder), and the one dropped was not sent again.
        std::map<std::string, int> sent;
        bool dropped = false;
        for (const auto& e : fake.journal()) {
            if (e.auth_server || e.method != "POST" || e.path.find(c.path_contains) == std::string::npos) continue;
            ++sent[e.path + " " + e.body];
            dropped = dropped || e.status == 0;
        }
        EXPECT_TRUE(dropped);
        for (const auto& [what, n] : sent) EXPECT_EQ(n, 1) << what;
        EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
        EXPECT_NE(r.err.find("connection closed before any reply"), std::string::npos) << r.err;
    }
}

// Downloads whose reply never starts are decided alike: each is a failure
// while receiving, tried again, and every file arrives.
TEST_F(FilaroResendE2E, DownloadsWhoseReplyNeverStartsAreAllRetried) {
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "d/f" + std::to_string(i) + ".txt";
        fake.put_file("inst-1", "sp-1", name, "body " + std::to_string(i));
        FilaroFault f;
        f.kind = FilaroFaultKind::Reset;
        f.method = "GET";
        f.path_contains = "files/" + name;
        fake.add_fault(f);
    }
    auto r = drive({"cp", "--recursive", "filaro://inst-1/sp-1/d/", "down/", "--no-manifest"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "d/f" + std::to_string(i) + ".txt";
        EXPECT_EQ(fake.count("GET", "files/" + name), 2u) << name;
        EXPECT_EQ(mirel::test::read_file(home.path() / "down" / ("f" + std::to_string(i) + ".txt")),
                  "body " + std::to_string(i))
            << name;
    }
}

}  // namespace

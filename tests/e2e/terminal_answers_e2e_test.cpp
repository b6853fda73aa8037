// What a person at a terminal is asked and shown: the destructive gates ask
// only when a yes can lead to a run (what the options alone refuse is
// refused first, without a question), and a record whose only list holds
// plain values (a login's scopes) shows its fields as the table.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/profile.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/pty_process.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessOptions;
using mirel::test::PtyProcess;

namespace {

constexpr std::string_view kPrompt = "Type 'yes' to proceed: ";

enum class Program { QoZub, Internal, Drive };

class TerminalAnswersE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override {
        fake.create_bucket("bkt");
        fake.create_bucket("hns");
        fake.set_hierarchical("hns");
        drive.add_instance("i1");
        drive.add_space("i1", "s1");
        work.write("tree/a.txt", "alpha");
    }

    std::vector<std::string> argv(Program p, std::vector<std::string> args) const {
        const char* name = p == Program::QoZub ? "qo-zub-cli" : p == Program::Internal ? "zub-cli" : "qo-filaro-cli";
        args.insert(args.begin(), mirel::test::built_program(name).string());
        return args;
    }
    ProcessOptions options(Program p) const {
        ProcessOptions o = p == Program::Drive ? mirel::test::filaro_cli_options(drive, home.path()) : cli_options();
        o.cwd = work.path();
        o.env.emplace_back("ZUB_OUTPUT", std::nullopt);
        return o;
    }

    mirel::test::FilaroFake drive;
};

// Each run at a terminal: whether it asks, and how it ends after the answer
// "yes" (or without a question).
TEST_F(TerminalAnswersE2E, AsksOnlyWhenAYesCanLeadToARun) {
    struct Case {
        const char* name;
        Program program;
        std::vector<std::string> args;
        bool asks;
        int exit_code;
        const char* shown;  // on the terminal afterwards
    };
    fake.put_object("bkt", "k.txt", "k");
    fake.put_object("bkt", "t/old.txt", "old");
    fake.put_object("hns", "t/keep.txt", "keep");
    drive.put_file("i1", "s1", "a.txt", "a");
    const Case cases[] = {
        // sync --delete deletes only with --force: no question without it.
        {"drive sync --delete", Program::Drive, {"sync", "./tree", "filaro://i1/s1/dst", "--delete"}, false, 6,
         "qo-filaro sync --delete requires --force and --confirm filaro://i1/s1/dst"},
        {"drive sync --delete --force", Program::Drive,
         {"sync", "./tree", "filaro://i1/s1/dst", "--delete", "--force"}, false, 0, "deleted"},
        {"drive rm", Program::Drive, {"rm", "filaro://i1/s1/a.txt"}, true, 0, "a.txt"},
        {"rm one object with --all-versions", Program::QoZub, {"rm", "zub://bkt/k.txt", "--all-versions"}, false, 6,
         "--all-versions and --include-uploads require --recursive"},
        {"mv one object with a batch option", Program::QoZub,
         {"mv", "zub://bkt/k.txt", "zub://bkt/m.txt", "--report-path", "r.csv"}, false, 6,
         "are only valid for batch mode"},
        {"rm one object with a batch option", Program::QoZub, {"rm", "zub://bkt/k.txt", "--batch-concurrency", "2"},
         false, 6, "are only valid for batch mode"},
        // Refused whatever the bucket: no question, and the fault named is
        // the bucket's (flat: the mode) or the combination's (HNS).
        {"rm --recursive direct with --all-versions", Program::QoZub,
         {"rm", "zub://bkt/t/", "--recursive", "--recursive-delete-mode", "direct", "--all-versions"}, false, 6,
         "qo-zub rm --recursive-delete-mode direct is only supported for HNS buckets"},
        {"rm --recursive direct with --all-versions on an HNS bucket", Program::QoZub,
         {"rm", "zub://hns/t/", "--recursive", "--recursive-delete-mode", "direct", "--all-versions"}, false, 6,
         "direct cannot be combined with --all-versions"},
        {"rm --recursive direct with --exclude on an HNS bucket", Program::QoZub,
         {"rm", "zub://hns/t/", "--recursive", "--recursive-delete-mode", "direct", "--exclude", "*.log"}, false, 6,
         "direct does not support --include/--exclude"},
        // High risk settings, not deletes: they run without a question.
        {"acl set", Program::QoZub, {"acl", "set", "zub://bkt", "--acl", "private"}, false, 0, "| 200"},
        {"object set-retention", Program::QoZub,
         {"object", "set-retention", "zub://bkt/k.txt", "--mode", "COMPLIANCE", "--retain-until-date",
          "2030-01-01T00:00:00Z"},
         false, 0, "| 200"},
        {"zub-cli rm one object with --include-uploads", Program::Internal,
         {"rm", "zub://bkt/k.txt", "--include-uploads"}, false, 6,
         "--all-versions and --include-uploads require --recursive"},
        {"object batch-delete of unreadable keys", Program::QoZub,
         {"object", "batch-delete", "zub://bkt", "--keys", "[k.txt"}, false, 6, "invalid JSON input"},
        {"sync --delete", Program::QoZub, {"sync", "./tree", "zub://bkt/t/", "--delete"}, true, 0, "deleted"},
        {"rm", Program::QoZub, {"rm", "zub://bkt/k.txt"}, true, 0, "k.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess p(argv(c.program, c.args), options(c.program));
        // Ends when the prompt shows or the program closes the terminal.
        const bool asked = p.wait_for(kPrompt);
        EXPECT_EQ(asked, c.asks) << p.screen();
        if (asked) p.type(c.asks ? "yes\n" : "no\n");
        auto r = p.wait();
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
    // The answered runs did what they were asked.
    EXPECT_FALSE(fake.object("bkt", "k.txt"));
    EXPECT_FALSE(fake.object("bkt", "t/old.txt"));
    EXPECT_EQ(fake.object("bkt", "t/a.txt"), "alpha");
    EXPECT_EQ(fake.object("hns", "t/keep.txt"), "keep");
    EXPECT_FALSE(drive.file("i1", "s1", "a.txt"));
}

// A login's status is a record: its fields are the table, the scopes one
// value among them.
TEST_F(TerminalAnswersE2E, AuthStatusShowsTheLoginsFields) {
    const auto t = drive.issue_tokens("i1");
    mirel::StoredOAuthCredentials r;
    r.access_token = t.access_token;
    r.refresh_token = t.refresh_token;
    r.expires_at = "2999-01-01T00:00:00Z";
    r.token_type = "Bearer";
    r.scope = {"all", "files"};
    r.instance_id = "i1";
    r.user_id = t.user_id;
    r.auth_endpoint = drive.auth_endpoint() + "/";
    const auto path = home.path() / ".zub" / "credentials.toml";
    auto f = mirel::CredentialsFile::load(path);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->set_oauth("default", r));
    ASSERT_TRUE(f->save(path));

    auto run = mirel::test::run_in_pty(argv(Program::Drive, {"--auth-mode", "oauth", "auth", "status"}),
                                       options(Program::Drive));
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const auto lines = mirel::test::terminal_lines(run.out);
    auto row = [&](const std::string& field) -> std::string {
        for (const auto& l : lines)
            if (l.starts_with("| " + field + " ")) return l;
        return {};
    };
    ASSERT_NE(row("field"), "") << run.out;
    EXPECT_NE(row("ready").find("| true"), std::string::npos) << run.out;
    EXPECT_NE(row("instance_id").find("| i1"), std::string::npos) << run.out;
    EXPECT_NE(row("expires_at").find("| 2999-01-01T00:00:00Z"), std::string::npos) << run.out;
    EXPECT_NE(row("credential_source"), "") << run.out;
    EXPECT_NE(row("scope").find("| all, files"), std::string::npos) << run.out;
    EXPECT_EQ(row("0"), "") << run.out;
}

}  // namespace

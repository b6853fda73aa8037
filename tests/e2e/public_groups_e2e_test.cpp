// The public edition's bucket, bucket-configuration, control-plane and raw
// api commands run as a user would, against the loopback object-storage fake.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::built_program;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;

namespace {

// Starts a built command-line program as a child process for each command and checks what came
// back against what a fake storage service recorded. A test calls run(), looks at the exit code,
// then reads standard output through out() or the error through message(), and compares that with
// the fake's buckets and request log. Bucket commands and control-plane commands reach the same
// fake, so one request count covers both. State builds up within a test: buckets, configurations
// and logged requests from earlier commands are still there for later ones, and many checks depend
// on that order.
class PublicGroupsE2E : public mirel::test::ZubCliTest {
protected:
    // Read afresh by run() on each call, so a test sets it before its first command. An entry
    // without a value is how the region test takes ZUB_REGION away.
    std::vector<std::pair<std::string, std::optional<std::string>>> extra_env;

    // The order of the environment entries matters. The control endpoint is set first and
    // extra_env goes last, so that a test can name ZUB_CONTROL_ENDPOINT again and have its own
    // value count, as the account id test does.
    ProcessResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        auto o = zub_cli_options({fake.endpoint(), home.path()});
        o.env.emplace_back("ZUB_CONTROL_ENDPOINT", fake.endpoint());
        o.env.insert(o.env.end(), extra_env.begin(), extra_env.end());
        o.stdin_data = std::move(stdin_data);
        return run_process(zub_cli_argv(std::move(args)), o);
    }
    // Parsing throws when standard output is not JSON. Tests therefore assert the exit code first,
    // which ends the test with the program's error text instead of a parse exception.
    static json out(const ProcessResult& r) { return json::parse(r.out); }
};

TEST_F(PublicGroupsE2E, BucketCommandsAgainstTheFake) {
    // The storage class and the object lock have no place in the printed result checked here. They
    // are verified as request headers, which is why the fake's last request is read after the
    // command.
    auto r = run({"bucket", "create", "zub://alpha", "--storage-class", "IA", "--bucket-object-lock-enabled"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub bucket create");
    EXPECT_EQ(out(r)["data"]["bucket"], "alpha");
    ASSERT_TRUE(fake.bucket_exists("alpha"));
    auto put = fake.requests().back();
    EXPECT_EQ(put.headers["x-zub-storage-class"], "IA");
    EXPECT_EQ(put.headers["x-zub-bucket-object-lock-enabled"], "true");

    r = run({"bucket", "create", "--bucket", "beta"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fake.requests().back().headers.contains("x-zub-storage-class"));

    r = run({"bucket", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> names;
    // The parsed document needs a name before the loop. Looping straight over a part of out(r)
    // would leave the loop with a reference into a temporary that is already destroyed.
    const json listed = out(r);
    for (const auto& b : listed["data"]["buckets"]) names.push_back(b["name"]);
    // Comparing whole vectors checks the order and rules out extra buckets too, so a bucket
    // created earlier in this test has to be added here.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
    // This command line is spelled out by hand, with -o csv as its one output choice, because the
    // helpers around run() serve tests that read JSON. The environment has to be complete for the
    // same reason: endpoint, region and both keys are given here.
    auto csv = run_process({built_program("qo-zub-cli").string(), "bucket", "list", "-o", "csv"},
                           ProcessOptions{.env = {{"HOME", home.path().string()},
                                                  {"ZUB_ENDPOINT", fake.endpoint()},
                                                  {"ZUB_REGION", "cn-north"},
                                                  {"ZUB_ACCESS_KEY", "AKE2E"},
                                                  {"ZUB_SECRET_KEY", "sk-e2e"}}});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "name,location,bucket_type,creation_date");

    r = run({"bucket", "head", "zub://alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["region"], "cn-north");
    r = run({"bucket", "stat", "--bucket", "alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The comparison is with a JSON number. A count sent as the text "0", or a missing member,
    // which reads as null, would not equal it.
    EXPECT_EQ(out(r)["data"]["ObjectCount"], 0);
    r = run({"bucket", "info", "zub://alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub bucket info");
    r = run({"bucket", "location", "zub://alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["Region"], "cn-north");

    // Here --destroy together with --confirm is enough and --force is not given. The gate test
    // below shows that --yes does not stand in for --force in the same way.
    r = run({"bucket", "delete", "zub://alpha", "--destroy", "--confirm", "zub://alpha"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["message"], "Bucket deleted successfully");
    EXPECT_FALSE(fake.bucket_exists("alpha"));
}

// The region a create is given, as the command's own --region or as the
// global -r after the command words, is enough when the profile names none;
// the fake accepts only a request signed for its own region.
TEST_F(PublicGroupsE2E, CreateRegionOnTheCommandLineIsEnoughWithoutAProfileRegion) {
    extra_env.emplace_back("ZUB_REGION", std::nullopt);
    struct Case {
        std::vector<std::string> args;
        std::string bucket;
        int exit_code;
    };
    // The first four cases cross the two ways to name the command with the two ways to give the
    // region. The last two leave the region out altogether and must end with exit code 3.
    const std::vector<Case> cases = {
        {{"mb", "zub://made-a", "--region", "cn-north"}, "made-a", 0},
        {{"bucket", "create", "--bucket", "made-b", "--region", "cn-north"}, "made-b", 0},
        {{"mb", "zub://made-c", "-r", "cn-north"}, "made-c", 0},
        {{"bucket", "create", "zub://made-d", "-r", "cn-north"}, "made-d", 0},
        {{"mb", "zub://made-e"}, "made-e", 3},
        {{"bucket", "create", "zub://made-f"}, "made-f", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bucket);
        // The log is not cleared between cases, so by the time made-e runs the earlier creates
        // have already been counted. Comparing with the count taken just before the run shows that
        // this one command sent nothing.
        const auto before = fake.request_count();
        auto r = run(c.args);
        ASSERT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(fake.bucket_exists(c.bucket), c.exit_code == 0);
        if (c.exit_code != 0) {
            EXPECT_EQ(message(r), "Configuration missing: region is required");
            EXPECT_EQ(fake.request_count(), before);
            continue;
        }
        // The region is part of the scope named in the signature header, so finding it there shows
        // that the value from the command line was used for signing.
        EXPECT_NE(fake.requests().back().headers["authorization"].find("/cn-north/zub/"), std::string::npos);
    }
}

TEST_F(PublicGroupsE2E, DeleteGatesRefuseBeforeAnythingIsSent) {
    // The bucket is put into the fake directly and does not count as a request, which is what lets
    // the test expect a count of zero at the end. It has to exist so that its survival can be
    // checked.
    fake.create_bucket("b");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"bucket", "delete", "zub://b"},
         "critical delete command 'qo-zub bucket delete' for 'zub://b' requires --force and --confirm zub://b in "
         "non-interactive execution"},
        {{"bucket", "delete", "zub://b", "--force"},
         "critical delete command 'qo-zub bucket delete' requires --confirm zub://b in non-interactive execution"},
        {{"bucket", "delete", "zub://b", "--force", "--confirm", "zub://c"},
         "--confirm 'zub://c' does not match the critical resource 'zub://b' for qo-zub bucket delete"},
        {{"bucket", "delete", "zub://b", "--yes"},
         "critical delete command 'qo-zub bucket delete' for 'zub://b' requires --force and --confirm zub://b in "
         "non-interactive execution"},
        {{"bucket", "delete"}, "missing bucket target: provide zub://bucket or --bucket"},
        {{"cors", "delete", "zub://b"},
         "critical delete command 'qo-zub cors delete' for 'b' requires --force and --confirm zub://b in "
         "non-interactive execution"},
        {{"ap", "delete", "--name", "ap1"},
         "critical delete command 'qo-zub ap delete' for 'zub://accesspoint/ap1' requires --force and --confirm "
         "zub://accesspoint/ap1 in non-interactive execution"},
    };
    for (const auto& c : cases) {
        // The trace reads the first two words, so each case needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(message(r), "Validation error: " + c.message);
    }
    // Checked once after the loop, so one count answers for all the cases. A non-zero value means
    // that some refusal came after a request had gone out.
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(fake.bucket_exists("b"));
}

// acl set and object set-retention change what the user asked for: high risk,
// yet no delete, so they run without --force (and take none), in a pipe, and
// what describes them says so.
TEST_F(PublicGroupsE2E, HighRiskSettingsRunWithoutForce) {
    fake.create_bucket("settings");
    fake.put_object("settings", "k", "v");
    struct Case {
        std::vector<std::string> args;
        // Compared with the whole target, query included. A setting is addressed by a query name
        // with an empty value, so the acl of the bucket is "/settings?acl=".
        std::string target;  // of the request sent
    };
    const std::vector<Case> cases = {
        {{"acl", "set", "zub://settings", "--acl", "public-read"}, "/settings?acl="},
        {{"acl", "set", "--bucket", "settings", "--config", R"({"Grants":[]})"}, "/settings?acl="},
        {{"object", "set-retention", "zub://settings/k", "--mode", "COMPLIANCE", "--retain-until-date", "2030-01-01T00:00:00Z"},
         "/settings/k?retention="},
    };
    // Both programs have to behave alike. The second one serves several families, so it needs the
    // word qo-zub in front of the command, while the reported command name is the same for both.
    for (const std::string program : {"qo-zub-cli", "mirel-cli"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(program + " " + c.args[0] + " " + c.args[2]);
            std::vector<std::string> argv{built_program(program).string()};
            if (program == "mirel-cli") argv.push_back("qo-zub");
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            argv.insert(argv.end(), {"--output", "json"});
            auto o = zub_cli_options({fake.endpoint(), home.path()});
            // An empty text gives the child a standard input that ends at once, so there is nobody
            // to answer a prompt and a command that asked for consent could not go on.
            o.stdin_data = "";
            // Clearing the log for each case lets the checks below expect exactly one request,
            // although the bucket and the log are shared by both programs and all cases.
            fake.clear_requests();
            auto r = run_process(argv, o);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            ASSERT_EQ(fake.requests().size(), 1u);
            EXPECT_EQ(fake.requests().back().method, "PUT");
            EXPECT_EQ(fake.requests().back().target, c.target);
            EXPECT_EQ(out(r)["command"], "qo-zub " + c.args[0] + " " + c.args[1]);

            // No --force to give: none is needed.
            argv.insert(argv.end() - 2, "--force");
            // The flag was inserted two places before the end, so it stands ahead of "--output
            // json" and does not split that pair. The log is not cleared before this run, so a
            // count that stays at one proves the refusal came before sending.
            r = run_process(argv, o);
            EXPECT_EQ(r.exit_code, 6) << r.err;
            EXPECT_NE(r.err.find("unexpected argument '--force'"), std::string::npos) << r.err;
            EXPECT_EQ(fake.requests().size(), 1u);
        }
    }
    // The description lists no force flag, and the capability rows (what
    // agents and the MCP tools read) say no --force is taken.
    for (const auto& c : cases) {
        auto args = c.args;
        args.push_back("--describe");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const json d = out(r)["data"];
        EXPECT_EQ(d["risk_level"], "high");
        for (const auto& p : d["parameters"]) EXPECT_NE(p["name"], "force") << c.args[0];
    }
    auto caps = run({"capabilities", "--view", "full"});
    ASSERT_EQ(caps.exit_code, 0) << caps.err;
    // The checks stand inside the loop and would pass unnoticed if neither row were listed.
    // Counting the rows that were met closes that gap.
    int seen = 0;
    const json rows = out(caps)["data"]["capabilities"];
    for (const auto& row : rows) {
        if (row["command"] == "qo-zub acl set") {
            ++seen;
            EXPECT_EQ(row["destructive"], false);
            EXPECT_EQ(row["supports_force"], false);
        } else if (row["command"] == "qo-zub object set-retention") {
            ++seen;
            EXPECT_EQ(row["supports_force"], false);
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST_F(PublicGroupsE2E, QueryIsCheckedBeforeTheRequestAndNeverFailsACompletedChange) {
    // The expression is broken in its syntax, so it can be refused without any data. The bucket
    // must not exist afterwards, since the next command creates it under the same name.
    auto r = run({"bucket", "create", "zub://qq1", "--query", "data.["});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(message(r).find("invalid --query expression 'data.['"), std::string::npos) << r.err;
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_FALSE(fake.bucket_exists("qq1"));

    // Compiles, but fails when evaluated: the bucket exists, so the run succeeds.
    r = run({"bucket", "create", "zub://qq1", "--query", "abs(data)"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fake.bucket_exists("qq1"));
    // When the expression cannot be evaluated the whole result is printed instead, which is why
    // data.bucket is still found at its usual place. The trouble is told on standard error, and
    // the exit code stays 0.
    EXPECT_EQ(out(r)["data"]["bucket"], "qq1");
    EXPECT_NE(r.err.find("the request succeeded"), std::string::npos);

    // The same rule for a delete. A failing exit code here would tell a script that the bucket is
    // still there when it is already gone.
    r = run({"bucket", "delete", "zub://qq1", "--force", "--confirm", "zub://qq1", "--query", "abs(data)"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fake.bucket_exists("qq1"));
}

TEST_F(PublicGroupsE2E, BucketConfigurationRoundTrip) {
    fake.create_bucket("cfg");
    auto r = run({"cors", "set", "zub://cfg", "--config", "{\"b\": 1,\n \"a\": [2]}"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto put = fake.requests().back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/cfg?cors=");
    EXPECT_EQ(put.headers["content-type"], "application/json");
    // The configuration is parsed and written again without blanks, so the 19 bytes given become
    // 15 on the wire. The fake's record is compared by length alone, so this line shows the
    // compact form but not the order of the members.
    EXPECT_EQ(put.body_size, std::string(R"({"a":[2],"b":1})").size());
    r = run({"cors", "get", "--bucket", "cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"], json::parse(R"({"a":[2],"b":1})"));

    // The directory has to outlive the commands that read from it, since the child process opens
    // the file itself.
    TempDir files;
    auto policy = files.write("policy.json", R"({"Statement": []})");
    r = run({"policy", "set", "zub://cfg", "--config", "file://" + policy.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"policy", "get", "zub://cfg"});
    EXPECT_EQ(out(r)["data"]["body"], json::parse(R"({"statement":[]})"));  // keys in snake case

    r = run({"acl", "set", "zub://cfg", "--acl", "private"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["x-zub-acl"], "private");
    // An acl given as a header leaves the request without a body, so no content type may be sent
    // either.
    EXPECT_FALSE(fake.requests().back().headers.contains("content-type"));

    // The computed Content-MD5 is the digest of the compact body actually sent.
    r = run({"worm", "set", "zub://cfg", "--config", "{ \"b\": 1, \"a\": 2 }"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["content-md5"], "Ygp1MPMHw/PxEdRDpBCYFQ==");
    // A digest given by the user goes out as it stands and is not compared with the body: the word
    // "given" is no digest at all and still arrives unchanged.
    r = run({"worm", "set", "zub://cfg", "--config", "{}", "--content-md5", "given"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["content-md5"], "given");

    r = run({"cors", "delete", "zub://cfg", "--force", "--confirm", "zub://cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Exit code 4 is what a read of something absent returns. The access point test expects the
    // same code after its own delete.
    r = run({"cors", "get", "zub://cfg"});
    EXPECT_EQ(r.exit_code, 4) << r.err;
}

// One operation of each body kind: none, JSON from --config, headers only,
// a computed-or-given Content-MD5, and a rule-checked control-plane body.
TEST_F(PublicGroupsE2E, DryRunPlansSendNothing) {
    TempDir files;
    auto ap_body = files.write("ap.json", R"({"NetworkOrigin": " Internet "})");
    struct Case {
        std::vector<std::string> args;
        std::string action;
        std::vector<std::string> plan;
        std::string risk;
        // In these cases the reads and the medium-risk settings report 0, and the high-risk
        // changes report 1.
        int affected;
        std::vector<std::string> warnings;
    };
    const std::string body_warning = "Request body is omitted from dry-run output; validate your input before execution.";
    const std::string destructive = "This command is destructive; execution requires --force.";
    const std::string cp_body_warning = "Request body is omitted from dry-run output; validate --config before execution.";
    // Some rows hold a rule that is easy to break. A --query pair is split at its first '=', so
    // "a=b=c" becomes a with the value "b=c", and the pairs are printed sorted by name, not as
    // given. A name such as "a/b c" is shown unencoded in the plan, and ".x" is a valid name
    // because just "." and ".." are refused. acl set is high risk but has no destructive warning.
    const std::vector<Case> cases = {
        {{"quota", "get", "zub://b"}, "qo-zub quota get", {"GET zub://b"}, "low", 0, {}},
        {{"quota", "set", "zub://b", "--config", R"({"StorageQuota":1})"},
         "qo-zub quota set", {"PUT zub://b"}, "medium", 0, {body_warning}},
        {{"cors", "set", "--bucket", "b", "--config", "[]", "--content-md5", "x"},
         "qo-zub cors set", {"PUT zub://b"}, "medium", 0, {body_warning}},
        {{"cors", "delete", "zub://b"}, "qo-zub cors delete", {"DELETE zub://b"}, "high", 1, {destructive}},
        {{"acl", "set", "zub://b", "--acl", "private"}, "qo-zub acl set", {"PUT zub://b"}, "high", 1, {}},
        {{"worm", "set", "zub://b", "--config", R"({"ObjectLockEnabled":"Enabled"})"},
         "qo-zub worm set", {"PUT zub://b"}, "medium", 0, {body_warning}},
        {{"policy", "delete", "zub://b"}, "qo-zub policy delete", {"DELETE zub://b"}, "high", 1, {destructive}},
        {{"ap", "get", "--name", "ap1", "--query", "v=1", "--query", "a=b=c"},
         "qo-zub ap get",
         {"GET /accesspoint/ap1 via control-plane endpoint", "api=GetAccessPoint", R"(query={"a":"b=c","v":"1"})"},
         "low", 0, {}},
        {{"ap", "list"}, "qo-zub ap list",
         {"GET /accesspoint via control-plane endpoint", "api=ListAccessPoints", "query={}"}, "low", 0, {}},
        {{"ap", "create", "--name", "ap1", "--config", ap_body.string()},
         "qo-zub ap create",
         {"PUT /accesspoint/ap1 via control-plane endpoint", "api=CreateAccessPoint", "query={}"},
         "medium", 0, {cp_body_warning}},
        {{"ap", "delete", "--name", "a/b c"},
         "qo-zub ap delete",
         {"DELETE /accesspoint/a/b c via control-plane endpoint", "api=DeleteAccessPoint", "query={}"},
         "high", 1, {destructive}},
        {{"ap", "unbind-accelerator", "--name", "ap1", "--accelerator", ".x"},
         "qo-zub ap unbind-accelerator",
         {"DELETE /accesspoint/ap1/accelerator/.x via control-plane endpoint", "api=UnbindAcceleratorWithAccessPoint",
          "query={}"},
         "high", 1, {destructive}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto args = c.args;
        // The deletes among the cases carry neither --force nor --confirm, since a dry run does
        // not pass through the gate.
        args.push_back("--dry-run");
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto d = out(r)["data"];
        EXPECT_EQ(d["action"], c.action);
        EXPECT_EQ(d["plan"], json(c.plan));
        EXPECT_EQ(d["impact"]["risk_level"], c.risk);
        EXPECT_EQ(d["impact"]["affected_objects"], c.affected);
        // The member may be left out when there is nothing to warn about, so a missing one is read
        // as an empty list. An empty vector also turns into an empty JSON array, so the two
        // compare equal.
        EXPECT_EQ(d.value("warnings", json::array()), json(c.warnings));
    }
    // The bucket b was never created in this test. The plans are made from the arguments alone and
    // do not ask the service whether the target exists.
    EXPECT_EQ(fake.request_count(), 0u);
}

TEST_F(PublicGroupsE2E, BuilderErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Where two things are missing, the row fixes which one is reported. "quota set" without
    // bucket and configuration complains about the bucket, while "cors set" in the same state
    // complains about --config. The header case holds a line break that would otherwise start a
    // second header, X-B, in the request.
    const std::vector<Case> cases = {
        {{"quota", "set", "zub://b"}, "qo-zub quota set requires --config JSON body"},
        {{"quota", "set"}, "bucket name is required (provide zub://bucket or --bucket NAME)"},
        {{"cors", "set"}, "qo-zub cors set requires --config JSON body"},
        {{"acl", "set", "zub://b"}, "qo-zub acl set requires either ACL headers or ACL body fields"},
        {{"acl", "set", "zub://b", "--acl", "private", "--config", "{}"},
         "qo-zub acl set cannot mix ACL header mode with ACL body mode"},
        {{"acl", "set", "zub://b", "--acl", "private", "--grant-write", "id=1"},
         "qo-zub acl set cannot combine --acl with explicit x-zub-grant-* headers"},
        {{"acl", "set", "zub://b", "--grant-read-non-list", "id=1"},
         "qo-zub acl set requires --grant-read-acp when --grant-read-non-list is used"},
        {{"ap", "get"}, "missing required --name"},
        {{"ap", "get", "--name", ""}, "--name must name one path segment: not empty, '.' or '..'"},
        {{"ap", "get", "--name", "."}, "--name must name one path segment: not empty, '.' or '..'"},
        {{"ap", "get", "--name", ".."}, "--name must name one path segment: not empty, '.' or '..'"},
        {{"ap", "get", "--name", "a\tb"}, "--name must not contain control characters"},
        {{"ap", "get", "--name", "x", "--query", "novalue"}, "--query expects k=v, got 'novalue'"},
        {{"ap", "get", "--name", "x", "--header", "X-A=1\r\nX-B: 2"},
         "builder error: invalid header value for X-A"},
        {{"ap", "create", "--name", "x"}, "qo-zub ap create requires --config for JSON body"},
        {{"ap", "create", "--name", "x", "--config", R"({"NetworkOrigin":"lan"})"},
         "qo-zub ap create requires NetworkOrigin to be `vpc` or `internet`"},
        {{"ap", "create", "--name", "x", "--config", R"({"NetworkOrigin":5})"},
         "qo-zub ap create requires NetworkOrigin to be a string"},
        {{"quota"}, "`qo-zub quota` requires a subcommand; use `qo-zub quota --help` or `qo-zub quota --describe`"},
        {{"ap"}, "`qo-zub ap` requires a subcommand; use `qo-zub ap --help` or `qo-zub ap --describe`"},
        {{"bucket"},
         "`qo-zub bucket` requires a subcommand; use `qo-zub bucket --help` or `qo-zub bucket --describe`"},
        {{"lifecycle", "set", "zub://b"}, "qo-zub lifecycle set requires --config JSON body"},
        {{"ap", "get", "--name", "x", "--header", "Authorization=x"},
         "--header 'Authorization' is set by the request signer and cannot be given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto args = c.args;
        // With a dry run no gate can answer first, so the message comes from building the request.
        // Even a bare group such as "quota" still reports its missing subcommand with the flag
        // added.
        args.push_back("--dry-run");
        auto r = run(args);
        // Standard output is printed on a mismatch because a command that wrongly succeeds leaves
        // its plan there.
        EXPECT_EQ(r.exit_code, 6) << r.out;
        EXPECT_EQ(message(r), "Validation error: " + c.message);
    }
    EXPECT_EQ(fake.request_count(), 0u);
}

TEST_F(PublicGroupsE2E, DescribeRecords) {
    // The spelling "storgeclass" is accepted as a command word, but the answer carries the name
    // storageclass.
    auto r = run({"storgeclass", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["command"], "qo-zub storageclass");
    EXPECT_EQ(out(r)["data"]["subcommands"][0]["name"], "set");

    r = run({"mrap", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // An exact count, so adding or removing a subcommand of this group means changing it here.
    EXPECT_EQ(out(r)["data"]["subcommands"].size(), 16u);
    EXPECT_EQ(out(r)["data"]["endpoint_rule"]["control_plane"], "Use control endpoint for management APIs.");

    r = run({"bucket", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["kind"], "command_group");
    // Picked by position, so a new order of the bucket subcommands would make this line look at a
    // different one.
    EXPECT_EQ(out(r)["data"]["subcommands"][2]["risk_level"], "high");

    // When both flags are given the description wins over the plan. It also needs no bucket,
    // --force or --confirm.
    r = run({"bucket", "delete", "--describe", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["api"], "DeleteBucket");
    EXPECT_EQ(out(r)["data"]["parameters"].size(), 3u);

    r = run({"acl", "set", "zub://b", "--acl", "private", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub acl set");
    EXPECT_EQ(out(r)["data"]["risk_level"], "high");
    EXPECT_EQ(out(r)["data"]["wraps_apis"], json::array({"PutBucketAcl"}));

    // The builder fails (no --config); the registry answers for the leaf path.
    r = run({"policy", "set", "zub://b", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub policy set");

    r = run({"ap", "get", "--name", "ap1", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto routing = out(r)["data"]["scenario_routing"];
    EXPECT_EQ(routing["endpoint_kind"], "ControlPlane");
    // The request is carried as text that itself holds JSON, so it is parsed a second time.
    // Comparing the parsed values keeps the order of members and the spacing out of the test.
    EXPECT_EQ(json::parse(routing["request"].get<std::string>()),
              json::parse(R"({"body":null,"headers":[],"method":"GET","path":"/accesspoint/ap1","query":{}})"));
    EXPECT_EQ(fake.request_count(), 0u);
}

TEST_F(PublicGroupsE2E, ControlPlaneAgainstTheFake) {
    auto r = run({"ap", "create", "--name", "ap1", "--config", R"({"NetworkOrigin":" VPC ","Z":1})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().target, "/accesspoint/ap1");
    // The value " VPC " is trimmed and lowered before it is sent, so the body has 29 bytes. With
    // the two blanks left in it would have 31, and this check would fail.
    EXPECT_EQ(fake.requests().back().body_size, std::string(R"({"NetworkOrigin":"vpc","Z":1})").size());
    r = run({"ap", "get", "--name", "ap1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["network_origin"], "vpc");
    r = run({"ap", "delete", "--name", "ap1", "--force", "--confirm", "zub://accesspoint/ap1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"ap", "get", "--name", "ap1"});
    EXPECT_EQ(r.exit_code, 4);
}

// The account id leads the control host (acct.localhost is loopback) and
// its header replaces one given with --header.
TEST_F(PublicGroupsE2E, ControlPlaneCarriesTheAccountId) {
    // The endpoint is given by host name because the account id is put in front as a further
    // label, which a numeric address could not take. Assigning the whole list replaces whatever
    // extra_env held.
    extra_env = {{"ZUB_CONTROL_ENDPOINT", "http://localhost:" + std::to_string(fake.port())},
                 {"ZUB_ACCOUNT_ID", "acct1"}};
    auto r = run({"ap", "create", "--name", "ap1", "--config", "{}", "--header", "x-zub-account-id=other"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto sent = fake.requests().back();
    EXPECT_EQ(sent.headers["x-zub-account-id"], "acct1");
    EXPECT_TRUE(sent.headers["host"].starts_with("acct1.localhost:")) << sent.headers["host"];

    // The raw request follows the same rule as the typed command. It also relies on the create
    // above: ap1 is the one access point the fake holds, so the list has to be exactly that.
    r = run({"api", "ap", "list", "--request",
             R"({"endpoint_kind":"control","path":"/accesspoint","headers":{"x-zub-account-id":"other"}})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fake.requests().back().headers["x-zub-account-id"], "acct1");
    EXPECT_EQ(out(r)["data"]["body"]["access_points"], json::array({"ap1"}));
}

TEST_F(PublicGroupsE2E, RawApiChecksTheContractBeforeSending) {
    TempDir files;
    auto file = files.write("req.json", R"({"method":"GET","bucket":"raw"})");
    struct Case {
        std::vector<std::string> extra;
        std::string request;
        std::string message;
    };
    // Several cases add --force so that the check under test is reached instead of the one on
    // mutating methods. A request without a method is not stopped by that check. The words
    // endpoint_kind and endpoint_rule name one member, so giving both counts as a duplicate, and a
    // second path is refused even when it is null. In the doubled method case, column 24 is the
    // closing quote of the second "method".
    const std::vector<Case> cases = {
        {{}, R"({"method":"PUT","bucket":"raw"})",
         "raw API method 'PUT' requires --force because it may mutate remote state"},
        {{}, R"({"method":"post","endpoint_kind":"control-plane","path":"/x"})",
         "raw API method 'POST' on the control plane requires --force because it mutates control-plane state"},
        {{}, R"({"endpoint_kind":"cloud"})", "unsupported raw API endpoint_kind 'cloud'"},
        {{"--force"}, R"({"method":"GE T"})", "invalid raw API method: invalid HTTP method"},
        {{}, R"({"path":"/a?b=1"})",
         "raw API path must be an absolute path without scheme, backslash, or query string"},
        {{}, R"({"path":"a"})", "raw API path must start with '/'"},
        {{}, R"({"headers":{"X-Zub-Date":"x"}})",
         "raw API header 'X-Zub-Date' is managed by the signer and cannot be overridden"},
        {{}, R"({"query":{"a":[1]}})", "raw API query value for 'a' must be string, number, bool, or null"},
        {{}, R"({"headers":{" ":"x"}})", "raw API header keys must not be empty"},
        {{}, R"({"headers":{"a:b":"x"}})", "raw API header key 'a:b' contains forbidden characters"},
        {{}, R"({"headers":{"X-A":"1\r\nX-Injected: 2"}})", "builder error: invalid header value for X-A"},
        {{}, R"({"headers":{"X-A":"1\u0000"}})", "builder error: invalid header value for X-A"},
        {{}, R"({"query":{"":"x"}})", "raw API query keys must not be empty"},
        {{"--force"}, R"({"method":"POST","endpoint_kind":"service"})",
         "raw API method 'POST' on endpoint_rule=service requires an explicit non-root path"},
        {{}, R"({"endpoint_kind":"control"})", "raw API endpoint_kind=control requires path"},
        {{}, R"({"key":"k"})", "raw API endpoint_kind=object requires bucket"},
        {{}, R"({"endpoint_kind":"a","endpoint_rule":"b"})", "invalid --request JSON: duplicate field `endpoint_kind`"},
        // A member given twice is refused, never read as its last value.
        {{}, R"({"method":"GET","method":"PUT"})", "invalid --request JSON: duplicate field `method` at line 1 column 24"},
        {{"--force"}, R"({"bucket":"raw","path":"/a","path":null})", "invalid --request JSON: duplicate field `path`"},
        {{}, R"({"headers":{},"headers":{"X-A":"1"}})", "invalid --request JSON: duplicate field `headers`"},
        {{}, R"({"body":null,"body":{}})", "invalid --request JSON: duplicate field `body`"},
        {{}, R"({"method":5})", "invalid --request JSON: invalid type: integer `5`, expected a string"},
        {{}, R"({"query":[1]})", "invalid --request JSON: invalid type for `query`: expected a map"},
        {{}, R"(["PUT"])", "invalid --request JSON: invalid type: expected a JSON object"},
        // A file:// that names nothing is parsed as it stands.
        {{}, "file://" + (files.path() / "none.json").string(), "invalid --request JSON: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The words g and a are no registered group or action. The raw command takes them as they
        // are and judges the request alone.
        std::vector<std::string> args = {"api", "g", "a", "--request", c.request};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 6) << r.out;
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a test for a prefix. It is needed because some messages go on with the parser's
        // own position or wording.
        EXPECT_EQ(message(r).rfind("Validation error: " + c.message, 0), 0u) << message(r);
    }
    EXPECT_EQ(fake.request_count(), 0u);

    fake.create_bucket("raw");
    // A bare path of an existing file is read like one written with file://.
    for (const std::string& req : {"file://" + file.string(), "@" + file.string(), file.string()}) {
        auto r = run({"api", "bucket", "list", "--request", req});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(out(r)["data"]["status_code"], 200);
        // The three spellings have to lead to the same request, so each run must end with the same
        // target.
        EXPECT_EQ(fake.requests().back().target, "/raw");
    }
    // A file that exists but cannot be read as text is an I/O error.
    const auto latin1 = files.write("latin1.json", "{\"method\":\"G\xc9T\"}");
    // The first two name a directory, and the third holds a byte that is not valid UTF-8. All of
    // them exist, which sets them apart from the missing file above: that one is treated as JSON
    // text and ends in a validation error.
    for (const std::string& req : {files.path().string(), "file://" + files.path().string(), latin1.string()}) {
        auto unreadable = run({"api", "g", "a", "--request", req});
        EXPECT_NE(unreadable.exit_code, 0) << req;
        EXPECT_EQ(message(unreadable).rfind("IO error: --request file ", 0), 0u) << req << ": " << message(unreadable);
    }

    // The plan of a mutating request masks secrets and still needs --force.
    auto plan = run({"api", "g", "a", "--dry-run", "--force", "--request",
                     R"({"method":"put","bucket":"raw","headers":{"X-Custom-Token":"t","content-type":"x"},"body":{"password":"p","n":5}})"});
    ASSERT_EQ(plan.exit_code, 0) << plan.err;
    auto p = out(plan)["data"];
    EXPECT_EQ(p["mode"], "unregistered_raw_passthrough_plan");
    // The plan shows the method as it was typed, in lower case, although the messages of the
    // checks above write it in capitals.
    EXPECT_EQ(p["request"]["method"], "put");
    EXPECT_EQ(p["request"]["headers"]["X-Custom-Token"], "***REDACTED***");
    EXPECT_EQ(p["request"]["headers"]["content-type"], "x");
    // Masking goes by the member's name, so password is replaced while n keeps its value. The
    // header X-Custom-Token is masked and content-type is not.
    EXPECT_EQ(p["request"]["body"], json::parse(R"({"n":5,"password":"***REDACTED***"})"));
}

}  // namespace

namespace {

TEST_F(PublicGroupsE2E, CompletionScripts) {
    // The shell name is accepted in any mix of capitals and reported in lower case.
    auto bash = run({"completion", "BaSh"});
    ASSERT_EQ(bash.exit_code, 0) << bash.err;
    auto d = out(bash)["data"];
    EXPECT_EQ(d["shell"], "bash");
    const std::string script = d["script"];
    EXPECT_TRUE(script.starts_with("_zub_complete() {\n"));
    EXPECT_TRUE(script.ends_with("complete -F _zub_complete mirel-cli\n"));
    const auto count = d["command_count"].get<std::size_t>();

    auto fish = run({"completion", "fish"});
    ASSERT_EQ(fish.exit_code, 0) << fish.err;
    const std::string f = out(fish)["data"]["script"];
    // The script has no newline at its end, so its lines are the newlines plus one. Each command
    // adds three lines to 31 fixed ones: 100 commands would give 331. The command count comes from
    // the bash answer, so the two shells must also cover the same number of commands.
    EXPECT_EQ(static_cast<std::size_t>(std::count(f.begin(), f.end(), '\n')) + 1, 3 * count + 1 + 30);
    EXPECT_FALSE(f.ends_with("\n"));

    auto pwsh = run({"completion", "pwsh"});
    ASSERT_EQ(pwsh.exit_code, 0) << pwsh.err;
    EXPECT_EQ(out(pwsh)["data"]["shell"], "pwsh");
    // The opening of the word list is matched as it stands, so a new command that sorts before
    // "access-monitor" has to be added here.
    EXPECT_NE(out(pwsh)["data"]["script"].get<std::string>().find("@('qo-zub','abort','accelerator','access-monitor',"), std::string::npos);

    // The name is lowered before it is looked up, so the message shows 'ps1'. A dry run does not
    // skip this check, and nothing may reach standard output when it fails.
    auto bad = run({"completion", "PS1", "--dry-run"});
    EXPECT_EQ(bad.exit_code, 6);
    EXPECT_EQ(message(bad),
              "Validation error: unsupported completion shell 'ps1': expected bash, zsh, fish, or powershell");
    EXPECT_TRUE(bad.out.empty());

    auto describe = run({"completion", "bash", "--describe"});
    ASSERT_EQ(describe.exit_code, 0) << describe.err;
    EXPECT_EQ(out(describe)["command"], "qo-zub completion");
    // Describing the command must not build the script, so the member has to be absent, not empty.
    EXPECT_FALSE(out(describe)["data"].contains("script"));
}

}  // namespace

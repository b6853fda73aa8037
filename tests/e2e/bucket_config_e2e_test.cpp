// The bucket-configuration groups run as a user would, against the fake's
// store of bucket sub-resources.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_fixture.hpp"

using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;
using mirel::test::zub_cli_argv;
using mirel::test::zub_cli_options;
using nlohmann::json;

namespace {

// Drives the command-line program as a separate process and checks three things after each run:
// its exit code, its JSON output or error line, and the request that reached a fake service. What
// a run stores stays in the fake for the next run, so the steps inside a test depend on their
// order: set, then get, then delete. gtest builds a new fixture for each test, so nothing carries
// over from one test to another. Commands go to `fake` unless a test passes the endpoint of
// `small_pages`, whose short pages force a listing to continue.
class BucketConfigE2E : public mirel::test::ZubCliTest {
protected:
    // A fake whose listings of sub-resources hold two entries a page.
    static mirel::test::ZubFakeOptions small_page_options() {
        mirel::test::ZubFakeOptions o;
        // run() hands over an endpoint but no credentials for it, so this second fake is given the
        // suite's shared key pair.
        o.access_key_id = mirel::test::kE2EAccessKey;
        o.secret_access_key = mirel::test::kE2ESecretKey;
        o.config_page_size = 2;
        return o;
    }
    // Holds its own buckets: a bucket created in `fake` does not exist here and has to be created
    // again.
    mirel::test::ZubFake small_pages{small_page_options()};

    // An empty endpoint stands for `fake`. It is resolved in the body because a default argument
    // cannot name a non-static member.
    ProcessResult run(std::vector<std::string> args, std::string endpoint = {}) {
        if (endpoint.empty()) endpoint = fake.endpoint();
        return run_process(zub_cli_argv(std::move(args)), zub_cli_options({endpoint, home.path()}));
    }
    // Throws when standard output is not JSON, so callers usually assert the exit code first,
    // which prints the error text instead of a parse exception.
    static json out(const ProcessResult& r) { return json::parse(r.out); }
    // Returns a copy, so a saved request stays as it was while later runs add more. At least one
    // request must have arrived since the test began.
    mirel::test::FakeRequest last() { return fake.requests().back(); }
};

// get, set and delete for each Content-MD5 policy: none, only when given,
// given or computed.
TEST_F(BucketConfigE2E, GetSetDeleteForEachMd5Policy) {
    fake.create_bucket("bkt");
    struct Case {
        std::string group;
        std::string query;
        // No case sets both flags. `computed` means the header is sent without being asked for;
        // `given_only` means it appears only with --content-md5. With both false the option is not
        // tried at all.
        bool computed, given_only;
    };
    const Case cases[] = {{"policy", "policy", false, false},
                          {"cors", "cors", false, true},
                          {"tagging", "tagging", true, false},
                          {"max-age", "max-age", true, false}};
    // The compact form of the config passed below, with its keys sorted. The typed text has 23
    // characters with `b` first; this has 17, and it is the length the request body must have.
    const std::string body = R"({"a":[1],"b":"x"})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        auto r = run({c.group, "set", "zub://bkt", "--config", "{\"b\": \"x\",\n \"a\": [ 1 ]}"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Saved before the next run, because last() would then return a different request.
        auto put = last();
        EXPECT_EQ(put.method, "PUT");
        // A sub-resource without a value still gets its equals sign, as in "/bkt?policy=".
        EXPECT_EQ(put.target, "/bkt?" + c.query + "=");
        EXPECT_EQ(put.headers["content-type"], "application/json");
        EXPECT_EQ(put.body_size, body.size());
        EXPECT_EQ(put.headers.contains("content-md5"), c.computed);
        if (c.computed) {
            // A fixed digest that belongs to `body`: change the config in this test and this value
            // has to change with it.
            EXPECT_EQ(put.headers["content-md5"], "OCjuAXoCqPhN3BjRDwmJ9w==");
        }
        if (c.computed || c.given_only) {
            // "given" is no real digest, which shows that a value from the user replaces the
            // computed one and is sent as it stands.
            r = run({c.group, "set", "zub://bkt", "--config", "{}", "--content-md5", "given"});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(last().headers["content-md5"], "given");
            // The run above replaced the stored config with {}. Storing `body` again is what lets
            // the get below find it.
            r = run({c.group, "set", "zub://bkt", "--config", body});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        r = run({c.group, "get", "--bucket", "bkt"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(last().target, "/bkt?" + c.query + "=");
        EXPECT_EQ(out(r)["data"]["body"], json::parse(body));

        // Without the two flags the delete is refused with exit code 6. The message names the bare
        // bucket as the object of the delete, but the full URI as the text to confirm.
        r = run({c.group, "delete", "zub://bkt"});
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(message(r), "Validation error: critical delete command 'qo-zub " + c.group +
                                  " delete' for 'bkt' requires --force and --confirm zub://bkt in non-interactive execution");
        r = run({c.group, "delete", "zub://bkt", "--force", "--confirm", "zub://bkt"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(last().method, "DELETE");
        // Exit code 4 for a config that is no longer there proves that the delete reached the
        // store, not just that it was sent.
        EXPECT_EQ(run({c.group, "get", "zub://bkt"}).exit_code, 4);
    }
}

// Both fakes receive the same three configurations. `small_pages` is used to follow the tokens
// from page to page, `fake` for the listing that fits one page and for get and delete by id.
TEST_F(BucketConfigE2E, InventoryPagesAndDeletesById) {
    fake.create_bucket("bkt");
    small_pages.create_bucket("bkt");
    for (const char* id : {"inv1", "inv2", "inv3"})
        for (auto* f : {&fake, &small_pages}) {
            auto r = run({"inventory", "set", "zub://bkt", "--id", id, "--config",
                          json{{"Id", id}, {"IsEnabled", true}}.dump()},
                         f->endpoint());
            ASSERT_EQ(r.exit_code, 0) << r.err;
            // Query parameters are expected in name order, so `id` comes before `inventory`
            // although the sub-resource is what the request is about.
            EXPECT_EQ(f->requests().back().target, std::string("/bkt?id=") + id + "&inventory=");
        }
    // One page per run: the reply's token, passed back, reads the next page.
    std::vector<std::string> ids;
    std::optional<std::string> token;
    int pages = 0;
    do {
        std::vector<std::string> args{"inventory", "list", "zub://bkt"};
        if (token) args.insert(args.end(), {"--continuation-token", *token});
        auto r = run(args, small_pages.endpoint());
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const json body = out(r)["data"]["body"];
        for (const auto& c : body["inventory_configurations"]) ids.push_back(c["id"]);
        // Cleared before the reply is read, so that the last page, which sets no token, ends the
        // loop.
        token.reset();
        if (body["is_truncated"] == true) token = body["next_continuation_token"].get<std::string>();
        // Stops a listing that never finishes: the fifth page fails the test instead of looping
        // forever.
        ASSERT_LT(++pages, 5);
    } while (token);
    // Three entries at two a page: inv1 and inv2 come first, then inv3 alone.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(ids, (std::vector<std::string>{"inv1", "inv2", "inv3"}));
    // The token of the second request is the last id of the first page, inv2.
    EXPECT_EQ(small_pages.requests().back().target, "/bkt?continuation-token=inv2&inventory=");

    auto r = run({"inventory", "list", "zub://bkt"});
    EXPECT_EQ(out(r)["data"]["body"]["inventory_configurations"].size(), 3u);

    r = run({"inventory", "get", "zub://bkt", "--id", "inv2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["id"], "inv2");

    // The plan names the method and bucket only; the refusal names the id,
    // and the confirmation target is the bucket.
    r = run({"inventory", "delete", "zub://bkt", "--id", "inv2", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["plan"], json::array({"DELETE zub://bkt"}));
    r = run({"inventory", "delete", "zub://bkt", "--id", "inv2"});
    EXPECT_EQ(message(r), "Validation error: critical delete command 'qo-zub inventory delete' for 'bkt (id=inv2)' "
                          "requires --force and --confirm zub://bkt in non-interactive execution");
    r = run({"inventory", "delete", "zub://bkt", "--id", "inv2", "--force", "--confirm", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(last().target, "/bkt?id=inv2&inventory=");
    r = run({"inventory", "list", "zub://bkt"});
    // Three were stored and inv2 was deleted, which leaves inv1 and inv3.
    EXPECT_EQ(out(r)["data"]["body"]["inventory_configurations"].size(), 2u);
}

TEST_F(BucketConfigE2E, SecondShareRowsAgainstTheStore) {
    // The blocks below share this bucket but each works on its own sub-resource, so they do not
    // disturb one another. Within a block the order counts.
    fake.create_bucket("bkt");
    // replication get names one rule.
    auto r = run({"replication", "set", "zub://bkt", "--config", R"({"Role":"r","Rules":[]})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"replication", "get", "zub://bkt", "--rule-id", "r 1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The blank in the rule id must arrive as %20. The stored rule list is empty, so this checks
    // the request and not which rule comes back.
    EXPECT_EQ(last().target, "/bkt?replication=&rule-id=r%201");

    // cdn-notification set sends the flat form rewritten.
    r = run({"cdn-notification", "set", "zub://bkt", "--config", R"({"Role":"r","Endpoint":"cdn.example","Events":["e"]})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The command word has a hyphen, the query parameter an underscore.
    EXPECT_EQ(last().target, "/bkt?cdn_notification=");
    EXPECT_TRUE(last().headers.contains("content-md5"));
    r = run({"cdn-notification", "get", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The config above has neither a rule list nor a rule id, yet it reads back as a rule named
    // "default".
    EXPECT_EQ(out(r)["data"]["body"]["rules"][0]["rule_id"], "default");

    // A storage class travels as a header, without a body.
    r = run({"storageclass", "set", "zub://bkt", "--storage-class", "IA"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(last().headers["x-zub-storage-class"], "IA");
    EXPECT_FALSE(last().headers.contains("content-type"));

    // Custom domains: set, list, delete by domain.
    r = run({"custom-domain", "set", "zub://bkt", "--config", R"({"CustomDomainRule":{"Domain":"d.example"}})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"custom-domain", "list", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The rule was given as a single object and is listed as an array of one.
    EXPECT_EQ(out(r)["data"]["body"]["custom_domain_rules"].size(), 1u);
    r = run({"custom-domain", "delete", "zub://bkt", "--domain", "d.example", "--force", "--confirm", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The domain is the value of the sub-resource parameter itself, not a parameter of its own as
    // the inventory id is.
    EXPECT_EQ(last().target, "/bkt?customdomain=d.example");
    r = run({"custom-domain", "list", "zub://bkt"});
    EXPECT_EQ(out(r)["data"]["body"]["custom_domain_rules"].size(), 0u);

    // Redundancy transition: the target redundancy goes in the query.
    r = run({"redundancy-transition", "create", "zub://bkt", "--config", R"({"TargetRedundancy":"ZRS"})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().target, "/bkt?redundancyTransition=&x-zub-target-redundancy-type=ZRS");
    // The service picks the task id, so the calls that follow take it from this reply.
    const std::string task = out(r)["data"]["body"]["task_id"];
    r = run({"redundancy-transition", "get", "zub://bkt", "--task-id", task});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["target_redundancy"], "ZRS");
    r = run({"redundancy-transition", "get-remaining-time", "zub://bkt", "--task-id", task});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"redundancy-transition", "delete", "zub://bkt", "--task-id", task, "--force", "--confirm", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run({"redundancy-transition", "list", "zub://bkt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The list is empty because the one task created above was deleted.
    EXPECT_EQ(out(r)["data"]["body"]["redundancy_transitions"].size(), 0u);
}

// Golden plans and descriptions of a few actions; nothing is sent.
TEST_F(BucketConfigE2E, PlansAndDescriptions) {
    // No bucket is created in this test: a dry run or a description has to work without asking the
    // service.
    auto r = run({"cdn-notification", "delete", "zub://bkt", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Compares the whole data object, so an added or missing field fails too. Key order and line
    // breaks in the literal do not matter.
    EXPECT_EQ(out(r)["data"], json::parse(R"J({"action":"qo-zub cdn-notification delete","dry_run":true,
        "impact":{"affected_bytes":0,"affected_objects":1,"estimated_duration":"< 1s","risk_level":"high"},
        "plan":["DELETE zub://bkt"],"warnings":["This command is destructive; execution requires --force."]})J"));
    r = run({"custom-domain", "delete", "zub://bkt", "--domain", "d.example", "--dry-run"});
    EXPECT_EQ(out(r)["data"]["plan"], json::array({"DELETE zub://bkt"}));
    r = run({"redundancy-transition", "get", "zub://bkt", "--task-id", "t1", "--dry-run"});
    EXPECT_EQ(out(r)["data"]["plan"], json::array({"GET zub://bkt"}));
    // A read is not destructive, so its plan has no warnings entry at all, not an empty one.
    EXPECT_FALSE(out(r)["data"].contains("warnings"));
    // The alias is named by its command word, never with the bucket URI.
    r = run({"storgeclass", "set", "zub://bkt", "--storage-class", "IA", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub storageclass set");

    r = run({"redundancy-transition", "create", "zub://bkt", "--config", "{}", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto d = out(r)["data"];
    EXPECT_EQ(d["api"], "CreateBucketDataRedundancyTransition");
    EXPECT_EQ(d["risk_level"], "medium");
    std::vector<std::string> names;
    for (const auto& p : d["parameters"]) names.push_back(p["name"]);
    // Compared as a vector, so the order in which the parameters are described is checked as well.
    EXPECT_EQ(names, (std::vector<std::string>{"bucket", "config(body)", "x-zub-target-redundancy-type", "Content-MD5"}));
    // The filter examples name the executable that ran; the command stays qo-zub.
    EXPECT_EQ(d["command"], "qo-zub redundancy-transition create");
    EXPECT_EQ(d["output_filter_examples"],
              json::array({"qo-zub-cli redundancy-transition create --output json | jq '.data'",
                           "qo-zub-cli redundancy-transition create --query 'data'"}));

    r = run({"storageclass", "set", "zub://bkt", "--storage-class", "IA", "--describe"});
    names.clear();
    d = out(r)["data"];
    for (const auto& p : d["parameters"]) names.push_back(p["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"bucket", "x-zub-storage-class"}));

    // The builder fails without --config; the registry describes the leaf.
    r = run({"cdn-notification", "set", "zub://bkt", "--describe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["command"], "qo-zub cdn-notification set");
    // Counts from the start of the test, so this one check covers every run above.
    EXPECT_EQ(fake.request_count(), 0u);
}

// A JSON option naming a file that is not there is its text, which fails as
// JSON; a named entry that cannot be read is an I/O error. A body naming a
// missing file is an I/O error too: its name is never stored as the data.
// Nothing is sent in any case.
TEST_F(BucketConfigE2E, JsonOptionsAndBodiesNamingMissingFiles) {
    // Exists but stays empty: `nope` is an absolute path to a file that is not there, while the
    // directory itself serves as the entry that cannot be read.
    TempDir files;
    const std::string nope = "file://" + (files.path() / "nope.json").string();
    // Exit codes by kind of failure: 6 for text that is not JSON, 1 for the directory, 4 for a
    // missing body file.
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string message;  // the start of the error line
    } cases[] = {
        {{"cors", "set", "zub://bk1", "--config", "file://nope.json"}, 6,
         "Validation error: invalid JSON input 'file://nope.json': expected value at line 1 column 2"},
        {{"policy", "set", "zub://bk1", "--config", nope}, 6, "Validation error: invalid JSON input '" + nope + "': "},
        {{"lifecycle", "set", "zub://bk1", "--config", nope}, 6, "Validation error: invalid JSON input '" + nope + "': "},
        {{"notification", "set", "zub://bk1", "--config", "@nope.json"}, 6,
         "Validation error: invalid JSON input '@nope.json': "},
        {{"multipart", "complete", "zub://bk1/k", "--upload-id", "u", "--parts", nope}, 6,
         "Validation error: invalid JSON input '" + nope + "': "},
        {{"object", "set-tagging", "zub://bk1/k", "--tags", nope}, 6,
         "Validation error: invalid JSON input '" + nope + "': "},
        {{"policy", "set", "zub://bk1", "--config", "file://" + files.path().string()}, 1,
         "IO error: file '" + files.path().string() + "': Is a directory"},
        {{"object", "upload", "zub://bk1/k", "--body", "file://nope"}, 4,
         "IO error: cannot read file 'nope': No such file or directory"},
        {{"object", "upload", "zub://bk1/k", "--body", nope}, 4, "IO error: cannot read file '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        auto r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the line may vary.
        EXPECT_EQ(message(r).rfind(c.message, 0), 0u) << message(r);
    }
    EXPECT_EQ(fake.request_count(), 0u);
}

// The confirm commands of bucket plans reproduce the request as one shell word each.
TEST_F(BucketConfigE2E, ConfirmCommandsAreQuotedForTheShell) {
    auto r = run({"bucket", "create", "zub://bkt", "--tagging", "k1=v1&k2=v2", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The ampersand would split the command in a shell, hence the quotes around that value; plain
    // words stay bare. The storage class was not given and is written out as STANDARD.
    EXPECT_EQ(out(r)["data"]["confirm_command"],
              "qo-zub bucket create zub://bkt --storage-class STANDARD --tagging 'k1=v1&k2=v2'");
    r = run({"bucket", "list", "--project-name", "p;$(id) 'x'", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Inside single quotes a shell expands nothing, so $(id) stays text. Each quote in the value
    // closes the quoting, adds an escaped quote and opens it again: 'x' becomes '\''x'\'' within
    // the word.
    EXPECT_EQ(out(r)["data"]["confirm_command"], "qo-zub bucket list --project-name 'p;$(id) '\\''x'\\'''");
    EXPECT_EQ(fake.request_count(), 0u);
}

}  // namespace

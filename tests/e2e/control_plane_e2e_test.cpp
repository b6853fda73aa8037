// Control-plane groups run as a user would: management requests reach the
// fake's control endpoint through a forward proxy under the account's own
// host name, bucket rows go to the bucket itself.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/zub/control_store.hpp"
#include "fakes/zub/forward_proxy.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {
namespace {

using nlohmann::json;

ZubFakeOptions control_options() {
    ZubFakeOptions o;
    o.access_key_id = kE2EAccessKey;
    o.secret_access_key = kE2ESecretKey;
    o.control_endpoint = true;
    return o;
}

class ControlPlaneE2E : public ::testing::Test {
protected:
    ZubFake control{control_options()};
    ForwardProxy proxy{control.port()};
    TempDir home;

    // The control endpoint's host does not resolve: only the proxy reaches it.
    ProcessResult run(std::vector<std::string> args) {
        ZubCliEnv env;
        env.endpoint = control.endpoint();
        env.home = home.path();
        auto o = zub_cli_options(env);
        o.env.emplace_back("ZUB_CONTROL_ENDPOINT", "http://zub-control-test.invalid");
        o.env.emplace_back("ZUB_ACCOUNT_ID", "acct1");
        o.env.emplace_back("http_proxy", proxy.url());
        o.env.emplace_back("no_proxy", "127.0.0.1");
        o.env.emplace_back("NO_PROXY", "127.0.0.1");
        return run_process(zub_cli_argv(std::move(args)), o);
    }
    static json out(const ProcessResult& r) { return json::parse(r.out); }
};

TEST_F(ControlPlaneE2E, CreateGetAndDeleteUnderTheAccountHost) {
    // A name holding "/" stays one segment, and its signature checks out.
    auto r = run({"ap", "create", "--name", "a/b", "--config", R"({"NetworkOrigin":" VPC "})", "--header",
                  "X-Zub-Account-Id=other"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto sent = control.requests().back();
    EXPECT_EQ(sent.target, "/accesspoint/a%2Fb");
    EXPECT_EQ(sent.headers["host"], "acct1.zub-control-test.invalid");
    EXPECT_EQ(sent.headers["x-zub-account-id"], "acct1");
    // A body row sends the headers it was given, none of its own.
    EXPECT_FALSE(sent.headers.contains("content-type"));
    EXPECT_EQ(proxy.targets().back(), "http://acct1.zub-control-test.invalid/accesspoint/a%2Fb");
    EXPECT_EQ(control.control_resource("/accesspoint/a%2Fb"), R"({"NetworkOrigin":"vpc"})");

    r = run({"ap", "get", "--name", "a/b"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["network_origin"], "vpc");
    EXPECT_EQ(out(r)["data"]["body"]["account_id"], "acct1");

    // The delete names the access point, never another option's value.
    const std::size_t before = control.request_count();
    r = run({"ap", "delete", "--name", "a/b", "--bucket", "decoy", "--force"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(error_message(r),
              "Validation error: critical delete command 'qo-zub ap delete' requires --confirm "
              "zub://accesspoint/a%2Fb in non-interactive execution");
    r = run({"ap", "delete", "--name", "a/b", "--bucket", "decoy", "--force", "--confirm", "zub://decoy"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(control.request_count(), before);
    r = run({"ap", "delete", "--name", "a/b", "--force", "--confirm", "zub://accesspoint/a%2Fb"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(control.control_resource("/accesspoint/a%2Fb"));
    r = run({"ap", "get", "--name", "a/b"});
    EXPECT_EQ(r.exit_code, 4) << r.err;
}

// Each value is one segment of the path as given; it is sent encoded once and
// signed as sent, which the fake checks as the service does.
TEST_F(ControlPlaneE2E, PathValuesAreSentEncodedOnce) {
    const struct {
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {{"ap", "get", "--name", "a:b"}, "/accesspoint/a%3Ab"},
        {{"ap", "get", "--name", "a b+c%41"}, "/accesspoint/a%20b%2Bc%2541"},
        {{"ap", "get", "--name", "{alias}"}, "/accesspoint/%7Balias%7D"},
        {{"ap", "get", "--name", "\xc3\xa9"}, "/accesspoint/%C3%A9"},
        {{"mrap", "unbind-accelerator", "--alias", "{accelerator}", "--accelerator", "x:y", "--force"},
         "/accelerator/x%3Ay/mrap/%7Baccelerator%7D"},
        {{"control", "list-resource-tags", "--bucket", "bkt1", "--resource-krn", "krn:ab"}, "/bkt1/tags/krn%3Aab"},
        {{"control", "get-batch-job", "--job-id", "j:1"}, "/jobs/j%3A1"},
        // Query values and keys are encoded once too.
        {{"accelerator", "get", "--id", "a:b c"}, "/accelerator?id=a%3Ab%20c"},
        {{"object-set", "get-lifecycle", "--bucket", "bkt1", "--object-set-name", "s:1"},
         "/bkt1?objectset-lifecycle=&s%3A1="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::size_t before = control.request_count();
        auto r = run(c.args);
        ASSERT_EQ(control.request_count(), before + 1) << r.err;
        // Signed as sent: a resource the fake lacks is 404 (exit 4), a bad signature 403 (exit 5).
        EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 4) << r.exit_code << " " << r.out;
        EXPECT_EQ(control.requests().back().target, c.target);
    }
}

TEST_F(ControlPlaneE2E, JobsAcceleratorsAndBodies) {
    auto r = run({"control", "set-batch-job-status", "--job-id", "j1", "--config", R"({"Status":"Cancelled"})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(control.control_resource("/jobs/j1/status"), R"({"Status":"Cancelled"})");
    r = run({"control", "delete-batch-job", "--job-id", "j1", "--force"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_NE(error_message(r).find("--confirm zub://jobs/j1 "), std::string::npos) << error_message(r);

    // --query replaces the region item of the query; the body's Region is
    // checked and filled against --region or the profile's region.
    r = run({"accelerator", "create", "--name", "n", "--query", "region=r2", "--config", R"({"Name":"n"})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(control.control_resource(ControlStore::key("/accelerator", {{"name", "n"}, {"region", "r2"}})),
              R"({"Name":"n","Region":"cn-north"})");
    const std::size_t sent = control.request_count();
    r = run({"accelerator", "create", "--name", "n", "--query", "region=r2", "--config", R"({"Region":"r2"})"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(error_message(r), "Validation error: qo-zub accelerator create has conflicting Region: --config uses "
                                "`r2` but CLI/profile resolves `cn-north`");
    EXPECT_EQ(control.request_count(), sent);
    r = run({"accelerator", "create", "--name", "n", "--region", "r3", "--query", "region=r2", "--config", "{}"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(control.control_resource(ControlStore::key("/accelerator", {{"name", "n"}, {"region", "r2"}})),
              R"({"Region":"r3"})");

    // A --config file that is not there is an error, never the body.
    const std::size_t before = control.request_count();
    r = run({"control", "set-qos-policy", "--config", "file://" + (home.path() / "none.json").string()});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(error_message(r).starts_with("IO error: ")) << r.err;
    EXPECT_NE(error_message(r).find("none.json"), std::string::npos) << r.err;
    // A body the API's rule parses takes the name as its text, and fails as JSON.
    r = run({"ap", "create", "--name", "a1", "--config", "file://" + (home.path() / "none.json").string()});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_TRUE(error_message(r).starts_with("Validation error: qo-zub ap create request body must be valid JSON: "))
        << r.err;
    EXPECT_EQ(control.request_count(), before);
}

TEST_F(ControlPlaneE2E, ObjectSetRowsGoToTheBucket) {
    auto r = run(
        {"object-set", "set-lifecycle", "--bucket", "bkt1", "--object-set-name", "s1", "--config", R"({"Rules":[]})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto sent = control.requests().back();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.headers["host"], "127.0.0.1:" + std::to_string(control.port()));
    EXPECT_FALSE(sent.headers.contains("x-zub-account-id"));
    EXPECT_EQ(control.control_resource("/bkt1?objectset-lifecycle&s1"), R"({"Rules":[]})");
    r = run({"object-set", "get-lifecycle", "--bucket", "bkt1", "--object-set-name", "s1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["rules"], json::array());

    // A row with its own path goes under the bucket, and is signed so.
    r = run({"control", "set-resource-tag", "--bucket", "bkt1", "--resource-krn", "krn:a/b", "--config",
             R"({"Tags":[]})"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(control.requests().back().target, "/bkt1/tags/krn%3Aa%2Fb");
    r = run({"control", "list-resource-tags", "--bucket", "bkt1", "--resource-krn", "krn:a/b"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(out(r)["data"]["body"]["tags"], json::array());
}

}  // namespace
}  // namespace mirel::test

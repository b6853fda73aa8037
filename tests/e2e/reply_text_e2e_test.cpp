// What error envelopes say about a failed transfer, run as a user would:
// secrets a service echoes back are masked, only a service's bracketed code
// becomes the envelope's code, and a bad --bandwidth-limit is refused.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/zub_cli_fixture.hpp"

using nlohmann::json;

namespace {

constexpr const char* kToken = "tok-session-0123456789";

mirel::test::Fault body_fault(int status, std::string body, std::string method) {
    mirel::test::Fault f;
    f.kind = mirel::test::FaultKind::Body;
    f.status = status;
    f.body = std::move(body);
    f.method = std::move(method);
    return f;
}

class ReplyTextE2E : public mirel::test::ZubCliTest {
protected:
    void SetUp() override { fake.create_bucket("bkt"); }
    mirel::test::ProcessResult run_with_token(std::vector<std::string> args) {
        auto o = cli_options();
        o.env.emplace_back("ZUB_SECURITY_TOKEN", kToken);
        return mirel::test::run_process(mirel::test::zub_cli_argv(std::move(args)), o);
    }
};

// An error page that reflects the request's headers shows neither the
// session token nor the secret key.
TEST_F(ReplyTextE2E, EchoedSecretsAreMasked) {
    work.write("a.txt", "hello");
    const std::string page = std::string("<html><pre>x-zub-security-token: ") + kToken +
                             "\nsecret: " + mirel::test::kE2ESecretKey + "</pre></html>";
    fake.add_fault(body_fault(400, page, "PUT"));
    auto r = run_with_token({"cp", "a.txt", "zub://bkt/a.txt"});
    EXPECT_EQ(r.exit_code, 6) << r.out << r.err;
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(mirel::test::kE2ESecretKey), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x-zub-security-token: ***REDACTED***"), std::string::npos) << r.err;
}

TEST_F(ReplyTextE2E, ErrorCodesComeOnlyFromServiceCodes) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string code;
    };
    fake.add_fault(body_fault(403, R"({"code":"AccessDenied","message":"no [1, 2] way"})", "GET"));
    const Case cases[] = {
        // Our own text with a bracketed range keeps its category's code.
        {{"cp", "zub://tb/k", "out.bin"}, 6, "InvalidParam"},
        {{"cp", "zub://bkt/k", "out.bin", "--bandwidth-limit", "fast"}, 6, "InvalidParam"},
        // A service's code is taken as it is.
        {{"ls", "zub://bkt/"}, 5, "AccessDenied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        auto e = json::parse(r.err, nullptr, false);
        ASSERT_FALSE(e.is_discarded()) << r.err;
        EXPECT_EQ(e["error"]["code"], c.code) << r.err;
    }
    auto bad = json::parse(run_cli({"sync", ".", "zub://bkt/p/", "--bandwidth-limit", "10XB"}).err);
    EXPECT_EQ(bad["error"]["message"],
              "Validation error: invalid bandwidth limit '10XB': expected <number>[B|KB|MB|GB|TB]");
}

// A listing reply nested far past any real one is refused with a clear
// error, never a crash.
TEST_F(ReplyTextE2E, DeeplyNestedListingRepliesAreRefused) {
    const std::size_t depth = 100000;
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
    for (const std::string& body : {std::string(depth, '[') + std::string(depth, ']'), xml}) {
        auto f = body_fault(200, body, "GET");
        f.times = 100;
        fake.add_fault(f);
        auto r = run_cli({"ls", "zub://bkt/"});
        fake.clear_faults();
        EXPECT_EQ(r.exit_code, 6) << r.out << r.err.substr(0, 500);
        auto e = json::parse(r.err, nullptr, false);
        ASSERT_FALSE(e.is_discarded()) << r.err.substr(0, 500);
        EXPECT_NE(e["error"]["message"].get<std::string>().find("recursion limit exceeded at "), std::string::npos)
            << e["error"]["message"];
    }
}

}  // namespace

// The drive family's failed commands as a user meets them: the error envelope
// on standard error carries the drive's own remedies for the auth mode in
// force, the OAuth category of a server's error code, and the request id the
// OAuth server named (in its body when it sent no header), and the status of
// a failed service reply.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "support/test_support.hpp"

namespace {

using mirel::test::built_program;
using mirel::test::FilaroFake;
using mirel::test::FilaroFault;
using mirel::test::FilaroFaultKind;
using mirel::test::OAuthOutcome;
using mirel::test::OAuthRoute;
using mirel::test::ProcessOptions;
using mirel::test::run_process;
using mirel::test::TempDir;

// The hint constants are compared whole against doctor_hint, so a change of wording in the command
// line must be repeated here.
constexpr const char* kDoctorAuth = "qo-filaro doctor --check auth";
constexpr const char* kDoctorConfig = "qo-filaro doctor --check config";
constexpr const char* kDoctorNetwork = "qo-filaro doctor --check network --live-network";

// Each test gets its own fake drive and its own empty home, since gtest builds a new fixture
// object per test. No scripted fault or stored login can pass from one test to the next.
class FilaroErrorsE2E : public ::testing::Test {
protected:
    FilaroErrorsE2E() { fake.add_instance("inst-1"); }

    // The defaults describe a run that gave nothing usable. envelope stays null when no JSON
    // object was found and becomes a discarded value when the text does not parse; is_object() is
    // false for both, so one assertion in the caller covers them.
    struct Outcome {
        int exit_code = -1;
        nlohmann::json envelope;
        std::string err;
    };

    // Runs qo-filaro-cli; the envelope is the last JSON object on standard
    // error (a login prints its prompt first).
    Outcome run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
        ProcessOptions o;
        // These names are unset first so that the developer's own shell cannot choose the mode,
        // the endpoint or the login. The entries of env are appended afterwards, and a case that
        // sets FILARO_AUTH_MODE or FILARO_ENDPOINT relies on that later entry taking effect.
        for (auto n : {"ZUB_PROFILE", "ZUB_OUTPUT", "ZUB_CONFIG_PATH", "ZUB_CREDENTIALS_PATH", "MIREL_LOG",
                       "MIREL_ZUB_CONFIG_BINARY", "FILARO_AUTH_MODE", "FILARO_AUTH_ENDPOINT", "FILARO_DEFAULT_INSTANCE",
                       "FILARO_ACCESS_TOKEN", "FILARO_REFRESH_TOKEN", "ZUB_LAST_REQUEST_ID", "FILARO_ENDPOINT",
                       "FILARO_REGION"})
            o.env.emplace_back(n, std::nullopt);
        o.env.emplace_back("HOME", home.path().string());
        for (auto& [k, v] : env) o.env.emplace_back(k, v);
        args.insert(args.begin(), built_program("qo-filaro-cli").string());
        auto r = run_process(args, o);
        Outcome out{r.exit_code, nullptr, r.err};
        // The envelope is pretty-printed, so its opening brace stands alone at the start of a
        // line, while nested braces are indented or follow a key. If the error text starts with
        // it, parsing starts at 0. Otherwise the last "\n{\n" is taken and start + 1 steps over
        // the newline that ends the prompt before it.
        auto start = r.err.starts_with("{\n") ? 0 : r.err.rfind("\n{\n");
        if (start != std::string::npos)
            out.envelope = nlohmann::json::parse(r.err.substr(start == 0 ? 0 : start + 1), nullptr, false);
        // These runs are all expected to fail, and a failed command must leave standard output
        // empty for whatever reads it through a pipe.
        EXPECT_EQ(r.out, "") << r.out;
        return out;
    }

    // Builds a complete OAuth login against the fake's authorization server. With the mode, the
    // instance and the endpoint all given, the local checks pass and the failure under test comes
    // from the server's reply.
    std::vector<std::string> login(std::vector<std::string> extra = {}) {
        std::vector<std::string> a{"--auth-mode", "oauth", "auth", "login", "--instance", "inst-1", "--auth-endpoint",
                                   fake.auth_endpoint()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    FilaroFake fake;
    TempDir home;
};

// What one error envelope must hold. An empty fix or doctor does not mean "unchecked": check()
// then requires the key to be absent, so a row also guards against a remedy that does not belong
// to the error.
struct Expect {
    const char* what;
    std::string code;
    std::string category;
    std::string action;  // prefix
    std::optional<std::string> fix;
    std::optional<std::string> doctor;
};

// ASSERT_TRUE returns from this function alone, not from the test that called it. A caller that
// goes on to index the envelope itself therefore has to assert is_object() again. Every message
// carries e.what, because the failing line is the same for all rows.
void check(const Expect& e, int exit_code, const nlohmann::json& env, int want_exit) {
    ASSERT_TRUE(env.is_object()) << e.what;
    EXPECT_EQ(exit_code, want_exit) << e.what;
    EXPECT_EQ(env["success"], false) << e.what;
    const auto& d = env["error"];
    EXPECT_EQ(d["code"], e.code) << e.what;
    EXPECT_EQ(d["category"], e.category) << e.what;
    // Compared as a prefix, so the table can quote the start of a long sentence and the rest of
    // the advice may be reworded freely.
    EXPECT_TRUE(d["suggested_action"].get<std::string>().starts_with(e.action)) << e.what << ": " << d;
    if (e.fix)
        EXPECT_EQ(d.value("fix_command", ""), *e.fix) << e.what;
    else
        EXPECT_FALSE(d.contains("fix_command")) << e.what << ": " << d;
    if (e.doctor)
        EXPECT_EQ(d.value("doctor_hint", ""), *e.doctor) << e.what;
    else
        EXPECT_FALSE(d.contains("doctor_hint")) << e.what << ": " << d;
    EXPECT_FALSE(d.contains("docs_url")) << e.what;
    // Searches the whole serialized envelope, not one field, so that a remedy naming the other
    // command family is caught wherever it was placed.
    EXPECT_EQ(env.dump().find("qo-zub"), std::string::npos) << e.what << ": " << env;
}

// Failures the drive finds before any request, under each auth mode, and the
// mode read from the environment when the command line names none.
TEST_F(FilaroErrorsE2E, LocalFailuresGetTheDriveHintsOfTheModeInForce) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exit_code;
        Expect expect;
    };
    // The first two rows expect the same result from the mode given as an option and as a
    // variable. The last two fix the order of the resource checks: with neither endpoint nor
    // region set the endpoint is reported, and the region is reported once an endpoint is
    // supplied.
    const Case cases[] = {
        {{"--auth-mode", "oauth", "auth", "login", "--auth-endpoint", "https://auth.example"}, {}, 3,
         {"instance missing", "oauth_instance_required", "AuthError", "Select the Filaro Instance to authorize",
          "qo-filaro auth login --instance <instance_id>", kDoctorConfig}},
        {{"auth", "login", "--auth-endpoint", "https://auth.example"}, {{"FILARO_AUTH_MODE", "oauth"}}, 3,
         {"mode from the environment", "oauth_instance_required", "AuthError",
          "Select the Filaro Instance to authorize", "qo-filaro auth login --instance <instance_id>", kDoctorConfig}},
        {{"--auth-mode", "oauth", "auth", "login", "--instance", "inst-1"}, {}, 3,
         {"endpoint missing", "oauth_auth_endpoint_required", "AuthError",
          "Configure the OAuth Authorization Server before starting login",
          "qo-filaro config set auth_endpoint <url>", kDoctorConfig}},
        {{"--auth-mode", "unified", "auth", "login"}, {}, 6,
         {"unified login", "unified_login_managed_externally", "InvalidParam",
          "Refresh the selected profile's externally managed Unified login", "qo login", kDoctorAuth}},
        {{"--auth-mode", "unified", "auth", "logout"}, {}, 6,
         {"unified logout", "unified_logout_managed_externally", "InvalidParam",
          "Log out the selected profile through the externally managed Unified login framework", "qo logout",
          kDoctorAuth}},
        {{"auth", "login", "--instance", "inst-1"}, {}, 6,
         {"access-key mode", "InvalidParam", "InvalidParam", "validate command arguments",
          "qo-filaro auth login --help", std::nullopt}},
        // Nothing usable is configured: a missing configuration, exit 3.
        {{"--auth-mode", "oauth", "ls", "filaro://inst-1/"}, {}, 3,
         {"no OAuth tokens", "login_required", "AuthError", "Log in to Filaro with OAuth", "qo-filaro auth login",
          kDoctorAuth}},
        {{"ls", "filaro://inst-1/"}, {{"FILARO_ACCESS_KEY", "AK"}, {"FILARO_SECRET_KEY", "SK"}}, 3,
         {"endpoint missing", "missing_resource_config", "InvalidParam", "Configure the Filaro resource endpoint",
          "qo-filaro config set endpoint <endpoint>", kDoctorConfig}},
        {{"ls", "filaro://inst-1/"},
         {{"FILARO_ACCESS_KEY", "AK"}, {"FILARO_SECRET_KEY", "SK"}, {"FILARO_ENDPOINT", fake.endpoint()}}, 3,
         {"region missing", "missing_resource_config", "InvalidParam", "Configure the Filaro region",
          "qo-filaro config set region <region>", kDoctorConfig}},
    };
    for (const auto& c : cases) {
        auto r = run(c.args, c.env);
        check(c.expect, r.exit_code, r.envelope, c.exit_code);
    }
}

// The OAuth server's error codes through a real login: the row's hint and
// category, and the request id of the reply.
TEST_F(FilaroErrorsE2E, OAuthServerErrorsGetTheirRowAndRequestId) {
    struct Case {
        OAuthRoute route;
        OAuthOutcome outcome;
        int exit_code;
        Expect expect;
    };
    // Scripts an OAuth error reply with a chosen HTTP status and error code. The kind lambda below
    // serves the outcomes that need neither.
    auto error = [](int status, std::string code) {
        OAuthOutcome o;
        o.kind = OAuthOutcome::Error;
        o.status = status;
        o.error = std::move(code);
        return o;
    };
    auto kind = [](OAuthOutcome::Kind k) {
        OAuthOutcome o;
        o.kind = k;
        return o;
    };
    // The rows cover both steps of the device login: the request for a device code, and the
    // request for the token that follows it. The exit code follows the category and code, not the
    // step: invalid_client on the first step and access_denied on the second are both AuthError
    // with exit 2, while the retryable server_error gives 1.
    const Case cases[] = {
        {OAuthRoute::DeviceAuthorization, error(401, "invalid_client"), 2,
         {"invalid_client", "invalid_client", "AuthError", "Verify the OAuth Client registration", std::nullopt,
          kDoctorAuth}},
        {OAuthRoute::DeviceAuthorization, error(400, "unsupported_grant_type"), 6,
         {"unsupported_grant_type", "unsupported_grant_type", "InvalidParam",
          "Verify that the OAuth server supports the Device Authorization", std::nullopt, kDoctorAuth}},
        {OAuthRoute::DeviceAuthorization, error(500, "server_error"), 1,
         {"server_error", "server_error", "Retryable", "Retry the command later; use the request_id", std::nullopt,
          kDoctorNetwork}},
        {OAuthRoute::DeviceToken, kind(OAuthOutcome::Denied), 2,
         {"access_denied", "access_denied", "AuthError", "Verify that the account can sign in", std::nullopt,
          kDoctorAuth}},
        {OAuthRoute::DeviceToken, kind(OAuthOutcome::Expired), 2,
         {"expired_token", "expired_token", "AuthError", "Log in to Filaro with OAuth", "qo-filaro auth login",
          kDoctorAuth}},
    };
    for (const auto& c : cases) {
        fake.clear_journal();
        fake.script_oauth(c.route, c.outcome);
        auto r = run(login());
        check(c.expect, r.exit_code, r.envelope, c.exit_code);
        // The fake names each reply "fa-<n>" in its body and its header.
        ASSERT_TRUE(r.envelope.is_object()) << r.err;
        // Just the prefix is checked, because the number depends on how many replies the fake has
        // already sent.
        EXPECT_TRUE(r.envelope["request_id"].get<std::string>().starts_with("fa-")) << c.expect.what << r.envelope;
    }
}

TEST_F(FilaroErrorsE2E, OAuthErrorBodyRequestIdWithoutHeaderIsTheEnvelopeId) {
    FilaroFault f;
    f.kind = FilaroFaultKind::Body;
    // Directs the fault at the authorization server, which the login talks to, and not at the
    // drive service.
    f.auth_server = true;
    f.status = 400;
    f.body = R"({"error":"invalid_client","request_id":"oauth-body-7"})";
    // Without the header the id in the body is the one source left, so the expected "oauth-body-7"
    // can have come from nowhere else.
    f.request_id_header = false;
    fake.add_fault(f);
    auto r = run(login());
    check({"body id", "invalid_client", "AuthError", "Verify the OAuth Client registration", std::nullopt, kDoctorAuth},
          r.exit_code, r.envelope, 2);
    EXPECT_EQ(r.envelope["request_id"], "oauth-body-7") << r.envelope;
    // The body has a code and an id but no description, and the message is then the general
    // sentence.
    EXPECT_EQ(r.envelope["error"]["message"], "OAuth authorization failed") << r.envelope;
}

// A failed service reply gives the envelope its status, whatever the status;
// a failure found before any reply has none.
TEST_F(FilaroErrorsE2E, ServiceErrorsCarryTheStatusOfTheReply) {
    fake.add_space("inst-1", "sp");
    // A complete access-key configuration taken from the fake, so that no local check stops the
    // command before it reaches the service.
    const std::vector<std::pair<std::string, std::string>> env{
        {"FILARO_ACCESS_KEY", fake.options().access_key_id},
        {"FILARO_SECRET_KEY", fake.options().secret_access_key},
        {"FILARO_ENDPOINT", fake.endpoint()},
        {"FILARO_REGION", fake.options().region}};
    struct Case {
        const char* what;
        int status;  // 0: no fault
        std::vector<std::string> args;
        int exit_code;
        std::string code;
        // A JSON value, so that a row can expect null. Indexing the non-const envelope with a
        // missing key yields null as well, so the last row accepts both an absent status_code and
        // an explicit null.
        nlohmann::json status_code;
    };
    const std::vector<std::string> ls{"ls", "filaro://inst-1/sp/"};
    // The code "Boom" is unknown to the command line, so the exit code has to come from the HTTP
    // status: 403 gives 5, 404 gives 4, and both 409 and 412 give 9. In the row for the missing
    // file there is no body to read a code from, and the status itself, "404", stands in as the
    // code.
    const Case cases[] = {
        {"400", 400, ls, 1, "Boom", 400},
        {"403", 403, ls, 5, "Boom", 403},
        {"404", 404, ls, 4, "Boom", 404},
        {"409", 409, ls, 9, "Boom", 409},
        {"412", 412, ls, 9, "Boom", 412},
        {"500 after its retries", 500, ls, 8, "Boom", 500},
        {"missing file, reply without a body", 0, {"stat", "filaro://inst-1/sp/none.txt"}, 4, "404", 404},
        {"refused before any request", 0, {"stat", "filaro://"}, 6, "InvalidParam", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fault is set up for 100 replies and outlives the command it was added for, so it must
        // be cleared before the next row, above all before the rows that expect no fault.
        fake.clear_faults();
        if (c.status) {
            FilaroFault f;
            f.kind = FilaroFaultKind::Body;
            f.status = c.status;
            // Far more than one command's retries, so a retried 500 cannot run into a good reply
            // and succeed.
            f.times = 100;
            // The message says status=200 on purpose: status_code must come from the reply's real
            // status and not from text that looks like one. The raw string needs its x delimiter
            // because the message contains )", which would end a plain R"( literal early.
            f.body = R"x({"Error":{"Code":"Boom","Message":"refused (status=200)"}})x";
            fake.add_fault(f);
        }
        auto r = run(c.args, env);
        ASSERT_TRUE(r.envelope.is_object()) << r.err;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.envelope["error"]["code"], c.code) << r.envelope;
        EXPECT_EQ(r.envelope["status_code"], c.status_code) << r.envelope;
    }
}

}  // namespace

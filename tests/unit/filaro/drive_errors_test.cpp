/*
 * Feeds server replies and hand-built errors through the drive client's error functions and checks
 * what the user ends up with. A reply's status, headers and body first become a FilaroError, which
 * is then turned into a CliError carrying the shown text and the exit code. The hint function
 * reads that CliError, together with the auth mode and command label, to pick the advice, the fix
 * command and the doctor command. Separate rows check which failures count as transient and which
 * may be retried without permission.
 */
#include <gtest/gtest.h>

#include "filaro/domain/errors.hpp"
#include "filaro/domain/pipeline.hpp"

namespace mirel::filaro {
namespace {

// The key id and optional token given here are the strings that later rows expect to see replaced
// by *** when a reply repeats them.
FilaroClient signed_client(std::optional<std::string> token = std::nullopt) {
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{{"AKID-1", "SECRET-1", token}};
    cfg.endpoint = "http://127.0.0.1:9";
    cfg.region = "r";
    return *FilaroClient::create(cfg);
}

// Error bodies to the shown error, the exit code and the fix command.
TEST(DriveErrors, ErrorBodiesToCodeExitAndHint) {
    // A body may carry its fields at the top level, under Error or error, or as an array read by
    // position. A null Error falls back to the top level. An empty object still parses and gives
    // an empty code and message, while a null Code, the same field in two spellings, or text after
    // the JSON makes the whole body unrecognized, and the status then stands in as the code.
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* display;
        // Follows the status, not the code in the body: 404 gives 4, 403 gives 5, 409 and 412 give
        // 9, 429 and 503 give 7, 500 and 502 give 8, 401 gives 2, and 400 and 302 give 1.
        int exit;
    } cases[] = {
        {404, R"({"Error":{"code":"NoSuchFile","message":"gone"}})",
         "zqd server error: [NoSuchFile] gone (status=404)", 4},
        {404, R"({"Code":"NoSuchFile","Message":"gone"})", "zqd server error: [NoSuchFile] gone (status=404)", 4},
        {403, R"({"error":{"Code":"Denied","Message":"no","RequestID":"b-1"}})",
         "zqd server error: [Denied] no (RequestId: b-1) (status=403)", 5},
        {409, R"({"Error":null,"Code":"Busy"})", "zqd server error: [Busy]  (status=409)", 9},
        {412, R"({"Code":null})", "zqd server error: [412] unrecognized Filaro error response (status=412)", 9},
        {429, R"(["Slow","down"])", "zqd server error: [Slow] down (status=429)", 7},
        {503, R"({"Code":"A","code":"B"})", "zqd server error: [503] unrecognized Filaro error response (status=503)", 7},
        {502, "", "zqd server error: [502] unrecognized Filaro error response (status=502)", 8},
        {500, "<html>oops</html>", "zqd server error: [500] unrecognized Filaro error response (status=500)", 8},
        {400, "{}", "zqd server error: []  (status=400)", 1},
        {400, R"({"Code":"X","Message":"m"} trailing)",
         "zqd server error: [400] unrecognized Filaro error response (status=400)", 1},
        {401, R"({"Code":"InvalidAccessKeyId","Message":"key AKID-1 unknown","request_id":null})",
         "zqd server error: [InvalidAccessKeyId] key *** unknown (status=401)", 2},
        {302, "", "zqd server error: [302] unrecognized Filaro error response (status=302)", 1},
    };
    auto c = signed_client();
    for (const auto& t : cases) {
        auto e = error_for_reply(c, t.status, {}, t.body, {});
        // Stops the test here, since the next line dereferences e.
        ASSERT_TRUE(e) << t.body;
        auto cli = filaro_error_to_cli_error(*e);
        EXPECT_EQ(cli.message(), t.display) << t.body;
        EXPECT_EQ(cli.exit_code(), t.exit) << t.body;
    }
    // A success status yields no error even when the body looks like one.
    EXPECT_FALSE(error_for_reply(c, 204, {}, R"({"Code":"X"})", {}));
}

TEST(DriveErrors, RequestIdsHeaderFirstAndMasked) {
    auto c = signed_client("SESSION-TOKEN");
    // The first header holds just blanks and a control character, so it is passed over for
    // x-request-id, which in turn wins over the body's RequestId.
    net::HeaderList h{{"x-zqd-request-id", " \x01 "}, {"x-request-id", "hdr-2"}, {"x-echo", "SESSION-TOKEN"}};
    auto e = error_for_reply(c, 404, h, R"({"Code":"C","Message":"SESSION-TOKEN leaked","RequestId":"body-1"})", {});
    ASSERT_TRUE(e);
    const ZqdError& z = *e->api_error();
    EXPECT_EQ(z.request_id, "hdr-2");
    EXPECT_EQ(z.message, "*** leaked");
    // Masking covers header values too, since a server may echo a credential there.
    EXPECT_EQ(z.headers.at("x-echo"), "***");
    // An id of 257 characters is dropped rather than cut, while 256, sent as a header below, is
    // still kept.
    auto body_only = error_for_reply(c, 404, {}, R"({"RequestId":")" + std::string(257, 'a') + R"("})", {});
    EXPECT_FALSE(body_only->api_error()->request_id);
    auto ok256 = error_for_reply(c, 404, {{"x-zqd-request-id", std::string(256, 'b')}}, "", {});
    EXPECT_EQ(ok256->api_error()->request_id, std::string(256, 'b'));
}

TEST(DriveErrors, KindsAndTransience) {
    // The two flags mark a timeout and a failed connection, in that order; the third error sets
    // neither.
    HttpError connect{"refused", false, true, std::nullopt};
    HttpError timeout{"timed out", true, false, std::nullopt};
    HttpError other{"send failed", false, false, std::nullopt};
    struct Case {
        FilaroError e;
        int exit;
        bool transient;
        // Narrower than transient: just the refused connection qualifies, because no request can
        // have reached the server. A timeout is transient, yet the server may already have acted
        // on it.
        bool retry_without_permission;
    } cases[] = {
        {FilaroError::http(connect), 8, true, true},
        {FilaroError::http(timeout), 8, true, false},
        {FilaroError::http(other), 8, false, false},
        {FilaroError::http(other, true), 8, true, false},
        {FilaroError::body_io({IoKind::ConnectionReset, "reset"}), 8, true, false},
        {FilaroError::body_io({IoKind::InvalidData, "crc"}), 8, true, false},
        {FilaroError::body_io({IoKind::NotFound, "nf"}), 8, false, false},
        {FilaroError::json("bad"), 6, true, false},
        {FilaroError::client("bad"), 6, false, false},
        {FilaroError::invalid_response("empty response body"), 6, false, false},
        {FilaroError::cli(CliError::transfer_failed("len")), 8, true, false},
        {FilaroError::cli(CliError::auth_failed("x")), 2, false, false},
        {FilaroError::unified(CliError::transfer_failed("x")), 8, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filaro_error_to_cli_error(c.e).exit_code(), c.exit) << c.e.display();
        EXPECT_EQ(io_error_is_transient(c.e), c.transient) << c.e.display();
        // The false withholds the permission to retry.
        EXPECT_EQ(transport_error_retryable(c.e, false), c.retry_without_permission) << c.e.display();
    }
    // A CliError wrapped in a FilaroError must come back unchanged, as the hints depend on the
    // bracketed code at the start of its message.
    auto carried = CliError::auth_failed("[login_required] x; run qo-filaro auth login");
    EXPECT_EQ(filaro_error_to_cli_error(FilaroError::cli(carried)), carried);
}

TEST(DriveErrors, Hints) {
    // Leaves the message empty, so the hint can rest on the code and status alone.
    auto api = [](std::uint16_t status, std::string code) {
        ZqdError z;
        z.code = std::move(code);
        z.status = status;
        return filaro_error_to_cli_error(FilaroError::api(z));
    };
    using M = DriveAuthMode;
    struct Case {
        // Empty when no auth mode is given; the advice then comes from the error itself.
        std::optional<M> mode;
        CliError err;
        // The command changes the fix: the same missing-instance error suggests --instance on ls,
        // but a login bound to an instance for cp.
        const char* label;
        const char* action_prefix;
        // Empty where no command would help, such as a busy server that can just be tried later.
        std::optional<std::string> fix;
        std::optional<std::string> doctor;
    } cases[] = {
        {M::AkSk, api(403, "InvalidAccessKeyId"), "qo-filaro ls", "Update the Filaro Access Key",
         "qo-filaro config set access_key_id <access_key_id>", "qo-filaro doctor --check auth"},
        {M::AkSk, api(403, "invalid_access_key_id"), "qo-filaro ls", "Update the Filaro Access Key",
         "qo-filaro config set access_key_id <access_key_id>", "qo-filaro doctor --check auth"},
        {M::AkSk, api(401, "Whatever"), "qo-filaro ls", "Reconfigure the Filaro AK/SK credentials",
         "qo-filaro config init", "qo-filaro doctor --check auth"},
        {M::OAuth, CliError::auth_failed("[login_required] gone; run qo-filaro auth login"), "qo-filaro ls",
         "Log in to Filaro with OAuth", "qo-filaro auth login", "qo-filaro doctor --check auth"},
        {M::OAuth, CliError::validation("[oauth_instance_required] x"), "qo-filaro ls",
         "Specify the Filaro Instance bound", "qo-filaro ls --instance <instance_id>", "qo-filaro doctor --check auth"},
        {M::OAuth, CliError::validation("[oauth_instance_required] x"), "qo-filaro cp", "Select the Filaro Instance",
         "qo-filaro auth login --instance <instance_id>", "qo-filaro doctor --check config"},
        {M::OAuth, CliError::auth_failed("[temporarily_unavailable] later"), "qo-filaro ls", "Retry the command later",
         std::nullopt, "qo-filaro doctor --check network --live-network"},
        {std::nullopt, CliError::config_missing("[missing_resource_config] FILARO_ENDPOINT is required"),
         "qo-filaro ls", "Configure the Filaro resource endpoint", "qo-filaro config set endpoint <endpoint>",
         "qo-filaro doctor --check config"},
        {M::Unified, CliError::auth_failed("[UnifiedCredentialUnavailable] unified login credential expired"),
         "qo-filaro ls", "Refresh the selected profile's externally managed Unified login", "qo login",
         "qo-filaro doctor --check auth"},
        {std::nullopt, api(503, "Busy"), "qo-filaro ls", "", std::nullopt,
         "qo-filaro doctor --check network --live-network"},
        {std::nullopt, CliError::validation("bad"), "qo-filaro cp", "", "qo-filaro cp --help", std::nullopt},
        {std::nullopt, api(404, "NoSuchFile"), "qo-filaro rm", "", std::nullopt, "qo-filaro doctor"},
    };
    for (const auto& c : cases) {
        auto h = filaro_error_hints(c.mode, c.err, c.label);
        EXPECT_TRUE(h.suggested_action.starts_with(c.action_prefix)) << c.err.message() << " -> " << h.suggested_action;
        // Needed for the rows whose prefix is empty, which would match even a missing action.
        EXPECT_FALSE(h.suggested_action.empty());
        EXPECT_EQ(h.fix_command, c.fix) << c.err.message();
        EXPECT_EQ(h.doctor_hint, c.doctor) << c.err.message();
    }
    EXPECT_EQ(oauth_error_category(M::OAuth, CliError::auth_failed("[access_denied] no")), AgentErrorCategory::AuthError);
    // The same error under access keys gets no OAuth category.
    EXPECT_EQ(oauth_error_category(M::AkSk, CliError::auth_failed("[access_denied] no")), std::nullopt);
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[Sso-Expired_1] x")), "Sso-Expired_1");
    // Empty brackets, or a code with a space in it, fall back to the general code; letters,
    // digits, hyphens and underscores are kept with their case.
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[] x")), "UnifiedCredentialUnavailable");
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[a b] x")), "UnifiedCredentialUnavailable");
    // Dropping separators and case lets spellings meet: InvalidAccessKeyId and
    // invalid_access_key_id both become invalidaccesskeyid.
    EXPECT_EQ(normalize_code_chars("Invalid_Access-Key.Id9"), "invalidaccesskeyid9");
}

}  // namespace
}  // namespace mirel::filaro

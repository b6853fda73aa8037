/*
 * Follows a failure from its source to what the user is shown. error_for_reply turns a status,
 * headers and body into a FilaroError, filaro_error_to_cli_error turns that into a CliError with
 * message and exit code, and filaro_error_hints picks an action, a fix command and a doctor
 * command from the auth mode, the CliError and the command label. Further tables settle which
 * failures may be repeated and how codes in square brackets are read. No request is sent here; a
 * client is built just so that error_for_reply can be given one.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "filaro/cli/args.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/pipeline.hpp"

namespace mirel::filaro {
namespace {

// The key id and the optional token are the strings that later cases plant in replies and expect
// to see masked as ***. The result of create is dereferenced unchecked, so this configuration has
// to stay valid.
FilaroClient signed_client(std::optional<std::string> token = std::nullopt) {
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{{"AKID-1", "SECRET-1", token}};
    cfg.endpoint = "http://127.0.0.1:9";
    cfg.region = "r";
    return *FilaroClient::create(cfg);
}

// Error bodies to the shown error, the exit code and the fix command.
TEST(DriveErrors, ErrorBodiesToCodeExitAndHint) {
    // Must outlive the table below, which keeps just the pointer from c_str().
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The fields may sit at the top level or under "Error" or "error", with names in either case;
    // a null "Error" falls back to the top level. An array is read by position, code first and
    // then message. A null code, the same field given twice in different case, trailing text or a
    // body that is not JSON all give the generic message with the status as code. "{}" is accepted
    // and gives an empty code and message.
    struct Case {
        std::uint16_t status;
        const char* body;
        const char* display;
        // The exit code follows the status, not the body: 401 gives 2, 404 gives 4, 403 gives 5,
        // 429 and 503 give 7, 500 and 502 give 8, 409 and 412 give 9, and the remaining statuses
        // in the table give 1.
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
        // A status named by the service's own text is never the reply's.
        {418, R"x({"Code":"X","Message":"m (status=200)"})x", "zqd server error: [X] m (status=200) (status=418)", 1},
        // Nested far past any real reply: not decoded, never a crash.
        {500, deep.c_str(), "zqd server error: [500] unrecognized Filaro error response (status=500)", 8},
    };
    // Supplies the key id AKID-1, which the 401 row expects to be replaced by *** in the service's
    // message.
    auto c = signed_client();
    for (const auto& t : cases) {
        // No headers are passed, so a request id in the shown text can come only from the body, as
        // b-1 does in the 403 row.
        auto e = error_for_reply(c, t.status, {}, t.body, {});
        ASSERT_TRUE(e) << t.body;
        auto cli = filaro_error_to_cli_error(*e);
        EXPECT_EQ(cli.message(), t.display) << t.body;
        EXPECT_EQ(cli.exit_code(), t.exit) << t.body;
        // The status is recovered from the finished CliError. In the 418 row the text holds
        // "(status=200)" first, and the answer must still be 418.
        EXPECT_EQ(drive_reply_status(cli), t.status) << t.body;
    }
    // A success status gives no error, even when the body looks like one.
    EXPECT_FALSE(error_for_reply(c, 204, {}, R"({"Code":"X"})", {}));
    // Only a service reply has a status: not a transport failure, nor a text
    // that merely ends like one.
    EXPECT_EQ(drive_reply_status(filaro_error_to_cli_error(FilaroError::client("x (status=404)"))), std::nullopt);
    EXPECT_EQ(drive_reply_status(CliError::validation("bad name (status=404)")), std::nullopt);
    // This text has the reply's prefix and ending, yet 40404 cannot be an HTTP status, so none is
    // returned.
    EXPECT_EQ(drive_reply_status(CliError::unknown("zqd server error: [X] m (status=40404)")), std::nullopt);
    EXPECT_EQ(drive_reply_status(CliError::io_errno(2)), std::nullopt);
}

TEST(DriveErrors, RequestIdsHeaderFirstAndMasked) {
    auto c = signed_client("SESSION-TOKEN");
    // The first id header holds only blanks and a control character, so it is passed over for
    // x-request-id, which in turn wins over the id in the body.
    net::HeaderList h{{"x-zqd-request-id", " \x01 "}, {"x-request-id", "hdr-2"}, {"x-echo", "SESSION-TOKEN"}};
    auto e = error_for_reply(c, 404, h, R"({"Code":"C","Message":"SESSION-TOKEN leaked","RequestId":"body-1"})", {});
    ASSERT_TRUE(e);
    const ZqdError& z = *e->api_error();
    EXPECT_EQ(z.request_id, "hdr-2");
    EXPECT_EQ(z.message, "*** leaked");
    // Masking covers the copied header values as well as the message.
    EXPECT_EQ(z.headers.at("x-echo"), "***");
    // An id may have at most 256 characters. One of 257 is dropped entirely rather than cut short,
    // and one of exactly 256 is kept.
    auto body_only = error_for_reply(c, 404, {}, R"({"RequestId":")" + std::string(257, 'a') + R"("})", {});
    EXPECT_FALSE(body_only->api_error()->request_id);
    auto ok256 = error_for_reply(c, 404, {{"x-zqd-request-id", std::string(256, 'b')}}, "", {});
    EXPECT_EQ(ok256->api_error()->request_id, std::string(256, 'b'));
}

TEST(DriveErrors, KindsAndTransience) {
    // The two flags are timeout and then connect; a failure with neither set is a plain send
    // failure.
    HttpError connect{"refused", false, true, std::nullopt};
    HttpError timeout{"timed out", true, false, std::nullopt};
    HttpError other{"send failed", false, false, std::nullopt};
    // Ctrl-C's cancellation is final, even mid-body or while connecting.
    HttpError cancelled = HttpError::interrupted();
    HttpError cancelled_connect = HttpError::interrupted();
    // A connect failure is normally the most repeatable kind, so setting the flag here proves that
    // cancellation takes precedence over it.
    cancelled_connect.connect = true;
    struct Case {
        FilaroError e;
        int exit;
        // Passing true as the second argument of http makes the same "send failed" error
        // transient, but leaves a cancelled one final. For body_io the kind decides: a reset or
        // invalid data is transient, a missing file is not. The same transfer_failed error is
        // transient when wrapped by cli and final when wrapped by unified.
        bool transient;
        // Expected only for the refused connection, where no request can have reached the service.
        // After a timeout the service may already have acted, so repeating needs permission.
        bool retry_without_permission;
    } cases[] = {
        {FilaroError::http(connect), 8, true, true},
        {FilaroError::http(timeout), 8, true, false},
        {FilaroError::http(other), 8, false, false},
        {FilaroError::http(other, true), 8, true, false},
        {FilaroError::http(cancelled, true), 1, false, false},
        {FilaroError::http(cancelled_connect), 8, false, false},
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
        // The false argument withholds permission to repeat a request that may already have been
        // carried out.
        EXPECT_EQ(transport_error_retryable(c.e, false), c.retry_without_permission) << c.e.display();
    }
    EXPECT_TRUE(filaro_error_to_cli_error(FilaroError::http(cancelled, true)).cancelled());
    EXPECT_FALSE(filaro_error_to_cli_error(FilaroError::http(other, true)).cancelled());
    // An error that is already a CliError must come back unchanged, with its text and code intact;
    // the whole object is compared.
    auto carried = CliError::auth_failed("[login_required] x; run qo-filaro auth login");
    EXPECT_EQ(filaro_error_to_cli_error(FilaroError::cli(carried)), carried);
}

// Every rule of the drive's hint table, in the order the rules are tried.
TEST(DriveErrors, HintRulesInOrder) {
    // Builds a service error from a status and code alone, so rows using it can match on nothing
    // else.
    auto api = [](std::uint16_t status, std::string code) {
        ZqdError z;
        z.code = std::move(code);
        z.status = status;
        return filaro_error_to_cli_error(FilaroError::api(z));
    };
    using M = cli::FilaroAuthMode;
    // These are the targeted doctor commands. Rows with no narrower check expect plain "qo-filaro
    // doctor", and argument errors expect none.
    constexpr const char* kAuth = "qo-filaro doctor --check auth";
    constexpr const char* kConfig = "qo-filaro doctor --check config";
    constexpr const char* kNetwork = "qo-filaro doctor --check network --live-network";
    const auto none = std::optional<std::string>();
    const auto instance_missing = CliError::config_missing("[oauth_instance_required] instance is required");
    const auto resource_missing = CliError::config_missing("[missing_resource_config] FILARO_ENDPOINT is required");
    // This message names both settings, so finding FILARO_ENDPOINT in the text is not enough to
    // choose the endpoint advice; the region rows expect the region command.
    const auto region_missing = CliError::config_missing(
        "[missing_resource_config] FILARO_REGION is required when region cannot be derived from FILARO_ENDPOINT");
    // The first matching rule wins, so the rows also guard the order. "qo-filaro ls" with a
    // missing instance gets its own command back with --instance added, while the label "qo-filaro
    // ls extra" falls through to the login advice, and Aksk mode falls further to config init. "5
    // text before 3" carries the missing_resource_config code, yet its unified login wording must
    // win and give "qo login".
    struct Case {
        // Names the rule and variant under test, and is printed when the row fails.
        const char* rule;
        // An absent mode means no auth mode is known. The rules tied to one mode cannot apply
        // then, so most of the general rows for rule 12 use it.
        std::optional<M> mode;
        CliError err;
        const char* label;
        // Compared as a prefix, so wording after this text may change without breaking the row.
        std::string action;  // prefix
        // No value means that no fix command may be offered, which is checked as strictly as a
        // command's exact text.
        std::optional<std::string> fix;
        std::optional<std::string> doctor;
    } cases[] = {
        {"1", M::Oauth, instance_missing, "qo-filaro ls", "Specify the Filaro Instance bound to the OAuth Access Token",
         "qo-filaro ls --instance <instance_id>", kAuth},
        {"2", M::Oauth, instance_missing, "qo-filaro ls extra", "Select the Filaro Instance to authorize",
         "qo-filaro auth login --instance <instance_id>", kConfig},
        {"2 needs oauth", M::Aksk, instance_missing, "qo-filaro ls", "Initialize the Filaro profile and credentials",
         "qo-filaro config init", kConfig},
        {"3", M::Aksk, resource_missing, "qo-filaro ls", "Configure the Filaro resource endpoint",
         "qo-filaro config set endpoint <endpoint>", kConfig},
        {"3 any mode", std::nullopt, resource_missing, "qo-filaro ls", "Configure the Filaro resource endpoint",
         "qo-filaro config set endpoint <endpoint>", kConfig},
        {"3 unified", M::Unified, resource_missing, "qo-filaro ls", "Configure the Filaro resource endpoint",
         "qo-filaro config set endpoint <endpoint>", kConfig},
        {"3 region", M::Oauth, region_missing, "qo-filaro ls", "Configure the Filaro region",
         "qo-filaro config set region <region>", kConfig},
        {"3 region unified", M::Unified, region_missing, "qo-filaro ls", "Configure the Filaro region",
         "qo-filaro config set region <region>", kConfig},
        {"4", M::Unified, CliError::validation("[unified_logout_managed_externally] x"), "qo-filaro auth logout",
         "Log out the selected profile through the externally managed Unified login framework", "qo logout", kAuth},
        {"5 code", M::Unified, CliError::validation("[unified_login_managed_externally] x"), "qo-filaro auth login",
         "Refresh the selected profile's externally managed Unified login", "qo login", kAuth},
        {"5 text", M::Unified, CliError::auth_failed("[UnifiedCredentialUnavailable] unified login credential expired"),
         "qo-filaro ls", "Refresh the selected profile's externally managed Unified login", "qo login", kAuth},
        {"5 text before 3", M::Unified,
         CliError::config_missing("[missing_resource_config] unified login credential lacks an endpoint"),
         "qo-filaro ls", "Refresh the selected profile's externally managed Unified login", "qo login", kAuth},
        {"6", M::Oauth, CliError::validation("[oauth_user_id_required] x"), "qo-filaro ls",
         "Run qo-filaro auth login --instance <instance_id> to refresh the selected user identity",
         "qo-filaro auth login --instance <instance_id>", kAuth},
        {"7", M::Oauth, CliError::config_missing("[oauth_auth_endpoint_required] x"), "qo-filaro auth login",
         "Configure the OAuth Authorization Server before starting login", "qo-filaro config set auth_endpoint <url>",
         kConfig},
        {"8 login_required", M::Oauth, CliError::auth_failed("[login_required] gone; run qo-filaro auth login"),
         "qo-filaro ls", "Log in to Filaro with OAuth", "qo-filaro auth login", kAuth},
        {"8 invalid_grant", M::Oauth, CliError::auth_failed("HTTP 400 [invalid_grant] OAuth Token refresh failed"),
         "qo-filaro ls", "Log in to Filaro with OAuth", "qo-filaro auth login", kAuth},
        {"8 expired_token", M::Oauth, CliError::auth_failed("[expired_token] x"), "qo-filaro auth login",
         "Log in to Filaro with OAuth", "qo-filaro auth login", kAuth},
        {"9", M::Oauth, CliError::auth_failed("HTTP 401 [invalid_client] OAuth authorization failed"),
         "qo-filaro auth login", "Verify the OAuth Client registration", none, kAuth},
        {"9 network", M::Oauth, CliError::unknown("HTTP 500 [server_error] OAuth authorization failed"),
         "qo-filaro auth login", "Retry the command later; use the request_id", none, kNetwork},
        {"9 needs oauth", M::Aksk, CliError::unknown("HTTP 500 [server_error] OAuth authorization failed"),
         "qo-filaro auth login", "inspect status_code, ec, and request_id; run qo-filaro doctor", none,
         "qo-filaro doctor"},
        {"10.1", M::Aksk, CliError::config_missing("FILARO_ACCESS_KEY is required"), "qo-filaro ls",
         "Configure the Filaro Access Key", "qo-filaro config set access_key_id <access_key_id>", kAuth},
        {"10.2", M::Aksk, CliError::config_missing("FILARO_SECRET_KEY is required"), "qo-filaro ls",
         "Configure the Filaro Secret Key", "qo-filaro config set secret_access_key <secret_access_key>", kAuth},
        {"10.3", M::Aksk, api(403, "SignatureNotMatch"), "qo-filaro ls",
         "Verify the Filaro AK/SK pair and update the Secret Key",
         "qo-filaro config set secret_access_key <secret_access_key>", kAuth},
        {"10.3 spelled", M::Aksk, api(403, "invalid_secret_key"), "qo-filaro ls",
         "Verify the Filaro AK/SK pair and update the Secret Key",
         "qo-filaro config set secret_access_key <secret_access_key>", kAuth},
        {"10.4", M::Aksk, api(403, "InvalidCredential"), "qo-filaro ls",
         "Verify that the configured Filaro Access Key and Secret Key belong to the same credential pair",
         "qo-filaro config init", kAuth},
        {"10.5", M::Aksk, api(403, "InvalidAccessKeyId"), "qo-filaro ls", "Update the Filaro Access Key",
         "qo-filaro config set access_key_id <access_key_id>", kAuth},
        {"10.5 spelled", M::Aksk, api(403, "invalid_access_key_id"), "qo-filaro ls", "Update the Filaro Access Key",
         "qo-filaro config set access_key_id <access_key_id>", kAuth},
        {"10.6", M::Aksk, api(403, "InvalidSecurityToken"), "qo-filaro ls", "Update or clear the Filaro Security Token",
         "qo-filaro config set security_token <security_token>", kAuth},
        {"10.7", M::Aksk, api(401, "Whatever"), "qo-filaro ls", "Reconfigure the Filaro AK/SK credentials",
         "qo-filaro config init", kAuth},
        {"11", M::Oauth, CliError::config_missing("Profile 'p' not found"), "qo-filaro ls",
         "Initialize the Filaro profile and credentials", "qo-filaro config init", kConfig},
        {"12 auth", std::nullopt, CliError::auth_failed("no"), "qo-filaro ls", "refresh credentials", none, kAuth},
        {"12 raw api", std::nullopt, CliError::validation("raw API execution is refused"), "qo-filaro api x y",
         "validate command arguments", "qo-filaro api <group> <action> --dry-run", none},
        {"12 validation", std::nullopt, CliError::validation("bad"), "qo-filaro cp", "validate command arguments",
         "qo-filaro cp --help", none},
        {"12 rate", std::nullopt, api(503, "Busy"), "qo-filaro ls", "reduce request rate", none, kNetwork},
        {"12 transfer", std::nullopt, api(502, "Gateway"), "qo-filaro ls", "retry with exponential backoff", none,
         kNetwork},
        {"12 http", std::nullopt, CliError::http(HttpError{"connection refused", false, true, std::nullopt}),
         "qo-filaro ls", "retry with exponential backoff", none, kNetwork},
        {"12 not found", std::nullopt, api(404, "NoSuchFile"), "qo-filaro rm", "verify bucket/key/resource name", none,
         "qo-filaro doctor"},
        {"12 unknown", M::Oauth, api(400, "Odd"), "qo-filaro rm",
         "inspect status_code, ec, and request_id; run qo-filaro doctor if needed", none, "qo-filaro doctor"},
    };
    for (const auto& c : cases) {
        auto h = filaro_error_hints(c.mode, c.err, c.label);
        // Every row expects an action, and the checks below dereference it, so a missing one must
        // stop the test here.
        ASSERT_TRUE(h.suggested_action) << c.rule;
        EXPECT_TRUE(h.suggested_action->starts_with(c.action)) << c.rule << ": " << *h.suggested_action;
        // Advice must never name the qo-zub command, whichever rule produced it.
        EXPECT_EQ(h.suggested_action->find("qo-zub"), std::string::npos) << c.rule;
        EXPECT_EQ(h.fix_command, c.fix) << c.rule;
        EXPECT_EQ(h.doctor_hint, c.doctor) << c.rule;
    }
}

// The category comes from the bracketed code alone. Each error is built as a validation error with
// HTTP 400 in its text, yet server_error must still come out as Retryable and invalid_client as
// AuthError.
TEST(DriveErrors, OAuthCategoriesAndCodes) {
    using M = cli::FilaroAuthMode;
    using C = AgentErrorCategory;
    const std::pair<const char*, C> rows[] = {
        {"invalid_request", C::InvalidParam},          {"invalid_client", C::AuthError},
        {"unauthorized_client", C::AuthError},         {"invalid_scope", C::InvalidParam},
        {"access_denied", C::AuthError},               {"unsupported_response_type", C::InvalidParam},
        {"unsupported_grant_type", C::InvalidParam},   {"temporarily_unavailable", C::Retryable},
        {"server_error", C::Retryable},
    };
    for (const auto& [code, category] : rows) {
        auto err = CliError::validation(fmt::format("HTTP 400 [{}] OAuth authorization failed", code));
        EXPECT_EQ(oauth_error_category(M::Oauth, err), category) << code;
        // The same text has no OAuth category under another mode or under none.
        EXPECT_EQ(oauth_error_category(M::Aksk, err), std::nullopt) << code;
        EXPECT_EQ(oauth_error_category(std::nullopt, err), std::nullopt) << code;
    }
    // Exact text only.
    EXPECT_EQ(oauth_error_category(M::Oauth, CliError::auth_failed("[Invalid_Client] x")), std::nullopt);
    // A code that is missing from the table gives no category, even in OAuth mode.
    EXPECT_EQ(oauth_error_category(M::Oauth, CliError::auth_failed("[login_required] x")), std::nullopt);
    // The code is returned as spelled, with its case, hyphen and underscore kept.
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[Sso-Expired_1] x")), "Sso-Expired_1");
    // Empty brackets, or a space inside them as in the next check, do not form a code, so the
    // general one is returned instead.
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[] x")), "UnifiedCredentialUnavailable");
    EXPECT_EQ(unified_credential_error_code(CliError::auth_failed("[a b] x")), "UnifiedCredentialUnavailable");
    // Letters are lowercased, underscores, hyphens and dots are removed, and digits stay. In this
    // form InvalidAccessKeyId and invalid_access_key_id are equal, which is what the "spelled"
    // rows of the hint table expect of such codes.
    EXPECT_EQ(normalize_code_chars("Invalid_Access-Key.Id9"), "invalidaccesskeyid9");
}

}  // namespace
}  // namespace mirel::filaro

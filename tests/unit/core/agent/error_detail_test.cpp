/*
 * Follows an error from its text to the envelope a user sees. build_error_detail takes a status,
 * code, message and request id out of the text and picks a category; error_detail_from joins that
 * with the error's exit code and kind, and build_error_envelope adds the request id. The family
 * functions at the end run these steps in one call and add their own hints. Much of the risk lies
 * in the text parsing, since a code is recognised by brackets that can also occur in ordinary
 * messages.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/agent/error_detail.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/request_tracker.hpp"
#include "support/test_support.hpp"

using namespace mirel;

namespace {

// One row holds the error and the run's id as input, then the expected parts of the detail. Absent
// optionals mean that the part must stay unset.
struct Case {
    const char* name;
    CliError err;
    std::optional<std::string> last_id;  // the run's published id
    // Either the bracketed word at the start of the service message, or a name that follows from
    // the kind of error, such as NotFound. An empty [] also falls back to that name.
    std::string code;
    // When a bracketed code was recognised, this is the bare service text without status, code or
    // request id mark. Otherwise it is the error's full text with its label, such as "Unknown
    // error: ".
    std::string message;
    // Read only after an upper-case "HTTP" and a blank. 70000 does not fit in 16 bits, so that row
    // has no status, though its code X is still found.
    std::optional<std::uint16_t> status;
    // An id in the text comes first. The run's id steps in only when a status was read and the
    // text has no RequestId mark; a blank mark gives no id at all.
    std::optional<std::string> request_id;
    // The code can decide this where the error type says little: an unknown error with [SlowDown]
    // becomes QuotaExceeded. With an unhelpful code such as RequestTimeTooSkewed, the error type
    // decides.
    AgentErrorCategory category;
};

TEST(ErrorDetailTest, ClassificationTable) {
    using C = AgentErrorCategory;
    // For example, "HTTP 404 [NoSuchKey] The specified key does not exist. (RequestId: 7f3a)"
    // splits into 404, NoSuchKey, the sentence and 7f3a. A label may stand before the code, as in
    // "zqd server error: [Denied.X] no", but "the length must be [3, 63]" must stay whole because
    // its bracket comes later in the sentence. Digits alone are a valid code (40401), while words
    // separated by blanks are not.
    const Case cases[] = {
        {"service 404", CliError::resource_not_found("HTTP 404 [NoSuchKey] The specified key does not exist. (RequestId: 7f3a)"),
         "env", "NoSuchKey", "The specified key does not exist.", 404, "7f3a", C::NotFound},
        {"503 uses run id", CliError::transfer_failed("HTTP 503 [ServiceUnavailable] Please slow down."), "last-1",
         "ServiceUnavailable", "Please slow down.", 503, "last-1", C::Retryable},
        {"409 default table", CliError::conflict("HTTP 409 [BucketAlreadyExists] The bucket exists."), std::nullopt,
         "BucketAlreadyExists", "The bucket exists.", 409, std::nullopt, C::InvalidParam},
        {"bare status", CliError::resource_not_found("HTTP 404"), "r9", "NotFound", "Resource not found: HTTP 404", 404,
         "r9", C::NotFound},
        {"lower-case http", CliError::unknown("http 500 [X] y"), "r9", "X", "y", std::nullopt, std::nullopt, C::Unknown},
        {"no blank after HTTP", CliError::unknown("HTTP500 boom"), "r9", "Unknown", "Unknown error: HTTP500 boom",
         std::nullopt, std::nullopt, C::Unknown},
        {"status out of range", CliError::unknown("HTTP 70000 [X] y"), "r9", "X", "y", std::nullopt, std::nullopt,
         C::Unknown},
        {"blank request id", CliError::transfer_failed("HTTP 500 [InternalError] boom (RequestId: )"), "r9",
         "InternalError", "boom", 500, std::nullopt, C::Retryable},
        {"no status", CliError::config_missing("[missing_resource_config] endpoint is not set"), "r9",
         "missing_resource_config", "endpoint is not set", std::nullopt, std::nullopt, C::InvalidParam},
        {"auth before invalid", CliError::auth_failed("[Invalid.Access-Key_Id] bad"), std::nullopt,
         "Invalid.Access-Key_Id", "bad", std::nullopt, std::nullopt, C::AuthError},
        {"skew falls to exit code", CliError::auth_failed("[RequestTimeTooSkewed] skew"), std::nullopt,
         "RequestTimeTooSkewed", "skew", std::nullopt, std::nullopt, C::AuthError},
        // Brackets away from the start of the service message are plain text.
        {"bracket before", CliError::unknown("a ] b [Code] c"), std::nullopt, "Unknown", "Unknown error: a ] b [Code] c",
         std::nullopt, std::nullopt, C::Unknown},
        {"own range text", CliError::validation("invalid bucket name, the length must be [3, 63]"), "r9",
         "InvalidParam", "Validation error: invalid bucket name, the length must be [3, 63]", std::nullopt,
         std::nullopt, C::InvalidParam},
        {"code not a word", CliError::unknown("[not a code] x"), "r9", "Unknown", "Unknown error: [not a code] x",
         std::nullopt, std::nullopt, C::Unknown},
        {"status then later brackets", CliError::resource_not_found("HTTP 404 key [a, b] gone"), "r9", "NotFound",
         "Resource not found: HTTP 404 key [a, b] gone", 404, "r9", C::NotFound},
        {"empty service code", CliError::validation("HTTP 400 [] bad body (RequestId: e1)"), std::nullopt,
         "InvalidParam", "bad body", 400, "e1", C::InvalidParam},
        {"labelled service message", CliError::permission_denied("zqd server error: [Denied.X] no (RequestId: z)"),
         std::nullopt, "Denied.X", "no", std::nullopt, "z", C::AuthError},
        {"label then own range", CliError::validation("bad name: the length must be [3, 63]"), "r9", "InvalidParam",
         "Validation error: bad name: the length must be [3, 63]", std::nullopt, std::nullopt, C::InvalidParam},
        {"numeric service code", CliError::resource_not_found("HTTP 404 [40401] no file"), std::nullopt, "40401",
         "no file", 404, std::nullopt, C::NotFound},
        {"drive error", CliError::unknown("[QuotaFull] no room (RequestId: d-1) (status=507)"), "r9", "QuotaFull",
         "no room", std::nullopt, "d-1", C::QuotaExceeded},
        {"io not found", CliError::io_errno(ENOENT), std::nullopt, "NotFound",
         "IO error: No such file or directory (os error 2)", std::nullopt, std::nullopt, C::NotFound},
        {"http wrapper with text", CliError::http({"HTTP 404 [NoSuchKey] x (RequestId: q)", false, false, 404}), "r9",
         "NotFound", "HTTP error: HTTP 404 [NoSuchKey] x (RequestId: q)", std::nullopt, std::nullopt, C::NotFound},
        {"permission name", CliError::permission_denied("nope"), std::nullopt, "PermissionDenied",
         "Permission denied: nope", std::nullopt, std::nullopt, C::AuthError},
        {"rate limited", CliError::rate_limited("slow"), std::nullopt, "QuotaExceeded", "Rate limited: slow",
         std::nullopt, std::nullopt, C::QuotaExceeded},
        {"slowdown code", CliError::unknown("[SlowDown] x"), std::nullopt, "SlowDown", "x", std::nullopt, std::nullopt,
         C::QuotaExceeded},
        {"query index", CliError::validation("invalid --query expression 'a[0]': x"), "r9", "InvalidParam",
         "Validation error: invalid --query expression 'a[0]': x", std::nullopt, std::nullopt, C::InvalidParam},
    };
    for (const auto& c : cases) {
        // The checks below do not stop the loop, so each failure needs the name of its row.
        SCOPED_TRACE(c.name);
        const auto d = build_error_detail(c.err, c.last_id);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.http_status, c.status);
        EXPECT_EQ(d.request_id, c.request_id);
        EXPECT_EQ(d.category, c.category);
        // The suggestion depends on the category alone, which is why the table has no column for
        // it.
        EXPECT_EQ(d.suggested_action, suggested_action_for(c.category));
    }
}

TEST(ErrorDetailTest, InheritedEnvironmentIsIgnored) {
    // The error text has a status and no id of its own, which is exactly the case where a run id
    // would be used, so reading the environment variable by mistake would show up here.
    test::EnvGuard env(std::string(kLastRequestIdEnv), "inherited");
    const auto d = build_error_detail(CliError::transfer_failed("HTTP 503 [ServiceUnavailable] x"));
    EXPECT_EQ(d.request_id, std::nullopt);
}

TEST(ErrorDetailTest, OwnJsonErrorTextsCarryNoMarkers) {
    // Our parse errors never hold brackets, so the detail keeps the exit-code name.
    for (const char* doc : {"[", "{\"a\" 1}", "[1,", "tru", "1 2", "\"abc"}) {
        auto r = parse_json_text(doc);
        ASSERT_FALSE(r.has_value()) << doc;
        const std::string& m = r.error().message();
        // A bracket in a parse error could be taken for a service code by build_error_detail, even
        // behind a label, so the parser has to describe faults without quoting them.
        EXPECT_EQ(m.find_first_of("[]"), std::string::npos) << m;
        EXPECT_EQ(build_error_detail(r.error()).code, "InvalidParam");
        // Repeats the check with the text as a caller would wrap it, since a bracket right after
        // "label: " also counts as a code.
        auto v = CliError::validation("invalid JSON input 'x': " + m);
        EXPECT_EQ(build_error_detail(v).code, "InvalidParam") << m;
    }
    // Columns start at 1. The input ends after one character, so the fault is reported one past
    // it, in column 2.
    EXPECT_EQ(parse_json_text("[").error().message(), "expected value at line 1 column 2");
    EXPECT_EQ(parse_json_text("1 2").error().message(), "trailing characters at line 1 column 3");
    EXPECT_EQ(parse_json_text("{\n  \"a\" 1}").error().message(), "expected colon at line 2 column 7");
    // The bracket and 127 braces reach level 128 in column 128, where parsing stops, so a huge
    // input cannot exhaust the stack. The depth limit is reported although a brace in column 3 is
    // no valid object key.
    EXPECT_EQ(parse_json_text("[" + std::string(1'000'000, '{')).error().message(),
              "recursion limit exceeded at line 1 column 128");
    // 127 levels are still accepted, which fixes the limit from the other side.
    EXPECT_TRUE(parse_json_text(std::string(127, '[') + std::string(127, ']')).has_value());
}

TEST(ErrorDetailTest, FamilyHints) {
    // The hint names the setting found in the message. control_endpoint also contains "endpoint",
    // so the longer name has to win.
    auto h = public_error_hints(std::nullopt, CliError::config_missing("control_endpoint is not set"));
    EXPECT_EQ(h.fix_command, "qo-zub config set control_endpoint <endpoint>");
    EXPECT_EQ(h.doctor_hint, "qo-zub capabilities --view groups");
    EXPECT_EQ(public_error_hints(std::nullopt, CliError::config_missing("no region")).fix_command,
              "qo-zub config set region <region>");
    // Here the service code picks the hint: NoSuchBucket leads to the command that creates one.
    EXPECT_EQ(public_error_hints(std::nullopt, CliError::resource_not_found("HTTP 404 [NoSuchBucket] x")).fix_command,
              "qo-zub bucket create --bucket <name> --region <region>");
    // The public family has no fix for a validation error, while the internal one below answers
    // with the command's help.
    EXPECT_EQ(public_error_hints(std::nullopt, CliError::validation("x")).fix_command, std::nullopt);
    // With "unified" as the first argument, an expired login gets a login command and a different
    // doctor hint.
    auto u = public_error_hints("unified", CliError::auth_failed("unified login credential expired"));
    EXPECT_EQ(u.fix_command, "qo login");
    EXPECT_EQ(u.doctor_hint, "qo-zub doctor --check auth");
    EXPECT_EQ(internal_fix_command(CliError::validation("x"), "zub cp"), "zub cp --help");
    EXPECT_EQ(internal_fix_command(CliError::config_missing("endpoint"), "zub cp"), "zub config set endpoint <endpoint>");
    EXPECT_EQ(internal_fix_command(CliError::unknown("x"), "zub cp"), std::nullopt);
}

TEST(ErrorDetailTest, ErrorEnvelopeTakesTrackerId) {
    // The text carries its own id, so the checks below can tell whether it or another source ended
    // up in the envelope.
    const CliError err = CliError::resource_not_found("HTTP 404 [NoSuchKey] gone (RequestId: from-text)");
    const auto cls = build_error_detail(err);
    // Exit code and kind come from the error itself; the code and status come from the
    // classification and reappear in the envelope as ec and status_code.
    const ErrorDetail d = error_detail_from(err, cls);
    EXPECT_EQ(d.exit_code, 4);
    EXPECT_EQ(d.kind, ErrorKind::ResourceNotFound);

    // With no request recorded, the id from the error text is used.
    RequestIdSnapshot none;
    EXPECT_EQ(build_error_envelope("c", d, none, cls.request_id).request_id, "from-text");

    RequestTracker t;
    // An earlier id must not be reported for a later request that got no response. Neither "a" nor
    // "from-text" appears, and the 26 characters checked below are the length of a ULID.
    t.record("a", true);
    t.record_missing_id();  // the last request had no response: the ULID stays
    const Envelope e = build_error_envelope("c", d, t.snapshot(), cls.request_id);
    ASSERT_TRUE(e.request_id);
    EXPECT_EQ(e.request_id->size(), 26u);
    EXPECT_EQ(e.ec, "NoSuchKey");
    EXPECT_EQ(e.status_code, 404);
}

}  // namespace

namespace {

TEST(ErrorEnvelopeTest, FamilyEnvelopes) {
    RequestTracker t;
    t.record("svc-9", false);
    const auto snap = t.snapshot();
    // There is no RequestId in the text, so the envelope's id can come only from the tracker's
    // snapshot.
    const CliError err = CliError::transfer_failed("HTTP 503 [ServiceUnavailable] busy");

    // One call covers classification, hints and the id: 503 is read from the text, svc-9 from the
    // snapshot, and the public docs address is added.
    const Envelope p = public_error_envelope(err, "qo-zub cp", snap, std::nullopt);
    EXPECT_EQ(p.request_id, "svc-9");
    EXPECT_EQ(p.status_code, 503);
    EXPECT_EQ(p.error->doctor_hint, "qo-zub capabilities --view groups");
    EXPECT_EQ(p.error->docs_url, std::string(kPublicDocsUrl));
    EXPECT_EQ(p.error->exit_code, 8);

    // The internal family builds its help hint from the command passed in and leaves docs_url
    // unset.
    const Envelope i = internal_error_envelope(CliError::validation("bad"), "zub ls", RequestIdSnapshot{});
    EXPECT_EQ(i.error->fix_command, "zub ls --help");
    EXPECT_EQ(i.error->doctor_hint, "zub doctor");
    EXPECT_FALSE(i.error->docs_url);
    EXPECT_EQ(i.error->code, "InvalidParam");
}

}  // namespace

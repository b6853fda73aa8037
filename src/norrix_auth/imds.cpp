// Instance-metadata role credentials through an IMDSv2 session token.

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/signer.hpp"

namespace mirel::norrix {

namespace {

// Any 2xx reply must decode. A body that does not decode gives a failure with status 0 and only a
// message, while another status keeps its number, raw body and log id.
std::expected<ImdsCredentialResponse, HttpFailure> read_credential_reply(const net::HttpResponse& resp) {
    HttpFailure f;
    if (resp.status >= 200 && resp.status <= 299) {
        auto v = json_from_text<ImdsCredentialResponse>(resp.body);
        if (v) return std::move(*v);
        f.message = "failed to decode response: " + v.error();
        return std::unexpected(std::move(f));
    }
    f.status = resp.status;
    // The body may be arbitrary bytes, so it is made valid UTF-8 before it goes into an error
    // text.
    f.message = utf8::lossy(resp.body);
    f.request_id = read_log_id(resp);
    return std::unexpected(std::move(f));
}

}  // namespace

// Takes two requests in fixed order: a PUT for a session token, then a GET for the role's
// credentials that carries it. The slot is written only after every check has passed, so a failure
// leaves the earlier contents alone.
Status fetch_ecs_role_credentials(const Context& ctx, EcsRoleState& s) {
    if (ctx.env) {
        auto v = ctx.env("NORRIX_ECS_METADATA_DISABLED");
        // Only the word true in any letter case switches retrieval off; "1" or " true" does not.
        if (v && utf8::valid(*v) && ascii::iequals(*v, "true"))
            return std::unexpected(CredentialError(
                "EcsRoleDisabled", "IMDS credential retrieval is disabled via NORRIX_ECS_METADATA_DISABLED=true"));
    }
    // The metadata service is link-local: never reach it through a proxy.
    auto client = build_request_client(std::chrono::seconds(2), /*no_proxy=*/true);
    if (!client)
        return std::unexpected(
            with_http("EcsRoleClient", "failed to construct IMDS client", HttpFailure::from_transport(client.error())));
    auto base = Url::parse_base(ctx.endpoints.imds);

    net::HttpRequest token_req;
    token_req.method = "PUT";
    if (base) token_req.url = Url(*base).append_path("/latest/api/token").to_string();
    token_req.headers = {{"X-norx-ecs-metadata-token-ttl-seconds", "21600"}};
    // kMetadataRetry accepts every kind of failure, so an error status or an unreadable reply
    // counts for a retry just as a lost connection does.
    auto token = fetch_with_retry<std::string>(ctx, kMetadataRetry, *client, built_request(base, token_req),
                                               read_text_or_failure);
    if (!token) return std::unexpected(with_http("EcsRoleTokenFailed", "failed to get IMDSv2 token", token.error()));
    // The token becomes a header value, and check_header_values refuses line breaks, so a trailing
    // newline in the reply has to go.
    std::string t = trim(*token);
    if (t.empty()) return std::unexpected(CredentialError("EcsRoleTokenEmpty", "IMDSv2 token endpoint returned empty response"));

    net::HttpRequest cred_req;
    cred_req.method = "GET";
    // Dereferencing base relies on the token step having failed for a base that did not parse. The
    // role name goes in as one encoded segment, unlike the fixed path before it.
    cred_req.url = Url(*base).append_path("/norxstack/latest/iam/security_credentials").append_segment(s.role_name).to_string();
    cred_req.headers = {{"X-norx-ecs-metadata-token", t}};
    auto reply = fetch_with_retry<ImdsCredentialResponse>(
        ctx, kMetadataRetry, *client, [&]() -> std::expected<net::HttpRequest, HttpFailure> { return cred_req; },
        read_credential_reply);
    if (!reply)
        return std::unexpected(with_http(
            "EcsRoleCredentialsFailed", fmt::format("failed to get credentials for role {} from IMDS", s.role_name),
            reply.error()));
    // The session token is not checked, as an empty one means there is none.
    if (reply->access_key_id.empty() || reply->secret_access_key.empty())
        return std::unexpected(CredentialError("EcsRoleCredentialsEmpty", "IMDS returned empty credentials"));
    auto exp = parse_expiration(reply->expired_time);
    if (!exp)
        return std::unexpected(with_cause("EcsRoleExpirationParse",
                                          fmt::format("failed to parse credential expiration: {}", reply->expired_time),
                                          exp.error()));
    // The provider name is stored as a view, which is why a literal is used.
    s.slot.credentials =
        Credentials{reply->access_key_id, reply->secret_access_key, reply->session_token, "EcsRoleProvider"};
    s.slot.expiry = *exp;
    return {};
}

}  // namespace mirel::norrix

// STS role assumption: the signed AssumeRole GET, the OIDC form POST, and the
// reply readers they share with the instance-metadata provider.

#include <fmt/format.h>

#include "core/support/utf8.hpp"
#include "norrix_auth/procedures.hpp"
#include "norrix_auth/signer.hpp"

namespace mirel::norrix {

std::expected<StsCredentials, HttpFailure> parse_sts_response(const net::HttpResponse& resp) {
    std::string log_id = read_log_id(resp);
    bool ok = resp.status >= 200 && resp.status <= 299;
    HttpFailure f;
    auto env = json_from_text<StsEnvelope>(resp.body);
    if (!env) {
        if (ok) {
            f.message = "failed to decode STS response: " + env.error();
        } else {
            f.status = resp.status;
            f.message = utf8::lossy(resp.body);
            f.request_id = log_id;
        }
        return std::unexpected(std::move(f));
    }
    if (const auto& err = env->response_metadata.error) {
        f.status = resp.status;
        f.message = err->message;
        f.error_code = err->code;
        f.request_id = env->response_metadata.request_id;
        return std::unexpected(std::move(f));
    }
    if (!ok) {
        f.status = resp.status;
        f.message = utf8::lossy(resp.body);
        f.request_id = env->response_metadata.request_id;
        return std::unexpected(std::move(f));
    }
    if (!env->result) {
        f.message = "STS response did not contain credentials";
        return std::unexpected(std::move(f));
    }
    return env->result->credentials;
}

std::expected<std::string, HttpFailure> read_text_or_failure(const net::HttpResponse& resp) {
    std::string text = utf8::lossy(resp.body);
    if (resp.status == 200) return text;
    HttpFailure f;
    f.status = resp.status;
    f.message = std::move(text);
    return std::unexpected(std::move(f));
}

namespace {

std::string sts_endpoint(const Context& ctx, const CliProfile& p) {
    return fmt::format("{}://{}", p.disable_ssl ? "http" : "https", ctx.endpoints.sts);
}

}  // namespace

Status sts_assume_role(const Context& ctx, RoleState& s) {
    const CliProfile& p = s.profile;
    std::string region = trim(p.region);
    if (region.empty()) region = "cn-beijing";
    StsSigningInput in;
    in.access_key_id = p.access_key;
    in.secret_access_key = p.secret_key;
    in.session_token = p.session_token;
    in.region = region;
    in.endpoint = sts_endpoint(ctx, p);
    in.query = {{"Action", "AssumeRole"},
                {"DurationSeconds", "3600"},
                {"RoleSessionName", random_uuid_v4()},
                {"RoleKrn", fmt::format("krn:iam::{}:role/{}", p.account_id, p.role_name)},
                {"Version", "2018-01-01"}};

    // Signed afresh for each attempt.
    auto reply = fetch_with_retry<StsCredentials>(
        ctx, kStsRetry, std::chrono::seconds(5),
        [&]() -> std::expected<net::HttpRequest, HttpFailure> {
            auto signed_req = sign_sts_request(in, ctx.now());
            net::HttpRequest req;
            req.method = "GET";
            req.url = signed_req.url;
            req.headers = std::move(signed_req.headers);
            return req;
        },
        parse_sts_response);
    if (!reply)
        return std::unexpected(
            with_http("StsProviderAssumeRole", "failed to retrieve credentials with STS AssumeRole", reply.error()));
    // A reply without usable keys is not a success: signing with empty keys
    // would only fail later, far from the cause.
    if (reply->access_key_id.empty() || reply->secret_access_key.empty())
        return std::unexpected(CredentialError("StsProviderEmpty", "STS AssumeRole returned empty credentials"));
    s.slot.credentials =
        Credentials{reply->access_key_id, reply->secret_access_key, reply->session_token, "StsProvider"};
    Instant now = ctx.now();
    s.slot.expiry = add_seconds(now, 3540).value_or(now);
    return {};
}

Status assume_role_with_oidc(const Context& ctx, RoleState& s) {
    const CliProfile& p = s.profile;
    std::string token_path = trim(p.oidc_token_file);
    auto token = read_whole_file(token_path);
    if (token && !utf8::valid(*token))
        token = std::unexpected(IoFailure{IoKind::InvalidData, "stream did not contain valid UTF-8"});
    if (!token)
        return std::unexpected(
            with_io("OIDCTokenFileLoad", fmt::format("failed to read OIDC token file {}", token_path), token.error()));

    std::string endpoint = sts_endpoint(ctx, p);
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    net::HttpRequest req;
    req.method = "POST";
    req.url = endpoint + "/?Action=AssumeRoleWithOIDC&Version=2018-01-01";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = to_query_string({{"DurationSeconds", "3660"},
                                {"OIDCToken", *token},
                                {"RoleKrn", trim(p.role_krn)},
                                {"RoleSessionName", "norrix-go-sdk-oidc-session"}},
                               true);

    auto reply = fetch_with_retry<StsCredentials>(
        ctx, kStsRetry, std::chrono::seconds(10), [&]() -> std::expected<net::HttpRequest, HttpFailure> { return req; },
        parse_sts_response);
    if (!reply)
        return std::unexpected(
            with_http("OIDCAssumeRole", "failed to retrieve credentials with STS AssumeRoleWithOIDC", reply.error()));
    if (reply->access_key_id.empty() || reply->secret_access_key.empty())
        return std::unexpected(CredentialError("OIDCCredentialsEmpty", "OIDC provider returned empty credentials"));
    auto exp = parse_expiration(reply->expiration);
    if (!exp) return std::unexpected(exp.error());
    s.slot.credentials = Credentials{reply->access_key_id, reply->secret_access_key, reply->session_token, "OIDC"};
    s.slot.expiry = add_seconds(*exp, -60);
    return {};
}

}  // namespace mirel::norrix

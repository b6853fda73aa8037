// The 29 bucket-configuration groups and the operation builders that have
// landed (quota, policy, cors, worm, acl); the other groups describe themselves and
// answer that their operations are not available in this build.
#include <fmt/format.h>

#include "zub/cli/bucket_config_args.hpp"
#include "zub/handler/bucket_config/operation.hpp"

namespace mirel::zub::handler::bucket_config {

namespace {

using PL = ParameterLocation;
using RL = RiskLevel;

CommandParameter bucket_param() { return parameter("bucket", PL::Path, true, "Bucket name"); }
CommandParameter force_param() { return parameter("force", PL::Flag, false, "Required for destructive execution"); }

Result<BucketConfigOperation> not_available(std::string_view group, std::string_view verb) {
    return fail(CliError::validation(fmt::format("`qo-zub {} {}` is not available in this build", group, verb)));
}

Result<BucketConfigOperation> quota_operation(const ActionInput& a) {
    if (a.verb == "get") {
        auto args = read_args<cli::BucketArg>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub quota get", "GetBucketQuota", "Get bucket quota", "GET"}, *bucket,
                               query_flag("quota"), {}, std::nullopt, {bucket_param()}, false);
    }
    if (a.verb != "set") return not_available("quota", a.verb);
    auto args = read_args<cli::QuotaSetArgs>(a);
    if (!args) return fail(args.error());
    auto bucket = args->bucket.require();
    if (!bucket) return fail(bucket.error());
    if (!args->config) return fail(CliError::validation("qo-zub quota set requires --config JSON body"));
    auto body = json_bytes_from_input(*args->config);
    if (!body) return fail(body.error());
    return op_with_headers({"qo-zub quota set", "PutBucketQuota", "Set bucket quota", "PUT", RL::Medium}, *bucket,
                           query_flag("quota"), {}, std::move(*body),
                           {bucket_param(), parameter("config(body)", PL::Body, false, "Full quota payload via --config")},
                           false);
}

Result<BucketConfigOperation> policy_operation(const ActionInput& a) {
    if (a.verb == "get") {
        auto args = read_args<cli::BucketOnlyArgs>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub policy get", "GetBucketPolicy", "Get bucket policy", "GET"}, *bucket,
                               query_flag("policy"), {}, std::nullopt, {bucket_param()}, false);
    }
    if (a.verb == "set") {
        auto args = read_args<cli::PolicySetArgs>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        auto body = required_config_body(args->config, "qo-zub policy set");
        if (!body) return fail(body.error());
        return op_with_headers({"qo-zub policy set", "PutBucketPolicy", "Set bucket policy", "PUT", RL::Medium},
                               *bucket, query_flag("policy"), {}, std::move(*body), {bucket_param()}, false);
    }
    if (a.verb != "delete") return not_available("policy", a.verb);
    auto args = read_args<cli::BucketForceArgs>(a);
    if (!args) return fail(args.error());
    auto bucket = args->bucket.require();
    if (!bucket) return fail(bucket.error());
    return op_with_headers({"qo-zub policy delete", "DeleteBucketPolicy",
                            "Delete bucket policy (requires --force for execution)", "DELETE", RL::High, true},
                           *bucket, query_flag("policy"), {}, std::nullopt, {bucket_param(), force_param()},
                           args->force);
}

Result<BucketConfigOperation> cors_operation(const ActionInput& a) {
    if (a.verb == "get") {
        auto args = read_args<cli::BucketOnlyArgs>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub cors get", "GetBucketCORS", "Get CORS configuration", "GET"}, *bucket,
                               query_flag("cors"), {}, std::nullopt, {bucket_param()}, false);
    }
    if (a.verb == "set") {
        auto args = read_args<cli::CorsSetArgs>(a);
        if (!args) return fail(args.error());
        auto body = required_config_body(args->config, "qo-zub cors set");
        if (!body) return fail(body.error());
        StrMap headers;
        if (args->content_md5) headers["Content-MD5"] = *args->content_md5;
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub cors set", "PutBucketCORS", "Set CORS configuration", "PUT", RL::Medium},
                               *bucket, query_flag("cors"), std::move(headers), std::move(*body),
                               {bucket_param(), parameter("Content-MD5", PL::Header, false, "Optional Content-MD5 header")},
                               false);
    }
    if (a.verb != "delete") return not_available("cors", a.verb);
    auto args = read_args<cli::BucketForceArgs>(a);
    if (!args) return fail(args.error());
    auto bucket = args->bucket.require();
    if (!bucket) return fail(bucket.error());
    return op_with_headers({"qo-zub cors delete", "DeleteBucketCors",
                            "Delete CORS configuration (requires --force for execution)", "DELETE", RL::High, true},
                           *bucket, query_flag("cors"), {}, std::nullopt, {bucket_param(), force_param()}, args->force);
}

Result<BucketConfigOperation> worm_operation(const ActionInput& a) {
    if (a.verb == "get") {
        auto args = read_args<cli::BucketOnlyArgs>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub worm get", "GetBucketObjectLockConfiguration",
                                "Get bucket object lock configuration", "GET"},
                               *bucket, query_flag("object-lock"), {}, std::nullopt, {bucket_param()}, false);
    }
    if (a.verb != "set") return not_available("worm", a.verb);
    auto args = read_args<cli::WormSetArgs>(a);
    if (!args) return fail(args.error());
    auto body = required_config_body(args->config, "qo-zub worm set");
    if (!body) return fail(body.error());
    // The digest is of the bytes sent: the compact re-serialised document.
    StrMap headers{{"Content-MD5", args->content_md5 ? *args->content_md5 : content_md5_base64(*body)}};
    auto bucket = args->bucket.require();
    if (!bucket) return fail(bucket.error());
    return op_with_headers(
        {"qo-zub worm set", "PutBucketObjectLockConfiguration", "Set bucket object lock configuration", "PUT",
         RL::Medium},
        *bucket, query_flag("object-lock"), std::move(headers), std::move(*body),
        {bucket_param(), parameter("Content-MD5", PL::Header, false, "Content-MD5 header (auto-computed when omitted)")},
        false);
}

Result<BucketConfigOperation> acl_operation(const ActionInput& a) {
    if (a.verb == "get") {
        auto args = read_args<cli::BucketOnlyArgs>(a);
        if (!args) return fail(args.error());
        auto bucket = args->bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers({"qo-zub acl get", "GetBucketAcl", "Get bucket ACL", "GET"}, *bucket,
                               query_flag("acl"), {}, std::nullopt, {bucket_param()}, false);
    }
    if (a.verb != "set") return not_available("acl", a.verb);
    auto read = read_args<cli::AclSetArgs>(a);
    if (!read) return fail(read.error());
    const auto& args = *read;
    const std::pair<const std::optional<std::string>*, std::string_view> grants[] = {
        {&args.grant_full_control, "x-zub-grant-full-control"}, {&args.grant_read, "x-zub-grant-read"},
        {&args.grant_read_non_list, "x-zub-grant-read-non-list"}, {&args.grant_read_acp, "x-zub-grant-read-acp"},
        {&args.grant_write, "x-zub-grant-write"},                 {&args.grant_write_acp, "x-zub-grant-write-acp"}};
    bool any_grant = false;
    for (const auto& [v, h] : grants) any_grant = any_grant || v->has_value();
    const bool header_mode = args.acl || any_grant;
    const bool body_mode = args.config.has_value();
    if (!header_mode && !body_mode)
        return fail(CliError::validation("qo-zub acl set requires either ACL headers or ACL body fields"));
    if (header_mode && body_mode)
        return fail(CliError::validation("qo-zub acl set cannot mix ACL header mode with ACL body mode"));
    if (args.acl && any_grant)
        return fail(CliError::validation("qo-zub acl set cannot combine --acl with explicit x-zub-grant-* headers"));
    if (args.grant_read_non_list && !args.grant_read_acp)
        return fail(CliError::validation("qo-zub acl set requires --grant-read-acp when --grant-read-non-list is used"));
    std::vector<CommandParameter> params = {
        bucket_param(),
        parameter("x-zub-acl", PL::Header, false, "Canned ACL header"),
        parameter("x-zub-grant-full-control", PL::Header, false, "Grant full control header"),
        parameter("x-zub-grant-read", PL::Header, false, "Grant read header"),
        parameter("x-zub-grant-read-non-list", PL::Header, false, "Grant read without list header"),
        parameter("x-zub-grant-read-acp", PL::Header, false, "Grant read ACP header"),
        parameter("x-zub-grant-write", PL::Header, false, "Grant write header"),
        parameter("x-zub-grant-write-acp", PL::Header, false, "Grant write ACP header"),
        parameter("config(body)", PL::Body, body_mode, "Full ACL JSON body"),
        force_param(),
    };
    const OpSpec spec{"qo-zub acl set", "PutBucketAcl", "Set bucket ACL", "PUT", RL::High};
    if (header_mode) {
        StrMap headers;
        if (args.acl) headers["x-zub-acl"] = *args.acl;
        for (const auto& [v, h] : grants)
            if (*v) headers[std::string(h)] = **v;
        auto bucket = args.bucket.require();
        if (!bucket) return fail(bucket.error());
        return op_with_headers(spec, *bucket, query_flag("acl"), std::move(headers), std::nullopt, std::move(params),
                               args.force);
    }
    auto bucket = args.bucket.require();
    if (!bucket) return fail(bucket.error());
    auto body = required_config_body(args.config, "qo-zub acl set");
    if (!body) return fail(body.error());
    return op_with_headers(spec, *bucket, query_flag("acl"), {}, std::move(*body), std::move(params), args.force);
}

}  // namespace

const std::vector<GroupRow>& group_rows() {
    static const std::vector<GroupRow> rows = {
        {"quota", "Bucket storage quota", {{"get", "Get bucket quota"}, {"set", "Set bucket quota"}}, quota_operation},
        {"policy",
         "Bucket policy management",
         {{"get", "Get bucket policy"}, {"set", "Set bucket policy"}, {"delete", "Delete bucket policy"}},
         policy_operation},
        {"lifecycle",
         "Lifecycle rule management",
         {{"get", "Get lifecycle rules"}, {"set", "Set lifecycle rules"}, {"delete", "Delete lifecycle rules"}},
         {}},
        {"storageclass", "Bucket default storage class", {{"set", "Set bucket default storage class"}}, {}},
        {"cors",
         "Bucket CORS configuration",
         {{"get", "Get CORS configuration"}, {"set", "Set CORS configuration"}, {"delete", "Delete CORS configuration"}},
         cors_operation},
        {"versioning",
         "Bucket versioning configuration",
         {{"get", "Get versioning status"}, {"set", "Set versioning status"}},
         {}},
        {"replication",
         "Cross-region replication",
         {{"get", "Get replication configuration"},
          {"set", "Set replication configuration"},
          {"delete", "Delete replication configuration"}},
         {}},
        {"encryption",
         "Bucket encryption configuration",
         {{"get", "Get bucket encryption"}, {"set", "Set bucket encryption"}, {"delete", "Delete bucket encryption"}},
         {}},
        {"custom-domain",
         "Bucket custom domain binding",
         {{"set", "Set custom domain binding"},
          {"delete", "Delete custom domain binding"},
          {"list", "List custom domain bindings"}},
         {}},
        {"notification",
         "Bucket event notification configuration (notification_v2)",
         {{"get", "Get event notification configuration (notification_v2)"},
          {"set", "Set event notification configuration (notification_v2)"}},
         {}},
        {"website",
         "Bucket static website hosting",
         {{"get", "Get website configuration"},
          {"set", "Set website configuration"},
          {"delete", "Delete website configuration"}},
         {}},
        {"mirror",
         "Bucket mirror back-to-source rules",
         {{"get", "Get mirror back-to-source rules"},
          {"set", "Set mirror back-to-source rules"},
          {"delete", "Delete mirror back-to-source rules"}},
         {}},
        {"inventory",
         "Bucket inventory configuration",
         {{"get", "Get inventory configuration"},
          {"set", "Set inventory configuration"},
          {"delete", "Delete inventory configuration"},
          {"list", "List inventory configurations"}},
         {}},
        {"tagging",
         "Bucket tagging management",
         {{"get", "Get bucket tagging"}, {"set", "Set bucket tagging"}, {"delete", "Delete bucket tagging"}},
         {}},
        {"acl", "Bucket ACL management", {{"get", "Get bucket ACL"}, {"set", "Set bucket ACL"}}, acl_operation},
        {"rename",
         "Bucket RenameObject configuration",
         {{"get", "Get RenameObject configuration"}, {"set", "Enable RenameObject"}, {"delete", "Disable RenameObject"}},
         {}},
        {"real-time-log",
         "Bucket real-time log configuration",
         {{"get", "Get real-time log configuration"},
          {"set", "Set real-time log configuration"},
          {"delete", "Delete real-time log configuration"}},
         {}},
        {"access-monitor",
         "Bucket access monitor configuration",
         {{"get", "Get access monitor configuration"}, {"set", "Set access monitor configuration"}},
         {}},
        {"worm",
         "Bucket object lock configuration",
         {{"get", "Get object lock configuration"}, {"set", "Set object lock configuration"}},
         worm_operation},
        {"trash",
         "Bucket trash configuration",
         {{"get", "Get trash configuration"}, {"set", "Set trash configuration"}},
         {}},
        {"payment",
         "Bucket requester pays configuration",
         {{"get", "Get requester pays configuration"}, {"set", "Set requester pays configuration"}},
         {}},
        {"logging",
         "Bucket access logging configuration",
         {{"get", "Get bucket access logging configuration"},
          {"set", "Set or disable bucket access logging configuration"}},
         {}},
        {"intelligent-tiering",
         "Bucket intelligent tiering configuration",
         {{"get", "Get intelligent tiering configuration"}, {"set", "Set intelligent tiering configuration"}},
         {}},
        {"transfer-acceleration",
         "Bucket transfer acceleration configuration",
         {{"get", "Get transfer acceleration configuration"}, {"set", "Set transfer acceleration configuration"}},
         {}},
        {"cdn-notification",
         "Bucket CDN notification configuration",
         {{"get", "Get CDN notification configuration"},
          {"set", "Set CDN notification configuration"},
          {"delete", "Delete CDN notification configuration"}},
         {}},
        {"https-config",
         "Bucket HTTPS/TLS configuration",
         {{"get", "Get HTTPS/TLS configuration"}, {"set", "Set HTTPS/TLS configuration"}},
         {}},
        {"pay-by-traffic",
         "Bucket pay-by-traffic configuration",
         {{"get", "Get pay-by-traffic configuration"}, {"set", "Set pay-by-traffic configuration"}},
         {}},
        {"max-age",
         "Bucket max-age cache configuration",
         {{"get", "Get max-age configuration"}, {"set", "Set max-age configuration"}, {"delete", "Delete max-age configuration"}},
         {}},
        {"redundancy-transition",
         "Bucket data redundancy transition",
         {{"create", "Create redundancy transition task"},
          {"delete", "Delete redundancy transition task"},
          {"get", "Get redundancy transition task"},
          {"list", "List redundancy transition tasks"},
          {"get-remaining-time", "Get estimated remaining time"}},
         {}},
    };
    return rows;
}

}  // namespace mirel::zub::handler::bucket_config

// The `qo-zub turbo` handler: describe, the missing action, the plan, then
// profile and client, then one request. No turbo action is destructive.

#include <variant>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/handler_common.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/common.hpp"
#include "zub/handler/turbo/turbo.hpp"

namespace mirel::zub::handler::turbo {

namespace {

using HeaderMap = std::map<std::string, std::string>;
using Opt = std::optional<std::string>;

// The access-control and session headers go out only in their x-zub- spelling.
struct TurboHeaders {
    Opt content_type, content_md5, crc64, traffic_limit, guard_object, token;
    Opt acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write, grant_write_acp;
};
HeaderMap turbo_headers(const TurboHeaders& t) {
    HeaderMap h;
    insert_optional_header(h, "content-type", t.content_type);
    insert_optional_header(h, "content-md5", t.content_md5);
    insert_optional_header(h, "x-hash-crc64ecma", t.crc64);
    insert_optional_header(h, "x-traffic-limit", t.traffic_limit);
    insert_optional_header(h, "if-match-guard-object", t.guard_object);
    insert_optional_header(h, "x-zub-turbo-token", t.token);
    insert_optional_header(h, "x-zub-acl", t.acl);
    insert_optional_header(h, "x-zub-grant-full-control", t.grant_full_control);
    insert_optional_header(h, "x-zub-grant-read", t.grant_read);
    insert_optional_header(h, "x-zub-grant-read-non-list", t.grant_read_non_list);
    insert_optional_header(h, "x-zub-grant-read-acp", t.grant_read_acp);
    insert_optional_header(h, "x-zub-grant-write", t.grant_write);
    insert_optional_header(h, "x-zub-grant-write-acp", t.grant_write_acp);
    return h;
}

struct Run {
    const GlobalArgs& g;
    const ZubClient& c;
    std::string_view command;

    Result<void> print(Result<Envelope>&& e, std::string_view method) const {
        if (!e) return fail(e.error());
        return output_request_result(g, method, *e);
    }
    // Open and close: one POST without a body.
    Result<void> execute_turbo_action(const ObjectTarget& t, QueryMap q, HeaderMap h) const {
        if (auto ok = check_request_headers(h); !ok) return fail(ok.error());
        return print(execute_object_request(c, command, "POST", t.bucket, t.key, std::move(q), std::move(h),
                                            std::nullopt),
                     "POST");
    }

    Result<void> operator()(const cli::TurboOpenArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        HeaderMap h = turbo_headers({a.content_type, a.content_md5, a.hash_crc64ecma, decimal_text(a.traffic_limit),
                                     a.if_match_guard_object, std::nullopt, a.acl, a.grant_full_control, a.grant_read,
                                     a.grant_read_non_list, a.grant_read_acp, a.grant_write, a.grant_write_acp});
        return execute_turbo_action(*t, QueryMap{{"openturbo", ""}, {"mode", std::to_string(unsigned{a.mode})}},
                                    std::move(h));
    }

    Result<void> operator()(const cli::TurboAppendArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        auto body = classify_body_input(a.body);
        if (!body) return fail(body.error());
        HeaderMap h = turbo_headers({"application/octet-stream", a.content_md5, a.hash_crc64ecma,
                                     decimal_text(a.traffic_limit), a.if_match_guard_object, a.turbo_token, a.acl,
                                     a.grant_full_control, a.grant_read, a.grant_read_non_list, a.grant_read_acp,
                                     a.grant_write, a.grant_write_acp});
        // A retry opens the file again and sends it whole.
        return print(send_object_body(c, command, "POST", t->bucket, t->key, QueryMap{{"appendturbo", ""}},
                                      std::move(h), *body, true),
                     "POST");
    }

    Result<void> operator()(const cli::TurboListArgs& a) const {
        if (!a.key) return fail(CliError::validation("`--key` is required for turbo list"));
        auto b = a.bucket.require();
        if (!b) return fail(b.error());
        QueryMap q{{"listopenedturbo", ""}};
        insert_optional_header(q, "marker", a.marker);
        if (a.max_keys) q["max-keys"] = std::to_string(*a.max_keys);
        insert_optional_header(q, "prefix", a.prefix);
        insert_optional_header(q, "encoding-type", a.encoding_type);
        return print(execute_object_request(c, command, "GET", *b, *a.key, std::move(q), {}, std::nullopt), "GET");
    }

    Result<void> operator()(const cli::TurboCloseArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        HeaderMap h = turbo_headers({std::nullopt, std::nullopt, std::nullopt, decimal_text(a.traffic_limit),
                                     a.if_match_guard_object, a.turbo_token, a.acl, a.grant_full_control, a.grant_read,
                                     a.grant_read_non_list, a.grant_read_acp, a.grant_write, a.grant_write_acp});
        return execute_turbo_action(*t, QueryMap{{"closeturbo", ""}, {"mode", "1"}}, std::move(h));
    }
};

}  // namespace

Result<int> handle_turbo_command(GlobalArgs& g, const std::optional<TurboAction>& action) {
    const LowLevelFront front = action_front("qo-zub turbo", action, turbo_command_text, describe_turbo_action,
                                             describe_turbo_group, dry_run_turbo_action);
    if (auto answered = answer_low_level_front(g, front)) return *answered;
    const std::string& command = *front.command;
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    if (auto r = std::visit(Run{g, *client, command}, *action); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::turbo

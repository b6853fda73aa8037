// The `qo-zub turbo` handler: describe, the missing action, the plan, then
// profile and client, then one request. No turbo action is destructive.

#include <variant>

#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/turbo/turbo.hpp"

namespace mirel::zub::handler::turbo {

namespace {

using HeaderMap = std::map<std::string, std::string>;
using Opt = std::optional<std::string>;

// The access-control and session headers go out only in their x-zub- spelling.
template <class Args>
HeaderMap turbo_headers(const Opt& content_type, const Opt& content_md5, const Opt& crc64, const Opt& traffic_limit,
                        const Opt& guard_object, const Opt& token, const Args& acl) {
    // Callers pass literals, nullopt and freshly made decimal texts. These temporaries last until
    // the call ends, and the map owns its strings, so nothing in the result refers back to them.
    HeaderMap h;
    insert_optional_header(h, "content-type", content_type);
    insert_optional_header(h, "content-md5", content_md5);
    insert_optional_header(h, "x-hash-crc64ecma", crc64);
    insert_optional_header(h, "x-traffic-limit", traffic_limit);
    insert_optional_header(h, "if-match-guard-object", guard_object);
    insert_optional_header(h, "x-zub-turbo-token", token);
    insert_acl_headers(h, acl);
    return h;
}

// The visitor for one action, with one call operator per alternative: an alternative without one
// fails to compile at std::visit. It holds references and a view, so the global arguments, the
// client and the command text must outlive it.
struct Run {
    const GlobalArgs& g;
    const ZubClient& c;
    std::string_view command;

    // Open and close: one POST without a body.
    Result<void> execute_turbo_action(const ObjectTarget& t, QueryMap q, HeaderMap h) const {
        return send_object_and_print(g, c, command, "POST", t.bucket, t.key, std::move(q), std::move(h));
    }

    // The target and the content type are checked before any header is built, so bad input ends
    // here without a request.
    Result<void> operator()(const cli::TurboOpenArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        if (auto ok = check_content_type_option(a.content_type); !ok) return fail(ok.error());
        // Open has no session token to send, hence the nullopt; append and close pass theirs in
        // that place.
        HeaderMap h = turbo_headers(a.content_type, a.content_md5, a.hash_crc64ecma, decimal_text(a.traffic_limit),
                                    a.if_match_guard_object, std::nullopt, a);
        // The braces reject a narrowing conversion at compile time, and the result is a number to
        // std::to_string: mode 1 is sent as "1".
        return execute_turbo_action(*t, QueryMap{{"openturbo", ""}, {"mode", std::to_string(unsigned{a.mode})}},
                                    std::move(h));
    }

    Result<void> operator()(const cli::TurboAppendArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        // The body argument is classified before the request is made, so an unusable one is
        // reported without contacting the service.
        auto body = classify_body_input(a.body);
        if (!body) return fail(body.error());
        // The content type is fixed for append and is not read from the arguments.
        HeaderMap h = turbo_headers("application/octet-stream", a.content_md5, a.hash_crc64ecma,
                                    decimal_text(a.traffic_limit), a.if_match_guard_object, a.turbo_token, a);
        // A retry opens the file again and sends it whole.
        return print_request_reply(g, "POST",
                                   send_object_body(c, command, "POST", t->bucket, t->key,
                                                    QueryMap{{"appendturbo", ""}}, std::move(h), *body, true));
    }

    Result<void> operator()(const cli::TurboListArgs& a) const {
        // Tested before the bucket, so when both are missing the key is the one reported. Only an
        // absent key fails here; an empty string passes this test.
        if (!a.key) return fail(CliError::validation("`--key` is required for turbo list"));
        auto b = a.bucket.require();
        if (!b) return fail(b.error());
        QueryMap q{{"listopenedturbo", ""}};
        // The header helper fills the query map here, since both are text-to-text maps. max_keys
        // is a number, so it is converted and added by hand.
        insert_optional_header(q, "marker", a.marker);
        if (a.max_keys) q["max-keys"] = std::to_string(*a.max_keys);
        insert_optional_header(q, "prefix", a.prefix);
        insert_optional_header(q, "encoding-type", a.encoding_type);
        return send_object_and_print(g, c, command, "GET", *b, *a.key, std::move(q), {});
    }

    Result<void> operator()(const cli::TurboCloseArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        // Close sends no body, so the content type and both checksums are left out, while the
        // limit, guard, token and ACL still go.
        HeaderMap h = turbo_headers(std::nullopt, std::nullopt, std::nullopt, decimal_text(a.traffic_limit),
                                    a.if_match_guard_object, a.turbo_token, a);
        // The mode is a constant here, unlike in open, where it comes from the arguments.
        return execute_turbo_action(*t, QueryMap{{"closeturbo", ""}, {"mode", "1"}}, std::move(h));
    }
};

}  // namespace

Result<int> handle_turbo_command(GlobalArgs& g, const std::optional<TurboAction>& action) {
    const LowLevelFront front = action_front("qo-zub turbo", action, turbo_command_text, describe_turbo_action,
                                             describe_turbo_group, dry_run_turbo_action);
    // Describe and plan requests end here, before a client exists. The front must also answer when
    // action is empty, because front.command and action are both dereferenced below without a
    // check.
    if (auto answered = answer_low_level_front(g, front)) return *answered;
    // Run keeps a view of this string; front is a local of this function, so it lives until the
    // visit is done.
    const std::string& command = *front.command;
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    // std::visit picks the operator by the stored alternative. Its error goes back to the caller
    // unchanged; success becomes exit code 0.
    if (auto r = std::visit(Run{g, *client, command}, *action); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::turbo

// The `qo-zub multipart` handler: describe, the missing action, the plan, the
// force gate, then one request per action.

#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/confirm.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/multipart/multipart.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler::multipart {

namespace {

using HeaderMap = std::map<std::string, std::string>;
using nlohmann::json;

// The visitor that turns parsed arguments into one request, with one call operator per alternative
// of MultipartAction. An alternative without a matching overload fails to compile at `std::visit`.
// It holds references and a view only, so the arguments, the client and the command string must
// outlive it, which they do for the single visit in `handle_multipart_command`.
struct Run {
    const GlobalArgs& g;
    const ZubClient& c;
    std::string_view command;

    // Common last step of create, complete, abort and copy: sends to the parsed target and prints
    // the reply. The maps and the body are taken by value and moved on, so callers hand them over
    // with `std::move`. With the default `nullopt` the request has no body, which is different
    // from an empty string.
    Result<void> send(std::string_view method, const ObjectTarget& t, QueryMap q, HeaderMap h,
                      std::optional<std::string> body = std::nullopt) const {
        return send_object_and_print(g, c, command, method, t.bucket, t.key, std::move(q), std::move(h),
                                     std::move(body));
    }

    Result<void> operator()(const cli::MultipartCreateArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        HeaderMap h;
        // The header is present with "true" or absent altogether; "false" is not sent.
        if (a.forbid_overwrite) h["x-forbid-overwrite"] = "true";
        insert_optional_header(h, "x-etag-pattern", a.etag_pattern);
        insert_acl_headers(h, a);
        insert_optional_header(h, "x-tagging", a.tagging);
        insert_optional_header(h, "x-persistent-headers", a.persistent_headers);
        insert_optional_header(h, "x-replicated-from", a.replicated_from);
        insert_optional_header(h, "x-crr-source-versionId", a.crr_source_version_id);
        insert_optional_header(h, "x-crr-source-last-modify-time", a.crr_source_last_modify_time);
        insert_optional_header(h, "x-crr-source-timestamp-nsec", a.crr_source_timestamp_nsec);
        insert_optional_header(h, "x-crr-source-bucket-version-status", a.crr_source_bucket_version_status);
        insert_optional_header(h, "x-crr-source-uploadId", a.crr_source_upload_id);
        insert_optional_header(h, "X-From-Modular", a.from_modular);
        insert_optional_header(h, "x-object-lock-mode", a.object_lock_mode);
        insert_optional_header(h, "x-object-lock-retain-until-date", a.object_lock_retain_until_date);
        insert_optional_header(h, "x-if-unmodified-since", a.if_unmodified_since);
        insert_optional_header(h, "if-none-match", a.if_none_match);
        insert_optional_header(h, "if-match", a.if_match);
        // The `uploads` marker in the query is what makes this POST open a session, and no upload
        // id exists yet at this point.
        return send("POST", *t, marker_query({"uploads"}), std::move(h));
    }

    // Sends one part. It does not go through `send`, because the body is a classified input rather
    // than a finished string, so `send_object_body` takes it directly.
    Result<void> operator()(const cli::MultipartUploadArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        // Classified before the query and headers are built, so an unusable body argument ends the
        // command without a request.
        auto body = classify_body_input(a.body);
        if (!body) return fail(body.error());
        QueryMap q = build_query({{"partNumber", std::to_string(a.part_number)}, {"uploadId", a.upload_id}});
        HeaderMap h;
        insert_optional_header(h, "content-md5", a.content_md5);
        insert_optional_header(h, "x-content-sha256", a.content_sha256);
        insert_optional_header(h, "x-hash-crc64ecma", a.hash_crc64ecma);
        insert_optional_header(h, "x-decoded-content-length", decimal_text(a.decoded_content_length));
        insert_optional_header(h, "x-traffic-limit", decimal_text(a.traffic_limit));
        // The final `true` is the argument that the object handlers call `replayable`. A part is
        // written under a fixed number and upload id, so sending the same bytes twice leaves the
        // same part, unlike an append at an offset.
        return print_request_reply(
            g, "PUT", send_object_body(c, command, "PUT", t->bucket, t->key, std::move(q), std::move(h), *body, true));
    }

    Result<void> operator()(const cli::MultipartCompleteArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        auto parts = read_json_input(a.parts);
        if (!parts) return fail(parts.error());
        // A bare array is wrapped and an object is taken as it stands. For example
        // `[{"PartNumber":1}]` becomes `{"Parts":[{"PartNumber":1}]}`, while input that already
        // has the `Parts` member is not wrapped a second time. The double braces matter, since
        // they make the JSON library build an object with one member.
        json value = parts->is_array() ? json{{"Parts", std::move(*parts)}} : std::move(*parts);
        QueryMap q{{"uploadId", a.upload_id}};
        HeaderMap h{{"content-type", "application/json"}};
        // The switch goes out twice, as a query parameter and as a header with the same name and
        // value.
        if (a.complete_all) q["x-complete-all"] = h["x-complete-all"] = "true";
        insert_optional_header(h, "x-if-unmodified-since", a.if_unmodified_since);
        insert_optional_header(h, "if-none-match", a.if_none_match);
        insert_optional_header(h, "if-match", a.if_match);
        insert_optional_header(h, "x-server-side-encryption", a.server_side_encryption);
        insert_optional_header(h, "X-From-Modular", a.from_modular);
        std::string bytes;
        // `dump` throws when a string holds invalid UTF-8. The exception is turned into a JSON
        // error here so that it stays within the Result flow.
        try {
            bytes = value.dump();
        } catch (const std::exception& e) {
            return fail(CliError::json(e.what()));
        }
        return send("POST", *t, std::move(q), std::move(h), std::move(bytes));
    }

    // Removes an upload session. The order is target, then force gate, then request: the gate
    // needs the parsed target in order to name the object it asks about.
    Result<void> operator()(const cli::MultipartAbortArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        if (auto ok = ensure_object_force(g, a.force, command, fmt::format("zub://{}/{}", t->bucket, t->key));
            !ok)
            return fail(ok.error());
        HeaderMap h;
        insert_optional_header(h, "X-From-Modular", a.from_modular);
        // The `uploadId` query is what limits this DELETE to the session.
        // `handle_multipart_command` has already refused an empty id through
        // `validate_multipart_action`.
        return send("DELETE", *t, QueryMap{{"uploadId", a.upload_id}}, std::move(h));
    }

    Result<void> operator()(const cli::MultipartCopyArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        // The source is passed on exactly as typed, so it has to arrive in the
        // `/{bucket}/{object}` form that the description gives. The request itself goes to the
        // destination object and has no body.
        HeaderMap h{{"x-zub-copy-source", a.copy_source}};
        insert_optional_header(h, "x-zub-copy-source-range", a.copy_source_range);
        insert_optional_header(h, "x-zub-copy-source-part-number", decimal_text(a.copy_source_part_number));
        insert_optional_header(h, "x-zub-copy-source-if-modified-since", a.copy_source_if_modified_since);
        insert_optional_header(h, "x-zub-copy-source-if-unmodified-since", a.copy_source_if_unmodified_since);
        insert_optional_header(h, "x-etag-pattern", a.etag_pattern);
        insert_optional_header(h, "x-traffic-limit", decimal_text(a.traffic_limit));
        QueryMap q = build_query({{"partNumber", std::to_string(a.part_number)}, {"uploadId", a.upload_id}});
        return send("PUT", *t, std::move(q), std::move(h));
    }

    Result<void> operator()(const cli::MultipartListPartsArgs& a) const {
        auto t = parse_object_target(a.uri, a.bucket, a.key);
        if (!t) return fail(t.error());
        // `list_parts` returns a finished envelope with its pagination, so only the choice of
        // table columns is left to do here.
        auto e = list_parts(c, t->bucket, t->key, a.upload_id, a.part_number_marker, a.max_parts, a.fetch_from_kv);
        if (!e) return fail(e.error());
        return output_result_with_columns(g, std::move(*e), MULTIPART_LIST_PARTS_TABLE_COLUMNS);
    }

    Result<void> operator()(const cli::MultipartListArgs& a) const {
        // The listing has no object target. `require` gives the bucket or the error for a missing
        // one.
        auto b = a.bucket.require();
        if (!b) return fail(b.error());
        auto e = list_multipart_uploads(c, *b, a.prefix, a.delimiter, a.key_marker, a.upload_id_marker, a.max_uploads,
                                        a.encoding_type, a.fetch_from_kv);
        if (!e) return fail(e.error());
        return output_result_with_columns(g, std::move(*e), MULTIPART_LIST_TABLE_COLUMNS);
    }
};

}  // namespace

// Runs the group in a fixed order: the front, argument checks, the force guard, the client and
// finally the request. The front gets the describe and dry-run functions as callbacks, so those
// answers are given before a client is created.
Result<int> handle_multipart_command(GlobalArgs& g, const std::optional<MultipartAction>& action) {
    const LowLevelFront front = action_front("qo-zub multipart", action, multipart_command_text, describe_multipart_action,
                                             describe_multipart_group, dry_run_multipart_action);
    // A filled result means the front has dealt with the call, including a call without an action.
    // The code below relies on that, as it dereferences both `front.command` and `action`.
    if (auto answered = answer_low_level_front(g, front)) return *answered;
    const std::string& command = *front.command;
    // Comes before the guard, so a user is not asked to confirm an abort that would then be
    // refused for its empty id.
    if (auto ok = validate_multipart_action(*action); !ok) return fail(ok.error());
    const auto* abort = std::get_if<cli::MultipartAbortArgs>(&*action);
    // A terminal that can prompt counts as force at this stage, because the abort handler has its
    // own gate through `ensure_object_force`. Without `--force` and without a terminal, `force` is
    // false and the guard may stop the command here. For other actions `abort` is null, so only
    // `can_prompt` counts.
    const bool force = (abort && abort->force) || can_prompt(g);
    if (auto v = registry_guard_violation(command, abort != nullptr, force))
        return fail(CliError::validation(fmt::format("{} requires --force (or run in an interactive terminal)", *v)));
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    // `Run` is a temporary that lives until the visit returns. Failures leave through the Result,
    // and 0 is returned only after the request and its output succeeded.
    if (auto r = std::visit(Run{g, *client, command}, *action); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::multipart

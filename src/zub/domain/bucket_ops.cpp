/*
 * Sends the requests that act on a whole bucket and wraps each reply in a success envelope. Head,
 * create and delete go through send_bucket and then check the response themselves; list and
 * location hand a decoder to the executor's decoded senders; stat and info share
 * get_bucket_query_json, which consumes the reply inside the send call. Errors go back as failed
 * Results, without an envelope.
 */
#include "zub/domain/bucket_ops.hpp"

#include <nlohmann/json.hpp>

#include "core/support/json_depth.hpp"
#include "core/support/record.hpp"
#include "core/support/utf8.hpp"
#include "zub/domain/executor.hpp"
#include "zub/domain/records.hpp"

namespace mirel::zub {
namespace {

using json = nlohmann::json;

// Plain send of a bucket request with retries; the response is checked by the caller.
Result<ZubResponse> send_bucket(const ZubClient& client, std::string_view method, std::string_view bucket,
                                StrMap headers) {
    // An address that cannot be built fails here, before anything is sent. The callers take
    // nothing from a successful body, so kErrorBodyLimit is enough as the read limit.
    auto req = bucket_request(client, method, bucket, {}, std::move(headers), std::nullopt);
    if (!req) return fail(req.error());
    return send_with_retry(client, *req, ReadOptions{kErrorBodyLimit, nullptr});
}

}  // namespace

Result<Envelope> head_bucket(const ZubClient& client, std::string_view bucket) {
    auto resp = send_bucket(client, "HEAD", bucket, {});
    if (!resp) return fail(resp.error());
    // The id and the output have to be read from the headers before check_response, which is given
    // the response by move. If the check fails, both are dropped.
    std::string id = extract_request_id(resp->headers);
    HeadBucketOutput out = head_bucket_output(bucket, resp->headers);
    auto checked = check_response(client, std::move(*resp));
    if (!checked) return fail(checked.error());
    return Envelope::make_success("qo-zub bucket head", rec::to_json(out)).with_request_id(std::move(id));
}

Result<Envelope> create_bucket(const ZubClient& client, const CreateBucketRequest& r) {
    StrMap headers;
    // An unset option leaves its header out, but a set, empty one is still sent: acl = "" gives
    // x-zub-acl with an empty value.
    auto put = [&](const char* name, const std::optional<std::string>& v) {
        if (v) headers[name] = *v;
    };
    put("x-zub-storage-class", r.storage_class);
    put("x-zub-acl", r.acl);
    put("x-zub-grant-full-control", r.grant_full_control);
    put("x-zub-grant-read", r.grant_read);
    put("x-zub-grant-read-non-list", r.grant_read_non_list);
    put("x-zub-grant-read-acp", r.grant_read_acp);
    put("x-zub-grant-write", r.grant_write);
    put("x-zub-grant-write-acp", r.grant_write_acp);
    put("x-zub-az-redundancy", r.az_redundancy);
    put("x-zub-bucket-type", r.bucket_type);
    // Unset and false are the same here: neither adds the header.
    if (r.bucket_object_lock_enabled.value_or(false)) headers["x-zub-bucket-object-lock-enabled"] = "true";
    put("x-zub-tagging", r.tagging);
    put("x-zub-project-name", r.project_name);
    auto resp = send_bucket(client, "PUT", r.bucket, std::move(headers));
    if (!resp) return fail(resp.error());
    CreateBucketOutput out = create_bucket_output(r.bucket, resp->headers);
    std::string id = extract_request_id(resp->headers);
    auto checked = check_response(client, std::move(*resp));
    if (!checked) return fail(checked.error());
    return Envelope::make_success("qo-zub bucket create", rec::to_json(out)).with_request_id(std::move(id));
}

Result<Envelope> delete_bucket(const ZubClient& client, std::string_view bucket) {
    auto resp = send_bucket(client, "DELETE", bucket, {});
    if (!resp) return fail(resp.error());
    std::string id = extract_request_id(resp->headers);
    auto checked = check_response(client, std::move(*resp));
    if (!checked) return fail(checked.error());
    return Envelope::make_success("qo-zub bucket delete", rec::to_json(delete_bucket_output(bucket)))
        .with_request_id(std::move(id));
}

Result<Envelope> list_buckets(const ZubClient& client, const std::optional<std::string>& project_name,
                              const std::optional<std::string>& bucket_type) {
    // Both filters travel as headers; the query stays empty.
    StrMap headers;
    if (project_name) headers["x-zub-project-name"] = *project_name;
    if (bucket_type) headers["x-zub-bucket-type"] = *bucket_type;
    // A body that does not decode becomes an unknown error whose message is built from the parse
    // error and the body itself.
    Decoder<ListBucketsResponse> decoder = [](std::string_view body) -> Result<ListBucketsResponse> {
        auto v = decode_list_buckets(body);
        if (!v) return fail(CliError::unknown(list_buckets_parse_message(v.error(), body)));
        return std::move(*v);
    };
    auto r = send_service_request_decoded<ListBucketsResponse>(client, "GET", {}, std::move(headers), std::nullopt,
                                                               decoder);
    if (!r) return fail(r.error());
    Pagination p;
    // Counts the buckets in this one reply, after decoding.
    p.total_returned = r->value.buckets.size();
    return Envelope::make_success("qo-zub bucket list", rec::to_json(r->value))
        .with_request_id(std::move(r->request_id))
        .with_pagination(std::move(p));
}

Result<Envelope> get_bucket_location(const ZubClient& client, std::string_view bucket) {
    Decoder<GetBucketLocationResponse> decoder = [](std::string_view body) -> Result<GetBucketLocationResponse> {
        auto v = decode_bucket_location(body);
        if (!v) return fail(CliError::unknown(bucket_location_parse_message(v.error())));
        return std::move(*v);
    };
    auto r = send_bucket_request_decoded<GetBucketLocationResponse>(client, "GET", bucket, {{"location", ""}}, {},
                                                                    std::nullopt, decoder);
    if (!r) return fail(r.error());
    return Envelope::make_success("qo-zub bucket location", rec::to_json(r->value))
        .with_request_id(std::move(r->request_id));
}

// query_key selects what is asked of the bucket; command only names the envelope and does not
// affect the request.
Result<Envelope> get_bucket_query_json(const ZubClient& client, std::string_view bucket, std::string_view query_key,
                                       std::string_view command) {
    auto req = bucket_request(client, "GET", bucket, {{std::string(query_key), ""}}, {}, std::nullopt);
    if (!req) return fail(req.error());
    struct Reply {
        std::string id;
        std::string text;
    };
    std::function<Result<Reply>(ZubResponse &&)> consumer = [&](ZubResponse&& resp) -> Result<Reply> {
        std::string id = extract_request_id(resp.headers);
        auto checked = check_response(client, std::move(resp));
        if (!checked) return fail(checked.error());
        // A body cut off at the limit is refused, since its partial text could otherwise end up as
        // a plain string in a success envelope. The shift turns bytes into whole MiB: 8388608
        // would print as 8.
        if (checked->body.state != InlineBody::State::Complete)
            return fail(CliError::transfer_failed(
                fmt::format("response body exceeds the {} MiB limit for in-memory replies", kDecodeBodyLimit >> 20)));
        // The text may become a JSON string as it stands, and nlohmann/json by default throws when
        // dumping invalid UTF-8, so keep this conversion.
        return Reply{std::move(id), utf8::lossy(checked->body.bytes)};
    };
    auto r = send_and_consume<Reply>(client, *req, ReadOptions{kDecodeBodyLimit, nullptr}, consumer);
    if (!r) return fail(r.error());
    auto parsed = parse_json_bounded(r->text);
    // A body that does not parse is not an error: {"a":1} becomes an object, while a bare word
    // such as ok becomes the string "ok".
    json data = parsed ? std::move(*parsed) : json(r->text);
    return Envelope::make_success(std::string(command), std::move(data)).with_request_id(std::move(r->id));
}

// No record type stands between reply and envelope, so fields the service adds show up in the
// output without a change here. The same holds for get_bucket_info.
Result<Envelope> get_bucket_stat(const ZubClient& client, std::string_view bucket) {
    return get_bucket_query_json(client, bucket, "stat", "qo-zub bucket stat");
}

Result<Envelope> get_bucket_info(const ZubClient& client, std::string_view bucket) {
    return get_bucket_query_json(client, bucket, "bucketInfo", "qo-zub bucket info");
}

}  // namespace mirel::zub

// The two multipart listings: one page each, decoded into its record, a reply
// that cannot be decoded retried like a broken transfer.

#include <nlohmann/json.hpp>

#include "core/support/record.hpp"
#include "zub/domain/executor.hpp"
#include "zub/domain/records.hpp"
#include "zub/handler/multipart/multipart.hpp"

namespace mirel::zub::handler::multipart {

namespace {

// Common end of both listings: wraps a decoded page in a success envelope. It takes the reply as
// an rvalue because it moves the request id out, so the caller must not use the reply afterwards.
// The caller works out `next_token` and `returned`, since the field names differ between the two
// record types.
template <class T>
Envelope page_envelope(std::string command, DecodedResponse<T>&& r, std::optional<std::string> next_token,
                       std::uint64_t returned) {
    Pagination p;
    p.next_token = std::move(next_token);
    p.total_returned = returned;
    return Envelope::make_success(std::move(command), rec::to_json(r.value))
        .with_request_id(std::move(r.request_id))
        .with_pagination(std::move(p));
}

}  // namespace

Result<Envelope> list_parts(const ZubClient& client, std::string_view bucket, std::string_view key,
                            std::string_view upload_id, std::optional<std::uint32_t> part_number_marker,
                            std::optional<std::uint32_t> max_parts, bool fetch_from_kv) {
    StrMap q{{"uploadId", std::string(upload_id)}};
    // Both numbers are sent whenever they are given, zero included; an absent one leaves its
    // parameter out.
    if (part_number_marker) q["part-number-marker"] = std::to_string(*part_number_marker);
    if (max_parts) q["max-parts"] = std::to_string(*max_parts);
    if (fetch_from_kv) q["fetch-from-kv"] = "true";
    // The decoder is handed to the send call instead of being run on its result, which lets a
    // reply that does not decode be retried there together with the request.
    Decoder<ListPartsResponse> dec = [](std::string_view body) { return parse_list_parts_response(body, "ListParts"); };
    auto r = send_object_request_decoded<ListPartsResponse>(client, "GET", bucket, key, std::move(q), {}, std::nullopt,
                                                            dec);
    if (!r) return fail(r.error());
    std::optional<std::string> next;
    // Both conditions must hold, so a marker on the last page does not become a token. A truncated
    // page with next marker 100 gives "100", the value to pass as `part_number_marker` for the
    // following page.
    if (r->value.is_truncated && r->value.next_part_number_marker)
        next = std::to_string(*r->value.next_part_number_marker);
    // Counts the parts on this page, not those of the whole upload.
    const std::uint64_t returned = r->value.parts.size();
    return page_envelope("qo-zub multipart list-parts", std::move(*r), std::move(next), returned);
}

Result<Envelope> list_multipart_uploads(const ZubClient& client, std::string_view bucket,
                                        const std::optional<std::string>& prefix,
                                        const std::optional<std::string>& delimiter,
                                        const std::optional<std::string>& key_marker,
                                        const std::optional<std::string>& upload_id_marker,
                                        std::optional<std::uint32_t> max_uploads,
                                        const std::optional<std::string>& encoding_type, bool fetch_from_kv) {
    // The `uploads` key with an empty value selects the upload listing on the bucket address.
    StrMap q{{"uploads", ""}};
    auto non_empty = [&](const char* name, const std::optional<std::string>& v) {
        // An empty string is treated like an absent option: `prefix` set to "" adds no parameter.
        // The lambda captures `q` by reference, so it has to be used before `q` is moved into the
        // request.
        if (v && !v->empty()) q[name] = *v;
    };
    non_empty("prefix", prefix);
    non_empty("delimiter", delimiter);
    non_empty("key-marker", key_marker);
    non_empty("upload-id-marker", upload_id_marker);
    if (max_uploads) q["max-uploads"] = std::to_string(*max_uploads);
    non_empty("encoding-type", encoding_type);
    if (fetch_from_kv) q["fetch-from-kv"] = "true";
    Decoder<ListMultipartUploadsResponse> dec = [](std::string_view body) {
        return parse_list_multipart_uploads_response(body, "ListMultipartUploads");
    };
    auto r = send_bucket_request_decoded<ListMultipartUploadsResponse>(client, "GET", bucket, std::move(q), {},
                                                                       std::nullopt, dec);
    if (!r) return fail(r.error());
    std::optional<std::string> next;
    // The token is the key marker of a truncated page and stays empty on the last one.
    if (r->value.is_truncated && r->value.next_key_marker) next = r->value.next_key_marker;
    const std::uint64_t returned = r->value.uploads.size();
    // The command name is fixed here, so the envelope carries it whoever calls the function.
    return page_envelope("qo-zub multipart list", std::move(*r), std::move(next), returned);
}

}  // namespace mirel::zub::handler::multipart

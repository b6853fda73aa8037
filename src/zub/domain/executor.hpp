#pragma once
// Request executors: every object-storage command sends through these. They
// build the URL and signed path from the client's endpoint rules, run the
// client's retry loop and hand the answer that is not retried to a consumer:
// the raw-output envelope, a typed decoder (with the decode retry), or the
// caller's own consumer.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/agent/envelope.hpp"
#include "core/support/error.hpp"
#include "core/support/utf8.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/client/send.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub {

// A consumer that failed to decode a 2xx body answers with this text, so the
// loop retries it like a broken transfer.
inline constexpr std::string_view RETRYABLE_DECODE_MARKER = "__zub_retryable_response_decode__";

using OptBody = std::optional<std::string>;

// The raw-output consumer: status, printable headers and the body inline up
// to 10 MiB, as an envelope carrying the reply's request id.
Result<Envelope> read_raw_response(const ZubClient& client, std::string_view command, ZubResponse&& response);

// Read options of the raw executors (the 10 MiB inline limit).
ReadOptions raw_read_options();

Result<Envelope> execute_request(const ZubClient& client, std::string_view command, std::string_view method,
                                 std::string url, std::string path, StrMap query, StrMap headers, OptBody body);
Result<Envelope> execute_bucket_request(const ZubClient& client, std::string_view command, std::string_view method,
                                        std::string_view bucket, StrMap query, StrMap headers, OptBody body);
Result<Envelope> execute_object_request(const ZubClient& client, std::string_view command, std::string_view method,
                                        std::string_view bucket, std::string_view key, StrMap query, StrMap headers,
                                        OptBody body);
// URL = endpoint without trailing '/' followed by path. The path is given as
// sent (each segment encoded once) and signed exactly so.
Result<Envelope> execute_endpoint_request(const ZubClient& client, std::string_view command, std::string_view method,
                                          std::string_view endpoint, std::string path, StrMap query, StrMap headers,
                                          OptBody body);
// The URL and the signed path are given as sent, both already encoded.
Result<Envelope> execute_raw_request(const ZubClient& client, std::string_view command, std::string_view method,
                                     std::string url, std::string path, StrMap query, StrMap headers, OptBody body);

// One-shot stream (stdin, append from an open file): sent exactly once. The
// caller puts the length into headers["content-length"] when it knows it.
// Without a body it runs the ordinary retry loop.
Result<Envelope> execute_object_streaming_request(const ZubClient& client, std::string_view command,
                                                  std::string_view method, std::string_view bucket,
                                                  std::string_view key, StrMap query, StrMap headers,
                                                  std::string payload_hash, std::optional<net::RequestBody> body);

struct ReplayableObjectRequest {
    std::string command;
    std::string method;
    std::string bucket;
    std::string key;
    StrMap query;
    StrMap headers;
    std::string payload_hash;  // of the whole body, computed once
    // Optional: told the bytes of the body each attempt has sent so far.
    std::function<void(std::uint64_t)> on_body_sent{};
};
// The factory is called once per attempt for a fresh body.
using RequestBodyFactory = std::function<Result<net::RequestBody>()>;
Result<Envelope> execute_object_replayable_streaming_request(const ZubClient& client, const ReplayableObjectRequest& req,
                                                             const RequestBodyFactory& factory);
// A factory over a byte range of a file (re-opened for every attempt).
RequestBodyFactory file_range_body_factory(std::string path, std::uint64_t offset,
                                           std::optional<std::uint64_t> length);

struct ReplayableObjectBytesRequest {
    std::string method;
    std::string bucket;
    std::string key;
    StrMap query;
    StrMap headers;
    OptBody body;
};

// The caller's consumer owns the response: it extracts what it needs and
// runs check_response. With read.stream set, 2xx bodies stream there.
template <class T>
Result<T> send_object_request_with_consumer(const ZubClient& client, const ReplayableObjectBytesRequest& req,
                                            const ReadOptions& read,
                                            const std::function<Result<T>(ZubResponse&&)>& consumer);

// The final response whatever its status (the caller checks it).
Result<ZubResponse> send_object_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                        std::string_view key, StrMap query, StrMap headers, OptBody body,
                                        const ReadOptions& read = {});

template <class T>
struct DecodedResponse {
    std::string request_id;
    std::uint16_t status_code = 0;
    std::map<std::string, std::string> headers;
    T value;
};

template <class T>
using Decoder = std::function<Result<T>(std::string_view body)>;

// Builds the request record of an object target.
Result<ZubRequest> object_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                  std::string_view key, StrMap query, StrMap headers, OptBody body);
Result<ZubRequest> bucket_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                  StrMap query, StrMap headers, OptBody body);
ZubRequest service_request(const ZubClient& client, std::string_view method, StrMap query, StrMap headers,
                           OptBody body);

// The decode retry around a decoder; the caller never sees the marker.
template <class T>
Result<DecodedResponse<T>> send_request_decoded(const ZubClient& client, const ZubRequest& request,
                                                const Decoder<T>& decoder) {
    std::mutex slot_mu;
    std::optional<CliError> slot;
    std::function<Result<DecodedResponse<T>>(ZubResponse &&)> consumer =
        [&](ZubResponse&& resp) -> Result<DecodedResponse<T>> {
        std::string id = extract_request_id(resp.headers);
        std::uint16_t status = resp.status;
        auto headers = extract_headers(resp.headers);
        auto checked = check_response(client, std::move(resp));
        if (!checked) return fail(checked.error());
        if (checked->body.state != InlineBody::State::Complete)
            return fail(CliError::transfer_failed(
                fmt::format("response body exceeds the {} MiB limit for in-memory replies", kDecodeBodyLimit >> 20)));
        // Decoded in place: a copy is made only to mend invalid UTF-8.
        std::string mended;
        std::string_view text = checked->body.bytes;
        if (!utf8::valid(text)) text = mended = utf8::lossy(text);
        auto value = decoder(text);
        if (!value) {
            std::lock_guard lock(slot_mu);
            slot = value.error();
            return fail(CliError::transfer_failed(std::string(RETRYABLE_DECODE_MARKER)));
        }
        return DecodedResponse<T>{std::move(id), status, std::move(headers), std::move(*value)};
    };
    auto r = send_and_consume<DecodedResponse<T>>(client, request, ReadOptions{kDecodeBodyLimit, nullptr}, consumer);
    if (!r && r.error().variant() == CliError::Variant::TransferFailed &&
        r.error().message() == RETRYABLE_DECODE_MARKER) {
        std::lock_guard lock(slot_mu);
        if (slot) return fail(*slot);
        return fail(CliError::transfer_failed("response decode retry exhausted without a recorded error"));
    }
    return r;
}

template <class T>
Result<DecodedResponse<T>> send_service_request_decoded(const ZubClient& client, std::string_view method, StrMap query,
                                                        StrMap headers, OptBody body, const Decoder<T>& decoder) {
    return send_request_decoded<T>(client, service_request(client, method, std::move(query), std::move(headers),
                                                           std::move(body)),
                                   decoder);
}

template <class T>
Result<DecodedResponse<T>> send_bucket_request_decoded(const ZubClient& client, std::string_view method,
                                                       std::string_view bucket, StrMap query, StrMap headers,
                                                       OptBody body, const Decoder<T>& decoder) {
    auto req = bucket_request(client, method, bucket, std::move(query), std::move(headers), std::move(body));
    if (!req) return fail(req.error());
    return send_request_decoded<T>(client, *req, decoder);
}

template <class T>
Result<DecodedResponse<T>> send_object_request_decoded(const ZubClient& client, std::string_view method,
                                                       std::string_view bucket, std::string_view key, StrMap query,
                                                       StrMap headers, OptBody body, const Decoder<T>& decoder) {
    auto req = object_request(client, method, bucket, key, std::move(query), std::move(headers), std::move(body));
    if (!req) return fail(req.error());
    return send_request_decoded<T>(client, *req, decoder);
}

template <class T>
Result<T> send_object_request_with_consumer(const ZubClient& client, const ReplayableObjectBytesRequest& req,
                                            const ReadOptions& read,
                                            const std::function<Result<T>(ZubResponse&&)>& consumer) {
    auto r = object_request(client, req.method, req.bucket, req.key, req.query, req.headers, req.body);
    if (!r) return fail(r.error());
    return send_and_consume<T>(client, *r, read, consumer);
}

}  // namespace mirel::zub

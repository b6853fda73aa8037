/*
 * Turns a bucket, an object, the service root or a ready-made URL into a ZubRequest, sends it and
 * shapes the reply into a raw envelope. The execute functions end in run_raw, which passes
 * read_raw_response to send_and_consume as the consumer; the exception is a streaming body given
 * as a single value, which goes through send_streaming_once. The bucket and object builders can
 * fail, and then nothing is sent. send_object_request stops earlier and returns the response
 * itself.
 */
#include "zub/domain/executor.hpp"

#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/agent/agent_records.hpp"
#include "core/support/protected_paths.hpp"

namespace mirel::zub {

// Used by run_raw and by the single-attempt streaming send, so raw replies get the same inline
// limit on both roads.
ReadOptions raw_read_options() { return ReadOptions{kRawInlineLimit, nullptr}; }

Result<Envelope> read_raw_response(const ZubClient& client, std::string_view command, ZubResponse&& response) {
    // Must come before check_response, which takes the response by move; the id is then attached
    // to the envelope on success.
    std::string id = extract_request_id(response.headers);
    auto checked = check_response(client, std::move(response));
    if (!checked) return fail(checked.error());
    RawResponseData data = make_raw_response_data(checked->status, checked->headers, checked->body);
    return Envelope::make_success(std::string(command), to_value(data)).with_request_id(std::move(id));
}

Result<ZubRequest> object_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                  std::string_view key, StrMap query, StrMap headers, OptBody body) {
    // Without a key the path is the bucket's own: a DELETE there would be
    // DeleteBucket, whatever road asked for an object.
    if (key.empty())
        return fail(CliError::validation(fmt::format(
            "refusing to send {} for an empty object key: zub://{}/ is the bucket itself, not an object", method,
            bucket)));
    // The URL says where the request goes and the path is what gets signed. Build both from the
    // same bucket and key, or the signature would cover a different resource.
    auto url = client.object_endpoint(bucket, key);
    if (!url) return fail(url.error());
    auto path = client.object_path(bucket, key);
    if (!path) return fail(path.error());
    return ZubRequest{std::string(method), std::move(*url), std::move(*path), std::move(query), std::move(headers),
                      std::move(body)};
}

// Unlike object_request, this does not refuse any method: a DELETE built here with an empty query
// addresses the bucket itself.
Result<ZubRequest> bucket_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                  StrMap query, StrMap headers, OptBody body) {
    auto url = client.bucket_endpoint(bucket);
    if (!url) return fail(url.error());
    auto path = client.bucket_path(bucket);
    if (!path) return fail(path.error());
    return ZubRequest{std::string(method), std::move(*url), std::move(*path), std::move(query), std::move(headers),
                      std::move(body)};
}

// Returns a plain request because nothing here can fail. If the URL is the placeholder host, which
// never resolves, the request needs a discovered address before it can connect.
ZubRequest service_request(const ZubClient& client, std::string_view method, StrMap query, StrMap headers,
                           OptBody body) {
    return ZubRequest{std::string(method), client.endpoint_or_placeholder(), "/", std::move(query), std::move(headers),
                      std::move(body)};
}

namespace {
// The reply is read and checked inside the send call, through the consumer. Callers that pass a
// factory leave the request's own body unset.
Result<Envelope> run_raw(const ZubClient& client, std::string_view command, const ZubRequest& req,
                         const BodyFactory& factory = nullptr) {
    std::function<Result<Envelope>(ZubResponse &&)> consumer = [&](ZubResponse&& resp) {
        return read_raw_response(client, command, std::move(resp));
    };
    return send_and_consume<Envelope>(client, req, raw_read_options(), consumer, factory);
}
}  // namespace

// The caller supplies url and path separately and they must agree; nothing here compares them.
Result<Envelope> execute_request(const ZubClient& client, std::string_view command, std::string_view method,
                                 std::string url, std::string path, StrMap query, StrMap headers, OptBody body) {
    ZubRequest req{std::string(method), std::move(url), std::move(path), std::move(query), std::move(headers),
                   std::move(body)};
    return run_raw(client, command, req);
}

Result<Envelope> execute_bucket_request(const ZubClient& client, std::string_view command, std::string_view method,
                                        std::string_view bucket, StrMap query, StrMap headers, OptBody body) {
    auto req = bucket_request(client, method, bucket, std::move(query), std::move(headers), std::move(body));
    if (!req) return fail(req.error());
    return run_raw(client, command, *req);
}

Result<Envelope> execute_object_request(const ZubClient& client, std::string_view command, std::string_view method,
                                        std::string_view bucket, std::string_view key, StrMap query, StrMap headers,
                                        OptBody body) {
    auto req = object_request(client, method, bucket, key, std::move(query), std::move(headers), std::move(body));
    if (!req) return fail(req.error());
    return run_raw(client, command, *req);
}

Result<Envelope> execute_endpoint_request(const ZubClient& client, std::string_view command, std::string_view method,
                                          std::string_view endpoint, std::string path, StrMap query, StrMap headers,
                                          OptBody body) {
    // Trailing slashes go so that the join does not double them: "host//" with "/a" gives
    // "host/a". The path must bring its own leading slash, since "a" would give "hosta".
    std::string base(endpoint);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + path;
    return execute_raw_request(client, command, method, std::move(url), std::move(path), std::move(query),
                               std::move(headers), std::move(body));
}

Result<Envelope> execute_raw_request(const ZubClient& client, std::string_view command, std::string_view method,
                                     std::string url, std::string path, StrMap query, StrMap headers, OptBody body) {
    // PathForm::AsSent is the one difference from execute_request. execute_endpoint_request comes
    // through here too, so its path carries the same mark.
    ZubRequest req{std::string(method), std::move(url), std::move(path), std::move(query), std::move(headers),
                   std::move(body), PathForm::AsSent};
    return run_raw(client, command, req);
}

Result<Envelope> execute_object_streaming_request(const ZubClient& client, std::string_view command,
                                                  std::string_view method, std::string_view bucket,
                                                  std::string_view key, StrMap query, StrMap headers,
                                                  std::string payload_hash, std::optional<net::RequestBody> body) {
    auto req = object_request(client, method, bucket, key, std::move(query), std::move(headers), std::nullopt);
    if (!req) return fail(req.error());
    if (!body) {
        // With no body there is nothing to use up, so the factory can serve repeated attempts. It
        // copies payload_hash each time; moving it would leave later attempts without the hash.
        BodyFactory none = [&]() -> Result<StreamBody> { return StreamBody{std::monostate{}, payload_hash}; };
        return run_raw(client, command, *req, none);
    }
    // The body is moved into this call and cannot be produced again, so this road makes a single
    // attempt and reads the reply directly.
    auto resp = send_streaming_once(client, *req, StreamBody{std::move(*body), std::move(payload_hash)},
                                    raw_read_options());
    if (!resp) return fail(resp.error());
    return read_raw_response(client, command, std::move(*resp));
}

Result<Envelope> execute_object_replayable_streaming_request(const ZubClient& client, const ReplayableObjectRequest& r,
                                                             const RequestBodyFactory& factory) {
    auto req = object_request(client, r.method, r.bucket, r.key, r.query, r.headers, std::nullopt);
    if (!req) return fail(req.error());
    // Builds a fresh body for each call, while payload_hash stays fixed: if that hash covers the
    // content, the factory must yield the same bytes every time. on_body_sent is copied into each
    // body, so it can fire for more than one attempt.
    BodyFactory per_attempt = [&]() -> Result<StreamBody> {
        auto b = factory();
        if (!b) return fail(b.error());
        return StreamBody{std::move(*b), r.payload_hash, r.on_body_sent};
    };
    return run_raw(client, r.command, *req, per_attempt);
}

RequestBodyFactory file_range_body_factory(std::string path, std::uint64_t offset,
                                           std::optional<std::uint64_t> length) {
    // Captures by value, so the factory may outlive the caller's variables. No check runs until
    // the factory is called.
    return [path = std::move(path), offset, length]() -> Result<net::RequestBody> {
        // Every file body of the object family comes through here.
        if (auto kept = support::check_local_read(path); !kept) return fail(kept.error());
        // Opened again per attempt: a file that disappeared fails here.
        if (::access(path.c_str(), R_OK) != 0) return fail(CliError::io(IoError::from_errno(errno, path)));
        // offset and length are passed on as given, not compared with the file's size here.
        return net::RequestBody{net::FileRangeBody{path, offset, length}};
    };
}

// The response comes back without check_response having been called here, so the caller must check
// it, and also chooses the read limit. An empty key is still refused by object_request.
Result<ZubResponse> send_object_request(const ZubClient& client, std::string_view method, std::string_view bucket,
                                        std::string_view key, StrMap query, StrMap headers, OptBody body,
                                        const ReadOptions& read) {
    auto req = object_request(client, method, bucket, key, std::move(query), std::move(headers), std::move(body));
    if (!req) return fail(req.error());
    return send_with_retry(client, *req, read);
}

}  // namespace mirel::zub

#pragma once
// One signed send of an object-storage request, the response check, and the
// retry loops: the plain loop, the consuming loop (a consumer runs on the
// answer that is not retried) and the one-shot streamed send.
//
// Bodies are read while they arrive. What happens to an answer's body is
// decided when its head is known: a status that will be retried is drained
// (at most 10 MiB) and dropped; a 2xx body may stream to the caller; any other
// body is kept in memory up to the caller's limit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/net/http_client.hpp"
#include "core/support/error.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/client/signer.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub {

inline constexpr std::string_view kRequestIdHeader = "x-zub-request-id";
// Listing and configuration replies decoded in memory stop here.
inline constexpr std::uint64_t kDecodeBodyLimit = 64ull * 1024 * 1024;
// Error bodies read for the error text.
inline constexpr std::uint64_t kErrorBodyLimit = 10ull * 1024 * 1024;
// Service text (an error code, message or body) embedded in an error text is
// cut after this many bytes.
inline constexpr std::size_t kServiceTextLimit = 4096;

// One request, copied for every attempt.
struct ZubRequest {
    std::string method;
    std::string url;   // without query; ignored when discovery gives the address
    std::string path;  // the signed path
    StrMap query;
    StrMap headers;
    std::optional<std::string> body;
    PathForm path_form = PathForm::Decoded;  // AsSent: `path` is already encoded, signed as it stands
};

// A body sent from a stream, with the hash the caller computed once.
struct StreamBody {
    net::RequestBody body;  // monostate: no body
    std::string payload_hash;
    // Optional: told the bytes of this body sent so far (net::HttpRequest::on_body_sent).
    std::function<void(std::uint64_t)> on_sent{};
};
// Makes a fresh body for each attempt (a file opened again from its start).
using BodyFactory = std::function<Result<StreamBody>()>;

struct ZubResponse {
    std::uint16_t status = 0;
    net::HeaderList headers;  // names lower-cased
    InlineBody body;
    std::optional<std::string> header(std::string_view name) const { return net::find_header(headers, name); }
};

// Streams a 2xx body; an error fails the attempt like a consumer failure.
using StreamFn = std::function<Result<void>(const net::ResponseHead& head, std::string_view chunk)>;

// How the answer that reaches the caller is read.
struct ReadOptions {
    std::uint64_t limit = kDecodeBodyLimit;  // bytes kept in memory
    StreamFn stream;                         // set: 2xx bodies go here instead
};

// ---- one attempt ----
Result<ZubResponse> send_once(const ZubClient& client, const ZubRequest& request, const ReadOptions& read = {});
Result<ZubResponse> send_once_streaming(const ZubClient& client, const ZubRequest& request, StreamBody body,
                                        const ReadOptions& read = {});

// ---- loops ----
// The last response whatever its status, or the last transport error.
Result<ZubResponse> send_with_retry(const ZubClient& client, const ZubRequest& request, const ReadOptions& read = {});

using Consumer = std::function<Result<void>(ZubResponse&&)>;
// The consuming loop; the consumer's retryable failures are retried for
// idempotent methods. `body_for_attempt` (optional) replaces request.body.
Result<void> send_with_retry_and_consume(const ZubClient& client, const ZubRequest& request, const ReadOptions& read,
                                         const Consumer& consumer, const BodyFactory& body_for_attempt = nullptr);

template <class T>
Result<T> send_and_consume(const ZubClient& client, const ZubRequest& request, const ReadOptions& read,
                           const std::function<Result<T>(ZubResponse&&)>& consumer,
                           const BodyFactory& body_for_attempt = nullptr) {
    std::optional<T> out;
    auto r = send_with_retry_and_consume(
        client, request, read,
        [&](ZubResponse&& resp) -> Result<void> {
            auto v = consumer(std::move(resp));
            if (!v) return fail(v.error());
            out.emplace(std::move(*v));
            return {};
        },
        body_for_attempt);
    if (!r) return fail(r.error());
    return std::move(*out);
}

// Sent exactly once (stdin, an open file): no retry of any outcome.
Result<ZubResponse> send_streaming_once(const ZubClient& client, const ZubRequest& request, StreamBody body,
                                        const ReadOptions& read = {});

// ---- response check and error text ----
// Publishes the request id to the run's tracker; 2xx passes, anything else
// becomes the status's CliError.
Result<ZubResponse> check_response(const ZubClient& client, ZubResponse&& response);
CliError error_for_status(std::uint16_t status, std::string text);
std::optional<std::pair<std::string, std::string>> parse_error_body(std::string_view text);
// Code and message are each cut by bounded_service_text.
std::string format_http_error(std::uint16_t status, std::string_view code, std::string_view message,
                              std::string_view request_id);
// The text unchanged up to kServiceTextLimit bytes; a longer one is cut there
// (at a character boundary) and marked with its full length.
std::string bounded_service_text(std::string_view text);
void record_request_id(const ZubClient& client, const net::HeaderList& headers, std::uint16_t status);

// Waits of the loops (through the client's sleeper).
void backoff_sleep(const ZubClient& client, std::uint32_t attempt);
// Wait for a retried status: retry-after of a 429/5xx, else the back-off.
std::chrono::milliseconds status_retry_delay(const ZubClient& client, const ZubResponse& response,
                                             std::uint32_t attempt);

}  // namespace mirel::zub

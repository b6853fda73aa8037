/*
 * Signs a request, sends it and turns the outcome into a ZubResponse or a CliError. run_loop
 * prepares a body for each try, calls attempt() and decides from the outcome whether to wait and
 * go round again; send_once and send_once_streaming call attempt() directly. Inside attempt() the
 * sink callbacks share one ReadState: the head fixes how the body is treated, and both the data
 * callback and the code after the send follow that choice. The loops do not call check_response,
 * so a returned response can carry any status until the caller checks it.
 */
#include "zub/client/send.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/agent/redact.hpp"
#include "core/net/retry.hpp"
#include "core/support/ascii.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/utf8.hpp"
#include "zub/client/discovery.hpp"
#include "core/support/url.hpp"

namespace mirel::zub {
namespace {

using json = nlohmann::json;

// Drain counts bytes and drops them, Buffer keeps them up to a limit, and Stream hands them to the
// caller's function.
enum class ReadKind { Drain, Buffer, Stream };

// Notes the callbacks leave for the code after the send. It lives in attempt()'s frame and is
// captured by reference, so the callbacks must not run once attempt() has returned.
struct ReadState {
    bool have_head = false;
    net::ResponseHead head;
    ReadKind kind = ReadKind::Buffer;
    // Set together with kind for Drain and Buffer; it stays 0 for Stream, which has no limit.
    std::uint64_t limit = 0;
    bool announced_over = false;
    // Set when on_data itself refuses a chunk over the limit. The send then fails just as it would
    // on a broken connection, and this flag tells the two apart.
    bool deliberate_stop = false;
    std::uint64_t drained = 0;
    InlineBody body;
    std::optional<CliError> stream_error;
};

std::optional<std::uint64_t> announced_length(const net::HeaderList& headers) {
    auto v = net::find_header(headers, "content-length");
    if (!v) return std::nullopt;
    return ascii::parse_plus_digits(*v, UINT64_MAX);
}

// The secret key and session token a signer sends with.
void mask_signer_secrets(std::string& text, const ResolvedSigner& signer) {
    const SigningCredentials& c = std::visit([](const auto& s) -> const SigningCredentials& { return s.creds; }, signer);
    const std::string_view token = c.security_token ? std::string_view(*c.security_token) : std::string_view();
    const std::string_view secrets[] = {c.secret_access_key, token};
    mask_secret_values(text, secrets);
}

// Carries, next to the result, which retry rule run_loop must apply to a failure.
struct AttemptOutcome {
    Result<ZubResponse> result;
    bool consumer_failure = false;  // the stream consumer failed
};

// `will_retry(status)`: the loop will retry this status, so drain the body.
AttemptOutcome attempt(const ZubClient& client, const ZubRequest& req, StreamBody body, const ReadOptions& read,
                       const std::function<bool(std::uint16_t)>& will_retry) {
    // This view points into body.payload_hash. Further down only the body and on_sent members are
    // moved out, so it stays valid through the signing.
    const std::string_view payload_hash = body.payload_hash;
    // The address is looked up again on each attempt, and how it fared is reported after the send.
    auto resolved = resolve_ksn_endpoint(client, req.url, req.path);
    if (!resolved) return {fail(resolved.error())};
    std::string err;
    auto url = parse_url(resolved->url, &err);
    if (!url) return {fail(CliError::validation(fmt::format("Invalid URL: {}", err)))};
    StrMap headers = req.headers;
    // Has to be set before signing, because version 4 signs every header in this map. It is there
    // for the signature only and is left out when the headers are copied to the request.
    headers["host"] = url->host;
    auto signer = client.resolve_signer();
    if (!signer) return {fail(signer.error())};
    // With a version 1 signer this can add a header to the map, so it must run before the map is
    // copied into the request.
    sign_copy_source(*signer, req.method, headers);
    // Signed inside the attempt, so a retry after a long wait carries a fresh time.
    StrMap sig = sign_headers(*signer, req.method, req.path, req.query, headers, payload_hash, Clock::now(),
                              req.path_form);

    net::HttpRequest http;
    http.method = req.method;
    http.url = req.query.empty() ? resolved->url
                                 : fmt::format("{}?{}", resolved->url, client.encode_query_string(req.query));
    for (const auto& [k, v] : sig) http.headers.emplace_back(k, v);
    for (const auto& [k, v] : headers) {
        // The signer's value wins over a caller's header of the same name in whatever letter case,
        // so a name such as Authorization is not sent twice.
        if (ascii::iequals(k, "host") || header_present_ignore_case(sig, k)) continue;
        http.headers.emplace_back(k, v);
    }
    http.body = std::move(body.body);
    http.bandwidth = client.bandwidth_limiter();
    http.on_body_sent = std::move(body.on_sent);

    ReadState st;
    net::BodySink sink;
    sink.on_head = [&](const net::ResponseHead& head) {
        st.have_head = true;
        st.head = head;
        bool ok = head.status >= 200 && head.status <= 299;
        // Asked first, and the answer depends on the tries left: a retryable 503 is drained while
        // another try remains, but on the last one it is buffered as an error body for the caller.
        if (will_retry(head.status)) {
            st.kind = ReadKind::Drain;
            st.limit = net::kDrainLimit;
        } else if (ok && read.stream) {
            st.kind = ReadKind::Stream;
        } else {
            st.kind = ReadKind::Buffer;
            st.limit = ok ? read.limit : kErrorBodyLimit;
        }
        auto len = announced_length(head.headers);
        // Stream must be excluded because its limit is 0 and nearly every announced length would
        // exceed it. Without a usable length this stays false, and on_data enforces the limit as
        // the bytes come in.
        st.announced_over = len && *len > st.limit && st.kind != ReadKind::Stream;
        // A body that will be kept whole gets its room once.
        if (st.kind == ReadKind::Buffer && len && !st.announced_over) st.body.bytes.reserve(*len);
    };
    // A body announced over the limit is not waited for: the connection is
    // dropped right after the head (a HEAD, 204 or 304 answer never counts).
    sink.keep_body = [&](const net::ResponseHead&) { return !st.announced_over; };
    // Returning false aborts the transfer, which makes the send report an error; the flags set
    // here explain that error afterwards.
    sink.on_data = [&](const net::ResponseHead& head, std::string_view chunk) -> bool {
        switch (st.kind) {
            case ReadKind::Drain:
                // An HTTP/1.1 connection can carry another request only after the body has been
                // read to its end, hence the reading of bytes nobody wants, up to a limit.
                st.drained += chunk.size();
                if (st.drained > st.limit) {
                    st.deliberate_stop = true;
                    return false;
                }
                return true;
            case ReadKind::Buffer:
                // The chunk that would cross the limit is refused whole: with a limit of 10, 8
                // bytes held and 3 arriving, bytes_read is 8. Unlike InlineBodyCollector, the
                // bytes already held are kept, so a long error page still yields its beginning for
                // the error text.
                if (st.body.bytes.size() + chunk.size() > st.limit) {
                    st.body.state = InlineBody::State::StoppedAtLimit;
                    st.body.bytes_read = st.body.bytes.size();
                    st.deliberate_stop = true;
                    return false;
                }
                st.body.bytes.append(chunk);
                return true;
            case ReadKind::Stream: {
                auto r = read.stream(head, chunk);
                if (!r) {
                    // Saved here because the callback can only answer true or false; the caller
                    // gets this error in place of the transport's.
                    st.stream_error = r.error();
                    return false;
                }
                return true;
            }
        }
        return true;
    };

    auto resp = client.http().send(http, sink);
    // True only when nothing came back at all. An error status, or a body that breaks off later,
    // still shows that the address answered.
    bool failed_before_head = !resp && !st.have_head;
    if (resolved->choice) report_discovery_outcome(client, resolved->choice, failed_before_head);
    // One entry is recorded for each attempt that got as far as the send, whether or not it was
    // answered. Failures before that, such as a bad URL, record nothing.
    if (st.have_head) {
        record_request_id(client, st.head.headers, st.head.status);
    } else if (!resp) {
        client.request_tracker()->record_missing_id();
    } else {
        record_request_id(client, resp->headers, resp->status);
    }

    // Marks a body dropped after the head, so that run_loop and the caller do not mistake the
    // empty bytes for an empty reply.
    if (resp && resp->body_skipped) st.body.state = InlineBody::State::NotRead;
    if (!resp) {
        // Comes first because a failed stream callback also makes the send fail, and its own error
        // says more than the aborted transfer.
        if (st.stream_error) return {fail(*st.stream_error), true};
        // For example, a 404 whose body breaks off goes on as a 404 with no text, while a buffered
        // 200 that breaks off is returned as a transport error, since half a result must not pass
        // for a whole one.
        const bool ok = st.head.status >= 200 && st.head.status <= 299;
        if (st.have_head && st.kind == ReadKind::Buffer && !ok && !st.deliberate_stop) {
            // An error body that breaks off gives empty text: the status alone
            // decides what happens next.
            st.body = InlineBody{};
        } else if (!(st.have_head && (st.deliberate_stop || st.kind == ReadKind::Drain))) {
            // Stopping at a limit, or a broken drain, still leaves a usable answer.
            return {fail(CliError::http(resp.error()))};
        }
    }
    ZubResponse out;
    // After a stop at a limit or a broken drain there is no resp, so status and headers come from
    // the head saved by on_head.
    if (resp) {
        out.status = resp->status;
        out.headers = std::move(resp->headers);
    } else {
        out.status = st.head.status;
        out.headers = std::move(st.head.headers);
    }
    // Drained and streamed replies keep the default body, which is empty and marked Complete.
    if (st.kind == ReadKind::Buffer) out.body = std::move(st.body);
    // An error page may echo the request's headers, session token included.
    if (out.status < 200 || out.status > 299) mask_signer_secrets(out.body.bytes, *signer);
    return {std::move(out)};
}

// Copies the bytes instead of moving them, so that the request can supply the same body for the
// next attempt.
StreamBody bytes_body(const std::optional<std::string>& body) {
    if (!body) return {std::monostate{}, std::string(kEmptyPayloadHash)};
    return {*body, signer_sha256_hex(*body)};
}

// The loop of every retrying send. `consumer` may be empty.
Result<ZubResponse> run_loop(const ZubClient& client, const ZubRequest& req, const ReadOptions& read,
                             const Consumer* consumer, const BodyFactory& factory, bool one_shot,
                             std::optional<StreamBody> single_body) {
    const bool idempotent = net::method_is_idempotent(req.method);
    // A clean-up after Ctrl-C is sent once: the user is waiting for the exit.
    const std::uint32_t max = one_shot || support::cleanup_deadline() ? 0 : client.max_retry_count();
    for (std::uint32_t attempt_no = 0;; ++attempt_no) {
        // Attempt numbers start at 0 and max counts the retries: with max 3 there are up to four
        // sends, and the one numbered 3 can no longer be retried.
        const bool can_retry = attempt_no < max;
        StreamBody body;
        // Sources are tried in this order: the single body, the factory, the request's own bytes.
        // The single body can be used only once, so it must be paired with one_shot, which sets
        // max to 0 and rules out a second round.
        if (single_body) {
            body = std::move(*single_body);
            single_body.reset();
        } else if (factory) {
            auto b = factory();
            // A factory that cannot make its body ends the loop at once, even with tries left.
            if (!b) return fail(b.error());
            body = std::move(*b);
        } else {
            body = bytes_body(req.body);
        }
        // The same test decides the draining inside attempt() and the retry below. They must
        // agree, or a reply whose body was thrown away could be returned as the final one.
        auto will_retry = [&](std::uint16_t s) { return can_retry && net::is_retryable_status(s, idempotent); };
        auto out = attempt(client, req, std::move(body), read, will_retry);
        if (!out.result) {
            const CliError& e = out.result.error();
            // A stream callback may have failed on the reply's content, so it is judged by the
            // general error rule and only for idempotent methods. Other failures go by the
            // transport rule, which weighs the method itself.
            bool retry = out.consumer_failure ? (idempotent && net::is_retryable_error(e))
                                              : net::is_retryable_transport_error(e, idempotent);
            if (retry && can_retry) {
                backoff_sleep(client, attempt_no);
                continue;
            }
            return out.result;
        }
        if (will_retry(out.result->status)) {
            // Uses the reply's own retry-after when there is one, unlike the failure paths, which
            // only back off.
            client.sleeper()(status_retry_delay(client, *out.result, attempt_no));
            continue;
        }
        if (!consumer) return out.result;
        // A body over the in-memory limit will not fit on another try either.
        const bool over_limit = out.result->body.state != InlineBody::State::Complete;
        auto c = (*consumer)(std::move(*out.result));
        // An empty response is enough here: the consumer has taken the real one, and the wrapper
        // looks only at success or failure.
        if (c) return ZubResponse{};
        // The consumer also receives non-2xx replies that are not retried, so its error may stem
        // from the status as well as from the body. Retrying runs the whole request again, hence
        // the idempotent condition.
        if (!over_limit && idempotent && net::is_retryable_error(c.error()) && can_retry) {
            backoff_sleep(client, attempt_no);
            continue;
        }
        return fail(c.error());
    }
}

}  // namespace

void record_request_id(const ZubClient& client, const net::HeaderList& headers, std::uint16_t status) {
    std::optional<std::string_view> id;
    auto v = net::find_header(headers, kRequestIdHeader);
    // An id with unprintable characters is recorded as absent, but the attempt and its success
    // flag are still recorded.
    if (v && visible_or_tab(*v)) id = *v;
    client.request_tracker()->record(id, status >= 200 && status <= 299);
}

// The callback that always answers no means that even a retryable status is buffered and returned,
// not drained.
Result<ZubResponse> send_once(const ZubClient& client, const ZubRequest& request, const ReadOptions& read) {
    auto b = bytes_body(request.body);
    return attempt(client, request, std::move(b), read, [](std::uint16_t) { return false; })
        .result;
}

Result<ZubResponse> send_once_streaming(const ZubClient& client, const ZubRequest& request, StreamBody body,
                                        const ReadOptions& read) {
    return attempt(client, request, std::move(body), read, [](std::uint16_t) { return false; })
        .result;
}

Result<ZubResponse> send_with_retry(const ZubClient& client, const ZubRequest& request, const ReadOptions& read) {
    return run_loop(client, request, read, nullptr, nullptr, false, std::nullopt);
}

Result<void> send_with_retry_and_consume(const ZubClient& client, const ZubRequest& request, const ReadOptions& read,
                                         const Consumer& consumer, const BodyFactory& body_for_attempt) {
    auto r = run_loop(client, request, read, &consumer, body_for_attempt, false, std::nullopt);
    if (!r) return fail(r.error());
    return {};
}

// Runs through run_loop with one_shot set, so the body is consumed by the only attempt and no
// status is drained.
Result<ZubResponse> send_streaming_once(const ZubClient& client, const ZubRequest& request, StreamBody body,
                                        const ReadOptions& read) {
    return run_loop(client, request, read, nullptr, nullptr, true, std::move(body));
}

void backoff_sleep(const ZubClient& client, std::uint32_t attempt) {
    client.sleeper()(net::retry_backoff_delay(attempt));
}

std::chrono::milliseconds status_retry_delay(const ZubClient& client, const ZubResponse& response,
                                             std::uint32_t attempt) {
    // The clock is needed because a Retry-After header may hold a date instead of a number of
    // seconds.
    if (auto d = net::retry_after_delay(response.status, response.headers, client.wall_now())) return *d;
    return net::retry_backoff_delay(attempt);
}

std::string bounded_service_text(std::string_view text) {
    if (text.size() <= kServiceTextLimit) return std::string(text);
    // Reading text[cut] is within bounds since the text is longer than the limit. If a three-byte
    // character starts at 4095, byte 4096 is a continuation byte and the cut moves back to 4095.
    std::size_t cut = kServiceTextLimit;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return fmt::format("{}... [cut: {} bytes in all]", text.substr(0, cut), text.size());
}

std::string format_http_error(std::uint16_t status, std::string_view code, std::string_view message,
                              std::string_view request_id) {
    return fmt::format("HTTP {} [{}] {} (RequestId: {})", status, bounded_service_text(code),
                       bounded_service_text(message), request_id);
}

CliError error_for_status(std::uint16_t status, std::string text) {
    switch (status) {
        case 400: return CliError::validation(std::move(text));
        case 401: return CliError::auth_failed(std::move(text));
        case 403: return CliError::permission_denied(std::move(text));
        case 404: return CliError::resource_not_found(std::move(text));
        case 408: return CliError::transfer_failed(std::move(text));
        case 409:
        case 412: return CliError::conflict(std::move(text));
        case 429: return CliError::rate_limited(std::move(text));
        default: break;
    }
    // Server errors not listed above share the kind given to 408; the rest, a 301 for instance,
    // ends up as unknown.
    if (status >= 500 && status <= 599) return CliError::transfer_failed(std::move(text));
    return CliError::unknown(std::move(text));
}

namespace {
// Takes the first key, in the order given, that holds a string or a usable integer. Other types
// are passed over: with code null and Code set to "X" the result is X, and a numeric 404 becomes
// the text 404.
std::optional<std::string> json_first_field(const json& v, std::initializer_list<const char*> keys) {
    if (!v.is_object()) return std::nullopt;
    for (const char* k : keys) {
        auto it = v.find(k);
        if (it == v.end()) continue;
        if (it->is_string()) return it->get<std::string>();
        // An unsigned number also counts as an integer to the JSON library:
        // ask for it first, so one above the signed range is passed over
        // instead of wrapping around.
        if (it->is_number_unsigned()) {
            if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
                return std::to_string(it->get<std::uint64_t>());
            continue;
        }
        // For parsed text only negative numbers get this far, as the library stores the others as
        // unsigned.
        if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    }
    return std::nullopt;
}
}  // namespace

// The code decides: without one the body is not treated as an error document, while a missing
// message just becomes empty text.
std::optional<std::pair<std::string, std::string>> parse_error_body(std::string_view text) {
    auto parsed = parse_json_bounded(text);
    if (!parsed) return std::nullopt;
    const json& v = *parsed;
    auto code = json_first_field(v, {"code", "Code", "error_code", "ErrorCode"});
    if (!code) return std::nullopt;
    auto message = json_first_field(v, {"message", "Message", "error_message", "ErrorMessage"});
    return std::pair{*code, message.value_or("")};
}

Result<ZubResponse> check_response(const ZubClient& client, ZubResponse&& response) {
    std::string id = extract_request_id(response.headers);
    // Done before the status test, so that successes and failures alike publish their id.
    if (!id.empty()) client.request_tracker()->publish(id);
    if (response.status >= 200 && response.status <= 299) return std::move(response);
    std::string text = utf8::lossy(response.body.bytes);
    // Masking has to come before parsing, so that code, message and the plain-text fallback are
    // all taken from the masked text.
    if (auto* v4 = std::get_if<SignerV4>(&client.signer())) mask_signer_secrets(text, *v4);
    else if (auto* v1 = std::get_if<SignerV1>(&client.signer())) mask_signer_secrets(text, *v1);
    std::string code, message;
    if (auto parsed = parse_error_body(text)) {
        code = parsed->first;
        message = parsed->second;
    } else {
        // Reached for XML, HTML or JSON without a code: the status line stands in for the code and
        // the whole body becomes the message, cut to length by format_http_error.
        code = status_line(response.status);
        message = text;
    }
    return fail(error_for_status(response.status, format_http_error(response.status, code, message, id)));
}

}  // namespace mirel::zub

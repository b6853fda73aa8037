/*
 * Sends drive requests and turns their replies into results, errors or a streamed body.
 * send_attempt does one exchange: it builds the URL, authorizes the headers, and lets a plan
 * chosen from the response head decide whether the body is kept, discarded or streamed.
 * run_retry_loop wraps the caller's plan, repeats failures that may be repeated, and passes the
 * final reply to a finish callback, except a 401, which goes back to its caller. The two handlers
 * supply such plan and finish pairs, so plan must run before finish within one attempt and has to
 * reset whatever the previous attempt left.
 */
#include "filaro/domain/pipeline.hpp"

#include <fmt/format.h>

#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "core/config/credential_source.hpp"

namespace mirel::filaro {

namespace {

bool is_2xx(std::uint16_t s) { return s >= 200 && s <= 299; }

// The authorization of one attempt: headers set, secrets and token noted.
DriveResult<void> authorize(const FilaroClient& client, const DriveRequest& req, const std::string& url,
                            net::HeaderList& headers, Reply& notes) {
    // Signs with the given keys and notes what must be masked in later error texts. The signature
    // can only be read back from the headers after sign_request has succeeded.
    auto sign_with = [&](const AccessKeyCredentials& keys) -> DriveResult<void> {
        if (auto r = sign_request(keys, client.region(), req.method, req.path, url, headers, client.now()); !r)
            return r;
        // Whatever the key source, error texts never echo the signature, the
        // key id or the session token.
        if (auto a = net::find_header(headers, "authorization"); a && is_visible_ascii_header_value(*a))
            notes.secrets.push_back(*a);
        notes.secrets.push_back(keys.access_key_id);
        if (keys.security_token) notes.secrets.push_back(*keys.security_token);
        // An empty string matches at every position of a text, so it must not stay in the masking
        // list.
        std::erase_if(notes.secrets, [](const std::string& s) { return s.empty(); });
        return {};
    };
    if (auto* a = std::get_if<AccessKeyAuth>(&client.auth())) return sign_with(a->keys);
    if (auto* u = std::get_if<UnifiedAuth>(&client.auth())) {
        auto keys = u->source->retrieve();
        if (!keys) return drive_fail(FilaroError::unified(keys.error()));
        // The session token stays unset when the source returns an empty one, so signing sees "no
        // token" rather than a blank value.
        AccessKeyCredentials k{keys->access_key_id, keys->secret_access_key, std::nullopt};
        if (!keys->security_token.empty()) k.security_token = keys->security_token;
        return sign_with(k);
    }
    // The two get_if checks above leave OAuth as the remaining case; std::get would throw if the
    // variant held anything else.
    auto& oauth = std::get<OAuthAuth>(client.auth());
    // The instance named by the path or query, if there is one, is passed on so that the source
    // can choose the token by it.
    auto instance = resource_path_after_instances(req.path, req.query ? &*req.query : nullptr);
    auto token = oauth.source->access_token(instance ? std::optional<std::string_view>(*instance) : std::nullopt);
    if (!token) return drive_fail(FilaroError::cli(token.error()));
    std::string value = "Bearer " + *token;
    if (!valid_header_value(value)) return drive_fail(FilaroError::client("invalid OAuth Authorization header"));
    set_header(headers, "Authorization", std::move(value));
    // Copied here before the move on the next line; in the other order a moved-from string would
    // be noted as the secret.
    notes.secrets.push_back(*token);
    notes.access_token = std::move(*token);
    return {};
}

// Body handling of one send, decided at the head.
struct SendState {
    bool head_seen = false;
    net::ResponseHead head;
    BodyPlan body_plan;
    std::string kept;
    // Counts received body bytes in every mode, including those that are thrown away.
    std::uint64_t seen = 0;
    bool stopped_on_purpose = false;  // drain limit reached
    // A failure after the head arrived. It travels inside the Reply next to the status, so the
    // caller can still judge the status first.
    std::optional<FilaroError> body_error;
};

// Strict decimal parse of Content-Length. A missing, empty or non-digit value such as "12a" gives
// no length, and the limits then rest on the bytes counted in on_data.
std::optional<std::uint64_t> declared_length(const net::ResponseHead& head) {
    auto v = head.header("content-length");
    if (!v || v->empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        // Keeps the next step within 64 bits: the largest n let through is 1844674407370955160,
        // and n * 10 + 9 is then 18446744073709551609. A larger n yields no length.
        if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

}  // namespace

// Fails only when no response head arrived or the request could not be prepared. Once a head is
// there the result is a Reply, whatever its status, with any body failure in body_error.
DriveResult<Reply> send_attempt(const FilaroClient& client, const DriveRequest& request, const PlanFn& plan) {
    auto url = build_request_url(client.endpoint(), request.path, request.query ? &*request.query : nullptr);
    if (!url) return drive_fail(std::move(url.error()));
    net::HeaderList headers = request.headers;
    // Works on a copy of the request's headers, so every attempt is authorized afresh and no
    // authorization values supplied with the request survive.
    for (std::string_view h : {"authorization", "x-date", "x-security-token"}) remove_header(headers, h);
    if (auto r = set_content_headers(*url, headers, request.content_type, request.content_length); !r)
        return drive_fail(std::move(r.error()));
    Reply reply;
    // Runs after the content headers are set, so that signing is given the header list as it will
    // be sent.
    if (auto r = authorize(client, request, *url, headers, reply); !r) return drive_fail(std::move(r.error()));

    net::HttpRequest http;
    http.method = request.method;
    http.url = std::move(*url);
    http.headers = std::move(headers);
    // Copied, not moved: the request is const and the retry loop may send it again.
    if (request.body) http.body = *request.body;
    http.on_body_sent = request.on_body_sent;

    SendState st;
    net::BodySink sink;
    sink.on_head = [&](const net::ResponseHead& head) {
        st.head_seen = true;
        st.head = head;
        // Without a plan the body is kept under the default limit of BodyPlan::keep().
        st.body_plan = plan ? plan(head) : BodyPlan::keep();
        auto declared = declared_length(head);
        if (st.body_plan.mode == BodyPlan::Mode::Keep && declared && *declared > st.body_plan.limit)
            st.body_error = FilaroError::invalid_response(fmt::format("response body too large: {} bytes", *declared));
        // A discarded body declared longer than the limit is not worth draining. This is a
        // deliberate stop and not an error, unlike the oversized kept body above.
        if (st.body_plan.mode == BodyPlan::Mode::Discard && declared && *declared > st.body_plan.limit)
            st.stopped_on_purpose = true;
    };
    // A body that will not be read anyway is dropped at the head, unread.
    sink.keep_body = [&](const net::ResponseHead& head) {
        if (st.body_error || st.stopped_on_purpose) return false;
        // With a limit of 0 only a body declared as exactly 0 bytes goes on; an unknown length
        // counts as a body and is dropped.
        if (st.body_plan.mode == BodyPlan::Mode::Discard && st.body_plan.limit == 0) {
            auto declared = declared_length(head);
            return declared && *declared == 0;
        }
        return true;
    };
    sink.on_data = [&](const net::ResponseHead&, std::string_view chunk) {
        if (st.body_error || st.stopped_on_purpose) return false;
        // Counted before the check, so the chunk that crosses the limit is never stored. With a
        // limit of 10 and two chunks of 6 bytes, seen becomes 12, the error is set and kept still
        // holds 6.
        st.seen += chunk.size();
        switch (st.body_plan.mode) {
            case BodyPlan::Mode::Keep:
                if (st.seen > st.body_plan.limit) {
                    st.body_error = FilaroError::invalid_response(
                        fmt::format("response body too large: {} bytes", st.seen));
                    return false;
                }
                st.kept.append(chunk);
                return true;
            case BodyPlan::Mode::Discard:
                if (st.seen > st.body_plan.limit) {
                    st.stopped_on_purpose = true;
                    return false;
                }
                return true;
            case BodyPlan::Mode::Stream:
                if (auto r = st.body_plan.consume(chunk); !r) {
                    // The consumer's own error is saved here, because the transport would only
                    // report that the transfer was stopped.
                    st.body_error = std::move(r.error());
                    return false;
                }
                return true;
        }
        return true;
    };

    auto sent = client.http().send(http, sink);
    // No head means there is no status to judge, so the transport error itself is the result, and
    // the tracker notes a request without an id.
    if (!sent && !st.head_seen) {
        client.tracker()->record_missing_id();
        return drive_fail(FilaroError::http(std::move(sent.error())));
    }
    if (sent && !st.head_seen) {
        // A head without the blank-line callback (should not happen): plan now.
        st.head = static_cast<const net::ResponseHead&>(*sent);
        st.body_plan = plan ? plan(st.head) : BodyPlan::keep();
    }
    // Stopping the transfer from a callback can also surface as a send failure. An error already
    // saved keeps precedence, and a purposeful stop stays error-free.
    if (!sent && !st.body_error && !st.stopped_on_purpose)
        st.body_error = FilaroError::http(std::move(sent.error()), /*during_body=*/true);

    reply.status = st.head.status;
    reply.headers = std::move(st.head.headers);
    reply.body = std::move(st.kept);
    reply.body_error = std::move(st.body_error);
    auto meta = make_response_meta(reply.status, reply.headers);
    // Recorded for every reply with a head, including those the retry loop goes on to discard.
    client.tracker()->record(meta.request_id.empty() ? std::nullopt : std::optional<std::string_view>(meta.request_id),
                             is_2xx(reply.status));
    return reply;
}

// Ends in one of three ways: LoopDone when finish accepted a reply, the Reply itself on 401, or
// the last error. finish sees only replies that are neither 401 nor about to be repeated for their
// status.
LoopOutcome run_retry_loop(const FilaroClient& client, const DriveRequest& request, const PlanFn& final_plan,
                           const std::function<DriveResult<void>(Reply&&)>& finish,
                           const std::function<bool()>& may_repeat_failure) {
    const bool permitted = request.allow_retry || net::method_is_idempotent(request.method);
    // A clean-up after Ctrl-C is sent once: the user is waiting for the exit.
    const std::uint32_t max = support::cleanup_deadline() ? 0 : client.max_retry_count();
    // k counts repeats, not sends: with max = 3 there are at most 4 sends, and k = 3 is the one
    // for which more is false.
    for (std::uint32_t k = 0;; ++k) {
        const bool more = k < max;
        PlanFn plan = [&](const net::ResponseHead& head) {
            // A 401 bypasses final_plan, so the handler behind it is not started for a reply that
            // finish will never see.
            if (head.status == 401) return BodyPlan::keep();
            // Must stay the same condition as the status check after the send. Otherwise finish
            // could receive a reply whose body was drained here instead of planned by the handler.
            if (more && net::is_retryable_status(head.status, permitted)) return BodyPlan::discard(kDrainCap);
            return final_plan(head);
        };
        auto sent = send_attempt(client, request, plan);
        if (!sent) {
            if (more && transport_error_retryable(sent.error(), permitted)) {
                client.sleep(net::retry_backoff_delay(k));
                continue;
            }
            return std::move(sent.error());
        }
        Reply& r = *sent;
        if (r.status == 401) return std::move(r);
        if (more && net::is_retryable_status(r.status, permitted)) {
            // A delay derived from the reply's headers takes precedence over the computed backoff.
            auto delay = net::retry_after_delay(r.status, r.headers, client.now());
            client.sleep(delay ? *delay : net::retry_backoff_delay(k));
            continue;
        }
        // Copied first, because finish takes the reply by move and the status is needed
        // afterwards.
        const std::uint16_t status = r.status;
        auto done = finish(std::move(r));
        if (done) return LoopDone{};
        // A DELETE the service answered with success is never sent again:
        // the resource may be back by then, or another one in its place.
        bool answered_delete = request.method == "DELETE" && is_2xx(status);
        // Asked only after finish has failed, so the callback can judge that very failure; without
        // a callback a repeat is allowed.
        const bool repeatable = !may_repeat_failure || may_repeat_failure();
        if (more && permitted && !answered_delete && repeatable && io_error_is_transient(done.error())) {
            client.sleep(net::retry_backoff_delay(k));
            continue;
        }
        return std::move(done.error());
    }
}

FilaroError unauthorized_after_refresh_error(const FilaroClient& client, const Reply& reply) {
    auto meta = make_response_meta(reply.status, reply.headers);
    std::string suffix;
    if (!meta.request_id.empty()) {
        // The request id is text from the service, so it is masked with the secrets of this
        // attempt and of the client before it enters the message.
        auto secrets = reply.secrets;
        for (auto& s : client.client_secrets()) secrets.push_back(s);
        suffix = fmt::format(" (RequestId: {})", redact_known_secrets(meta.request_id, secrets));
    }
    return FilaroError::cli(CliError::auth_failed(fmt::format(
        "HTTP 401 [login_required] Access Token remained unauthorized after one refresh{}; run qo-filaro auth login",
        suffix)));
}

// Gives no error for a 2xx status. The handlers dereference the result directly, which holds only
// because they have ruled out 2xx first.
std::optional<FilaroError> error_for_reply(const FilaroClient& client, std::uint16_t status,
                                           const net::HeaderList& headers, std::string_view body,
                                           const std::vector<std::string>& attempt_secrets) {
    if (is_2xx(status)) return std::nullopt;
    std::vector<std::string> secrets = attempt_secrets;
    for (auto& s : client.client_secrets()) secrets.push_back(s);
    auto mask = [&](std::string_view t) { return redact_known_secrets(t, secrets); };

    auto meta = make_response_meta(status, headers);
    std::optional<std::string> header_id;
    if (!meta.request_id.empty()) header_id = mask(meta.request_id);
    std::map<std::string, std::string> masked;
    for (const auto& [k, v] : meta.headers) masked[k] = mask(v);

    std::optional<ZqdError> found;
    // The enveloped form is tried first, then the bare error object; if neither parses, the status
    // number becomes the code, for example "503".
    if (auto env = read_error_envelope(body); env && env->error) found = std::move(env->error);
    if (!found) found = read_zqd_error(body);
    ZqdError e;
    if (found) {
        e.code = mask(found->code);
        e.message = mask(found->message);
        if (found->request_id) e.request_id = sanitize_request_id(mask(*found->request_id));
        // The id from the response header wins over the one in the body, which serves only when
        // the header has none.
        if (header_id) e.request_id = header_id;
    } else {
        e.code = std::to_string(status);
        e.message = std::string(kUnrecognizedError);
        e.request_id = header_id;
    }
    e.headers = std::move(masked);
    e.status = status;
    return FilaroError::api(std::move(e));
}

ResponseMeta publish_reply_meta(const FilaroClient& client, std::uint16_t status, const net::HeaderList& headers) {
    auto meta = make_response_meta(status, headers);
    // The run exports it to child processes from its main thread; worker
    // threads never write the process environment.
    if (!meta.request_id.empty()) client.tracker()->publish(meta.request_id);
    return meta;
}

BodyPlan EmptyHandler::plan(const net::ResponseHead& head) {
    // An error body is kept because finish reads the code and message from it; a success body
    // carries nothing this handler uses.
    return is_2xx(head.status) ? BodyPlan::discard(0) : BodyPlan::keep();
}

DriveResult<ResponseMeta> EmptyHandler::finish(const FilaroClient& client, Reply&& r) {
    if (!is_2xx(r.status)) {
        // Looked at only for error statuses: a 2xx reply counts as success even if its body broke
        // off.
        if (r.body_error) return drive_fail(std::move(*r.body_error));
        return drive_fail(*error_for_reply(client, r.status, r.headers, r.body, r.secrets));
    }
    return publish_reply_meta(client, r.status, r.headers);
}

// ---- downloads ----

FileHeaderInfo parse_file_headers(std::uint16_t status, const net::HeaderList& headers) {
    FileHeaderInfo f;
    f.meta = make_response_meta(status, headers);
    // A missing or unreadable size becomes 0, so 0 does not prove that the file is empty.
    f.size = file_size_header(headers).value_or(0);
    f.content_type = header_string(headers, "content-type");
    if (auto v = net::find_header(headers, "content-range"); v && is_visible_ascii_header_value(*v)) f.content_range = *v;
    f.etag = header_string(headers, "x-zqd-file-etag");
    f.hash_crc64_ecma = header_u64(headers, "x-zqd-file-hash-crc64-ecma");
    f.created_at = header_i64(headers, "x-zqd-file-created-at");
    f.updated_at = header_i64(headers, "x-zqd-file-updated-at");
    f.file_type = header_string(headers, "x-zqd-file-type");
    f.storage_class = header_string(headers, "x-zqd-file-storage-class");
    f.user_meta = collect_meta_headers(headers);
    f.is_folder = header_string(headers, "x-zqd-file-is-folder") == "true";
    return f;
}

BodyPlan DownloadHandler::plan(const net::ResponseHead& head) {
    // The same handler serves every attempt, so the checksum and errors of an earlier one must be
    // cleared before the new body starts.
    info_.reset();
    start_error_.reset();
    crc_ = 0;
    consume_failed_ = false;
    // An error body is never read: the status says enough.
    if (!is_2xx(head.status)) return BodyPlan::discard(0);
    info_ = parse_file_headers(head.status, head.headers);
    if (auto r = consumer_.begin(*info_); !r) {
        // Held until finish, since a plan has no way to return an error; the body is dropped
        // meanwhile.
        start_error_ = std::move(r.error());
        return BodyPlan::discard(0);
    }
    BodyPlan p;
    p.mode = BodyPlan::Mode::Stream;
    // Captures this, so the handler must outlive the send. The checksum is carried from chunk to
    // chunk and covers the bytes in the order they arrive.
    p.consume = [this](std::string_view chunk) -> DriveResult<void> {
        if (info_->crc_armed()) crc_ = crypto::crc64_update(crc_, chunk.data(), chunk.size());
        auto r = consumer_.chunk(chunk);
        // Lets finish tell a chunk the consumer refused from a connection that broke, as both
        // arrive as body_error.
        if (!r) consume_failed_ = true;
        return r;
    };
    return p;
}

DriveResult<FileHeaderInfo> DownloadHandler::finish(const FilaroClient& client, Reply&& r) {
    bad_body_ = false;
    // The body is passed as empty because plan discarded it unread.
    if (!is_2xx(r.status)) return drive_fail(*error_for_reply(client, r.status, r.headers, {}, r.secrets));
    if (start_error_) return drive_fail(std::move(*start_error_));
    if (!info_) return drive_fail(FilaroError::invalid_response("download reply without a head"));
    if (r.body_error) {
        bad_body_ = consume_failed_;
        return drive_fail(std::move(*r.body_error));
    }
    // Set ahead of the last two checks, so that both a checksum mismatch and a failing end()
    // return with it true; only full success clears it.
    bad_body_ = true;
    if (info_->crc_armed() && crc_ != info_->hash_crc64_ecma) {
        IoError e{IoKind::InvalidData,
                  fmt::format("CRC64 checksum mismatch: expected {}, got {}", info_->hash_crc64_ecma, crc_)};
        return drive_fail(FilaroError::body_io(std::move(e)));
    }
    // Called only once the checksum has passed or was not armed, so a consumer never completes a
    // body known to be corrupt.
    if (auto e = consumer_.end(); !e) return drive_fail(std::move(e.error()));
    bad_body_ = false;
    info_->meta = publish_reply_meta(client, r.status, r.headers);
    return std::move(*info_);
}

DriveResult<void> BufferConsumer::begin(const FileHeaderInfo& info) {
    // begin runs again on each attempt; without this, bytes of a broken attempt would stay in
    // front of the new ones.
    data.clear();
    // The size is only a hint for reserving. A value of 0 or less, or one above the cap, reserves
    // nothing, and the buffer grows as chunks arrive.
    if (info.size > 0 && static_cast<std::uint64_t>(info.size) <= kReplyBodyCap) data.reserve(static_cast<std::size_t>(info.size));
    return {};
}

DriveResult<void> BufferConsumer::chunk(std::string_view d) {
    data.append(d);
    return {};
}

}  // namespace mirel::filaro

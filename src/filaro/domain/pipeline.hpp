#pragma once
// The one request pipeline of the drive client. An operation describes its
// request once (DriveRequest) and names a reply handler; execute() runs the
// retry loop (send_attempt for every attempt: URL, content headers, fresh
// authorization, send, request-id record) and, under OAuth, refreshes the
// Access Token once after a 401 and runs the loop once more.
//
// The HTTP client is blocking and reads a body while it arrives, so what
// happens to a body is decided when its head is known (a BodyPlan): a reply
// that will be retried is drained (at most 10 MiB), a 401 or error body is
// kept for the error text, and a final 2xx body goes to the handler, kept in
// memory under the 50 MiB cap or streamed to a download consumer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/net/http_client.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/records.hpp"

namespace mirel::filaro {

inline constexpr std::uint64_t kReplyBodyCap = 52'428'800;
inline constexpr std::uint64_t kDrainCap = 10'485'760;

// One request, copied for every attempt.
struct DriveRequest {
    std::string method;
    std::string path;  // "/v1/…", unencoded
    std::optional<QueryPairs> query;
    net::HeaderList headers;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
    std::optional<std::uint64_t> content_length;
    bool allow_retry = false;  // no drive operation sets it
    // Optional: paces and counts the body as it goes out (net::BodyMeter::hook).
    std::function<void(std::uint64_t)> on_body_sent{};
};

// One answered attempt.
struct Reply {
    std::uint16_t status = 0;
    net::HeaderList headers;
    std::string body;                       // what was kept of the body
    std::optional<FilaroError> body_error;  // reading or consuming the body failed
    std::vector<std::string> secrets;       // texts this attempt put on the wire
    std::optional<std::string> access_token;  // the bearer token, under OAuth
};

// What happens to a body once its head is known.
struct BodyPlan {
    enum class Mode { Keep, Discard, Stream };
    Mode mode = Mode::Keep;
    std::uint64_t limit = kReplyBodyCap;  // Keep: larger fails; Discard: stop reading after
    std::function<DriveResult<void>(std::string_view)> consume;  // Stream

    static BodyPlan keep(std::uint64_t cap = kReplyBodyCap) { return {Mode::Keep, cap, nullptr}; }
    static BodyPlan discard(std::uint64_t limit = kDrainCap) { return {Mode::Discard, limit, nullptr}; }
};

// Authorizes and sends one attempt. Fails before anything is sent (URL,
// header, credential or signing failure) or with the transport error of a
// send that got no head; any head gives a Reply.
using PlanFn = std::function<BodyPlan(const net::ResponseHead&)>;
DriveResult<Reply> send_attempt(const FilaroClient& client, const DriveRequest& request, const PlanFn& plan);

// The handler of the final reply of a request: it plans the body and turns
// the reply into the operation's value. A handler is used by one request at
// a time and may keep state between plan() and finish() of one attempt.
template <class T>
class ReplyHandler {
public:
    virtual ~ReplyHandler() = default;
    virtual BodyPlan plan(const net::ResponseHead& head) = 0;
    virtual DriveResult<T> finish(const FilaroClient& client, Reply&& reply) = 0;
    // False: the failure finish() just returned ends the request, even one
    // the loop would otherwise send again.
    virtual bool may_repeat_failure() const { return true; }
};

// ---- the retry loop ----

struct LoopDone {};
using LoopOutcome = std::variant<LoopDone, Reply /* status 401, unread */, FilaroError>;

// Type-erased body of the loop; the template below keeps the value.
LoopOutcome run_retry_loop(const FilaroClient& client, const DriveRequest& request, const PlanFn& final_plan,
                           const std::function<DriveResult<void>(Reply&&)>& finish,
                           const std::function<bool()>& may_repeat_failure = {});

template <class T>
using RetryOutcome = std::variant<T, Reply, FilaroError>;

template <class T>
RetryOutcome<T> send_with_retry(const FilaroClient& client, const DriveRequest& request, ReplyHandler<T>& handler) {
    std::optional<T> value;
    auto out = run_retry_loop(
        client, request, [&](const net::ResponseHead& h) { return handler.plan(h); },
        [&](Reply&& r) -> DriveResult<void> {
            auto v = handler.finish(client, std::move(r));
            if (!v) return drive_fail(std::move(v.error()));
            value.emplace(std::move(*v));
            return {};
        },
        [&] { return handler.may_repeat_failure(); });
    if (std::holds_alternative<LoopDone>(out)) return RetryOutcome<T>(std::in_place_index<0>, std::move(*value));
    if (auto* r = std::get_if<Reply>(&out)) return RetryOutcome<T>(std::in_place_index<1>, std::move(*r));
    return RetryOutcome<T>(std::in_place_index<2>, std::move(std::get<FilaroError>(out)));
}

// "HTTP 401 [login_required] Access Token remained unauthorized after one
// refresh{ (RequestId: x)}; run qo-filaro auth login".
FilaroError unauthorized_after_refresh_error(const FilaroClient& client, const Reply& reply);

// The refresh-once rule over the loop: a 401 under OAuth refreshes the token
// that attempt sent and runs the whole loop once more; a 401 under signed
// requests goes to the handler like any reply.
template <class T>
DriveResult<T> execute(const FilaroClient& client, const DriveRequest& request, ReplyHandler<T>& handler) {
    auto first = send_with_retry(client, request, handler);
    if (first.index() == 0) return std::move(std::get<0>(first));
    if (first.index() == 2) return drive_fail(std::move(std::get<2>(first)));
    Reply& unauthorized = std::get<1>(first);
    auto* oauth = std::get_if<OAuthAuth>(&client.auth());
    if (!oauth) return handler.finish(client, std::move(unauthorized));
    if (!unauthorized.access_token)
        return drive_fail(FilaroError::invalid_response("OAuth request did not record its Access Token"));
    if (auto r = oauth->source->refresh(*unauthorized.access_token); !r) return drive_fail(FilaroError::cli(r.error()));
    auto second = send_with_retry(client, request, handler);
    if (second.index() == 0) return std::move(std::get<0>(second));
    if (second.index() == 2) return drive_fail(std::move(std::get<2>(second)));
    return drive_fail(unauthorized_after_refresh_error(client, std::get<1>(second)));
}

// ---- replies ----

// None for a 2xx status; otherwise the service error from the body (wrapped,
// bare, or the unrecognised record), texts masked with the attempt's and the
// client's secrets. A 3xx is an error too: redirects are never followed.
std::optional<FilaroError> error_for_reply(const FilaroClient& client, std::uint16_t status,
                                           const net::HeaderList& headers, std::string_view body,
                                           const std::vector<std::string>& secrets);

// The reply's metadata; its request id becomes the run's last published id.
ResponseMeta publish_reply_meta(const FilaroClient& client, std::uint16_t status, const net::HeaderList& headers);

// JSON replies: the body read under the cap, the status checked, an empty
// body refused, the record decoded strictly, the meta attached.
template <class T>
class JsonHandler : public ReplyHandler<T> {
public:
    BodyPlan plan(const net::ResponseHead&) override { return BodyPlan::keep(); }
    DriveResult<T> finish(const FilaroClient& client, Reply&& r) override {
        if (r.body_error) return drive_fail(std::move(*r.body_error));
        if (auto e = error_for_reply(client, r.status, r.headers, r.body, r.secrets)) return drive_fail(std::move(*e));
        if (r.body.empty()) return drive_fail(FilaroError::invalid_response("empty response body"));
        auto v = decode_reply<T>(r.body);
        if (!v) return drive_fail(FilaroError::json(std::move(v.error())));
        v->response_meta = publish_reply_meta(client, r.status, r.headers);
        return std::move(*v);
    }
};

// Bodiless replies: a 2xx body is not kept; an error body is read for the
// error text.
class EmptyHandler : public ReplyHandler<ResponseMeta> {
public:
    BodyPlan plan(const net::ResponseHead& head) override;
    DriveResult<ResponseMeta> finish(const FilaroClient& client, Reply&& r) override;
};

// The reply itself, whatever its status (HEAD).
class RawHandler : public ReplyHandler<Reply> {
public:
    BodyPlan plan(const net::ResponseHead&) override { return BodyPlan::discard(); }
    DriveResult<Reply> finish(const FilaroClient&, Reply&& r) override { return std::move(r); }
};

// ---- downloads ----

struct FileHeaderInfo {
    ResponseMeta meta;
    std::int64_t size = 0;
    std::string content_type;
    std::optional<std::string> content_range;
    std::string etag;
    std::uint64_t hash_crc64_ecma = 0;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::string file_type;
    std::string storage_class;
    std::map<std::string, std::string> user_meta;
    bool is_folder = false;
    // The body's CRC-64 is checked against hash_crc64_ecma at its end.
    bool crc_armed() const { return hash_crc64_ecma != 0 && !content_range; }
};

FileHeaderInfo parse_file_headers(std::uint16_t status, const net::HeaderList& headers);

// Receives the body of one download attempt; begin() starts afresh on every
// attempt (a part file is truncated again).
class DownloadConsumer {
public:
    virtual ~DownloadConsumer() = default;
    virtual DriveResult<void> begin(const FileHeaderInfo& info) = 0;
    virtual DriveResult<void> chunk(std::string_view data) = 0;
    virtual DriveResult<void> end() = 0;
    // False: a body that arrived and failed its checks (the CRC-64, or the
    // consumer's own) ends the download instead of being fetched again.
    virtual bool refetch_bad_body() const { return true; }
};

// The download handler: an error status becomes the service error without
// reading its body; a success streams through the CRC-64 check into the
// consumer. The value is the reply's file metadata.
class DownloadHandler : public ReplyHandler<FileHeaderInfo> {
public:
    explicit DownloadHandler(DownloadConsumer& consumer) : consumer_(consumer) {}
    BodyPlan plan(const net::ResponseHead& head) override;
    DriveResult<FileHeaderInfo> finish(const FilaroClient& client, Reply&& r) override;
    bool may_repeat_failure() const override { return !bad_body_ || consumer_.refetch_bad_body(); }

private:
    DownloadConsumer& consumer_;
    std::optional<FileHeaderInfo> info_;
    std::optional<FilaroError> start_error_;
    std::uint64_t crc_ = 0;
    bool consume_failed_ = false;  // the consumer refused a chunk
    bool bad_body_ = false;        // the last finish() failed on the body's checks
};

// Keeps the whole body in memory (no cap: the caller asked for the file).
class BufferConsumer : public DownloadConsumer {
public:
    DriveResult<void> begin(const FileHeaderInfo& info) override;
    DriveResult<void> chunk(std::string_view data) override;
    DriveResult<void> end() override { return {}; }
    std::string data;
};

}  // namespace mirel::filaro

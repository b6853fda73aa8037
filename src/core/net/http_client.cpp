#include "core/net/http_client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/net/throttle.hpp"
#include "core/support/ascii.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"

namespace mirel::net {
namespace {

constexpr std::string_view kHeaderRejectPrefix = "invalid header";

using ascii::iequals;
using ascii::lower;

// The bytes of a header field name (RFC 9110 token characters).
constexpr std::array<bool, 256> kTokenByte = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// Refusals before anything is sent carry this prefix, so the retry rules
// can tell them from transport failures.
constexpr std::string_view kBuildPrefix = "builder error: ";
// A request that went out and whose reply broke off before its head was
// complete (or never started) carries this one.
constexpr std::string_view kReceivePrefix = "error receiving response for url (";
constexpr std::string_view kNoReply = "connection closed before any reply";

// scheme://host[:port] of a request URL, without any user part: the address
// a failure names, never a path, query or credential.
std::string url_origin(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    return std::string(url.substr(0, scheme_end + 3)) + std::string(rest);
}

// Whether a failed connect means that nothing can be reached there.
std::optional<HttpError::Unreachable> unreachable_kind(CURLcode rc, long os_errno) {
    using U = HttpError::Unreachable;
    if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY) return U::NameNotResolved;
    if (rc != CURLE_COULDNT_CONNECT) return std::nullopt;
    if (os_errno == ECONNREFUSED) return U::ConnectionRefused;
    if (os_errno == EHOSTUNREACH || os_errno == ENETUNREACH) return U::NoRoute;
    return std::nullopt;
}

HttpError plain_error(std::string message) {
    HttpError e;
    e.message = std::string(kBuildPrefix) + std::move(message);
    return e;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Feeds one request body to libcurl; knows how to start over for a rewind.
struct BodyFeed {
    const RequestBody* body = nullptr;
    std::size_t mem_pos = 0;
    int fd = -1;
    std::uint64_t file_pos = 0;
    std::uint64_t file_end = 0;
    std::string error;

    ~BodyFeed() {
        if (fd >= 0) ::close(fd);
    }

    std::optional<std::string> open() {
        if (auto* f = std::get_if<FileRangeBody>(body)) {
            // Every file a request carries is opened here, and checked on
            // its descriptor for a served call.
            auto opened = support::open_local_read(f->path);
            if (!opened) return opened.error().message();
            fd = std::exchange(opened->fd, -1);
            if (fd < 0) return fmt::format("cannot open {}: {}", f->path, std::strerror(errno));
            off_t size = ::lseek(fd, 0, SEEK_END);
            if (size < 0) return fmt::format("cannot read {}: {}", f->path, std::strerror(errno));
            std::uint64_t end = static_cast<std::uint64_t>(size);
            if (f->offset > end) return fmt::format("range start beyond the end of {}", f->path);
            file_end = f->length ? f->offset + *f->length : end;
            if (file_end > end) return fmt::format("{} is shorter than the requested range", f->path);
            file_pos = f->offset;
        }
        return std::nullopt;
    }

    std::optional<std::uint64_t> size() const {
        if (auto* s = std::get_if<std::string>(body)) return s->size();
        if (auto* f = std::get_if<FileRangeBody>(body)) return file_end - f->offset;
        if (auto* c = std::get_if<CallbackBody>(body)) return c->size;
        return 0;
    }

    std::size_t read(char* buf, std::size_t len) {
        if (auto* s = std::get_if<std::string>(body)) {
            std::size_t n = std::min(len, s->size() - mem_pos);
            std::memcpy(buf, s->data() + mem_pos, n);
            mem_pos += n;
            return n;
        }
        if (std::holds_alternative<FileRangeBody>(*body)) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(len, file_end - file_pos));
            if (want == 0) return 0;
            ssize_t n;
            do {
                n = ::pread(fd, buf, want, static_cast<off_t>(file_pos));
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                error = fmt::format("read failed: {}", std::strerror(errno));
                return CURL_READFUNC_ABORT;
            }
            if (n == 0) {
                error = "file ended before the requested range";
                return CURL_READFUNC_ABORT;
            }
            file_pos += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (auto* c = std::get_if<CallbackBody>(body)) {
            std::ptrdiff_t n = c->read ? c->read(buf, len) : 0;
            if (n < 0) {
                error = "request body read failed";
                return CURL_READFUNC_ABORT;
            }
            return static_cast<std::size_t>(n);
        }
        return 0;
    }

    bool rewind() {
        if (std::holds_alternative<std::string>(*body)) {
            mem_pos = 0;
            return true;
        }
        if (auto* f = std::get_if<FileRangeBody>(body)) {
            file_pos = f->offset;
            return true;
        }
        if (auto* c = std::get_if<CallbackBody>(body)) return c->rewind && c->rewind();
        return true;
    }
};

using SteadyClock = std::chrono::steady_clock;

// Whether an answer to this request carries a body at all: a HEAD answer and
// a 204 or 304 announce a length they never send.
bool head_may_carry_body(bool head_request, std::uint16_t status) {
    return !head_request && status != 204 && status != 304;
}

std::optional<std::uint64_t> content_length(const ResponseHead& head) {
    auto v = head.header("content-length");
    if (!v || v->empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

struct Transfer {
    BodyFeed feed;
    ResponseHead head;
    bool head_done = false;
    bool head_request = false;
    bool aborted_by_sink = false;
    bool body_skipped = false;
    bool over_limit = false;
    bool fold_ok = false;  // the last header line was kept: a continuation may join it
    std::uint64_t max_body = 0;
    std::string* memory = nullptr;
    const BodySink* sink = nullptr;
    TokenBucket* bandwidth = nullptr;
    const std::function<void(std::uint64_t)>* on_body_sent = nullptr;
    std::uint64_t body_sent = 0;  // of this pass over the body
    const std::function<bool()>* stop = nullptr;
    const std::stop_token* cancel = nullptr;  // none: this send is not cancelled
    bool stopped = false;  // asked to stop while waiting for the bandwidth limit
    // Requests this transfer put on a connection, and whether the latest one
    // has seen a status line since. libcurl sends a request again, unasked,
    // when a reused connection closes before any reply byte; the service may
    // well have read and carried out the first one, so that second send is
    // refused and the caller's own retry rules decide.
    unsigned requests = 0;
    bool reply_started = false;
    bool resend_refused = false;
    // A request that has gone out with nothing of its reply back yet.
    bool awaiting_reply() const { return requests > 0 && !reply_started; }
    // The read time-out runs from the last byte that moved either way, once
    // the connection is up.
    bool connected = false;
    SteadyClock::time_point last_activity{};
    const std::function<SteadyClock::time_point()>* clock = nullptr;

    SteadyClock::time_point now() const { return clock && *clock ? (*clock)() : SteadyClock::now(); }
    void active() { last_activity = now(); }
    bool cancel_requested() const { return cancel && cancel->stop_requested(); }
    bool stop_requested() const { return cancel_requested() || (stop && *stop && (*stop)()); }

    // Waits until n body bytes may pass the bandwidth limit. The wait is ours,
    // not the peer's silence: the read time-out starts again after it.
    bool throttle(std::size_t n) {
        if (!bandwidth || n == 0) return true;
        bool ok = bandwidth->pass(n, [this] { return stop_requested(); });
        active();
        if (!ok) stopped = true;
        return ok;
    }
};

int stop_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Transfer*>(user)->stop_requested() ? 1 : 0;
}

// Wakes the multi handle's wait the moment the send is cancelled.
struct WakeMulti {
    CURLM* multi;
    void operator()() const noexcept { curl_multi_wakeup(multi); }
};

// The most one read takes when the body is paced or watched: an eighth of
// a second at the limit, between 4 KiB and 64 KiB.
std::size_t paced_piece(const Transfer& t) {
    constexpr std::uint64_t kMin = 4096, kMax = 65536;
    if (!t.bandwidth || t.bandwidth->capacity() == 0) return kMax;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(t.bandwidth->capacity() / 8, kMin, kMax));
}

std::size_t read_cb(char* buf, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->active();
    std::size_t want = size * n;
    if (t->bandwidth || t->on_body_sent) want = std::min(want, paced_piece(*t));
    std::size_t got = t->feed.read(buf, want);
    if (got == CURL_READFUNC_ABORT) return got;
    if (!t->throttle(got)) return CURL_READFUNC_ABORT;
    t->body_sent += got;
    if (got > 0 && t->on_body_sent) {
        (*t->on_body_sent)(t->body_sent);
        t->active();  // the hook may have waited for a limit of its own
    }
    return got;
}

int seek_cb(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    // The body is wound back for libcurl's own second send of a request that
    // got no reply: refused here already, before anything is read again.
    if (t->awaiting_reply()) {
        t->resend_refused = true;
        return CURL_SEEKFUNC_FAIL;
    }
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    if (!t->feed.rewind()) return CURL_SEEKFUNC_FAIL;
    t->body_sent = 0;
    return CURL_SEEKFUNC_OK;
}

// Called for each new socket, before it connects. One opened while a request
// awaits its reply is for libcurl's own second send of it, which is refused
// before anything connects: a refused connection there would read as a
// failure to connect, which is tried again whatever the method.
int sockopt_cb(void* user, curl_socket_t, curlsocktype) {
    auto* t = static_cast<Transfer*>(user);
    if (t->awaiting_reply()) {
        t->resend_refused = true;
        return CURL_SOCKOPT_ERROR;
    }
    return CURL_SOCKOPT_OK;
}

// Called right before each request this transfer puts on a connection. A
// redirect that is followed comes after a status line; a call while the last
// request still awaits its reply is libcurl sending it again by itself.
int prereq_cb(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    if (t->awaiting_reply()) {
        t->resend_refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    ++t->requests;
    t->reply_started = false;
    t->connected = true;
    t->active();
    return CURL_PREREQFUNC_OK;
}

// Called once the final head is complete; false aborts the transfer.
bool head_complete(Transfer& t) {
    t.head_done = true;
    bool body = head_may_carry_body(t.head_request, t.head.status);
    if (t.sink) {
        if (t.sink->on_head) t.sink->on_head(t.head);
        if (t.sink->keep_body && body && !t.sink->keep_body(t.head)) {
            t.body_skipped = true;
            return false;
        }
        return true;
    }
    if (t.max_body > 0 && body) {
        auto len = content_length(t.head);
        if (len && *len > t.max_body) {
            t.over_limit = true;
            return false;
        }
    }
    return true;
}

std::size_t header_cb(char* buf, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->active();
    std::size_t len = size * n;
    std::string_view line(buf, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        t->reply_started = true;
        // A new status line: an interim (1xx) or proxy answer came before.
        t->head = ResponseHead{};
        t->head_done = false;
        t->fold_ok = false;
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            unsigned code = 0;
            for (std::size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + static_cast<unsigned>(line[i] - '0');
            t->head.status = static_cast<std::uint16_t>(code);
        }
        return len;
    }
    if (line.empty()) {
        t->fold_ok = false;
        if (t->head.status >= 200 && !t->head_done && !head_complete(*t)) return 0;
        return len;
    }
    auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        return v;
    };
    // An obsolete folded line continues the previous field's value, joined by
    // one space; with nothing kept to continue it is dropped.
    if (line.front() == ' ' || line.front() == '\t') {
        std::string_view more = trim(line);
        if (t->fold_ok && !more.empty()) {
            std::string& value = t->head.headers.back().second;
            if (!value.empty()) value.push_back(' ');
            value.append(more);
        }
        return len;
    }
    auto colon = line.find(':');
    std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
    // A field whose name is not a token (white space, empty) is dropped.
    if (!is_header_token(name)) {
        t->fold_ok = false;
        return len;
    }
    t->head.headers.emplace_back(lower(name), std::string(trim(line.substr(colon + 1))));
    t->fold_ok = true;
    return len;
}

std::size_t write_cb(char* buf, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->active();
    std::size_t len = size * n;
    if (!t->throttle(len)) return 0;
    if (t->sink && t->sink->on_data) {
        if (!t->sink->on_data(t->head, std::string_view(buf, len))) {
            t->aborted_by_sink = true;
            return 0;
        }
        return len;
    }
    if (t->max_body > 0 && t->memory->size() + len > t->max_body) {
        t->over_limit = true;
        return 0;
    }
    t->memory->append(buf, len);
    return len;
}

// One handle of a kind per thread, made once and kept between requests where
// the kind allows it: a fresh multi handle per request costs a socket pair
// and several system calls. A send made from inside a callback of another
// send on the same thread gets a handle of its own.
// `Kind` says how a handle is made, freed, readied for its next request and
// let go of after one.
template <class Kind>
class ThreadHandle {
public:
    using H = typename Kind::Handle;
    ThreadHandle() {
        Slot& s = slot();
        if (!s.busy && Kind::keep) {
            if (!s.handle) s.handle.reset(Kind::make());
            else Kind::reuse(s.handle.get());
            handle_ = s.handle.get();
            if (handle_) s.busy = borrowed_ = true;
        } else {
            own_.reset(Kind::make());
            handle_ = own_.get();
        }
    }
    ~ThreadHandle() {
        if (!borrowed_) return;
        Kind::release(handle_);
        slot().busy = false;
    }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    H* get() const { return handle_; }

private:
    struct Free {
        void operator()(H* h) const { Kind::free(h); }
    };
    using Owned = std::unique_ptr<H, Free>;
    struct Slot {
        Owned handle;
        bool busy = false;
    };
    static Slot& slot() {
        thread_local Slot s;
        return s;
    }
    Owned own_;
    H* handle_ = nullptr;
    bool borrowed_ = false;
};

struct MultiKind {
    using Handle = CURLM;
    static constexpr bool keep = true;
    static CURLM* make() { return curl_multi_init(); }
    static void free(CURLM* m) { curl_multi_cleanup(m); }
    static void reuse(CURLM*) {}
    static void release(CURLM*) {}
};
using ThreadMulti = ThreadHandle<MultiKind>;

// Not kept: an easy handle readied by curl_easy_reset for its next request
// was seen (under ASan, with hostile download replies) to read a string the
// previous request had freed, so each request makes its own.
struct EasyKind {
    using Handle = CURL;
    static constexpr bool keep = false;
    static CURL* make() { return curl_easy_init(); }
    static void free(CURL* e) { curl_easy_cleanup(e); }
    // Nothing one request set carries over to the next.
    static void reuse(CURL* e) { curl_easy_reset(e); }
    // The kept handle lets go of the request's error buffer and of the
    // client's share: the client may be gone before this thread's next request.
    static void release(CURL* e) {
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(e, CURLOPT_SHARE, nullptr);
    }
};
using ThreadEasy = ThreadHandle<EasyKind>;

// Runs the transfer, ending it when the peer stays silent longer than
// read_timeout. Returns the transfer's result; `read_timed_out` tells our own
// time-out from libcurl's.
CURLcode perform(CURL* h, Transfer& t, std::chrono::milliseconds read_timeout, long max_connections,
                 bool& read_timed_out) {
    read_timed_out = false;
    ThreadMulti multi;
    if (!multi.get()) return CURLE_OUT_OF_MEMORY;
    // The shared connection cache is trimmed to the limit of the multi handle
    // that returns a connection; a fresh multi handle allows only 4, so
    // concurrent requests would close each other's idle connections.
    curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, max_connections);
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_FAILED_INIT;
    std::optional<std::stop_callback<WakeMulti>> wake;
    if (t.cancel) wake.emplace(*t.cancel, WakeMulti{multi.get()});
    CURLcode rc = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            break;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi.get(), &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == h) {
                rc = m->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (t.cancel_requested()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int wait_ms = 1000;
        if (read_timeout.count() > 0 && t.connected) {
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(t.now() - t.last_activity);
            if (idle >= read_timeout) {
                read_timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::clamp<std::int64_t>((read_timeout - idle).count(), 1, 1000));
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            break;
        }
    }
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(multi.get(), h);
    return rc;
}

}  // namespace

std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

bool is_header_token(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!kTokenByte[static_cast<unsigned char>(c)]) return false;
    return true;
}

std::optional<std::string> check_headers(const HeaderList& headers) {
    for (const auto& [k, v] : headers) {
        if (!is_header_token(k)) return plain_error(fmt::format("{} name", kHeaderRejectPrefix)).message;
        for (char c : v)
            if (c == '\r' || c == '\n' || c == '\0')
                return plain_error(fmt::format("{} value for {}", kHeaderRejectPrefix, k)).message;
    }
    return std::nullopt;
}

bool is_build_error(const HttpError& e) {
    return !e.timeout && !e.connect && !e.status && std::string_view(e.message).starts_with(kBuildPrefix);
}

bool is_receive_error(const HttpError& e) {
    return !e.timeout && !e.connect && !e.cancelled && !e.status &&
           std::string_view(e.message).starts_with(kReceivePrefix);
}

struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
    global_init();
    shared_->share = curl_share_init();
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
    if (shared_ && shared_->share) curl_share_cleanup(shared_->share);
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
    return send(request, BodySink{});
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request, const BodySink& sink) const {
    if (auto bad = check_headers(request.headers)) {
        HttpError e;
        e.message = *bad;
        return std::unexpected(std::move(e));
    }

    Transfer t;
    t.feed.body = &request.body;
    if (auto err = t.feed.open()) return std::unexpected(plain_error("request body: " + *err));
    HttpResponse response;
    t.memory = &response.body;
    if (sink.on_data || sink.on_head || sink.keep_body) t.sink = &sink;
    else t.max_body = options_.max_body_bytes;
    t.head_request = request.method == "HEAD";
    t.bandwidth = request.bandwidth.get();
    if (request.on_body_sent) t.on_body_sent = &request.on_body_sent;
    t.clock = &options_.clock;
    if (request.stop) t.stop = &request.stop;
    // Ctrl-C (or the caller's own cancel) ends the send wherever it waits.
    // A clean-up after Ctrl-C is cancelled by the next one instead and must
    // end by its deadline.
    const auto cleanup_deadline = support::cleanup_deadline();
    const std::stop_token cancel = cleanup_deadline                ? support::cleanup_cancel_token()
                                   : options_.cancel.stop_possible() ? options_.cancel
                                                                     : support::observed_interrupt_token();
    std::chrono::milliseconds cleanup_left{0};
    if (!support::interrupt_shielded() || cleanup_deadline) {
        if (cancel.stop_requested()) {
            if (!cleanup_deadline) support::note_request_refused();
            return std::unexpected(HttpError::interrupted());
        }
        t.cancel = &cancel;
    }
    if (cleanup_deadline) {
        // Rounded up: a timeout that fired a fraction of a millisecond before
        // the deadline would be reported as a plain error, not as the deadline.
        cleanup_left = std::chrono::ceil<std::chrono::milliseconds>(*cleanup_deadline -
                                                                    std::chrono::steady_clock::now());
        if (cleanup_left.count() <= 0) {
            HttpError e;
            e.timeout = true;
            e.message = fmt::format("error sending request for url ({}): the clean-up time ran out", request.url);
            return std::unexpected(std::move(e));
        }
    }

    ThreadEasy easy;
    if (!easy.get()) return std::unexpected(plain_error("cannot create an HTTP handle"));
    CURL* h = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
    if (options_.follow_redirects) curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXCONNECTS, options_.max_connections);
    auto connect_timeout = options_.connect_timeout;
    auto request_timeout = options_.request_timeout;
    if (cleanup_deadline) {
        connect_timeout = connect_timeout.count() > 0 ? std::min(connect_timeout, cleanup_left) : cleanup_left;
        request_timeout = request_timeout.count() > 0 ? std::min(request_timeout, cleanup_left) : cleanup_left;
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
    if (request_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout.count()));
    // The path was signed as written: "a/../b" must not become "b".
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &prereq_cb);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &sockopt_cb);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &t);
    if (options_.no_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    if (!options_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &stop_cb);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &header_cb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_cb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // libcurl's default 16 KiB receive buffer costs a system call and a
    // callback per 16 KiB: on a large download that is most of the CPU time.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 100L * 1024);

    const std::string& method = request.method;
    bool has_body = !std::holds_alternative<std::monostate>(request.body);
    if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (has_body || method == "PUT" || method == "POST") {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_cb);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);  // fewer reads and sends than 64 KiB
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &seek_cb);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
        auto size = t.feed.size();
        // A streamed body of unknown size goes out with the length the caller
        // declared, else chunked.
        if (!size) {
            if (auto declared = find_header(request.headers, "content-length")) {
                curl_off_t v = 0;
                bool ok = !declared->empty();
                for (char c : *declared) {
                    if (c < '0' || c > '9') ok = false;
                    else v = v * 10 + (c - '0');
                }
                if (ok) size = static_cast<std::uint64_t>(v);
            }
        }
        if (size) curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*size));
        if (method != "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    bool has_ct = false, has_accept = false;
    for (const auto& [k, v] : request.headers) {
        // libcurl writes the length itself from the body size.
        if (iequals(k, "content-length") && has_body) continue;
        if (iequals(k, "content-type")) has_ct = true;
        if (iequals(k, "accept")) has_accept = true;
        std::string line = v.empty() ? k + ";" : k + ": " + v;
        list = curl_slist_append(list, line.c_str());
    }
    // No Expect: 100-continue round trip; no default content type or accept
    // that the caller did not ask for.
    list = curl_slist_append(list, "Expect:");
    if (!has_ct) list = curl_slist_append(list, "Content-Type:");
    if (!has_accept) list = curl_slist_append(list, "Accept:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> list_guard(list, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    bool read_timed_out = false;
    CURLcode rc = perform(h, t, options_.read_timeout, options_.max_connections, read_timed_out);
    if (rc != CURLE_OK && t.body_skipped) {
        static_cast<ResponseHead&>(response) = std::move(t.head);
        response.body_skipped = true;
        return response;
    }
    if (read_timed_out) {
        HttpError e;
        e.timeout = true;
        e.message = fmt::format("error sending request for url ({}): no data received for {} ms", request.url,
                                options_.read_timeout.count());
        return std::unexpected(std::move(e));
    }
    if (rc != CURLE_OK && t.cancel_requested()) {
        // Cut in flight: the service may have carried it out all the same.
        if (!cleanup_deadline) support::note_request_cut_in_flight(method);
        return std::unexpected(HttpError::interrupted());
    }
    if (rc != CURLE_OK && t.resend_refused) {
        HttpError e;
        e.message = fmt::format("{}{}): {}", kReceivePrefix, request.url, kNoReply);
        return std::unexpected(std::move(e));
    }
    if (rc != CURLE_OK) {
        HttpError e;
        std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
        while (!detail.empty() && detail.back() == '\n') detail.pop_back();
        // The request went out and the connection ended before the reply's
        // head was complete: a failure while receiving, on a fresh
        // connection just as on a reused one.
        const bool receive_failed = (rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR) && !t.head_done;
        if (rc == CURLE_GOT_NOTHING) detail = std::string(kNoReply);
        switch (rc) {
            case CURLE_OPERATION_TIMEDOUT:
                e.timeout = true;
                break;
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
                e.connect = true;
                break;
            default:
                break;
        }
        long os_errno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
        if (auto u = unreachable_kind(rc, os_errno)) {
            e.unreachable = u;
            e.origin = url_origin(request.url);
        }
        // A connect time-out is both.
        if (rc == CURLE_OPERATION_TIMEDOUT && t.head.status == 0) {
            curl_off_t ct = 0;
            curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &ct);
            if (ct == 0) e.connect = true;
        }
        if (t.stopped || (rc == CURLE_ABORTED_BY_CALLBACK && request.stop)) {
            e.message = "request stopped by the caller";
        } else if (t.over_limit) {
            e.message = fmt::format("error reading response body for url ({}): the body exceeds {} bytes",
                                    request.url, t.max_body);
        } else if (t.aborted_by_sink) {
            e.message = sink.message.empty() ? "response body consumer stopped the transfer" : sink.message;
        } else if (!t.feed.error.empty()) {
            e.message = "request body: " + t.feed.error;
        } else if (receive_failed) {
            e.message = fmt::format("{}{}): {}", kReceivePrefix, request.url, detail);
        } else {
            e.message = fmt::format("error sending request for url ({}): {}", request.url, detail);
        }
        return std::unexpected(std::move(e));
    }
    static_cast<ResponseHead&>(response) = std::move(t.head);
    return response;
}

}  // namespace mirel::net

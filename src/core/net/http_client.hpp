#pragma once
// Blocking HTTP/1.1 client over libcurl. One client owns a shared connection
// cache; each send uses its own easy handle (driven by one multi handle per
// thread), so any number of threads may send through one client at once.
// Ctrl-C cancels every send in flight (see HttpClientOptions::cancel), so no
// command needs a cancellation of its own. TLS is always verified against
// the system store, redirects are never followed unless asked, and header
// values are checked for CR, LF and NUL before anything reaches the wire. The
// URL's path goes out exactly as given (dot segments are not squashed), since
// it is what was signed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/support/error.hpp"

namespace mirel::net {

class TokenBucket;

// Header list in the order it is sent. Names keep the caller's spelling.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive look-up in a header list; the first match wins.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name);

// A byte range of a local file, read with pread, so a retry can send it again.
// length nullopt: to the end of the file.
struct FileRangeBody {
    std::string path;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;
};

// A caller-supplied body. read returns the number of bytes written into buf,
// 0 at the end, or -1 on failure (the send fails with a body error). rewind
// restarts the body from its beginning; without it the body can be sent once.
struct CallbackBody {
    std::function<std::ptrdiff_t(char* buf, std::size_t len)> read;
    std::function<bool()> rewind;
    std::optional<std::uint64_t> size;  // nullopt: sent chunked
};

// No body, bytes in memory, a file range, or a callback.
using RequestBody = std::variant<std::monostate, std::string, FileRangeBody, CallbackBody>;

struct HttpRequest {
    std::string method = "GET";
    std::string url{};  // absolute, query included, already encoded
    HeaderList headers{};
    RequestBody body{};
    // Optional: asked while the exchange runs (about once a second when idle);
    // true stops it and the send fails with a message naming the stop.
    std::function<bool()> stop{};
    // Optional: every body byte sent or received passes this bucket first,
    // so all requests sharing it keep to one rate together.
    std::shared_ptr<TokenBucket> bandwidth{};
    // Optional: told how many bytes of the request body this send has let
    // out so far, after each piece passed the bandwidth limit (from 0 again
    // when the body is rewound). With it or a limit the body goes out in
    // small pieces, so a bar moves while one large body is sent.
    std::function<void(std::uint64_t sent)> on_body_sent{};
};

// Status line and headers of an answer. Header names are lower-cased.
struct ResponseHead {
    std::uint16_t status = 0;
    HeaderList headers{};
    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

struct HttpResponse : ResponseHead {
    std::string body;  // empty when the body was streamed to a sink
    // The sink's keep_body refused the body: the connection was dropped
    // right after the head and no body byte was read.
    bool body_skipped = false;
};

// Receives the answer's body piece by piece, with the head already known.
// Returning false aborts the transfer; the send then fails with a body error
// carrying `message` (set it before returning false).
struct BodySink {
    std::function<bool(const ResponseHead& head, std::string_view chunk)> on_data;
    // Optional: told once the final head is complete, before any body bytes.
    std::function<void(const ResponseHead& head)> on_head;
    // Optional: asked after on_head. False drops the connection at once,
    // without waiting for a body; the send then succeeds with body_skipped.
    std::function<bool(const ResponseHead& head)> keep_body{};
    mutable std::string message{};
};

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    // Whole exchange; zero means no limit.
    std::chrono::milliseconds request_timeout{0};
    // Bounds each wait for the peer once the connection is up: for the head
    // after the last request byte went out, then for each further piece of
    // body. Zero: off.
    std::chrono::milliseconds read_timeout{0};
    // The time source of the read time-out; empty: the steady clock. Tests
    // hold it still and step it themselves.
    std::function<std::chrono::steady_clock::time_point()> clock{};
    bool follow_redirects = false;
    bool no_proxy = false;  // ignore the *_proxy environment variables
    std::string user_agent{}; // empty: no User-Agent header
    long max_connections = 100;
    // Bodies read into memory (send without a sink) may be at most this long;
    // a longer or longer-announced one fails the send. Zero: no limit.
    std::uint64_t max_body_bytes = 0;
    // Once requested, every request in flight is cancelled at once and new
    // ones are refused (HttpError::cancelled). None: Ctrl-C's process-wide
    // stop. A thread inside an InterruptShield is left alone.
    std::stop_token cancel{};
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpClientOptions& options() const { return options_; }

    // Sends and reads the whole answer into memory.
    std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

    // Sends and streams the answer's body into sink; the returned body is empty.
    std::expected<HttpResponse, HttpError> send(const HttpRequest& request, const BodySink& sink) const;

private:
    struct Shared;
    HttpClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

// Header names must be RFC 7230 tokens and values free of CR, LF and NUL.
// Returns the refusal message for the first bad header.
std::optional<std::string> check_headers(const HeaderList& headers);
bool is_header_token(std::string_view name);

// True when the client refused to build the request (a malformed header, an
// unreadable body file): nothing was sent and a retry cannot cure it.
bool is_build_error(const HttpError& e);

// True when the request went out and the connection ended before the head of
// its reply was complete, most often before any reply byte. The service may
// have carried the request out. The client never sends a request again by
// itself, also not on a reused connection that closed: whether to try again
// is the caller's rule.
bool is_receive_error(const HttpError& e);

}  // namespace mirel::net

/*
 * Carries out the OAuth side of the drive login: it checks the authorization server's URL, posts
 * forms to it and sorts the answers. validate_auth_endpoint makes the OAuthClient that the
 * requests need; oauth_exchange sends one form and records its outcome in the client's tracker;
 * token_reply and parse_oauth_error_response turn the reply into a token or a server error.
 * poll_device_token_once makes a single poll, and the caller owns the loop, using the interval
 * functions at the end to decide how long to wait. Other functions map errors to CliError or say
 * whether to try again.
 */
#include "filaro/domain/oauth.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "filaro/domain/bodies.hpp"
#include "core/support/utf8.hpp"
#include "core/net/user_agent.hpp"

namespace mirel::filaro {

namespace {

// These tests cover ASCII only and ignore the locale, unlike their cctype namesakes, so a URL or
// code is judged the same on every machine.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Used both to drop a redundant port while parsing and to fill in a missing one in same_origin.
// Other schemes have no default, so their port is kept as written.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool printable_header(std::string_view v) {
    for (unsigned char c : v)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    return true;
}

// A value with control or non-ASCII bytes is treated like a missing header, which keeps such bytes
// out of error texts and the tracker.
std::optional<std::string> printable_header_value(const net::HeaderList& headers, std::string_view name) {
    auto v = net::find_header(headers, name);
    if (!v || !printable_header(*v)) return std::nullopt;
    return v;
}

// Digits with at most one leading "+", within 64 bits.
std::optional<std::uint64_t> parse_seconds(std::string_view v) {
    // "+30" gives 30, while "" and "+" give none. The port parser uses this function too and has
    // to refuse the "+" itself.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. At n =
        // 1844674407370955161 a next digit 5 still fits and gives the largest 64-bit value; a 6 is
        // refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// The code is printed between brackets in the error text, so a "]" or a blank in it would confuse
// readers of the bracketed word. The length limit stops a service from filling the message.
bool valid_error_code(std::string_view code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!(is_alnum(c) || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

std::string request_id_suffix(const std::optional<std::string>& id) {
    return id ? fmt::format(" (RequestId: {})", *id) : std::string();
}

// The variant follows the error code, not the HTTP status. Status 400, code "invalid_grant" and id
// "r1" on a refresh give "HTTP 400 [invalid_grant] OAuth Token refresh failed (RequestId: r1)" as
// an authentication failure, as does any code not named below.
CliError server_error_to_cli(const OAuthServerError& e, std::string_view what) {
    std::string msg =
        fmt::format("HTTP {} [{}] OAuth {} failed{}", e.status, e.error, what, request_id_suffix(e.request_id));
    const std::string& c = e.error;
    if (c == "server_error") return CliError::unknown(std::move(msg));
    if (c == "invalid_request" || c == "invalid_scope" || c == "unsupported_grant_type" ||
        c == "unsupported_response_type")
        return CliError::validation(std::move(msg));
    if (c == "temporarily_unavailable") return CliError::rate_limited(std::move(msg));
    return CliError::auth_failed(std::move(msg));
}

net::HttpClientOptions oauth_http_options(const TransportSettings& t) {
    net::HttpClientOptions o;
    o.connect_timeout = std::chrono::seconds(t.connect_timeout.value_or(10));
    o.request_timeout = std::chrono::seconds(t.request_timeout.value_or(300));
    // The limit is applied while the value is still 64 bits wide, so a huge setting cannot turn
    // negative when narrowed to long.
    o.max_connections = static_cast<long>(std::min<std::uint64_t>(t.max_connections.value_or(100), 1'000'000));
    o.follow_redirects = false;  // a redirect could carry a token or a form to another host
    o.user_agent = mirel::user_agent();
    return o;
}

}  // namespace

// ---- endpoint URLs ----

std::string EndpointUrl::serialized() const {
    // Userinfo, query and fragment are not written back; validate_auth_endpoint refuses them
    // before it serializes, so nothing is lost silently there.
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out + path;
}

// Gives one normal form, so that origins can be compared as text. Scheme "HTTPS", host "Login",
// port 443 and tail "/base?x=1" become "https", "login", no port, path "/base" and has_query set.
// Any part that cannot be read gives none.
std::optional<EndpointUrl> parse_endpoint_url(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    EndpointUrl u;
    for (char c : text.substr(0, colon)) {
        if (!(is_alnum(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
        u.scheme.push_back(to_lower(c));
    }
    // The scheme has at least one character here, because a "://" at position 0 was refused above;
    // that makes front() valid.
    if (!is_alpha(u.scheme.front())) return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    auto auth_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, auth_end);
    std::string_view tail = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);
    // Splits at the last "@", so that an "@" inside the userinfo does not become part of the host.
    // Only the presence of userinfo is kept, not its text.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        u.has_userinfo = true;
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            // After the closing bracket only a port may follow; the colons inside the brackets
            // belong to the address.
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr a6{};
        if (inet_pton(AF_INET6, inner.c_str(), &a6) != 1) return std::nullopt;
        char buf[INET6_ADDRSTRLEN] = {0};
        // Writing the parsed address back gives each address one spelling: "[0:0:0:0:0:0:0:1]"
        // becomes "[::1]". Without this, same_origin would see two hosts.
        inet_ntop(AF_INET6, &a6, buf, sizeof buf);
        u.host = std::string("[") + buf + "]";
        u.loopback = IN6_IS_ADDR_LOOPBACK(&a6);
    } else {
        if (auto c = authority.rfind(':'); c != std::string_view::npos) {
            host = authority.substr(0, c);
            port = authority.substr(c + 1);
        }
        if (host.empty()) return std::nullopt;
        std::string h;
        for (char c : host) {
            // A "%" is refused rather than decoded, so an encoded host cannot differ from the name
            // that the checks below look at.
            if (std::string_view("<>[]\\^|%").find(c) != std::string_view::npos) return std::nullopt;
            h.push_back(to_lower(c));
        }
        // Hosts that read as numbers are IPv4 addresses in any of the forms
        // the URL standard accepts (127.1, 0x7f.0.0.1).
        in_addr a4{};
        bool numeric = !h.empty() && (is_digit(h.back()) || h.back() == '.');
        if (numeric && inet_aton(h.c_str(), &a4) == 1) {
            char buf[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &a4, buf, sizeof buf);
            h = buf;
            // s_addr is in network byte order, so it is converted before its top byte is read. The
            // whole 127 block counts as loopback, not just 127.0.0.1.
            u.loopback = (ntohl(a4.s_addr) >> 24) == 127;
        } else if (numeric && h.find_first_not_of("0123456789.") == std::string::npos) {
            return std::nullopt;
        } else {
            // Only this exact name counts as loopback; a subdomain or a trailing dot does not, so
            // plain HTTP is refused for those.
            u.loopback = h == "localhost";
        }
        u.host = std::move(h);
    }
    if (!port.empty()) {
        auto n = parse_seconds(port);
        // parse_seconds accepts a leading "+", which a port may not have. An empty port, as in a
        // host followed by a bare colon, skips this block and counts as none.
        if (!n || port.front() == '+' || *n > 65535) return std::nullopt;
        // A port equal to the scheme's default is left unset, so a URL with and without it
        // serializes the same.
        if (default_port(u.scheme) != static_cast<std::uint16_t>(*n)) u.port = static_cast<std::uint16_t>(*n);
    }
    auto q = tail.find_first_of("?#");
    u.path = std::string(tail.substr(0, q));
    if (q != std::string_view::npos) {
        std::string_view qf = tail.substr(q);
        // A "?" after the "#" belongs to the fragment, so the query flag depends on which comes
        // first: "?a#b" sets both flags, "#a?b" only the fragment.
        u.has_fragment = qf.find('#') != std::string_view::npos;
        u.has_query = qf.front() == '?';
    }
    if (u.path.empty() && (u.scheme == "http" || u.scheme == "https")) u.path = "/";
    return u;
}

// Ports are compared after filling in defaults, so an explicit 443 equals a missing port under
// https. Paths play no part: two paths on one host are the same origin.
bool same_origin(const EndpointUrl& a, const EndpointUrl& b) {
    auto pa = a.port ? a.port : default_port(a.scheme);
    auto pb = b.port ? b.port : default_port(b.scheme);
    return a.scheme == b.scheme && a.host == b.host && pa == pb;
}

// ---- the client ----

OAuthResult<OAuthClient> validate_auth_endpoint(std::string_view text, const TransportSettings& transport,
                                                std::shared_ptr<RequestTracker> tracker) {
    std::string normalized = normalize_endpoint_host(text);
    auto u = parse_endpoint_url(normalized);
    if (!u) return std::unexpected(OAuthError::invalid("auth endpoint must be an absolute URL"));
    if (u->has_userinfo || u->has_query || u->has_fragment)
        return std::unexpected(OAuthError::invalid("auth endpoint cannot contain userinfo, query, or fragment"));
    // Tokens and device codes travel over this connection, so plain HTTP is limited to hosts that
    // the parser marked as loopback.
    if (!(u->scheme == "https" || (u->scheme == "http" && u->loopback)))
        return std::unexpected(
            OAuthError::invalid("auth endpoint must use HTTPS; HTTP is allowed only for loopback tests"));
    // Normalising strips trailing slashes, while join_oauth_url appends to the endpoint and
    // refuses one without the slash; "/base" becomes "/base/" here.
    if (u->path.empty() || u->path.back() != '/') u->path.push_back('/');
    OAuthClient c;
    c.endpoint = u->serialized();
    try {
        // The HTTP client reports a failed setup by throwing; it is caught here so that callers
        // deal with a result alone.
        c.http = std::make_shared<net::HttpClient>(oauth_http_options(transport));
    } catch (const std::exception& e) {
        return std::unexpected(OAuthError::from_http(HttpError{e.what()}));
    }
    // The client always has a tracker, which lets oauth_exchange record without a null check.
    c.tracker = tracker ? std::move(tracker) : std::make_shared<RequestTracker>(1024);
    return c;
}

OAuthResult<OAuthClient> oauth_client_with_own_tracker(std::string_view text, const TransportSettings& transport) {
    return validate_auth_endpoint(text, transport, std::make_shared<RequestTracker>(1024));
}

// "/base/" and "v1/oauth/token" give "/base/v1/oauth/token". A relative path that starts with "/"
// would double the slash, and one with "?" or "#" would no longer be a plain path, so both are
// refused.
OAuthResult<std::string> join_oauth_url(const OAuthClient& client, std::string_view relative) {
    // The endpoint's path ends in "/" and the relative paths are fixed words,
    // so joining is appending.
    if (client.endpoint.empty() || client.endpoint.back() != '/' || relative.starts_with('/') ||
        relative.find_first_of("?#") != std::string_view::npos)
        return std::unexpected(OAuthError::invalid("failed to construct OAuth endpoint URL"));
    return client.endpoint + std::string(relative);
}

// Makes one attempt and does not retry. Once the request has been sent, each way out records
// exactly one entry in the tracker: a reply with its id, or a failure without one. A URL that
// cannot be built returns earlier and records nothing.
OAuthResult<OAuthReply> oauth_exchange(const OAuthClient& client, std::string_view path, std::string form,
                                       const std::function<bool()>& stop) {
    auto url = join_oauth_url(client, path);
    if (!url) return std::unexpected(url.error());
    net::HttpRequest req;
    req.method = "POST";
    req.url = *url;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = std::move(form);
    req.stop = stop;
    std::string body;
    bool over_cap = false;
    std::optional<net::ResponseHead> head;
    net::BodySink sink;
    sink.on_data = [&](const net::ResponseHead& h, std::string_view chunk) {
        // A failed send returns an error and no head, so the first chunk's head is kept for the
        // over-cap case below.
        if (!head) head = h;
        // Checked before appending, so the buffer does not grow past the cap; a body of exactly
        // the cap is still accepted.
        if (body.size() + chunk.size() > kOAuthBodyCap) {
            over_cap = true;
            sink.message = "response body exceeded 1 MiB";
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto r = client.http->send(req, sink);
    if (!r) {
        // The limit ends the transfer as an error, but a service did answer. It is therefore
        // reported as an invalid response, not as a transport failure that could look worth
        // retrying.
        if (over_cap && head) {
            // A reply came: its id is recorded like any other.
            auto id = printable_header_value(head->headers, "x-request-id");
            client.tracker->record(id ? std::optional<std::string_view>(*id) : std::nullopt,
                                   head->status >= 200 && head->status <= 299);
            return std::unexpected(OAuthError::invalid("response body exceeded 1 MiB"));
        }
        client.tracker->record_missing_id();
        return std::unexpected(OAuthError::from_http(std::move(r.error())));
    }
    const bool success = r->status >= 200 && r->status <= 299;
    // An error reply names the id its error text will show: the body's first,
    // so the envelope of the failed command carries that same id.
    auto id = success ? printable_header_value(r->headers, "x-request-id")
                      : parse_oauth_error_response(r->status, r->headers, body).request_id;
    client.tracker->record(id ? std::optional<std::string_view>(*id) : std::nullopt, success);
    // The headers and body are moved out last, after the id has been read from them.
    return OAuthReply{r->status, std::move(r->headers), std::move(body)};
}

// A success status with an undecodable body is a contract mismatch and not a server error, so
// poll_device_token_once ends on it instead of reading an error code.
OAuthResult<TokenResponse> token_reply(const OAuthReply& reply) {
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(
            OAuthError::from_server(parse_oauth_error_response(reply.status, reply.headers, reply.body)));
    auto t = decode_token_response(reply.body);
    if (!t) return std::unexpected(OAuthError::invalid(std::string(kOAuthContractMismatch)));
    return std::move(*t);
}

// Always gives a usable code, even for a body that is no OAuth error, such as a proxy's HTML page:
// without a valid code, 503 becomes "temporarily_unavailable", 502 "server_error" and 400
// "invalid_response". The 503 test has to come before the 5xx range.
OAuthServerError parse_oauth_error_response(std::uint16_t status, const net::HeaderList& headers,
                                            std::string_view body) {
    std::optional<OAuthErrorBody> parsed = read_oauth_error_body(body);
    OAuthServerError e;
    e.status = status;
    std::string code = parsed ? std::string(utf8::trim(parsed->error)) : std::string();
    if (valid_error_code(code))
        e.error = std::move(code);
    else if (status == 429 || status == 503)
        e.error = "temporarily_unavailable";
    else if (status >= 500 && status <= 599)
        e.error = "server_error";
    else
        e.error = "invalid_response";
    // The body's id comes first; the header is consulted when the body yields none.
    if (parsed && parsed->request_id) e.request_id = sanitize_request_id(*parsed->request_id);
    if (!e.request_id)
        if (auto h = printable_header_value(headers, "x-request-id")) e.request_id = sanitize_request_id(*h);
    // Only a number of seconds is understood. The date form of this header fails parse_seconds and
    // leaves retry_after unset.
    if (auto ra = printable_header_value(headers, "retry-after")) e.retry_after = parse_seconds(*ra);
    if (parsed) e.interval = parsed->interval;
    return e;
}

CliError oauth_authorization_error(const OAuthServerError& e) { return server_error_to_cli(e, "authorization"); }

// A transport failure keeps its whole HttpError, so marks such as timeout survive the conversion.
CliError oauth_refresh_error(const OAuthError& e) {
    switch (e.kind) {
    case OAuthError::Kind::Http: return CliError::http(e.http);
    case OAuthError::Kind::InvalidResponse: return CliError::validation("invalid OAuth response: " + e.text);
    case OAuthError::Kind::Server: break;
    }
    return server_error_to_cli(e.server, "Token refresh");
}

// Differs from oauth_refresh_error only for server errors, whose text then says "authorization"
// instead of "Token refresh".
CliError oauth_response_result(const OAuthError& e) {
    if (e.kind == OAuthError::Kind::Server) return oauth_authorization_error(e.server);
    return oauth_refresh_error(e);
}

// A known code outranks the status: "invalid_client" sent with 503 is not retried, since the same
// request would be refused again. An unlisted code is judged by its status, so it is retried with
// 429 or 500 and not with 400.
bool oauth_error_is_retryable(const OAuthError& e) {
    switch (e.kind) {
    case OAuthError::Kind::Http: return e.http.timeout || e.http.connect;
    case OAuthError::Kind::InvalidResponse: return false;
    case OAuthError::Kind::Server: break;
    }
    const std::string& c = e.server.error;
    if (c == "server_error" || c == "temporarily_unavailable") return true;
    for (std::string_view no : {"invalid_request", "invalid_client", "invalid_grant", "invalid_scope", "access_denied",
                                "unauthorized_client", "unsupported_grant_type", "unsupported_response_type"})
        if (c == no) return false;
    return e.server.status == 429 || e.server.status >= 500;
}

// Without a resource endpoint there is nothing to compare and the check passes. Both sides go
// through the same parser, so letter case or an explicit default port cannot hide that they are
// equal; a different port makes a different origin, a different path does not.
Result<void> check_login_endpoints(const OAuthClient& client, const std::optional<std::string>& resource_endpoint) {
    if (!resource_endpoint) return {};
    auto r = parse_endpoint_url(normalize_endpoint_host(*resource_endpoint));
    if (!r) return fail(CliError::validation("Filaro resource endpoint must be an absolute URL"));
    auto a = parse_endpoint_url(client.endpoint);
    if (a && same_origin(*a, *r))
        return fail(CliError::validation("Filaro auth endpoint and resource endpoint must use different origins"));
    return {};
}

// Order and duplicates are kept, and runs of white space give no empty words: "  a  b a" gives
// "a", "b", "a". A blank scope gives an empty list.
std::vector<std::string> scope_words(std::string_view scope) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < scope.size()) {
        auto start = scope.find_first_not_of(" \t\n\f\r", i);
        if (start == std::string_view::npos) break;
        auto end = scope.find_first_of(" \t\n\f\r", start);
        if (end == std::string_view::npos) end = scope.size();
        out.emplace_back(scope.substr(start, end - start));
        i = end;
    }
    return out;
}

std::optional<std::string> trimmed_optional_string(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto t = utf8::trim(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Blank settings are skipped as if unset, and a wins over b, b over c. The winner comes back
// untrimmed, unlike the result of trimmed_optional_string.
std::optional<std::string> first_present_setting(const std::optional<std::string>& a,
                                                 const std::optional<std::string>& b,
                                                 const std::optional<std::string>& c) {
    for (const auto* v : {&a, &b, &c})
        if (*v && !utf8::trim(**v).empty()) return **v;
    return std::nullopt;
}

// ---- device authorization ----

OAuthResult<DeviceAuthorizationResponse> request_device_authorization(const OAuthClient& client,
                                                                      std::string_view client_id,
                                                                      std::string_view instance_id,
                                                                      std::string_view device_name) {
    // Runs without a stop function of its own, so neither Ctrl-C nor a login deadline is passed to
    // this request here.
    auto reply = oauth_exchange(client, "v1/oauth/device_authorization",
                                device_authorization_form(client_id, instance_id, device_name));
    if (!reply) return std::unexpected(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(
            OAuthError::from_server(parse_oauth_error_response(reply->status, reply->headers, reply->body)));
    auto d = decode_device_authorization(reply->body);
    if (!d) return std::unexpected(OAuthError::invalid(std::string(kOAuthContractMismatch)));
    return std::move(*d);
}

void print_device_prompt(const DeviceAuthorizationResponse& d, std::FILE* out) {
    std::string text = "Open this URL to authorize qo-filaro-cli:\n" + d.verification_uri_complete +
                       "\nWaiting for authorization\u2026\n";
    std::fwrite(text.data(), 1, text.size(), out);
    // The stream may be buffered, and the wait for the user starts after this; without the flush
    // the URL could stay unseen.
    std::fflush(out);
}

// Reports one poll and leaves waiting to the caller. A token fills out.token, a server refusal
// fills out.server, and a transport or decoding failure fills out.error while the kind keeps its
// default.
DevicePollOutcome poll_device_token_once(const OAuthClient& client, std::string_view device_code,
                                         std::string_view client_id, LoginClock& clock, LoginClock::Instant deadline) {
    DevicePollOutcome out;
    auto stop = [&] { return clock.cancelled() || clock.now() >= deadline; };
    auto reply = oauth_exchange(client, "v1/oauth/token", device_token_form(device_code, client_id), stop);
    // Whatever the exchange gave, Ctrl-C or the deadline that ended it wins.
    if (clock.cancelled()) {
        out.kind = DevicePollKind::Cancelled;
        return out;
    }
    // The deadline counts only when no reply came: a token that arrives at the last moment is
    // still used.
    if (!reply && clock.now() >= deadline) {
        out.kind = DevicePollKind::DeadlineReached;
        return out;
    }
    if (!reply) {
        out.error = reply.error();
        return out;
    }
    auto t = token_reply(*reply);
    if (t) {
        out.kind = DevicePollKind::Token;
        out.token = std::move(*t);
        return out;
    }
    if (t.error().kind != OAuthError::Kind::Server) {
        out.error = t.error();
        return out;
    }
    // Kept for every server refusal, because the caller may need the interval or the request id
    // along with the kind.
    out.server = t.error().server;
    const std::string& c = out.server.error;
    // Waiting for the user is also sent as an error reply, so the code alone separates "keep
    // polling" from an end. A 503 without a readable body already has the code
    // "temporarily_unavailable" here and counts as transient.
    out.kind = c == "authorization_pending"                               ? DevicePollKind::AuthorizationPending
               : c == "slow_down"                                         ? DevicePollKind::SlowDown
               : c == "access_denied"                                     ? DevicePollKind::AccessDenied
               : c == "expired_token"                                     ? DevicePollKind::ExpiredToken
               : c == "server_error" || c == "temporarily_unavailable"    ? DevicePollKind::Transient
                                                                          : DevicePollKind::Failed;
    return out;
}

namespace {
// The division takes PollInterval to count nanoseconds. A server may send any 64-bit number of
// seconds, and converting a large one directly would overflow, so it stops at the longest
// interval.
PollInterval seconds_saturating(std::uint64_t s) {
    constexpr auto max_s = static_cast<std::uint64_t>(PollInterval::max().count() / 1'000'000'000);
    if (s >= max_s) return PollInterval::max();
    return std::chrono::seconds(static_cast<std::int64_t>(s));
}
}  // namespace

// Adds five seconds and then takes the server's value if that is longer: from 5 s, a server value
// of 7 gives 10 s and one of 30 gives 30 s. The comparison comes before the addition because
// signed overflow is undefined.
PollInterval slow_down_interval(PollInterval interval, std::optional<std::uint64_t> server_seconds) {
    constexpr PollInterval five = std::chrono::seconds(5);
    PollInterval next = interval > PollInterval::max() - five ? PollInterval::max() : interval + five;
    if (server_seconds) next = std::max(next, seconds_saturating(*server_seconds));
    return next;
}

// The server can lengthen the wait but not shorten it: from 5 s, a value of 3 leaves 5 s and a
// value of 12 gives 12 s.
PollInterval raise_poll_interval(PollInterval interval, std::optional<std::uint64_t> server_seconds) {
    if (!server_seconds) return interval;
    return std::max(interval, seconds_saturating(*server_seconds));
}

// Zero would make the caller poll without any pause, so it is refused instead of being replaced by
// a default.
Result<PollInterval> check_poll_interval(std::uint64_t seconds) {
    if (seconds == 0) return fail(CliError::validation("OAuth polling interval must be greater than zero"));
    return seconds_saturating(seconds);
}

}  // namespace mirel::filaro

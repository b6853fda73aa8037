/*
 * Supplies the time, environment, text, URL and HTTP building blocks on which the credential
 * procedures rest. Context::system ties the real clock, environment and sleep together, and
 * callers go through those hooks instead of the system. Endpoint texts from the environment pass
 * through Url::parse_base or regional_base before a request is built. The retry rules at the end
 * combine a test of an HttpFailure with a delay. Apart from the thread-local generator for random
 * delays, the functions here keep no changing state of their own.
 */
#include "core/support/civil_time.hpp"
#include "norrix_auth/provider_io.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/percent.hpp"
#include "core/support/utf8.hpp"
#include "norrix_auth/records.hpp"

namespace mirel::norrix {

// ---------------------------------------------------------------- time

namespace {

using support::days_from_civil;

// Turns days since 1970-01-01 into a date by counting in 400-year eras of 146097 days, with years
// that start in March so that the leap day comes last. Day 0 becomes 719468, era 4, day 135080 of
// the era, year 1969 and day 306 of that year, which is 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first to round down;
    // otherwise the day within the era would be negative.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March, so 0 to 9 map to March to December and 10 and 11 to January and February,
    // which belong to the next calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The bounds cover whole years, from the first second of the first to the last second of the last.
// add_seconds gives no value outside them.
const std::int64_t kMinSecs = days_from_civil(-262143, 1, 1) * 86400;
const std::int64_t kMaxSecs = days_from_civil(262142, 12, 31) * 86400 + 86399;

// m must be 1 to 12, since it indexes the table directly.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : dm[m - 1];
}

}  // namespace

Instant instant_now() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    Instant t;
    t.secs = ns / 1'000'000'000;
    std::int64_t rem = ns % 1'000'000'000;
    // Keeps nanos within 0 to 999999999 for times before 1970: -1 ns becomes second -1 with
    // 999999999 ns.
    if (rem < 0) {
        rem += 1'000'000'000;
        --t.secs;
    }
    t.nanos = static_cast<std::uint32_t>(rem);
    return t;
}

// The overflow test has to come before the range test, which would otherwise look at a wrapped
// sum. The fraction of a second is carried over unchanged.
std::optional<Instant> add_seconds(Instant t, std::int64_t s) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(t.secs, s, &r)) return std::nullopt;
    if (r < kMinSecs || r > kMaxSecs) return std::nullopt;
    return Instant{r, t.nanos};
}

// Guesses the unit from the size: from 10^18 nanoseconds, from 10^15 microseconds, from 10^12
// milliseconds, below that seconds. 1700000000123 is read as milliseconds and gives second
// 1700000000 with 123000000 ns. Negative values are taken as seconds.
Instant instant_from_unix_by_magnitude(std::int64_t v) {
    std::int64_t div = 1;
    if (v >= 1'000'000'000'000'000'000LL)
        div = 1'000'000'000;
    else if (v >= 1'000'000'000'000'000LL)
        div = 1'000'000;
    else if (v >= 1'000'000'000'000LL)
        div = 1'000;
    Instant t;
    t.secs = v / div;
    t.nanos = static_cast<std::uint32_t>((v % div) * (1'000'000'000 / div));
    return t;
}

std::string format_rfc3339_seconds(Instant t) {
    std::int64_t days = t.secs / 86400;
    std::int64_t rem = t.secs % 86400;
    // A time before 1970 must count up from the midnight before it: second -1 becomes day -1 with
    // 86399 seconds, printed as 1969-12-31T23:59:59Z.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y, m, d, rem / 3600, (rem / 60) % 60, rem % 60);
}

namespace {

// Reads from left to right with the shared position i, which the two lambdas advance only past
// accepted characters. The whole input must be used up, and a zone is required.
std::expected<Instant, std::string> parse_rfc3339(std::string_view s) {
    std::size_t i = 0;
    // Takes exactly n digits, so a one-digit month is refused. An empty optional means success.
    auto digits = [&](int n, int& out) -> std::optional<std::string> {
        out = 0;
        for (int k = 0; k < n; ++k) {
            if (i >= s.size()) return std::string("premature end of input");
            if (s[i] < '0' || s[i] > '9') return std::string("input contains invalid characters");
            out = out * 10 + (s[i] - '0');
            ++i;
        }
        return std::nullopt;
    };
    auto expect = [&](std::string_view chars) -> std::optional<std::string> {
        if (i >= s.size()) return std::string("premature end of input");
        if (chars.find(s[i]) == std::string_view::npos) return std::string("input contains invalid characters");
        ++i;
        return std::nullopt;
    };
    int year, mon, day, hh, mm, ss;
#define STEP(x) \
    if (auto e = (x)) return std::unexpected(*e)
    STEP(digits(4, year));
    STEP(expect("-"));
    STEP(digits(2, mon));
    STEP(expect("-"));
    STEP(digits(2, day));
    STEP(expect("Tt "));
    STEP(digits(2, hh));
    STEP(expect(":"));
    STEP(digits(2, mm));
    STEP(expect(":"));
    STEP(digits(2, ss));
    std::uint32_t nanos = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        // Weight of the next fraction digit in nanoseconds: ".5" adds 500000000. After nine digits
        // it reaches 0, so further digits are accepted but change nothing.
        std::uint64_t scale = 100'000'000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            nanos += static_cast<std::uint32_t>((s[i] - '0') * scale);
            scale /= 10;
            ++i;
        }
        // A dot needs at least one digit after it.
        if (i == start) return std::unexpected(i >= s.size() ? "premature end of input" : "input contains invalid characters");
    }
    if (i >= s.size()) return std::unexpected("premature end of input");
    int offset = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        int sign = s[i] == '-' ? -1 : 1;
        ++i;
        int oh, om;
        STEP(digits(2, oh));
        STEP(expect(":"));
        STEP(digits(2, om));
        if (oh > 23 || om > 59) return std::unexpected("input is out of range");
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::unexpected("input contains invalid characters");
    }
#undef STEP
    if (i != s.size()) return std::unexpected("trailing input");
    // The month is tested before days_in_month uses it as an index. Second 60 is let through for
    // leap seconds and counts as the first second of the next minute.
    if (mon < 1 || mon > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, mon) || hh > 23 ||
        mm > 59 || ss > 60)
        return std::unexpected("input is out of range");
    // The offset is subtracted to reach UTC: 2024-01-01T02:00:00+02:00 gives 1704067200, which is
    // midnight UTC.
    std::int64_t secs = days_from_civil(year, mon, day) * 86400 + hh * 3600 + mm * 60 + ss - offset;
    return Instant{secs, nanos};
}

}  // namespace

// Blank text and malformed text share one code, but only the malformed case carries a
// DateParseFailure as its source.
std::expected<Instant, CredentialError> parse_expiration(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return std::unexpected(CredentialError("CliTokenExpirationParse", "expires_at is empty"));
    auto r = parse_rfc3339(t);
    if (!r)
        return std::unexpected(with_date("CliTokenExpirationParse", "expires_at is invalid: " + r.error(), r.error()));
    return *r;
}

// ---------------------------------------------------------------- context

Endpoints Endpoints::from_env(const EnvLookup& env) {
    Endpoints e;
    // An unset, empty or non-UTF-8 variable leaves the built-in endpoint in place. Whether the
    // text is a usable URL is not checked here.
    auto over = [&](std::string_view name, std::string& field) {
        if (!env) return;
        auto v = env(name);
        if (v && !v->empty() && utf8::valid(*v)) field = *v;
    };
    over("NORRIX_STS_ENDPOINT", e.sts);
    over("NORRIX_SSO_OAUTH_ENDPOINT", e.sso_oauth);
    over("NORRIX_SSO_PORTAL_ENDPOINT", e.sso_portal);
    over("NORRIX_SIGNIN_ENDPOINT", e.console_signin);
    over("NORRIX_ECS_METADATA_ENDPOINT", e.imds);
    return e;
}

Context Context::system() {
    Context c;
    c.env = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise. The value is
        // copied because a later change to the environment may overwrite it.
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    c.now = instant_now;
    c.sleep = [](std::chrono::milliseconds d) { (void)support::pause_unless_interrupted(d); };
    // Read once, through the env hook set above, so later changes to the variables do not affect
    // this context.
    c.endpoints = Endpoints::from_env(c.env);
    return c;
}

// A variable that is unset, empty or not UTF-8 looks the same to the caller. One that holds only
// spaces counts as set.
std::optional<std::string> env_non_empty(const Context& ctx, std::string_view name) {
    if (!ctx.env) return std::nullopt;
    auto v = ctx.env(name);
    if (!v || v->empty() || !utf8::valid(*v)) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- text

std::string trim(std::string_view s) { return std::string(utf8::trim(s)); }

bool is_blank(std::string_view s) { return utf8::trim(s).empty(); }

// Narrower than is_blank, as it knows just these five characters. An empty string counts as blank.
bool is_ascii_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

// The digest has 20 bytes, so the result is 40 hex digits.
std::string sha1_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha1(), nullptr);
    return crypto::hex_encode(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::string json_quote(std::string_view s) {
    std::string out = "\"";
    // The loop variable is unsigned so that bytes from 0x80 up are not negative; they would
    // otherwise fall under the control-character test below. UTF-8 text is thus copied through
    // unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                out += fmt::format("\\u{:04x}", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}


std::string random_uuid_v4() {
    std::string b = crypto::random_bytes(16);
    // Puts the version, 4, into the high half of byte 6: 0xAB becomes 0x4B.
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to the variant pattern 10, so 0xFF becomes 0xBF.
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    std::string h = crypto::hex_encode(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// low is included and high is not, and high must be greater than low. The generator is per thread,
// so no lock is needed; it spreads out delays and is no source for secrets.
int random_below(int low, int high) {
    thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> dist(low, high - 1);
    return dist(gen);
}

// ---------------------------------------------------------------- URLs

namespace {
// Braces are let in so that a template with {region} can be parsed; regional_base refuses those
// left over.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '{' || c == '}';
}

// The percent sign is accepted because a base path is expected to be encoded already and is stored
// as written.
bool path_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/%").find(c) != std::string_view::npos;
}
}  // namespace

std::string percent_encode(std::string_view text, bool space_as_plus) {
    if (!space_as_plus) return uri::percent_encode(text);
    // Form style: keep spaces through the encoder, then write them as '+'
    // (a literal '+' is encoded as %2B).
    std::string out = uri::percent_encode(text, " ");
    std::replace(out.begin(), out.end(), ' ', '+');
    return out;
}

// Splits the text into scheme, authority and path and checks each with its own rule; the first
// problem found is returned. Scheme and host are stored in lower case, the path keeps its case.
std::expected<Url, std::string> Url::parse_base(std::string_view text) {
    auto sep = text.find("://");
    if (sep == std::string_view::npos) return std::unexpected("relative URL without a base");
    Url u;
    u.scheme = ascii::lower(text.substr(0, sep));
    if (u.scheme != "http" && u.scheme != "https") return std::unexpected("unsupported URL scheme");
    std::string_view rest = text.substr(sep + 3);
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return std::unexpected("user info is not allowed");
    std::string_view host = authority;
    // An IPv6 address contains colons itself, so the port can only be looked for after the closing
    // bracket. The brackets stay in the host, the form is_loopback_host compares with.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
        host = authority.substr(0, close + 1);
        for (char c : host.substr(1, host.size() - 2))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
                return std::unexpected("invalid IPv6 address");
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::unexpected("invalid port number");
            authority = after;  // ":port"
        } else {
            authority = {};
        }
        u.host = ascii::lower(host);
        if (!authority.empty()) host = {};
    } else {
        // From here on, authority holds just the port with its colon, or nothing. "Host:8443"
        // splits into "Host" and ":8443"; a second colon would stay in the host and be refused
        // there.
        auto colon = authority.rfind(':');
        host = authority.substr(0, colon);
        authority = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (host.empty()) return std::unexpected("empty host");
        for (char c : host)
            if (!host_char(c)) return std::unexpected("invalid domain character");
        u.host = ascii::lower(host);
    }
    if (!authority.empty()) {
        std::string_view p = authority.substr(1);
        // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the
        // range test.
        if (p.empty() || p.size() > 5) return std::unexpected("invalid port number");
        unsigned v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return std::unexpected("invalid port number");
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v > 65535) return std::unexpected("invalid port number");
        u.port = static_cast<std::uint16_t>(v);
    }
    if (!tail.empty()) {
        if (tail.find_first_of("?#") != std::string_view::npos)
            return std::unexpected("a base URL takes no query or fragment");
        for (char c : tail)
            if (!path_char(c)) return std::unexpected("invalid character in path");
        u.path = std::string(tail);
    }
    return u;
}

// raw_path has to start with a slash and be encoded already. "/v1/" with "/token" gives
// "/v1/token". The object itself is changed, so callers append to a copy of a base they want to
// keep.
Url& Url::append_path(std::string_view raw_path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += raw_path;
    return *this;
}

// Adds its own slash and encodes the text, so it suits names that come from configuration.
Url& Url::append_segment(std::string_view segment) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += "/" + percent_encode(segment, false);
    return *this;
}

std::string Url::to_string() const {
    std::string out = scheme + "://" + host;
    if (port) out += fmt::format(":{}", *port);
    out += path;
    if (!query.empty()) {
        // A query directly after the host gets a slash in front to form a root path.
        out += path.empty() ? "/?" : "?";
        bool first = true;
        for (const auto& [k, v] : query) {
            if (!first) out += '&';
            first = false;
            out += percent_encode(k, query_plus) + "=" + percent_encode(v, query_plus);
        }
    }
    return out;
}

// Upper-case letters, dots and a leading hyphen are refused, and 63 is the DNS limit for one
// label.
bool is_dns_label(std::string_view s) {
    if (s.empty() || s.size() > 63) return false;
    auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!ok(s.front())) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return ok(c) || c == '-'; });
}

// Compares text and resolves nothing, so the host must be in the lower-case, bracketed form that
// parse_base stores.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t j = host.find('.', i);
        if (j == std::string_view::npos) j = host.size();
        std::string_view p = host.substr(i, j - i);
        if (p.empty() || p.size() > 3) return false;
        int v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return false;
        ++parts;
        i = j + 1;
    }
    return parts == 4;
}

// The region is put in after the template has been parsed, and is checked even when the template
// has no placeholder. "sts.{region}.test" with "cn-north-1" gives "sts.cn-north-1.test".
std::expected<Url, std::string> regional_base(std::string_view tmpl, std::string_view region) {
    auto u = Url::parse_base(tmpl);
    if (!u) return u;
    // The region becomes one host label, and nothing else.
    if (!is_dns_label(region)) return std::unexpected("the region is not a valid host label");
    if (u->host.find("{region}") == std::string::npos) {
        if (u->host.find_first_of("{}") != std::string::npos) return std::unexpected("invalid domain character");
        return u;
    }
    // The host is rebuilt label by label, and the placeholder must be a whole label:
    // "sts-{region}" is refused.
    std::string host;
    std::size_t i = 0;
    while (i <= u->host.size()) {
        std::size_t j = u->host.find('.', i);
        if (j == std::string::npos) j = u->host.size();
        std::string_view label = std::string_view(u->host).substr(i, j - i);
        if (i > 0) host += '.';
        if (label == "{region}")
            host += region;
        else if (label.find_first_of("{}") != std::string_view::npos)
            return std::unexpected("invalid domain character");
        else
            host += label;
        i = j + 1;
    }
    u->host = host;
    return u;
}

// ---------------------------------------------------------------- HTTP

std::expected<RequestClient, HttpError> build_request_client(std::chrono::milliseconds timeout, bool no_proxy) {
    net::HttpClientOptions o;
    o.request_timeout = timeout;
    o.connect_timeout = timeout;
    // A redirect comes back as an ordinary reply with its 3xx status, so the request headers are
    // not sent on to another host.
    o.follow_redirects = false;
    o.no_proxy = no_proxy;
    o.max_connections = 4;
    return RequestClient{std::make_shared<net::HttpClient>(o)};
}

// Returns a message for the first bad value, or nothing when all pass. The message names the
// header but not the value, which may be a token.
std::optional<std::string> check_header_values(const net::HeaderList& headers) {
    for (const auto& [k, v] : headers) {
        for (unsigned char c : v) {
            // Tab is allowed, as are bytes from 0x80 up; a line break would end the header early.
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return fmt::format("builder error: invalid header value for {}", k);
        }
    }
    return std::nullopt;
}

// A refused header is reported as an HttpError without anything being sent.
std::expected<net::HttpResponse, HttpError> send_request(const RequestClient& c, const net::HttpRequest& req) {
    if (auto bad = check_header_values(req.headers)) {
        HttpError e;
        e.message = *bad;
        return std::unexpected(std::move(e));
    }
    return c.client->send(req);
}

// Gives an empty string when the header is absent or holds anything but printable ASCII and tabs,
// and display then leaves the id out.
std::string read_log_id(const net::ResponseHead& head) {
    auto v = head.header("x-qm-logid");
    if (!v) return {};
    for (unsigned char c : *v)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return {};
    return *v;
}

HttpFailure builder_failure(std::string msg) {
    HttpError e;
    e.message = "builder error: " + std::move(msg);
    return HttpFailure::from_transport(std::move(e));
}

// Fills in only the error code and message; status and request id are left to the caller. The code
// set here is the one is_invalid_grant looks at.
void standard_error_body(const net::HttpResponse& resp, HttpFailure& f) {
    auto body = json_from_text<StandardError>(resp.body);
    if (body && !body->error.empty()) f.error_code = body->error;
    // Without a description, the whole body becomes the message, so a reply that is not JSON is
    // still reported.
    if (body && !body->error_description.empty())
        f.message = body->error_description;
    else
        f.message = utf8::lossy(resp.body);
}

// A timeout is not retried, but other transport failures are. Status 400 is not either, so a
// rejected refresh token reaches the cache reload without repeats.
bool token_retry_allows(const HttpFailure& f) {
    if (f.transport) return !f.transport->timeout;
    return f.status == 408 || f.status == 429 || (f.status >= 500 && f.status <= 599);
}

// Doubles from 200 ms up to a cap of 2000 ms, plus 0 to 99 ms at random. n of 0 gives 200 to 299
// ms, and n of 4 would give 3200 but is held to 2000 to 2099 ms.
std::chrono::milliseconds token_retry_delay(int n) {
    long base = std::min(200L << n, 2000L);
    return std::chrono::milliseconds(base + random_below(0, 100));
}

namespace {
bool any_failure(const HttpFailure&) { return true; }
bool retryable_failure(const HttpFailure& f) { return f.is_retryable(); }
std::chrono::milliseconds one_second(int) { return std::chrono::seconds(1); }
}  // namespace

const RetryRule kTokenRetry{3, token_retry_allows, token_retry_delay};
// Through is_retryable this rule also repeats after a timeout, unlike the token rule.
const RetryRule kStsRetry{4, retryable_failure, one_second};
// Does not look at the failure at all, so even a 404 is tried again after a second.
const RetryRule kMetadataRetry{4, any_failure, one_second};

}  // namespace mirel::norrix

#include "filaro/domain/client.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"
#include "norrix_auth/provider_io.hpp"
#include "core/support/url.hpp"
#include "core/net/user_agent.hpp"

namespace mirel::filaro {

// ---- token sources ----

EnvironmentTokenSource::EnvironmentTokenSource(std::optional<std::string> token) {
    if (token && !utf8::trim(*token).empty()) token_ = std::move(token);
}

std::shared_ptr<EnvironmentTokenSource> EnvironmentTokenSource::from_env(const EnvLookup& env) {
    return std::make_shared<EnvironmentTokenSource>(env(kAccessTokenEnv));
}

Result<std::string> EnvironmentTokenSource::access_token(std::optional<std::string_view>) {
    if (!token_) return fail(login_required_error("environment Access Token is missing"));
    return *token_;
}

Result<std::string> EnvironmentTokenSource::refresh(std::string_view) {
    return fail(login_required_error("environment OAuth credentials cannot be refreshed; provide a new Access Token"));
}

Result<std::optional<std::string>> EnvironmentTokenSource::bound_instance() {
    if (!token_) return fail(login_required_error("environment Access Token is missing"));
    return std::nullopt;
}

std::vector<std::string> EnvironmentTokenSource::known_secrets() const {
    if (token_) return {*token_};
    return {};
}

// ---- endpoint ----

std::string normalize_endpoint_host(std::string_view endpoint) {
    std::string_view t = utf8::trim(endpoint);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    bool has_scheme = false;
    if (auto colon = t.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view scheme = t.substr(0, colon);
        bool ok = (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
        for (char c : scheme)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                  c == '.'))
                ok = false;
        std::string_view after = t.substr(colon + 1);
        auto end = after.find_first_of("/?#");
        std::string_view port = after.substr(0, end);
        bool digits_only = !port.empty();
        for (char c : port)
            if (c < '0' || c > '9') digits_only = false;
        has_scheme = ok && !digits_only;
    }
    if (has_scheme) return std::string(t);
    return "https://" + std::string(t);
}

DriveResult<std::pair<std::string, std::string>> resolve_resource_endpoint(const std::optional<std::string>& endpoint,
                                                                          const std::optional<std::string>& region) {
    if (!endpoint || utf8::trim(*endpoint).empty())
        return drive_fail(FilaroError::client(
            "FILARO_ENDPOINT is required; configure --endpoint, [profile.filaro].endpoint, or FILARO_ENDPOINT"));
    std::string text = normalize_endpoint_host(*endpoint);
    auto url = parse_url(text);
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty())
        return drive_fail(FilaroError::client("Filaro resource endpoint must use HTTP or HTTPS and include a host"));
    if (region && !utf8::trim(*region).empty()) return std::make_pair(text, std::string(utf8::trim(*region)));
    if (url->host.starts_with("zqd-")) {
        std::string_view rest = std::string_view(url->host).substr(4);
        return std::make_pair(text, std::string(rest.substr(0, rest.find('.'))));
    }
    return drive_fail(FilaroError::client("FILARO_REGION is required when region cannot be derived from FILARO_ENDPOINT"));
}

CliError client_build_error_to_cli_error(const FilaroError& e) {
    using K = FilaroError::Kind;
    if (e.kind() == K::Cli || e.kind() == K::UnifiedCredential) return *e.cli_error();
    if (e.kind() == K::Client &&
        (e.text().find("FILARO_ENDPOINT") != std::string::npos || e.text().find("FILARO_REGION") != std::string::npos))
        return CliError::config_missing(fmt::format("[missing_resource_config] {}", e.text()));
    return CliError::unknown(fmt::format("failed to build ZQD client: {}", e.display()));
}

// ---- client ----

DriveResult<FilaroClient> FilaroClient::create(FilaroClientConfig config, std::shared_ptr<RequestTracker> tracker) {
    auto ep = resolve_resource_endpoint(config.endpoint, config.region);
    if (!ep) return drive_fail(ep.error());
    if (auto* o = std::get_if<OAuthAuth>(&config.auth)) {
        if (!o->source) return drive_fail(FilaroError::client("OAuth authentication has no token source"));
        // A bearer token is a password: it never crosses the network in the
        // clear. Plain http is only for a server on this machine.
        auto url = parse_url(ep->first);
        if (url && url->scheme == "http" && !norrix::is_loopback_host(url->host))
            return drive_fail(FilaroError::cli(CliError::validation(fmt::format(
                "OAuth Access Tokens are sent only over HTTPS; the Filaro endpoint {} uses plain HTTP to a host that "
                "is not this machine",
                ep->first))));
    }
    if (auto* u = std::get_if<UnifiedAuth>(&config.auth); u && !u->source)
        return drive_fail(FilaroError::client("unified authentication has no credential source"));

    net::HttpClientOptions opt;
    const auto& t = config.transport;
    opt.connect_timeout = std::chrono::seconds(t.connect_timeout.value_or(10));
    opt.request_timeout = std::chrono::seconds(t.request_timeout.value_or(300));
    auto maxc = t.max_connections.value_or(100);
    opt.max_connections = static_cast<long>(std::min<std::uint64_t>(maxc, std::numeric_limits<long>::max()));
    opt.follow_redirects = false;
    opt.user_agent = config.user_agent.empty() ? mirel::user_agent() : config.user_agent;

    auto s = std::make_shared<State>();
    s->auth = std::move(config.auth);
    s->endpoint = std::move(ep->first);
    s->region = std::move(ep->second);
    s->http = std::make_shared<net::HttpClient>(std::move(opt));
    s->tracker = tracker ? std::move(tracker) : std::make_shared<RequestTracker>(RequestTracker::kDefaultLimit);
    s->max_retry_count = t.max_retry_count.value_or(3);
    return FilaroClient(std::move(s));
}

FilaroClient::State& FilaroClient::mut() {
    if (s_.use_count() > 1) s_ = std::make_shared<State>(*s_);
    return *s_;
}

void FilaroClient::set_tracker(std::shared_ptr<RequestTracker> tracker) { mut().tracker = std::move(tracker); }
void FilaroClient::set_sleeper(net::Sleeper s) { mut().sleeper = std::move(s); }
void FilaroClient::set_clock(std::function<std::chrono::system_clock::time_point()> c) { mut().clock = std::move(c); }
void FilaroClient::set_max_retry_count(std::uint32_t n) { mut().max_retry_count = n; }

void FilaroClient::sleep(std::chrono::milliseconds d) const {
    if (s_->sleeper) s_->sleeper(d);
}

std::vector<std::string> FilaroClient::client_secrets() const {
    std::vector<std::string> out;
    if (auto* a = std::get_if<AccessKeyAuth>(&s_->auth)) {
        out.push_back(a->keys.secret_access_key);
        out.push_back(a->keys.access_key_id);
        if (a->keys.security_token) out.push_back(*a->keys.security_token);
    } else if (auto* o = std::get_if<OAuthAuth>(&s_->auth)) {
        out = o->source->known_secrets();
    }
    std::erase_if(out, [](const std::string& x) { return x.empty(); });
    return out;
}

// ---- request building ----

std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

DriveResult<std::string> build_request_url(std::string_view endpoint, std::string_view path, const QueryPairs* query) {
    std::string url = std::string(endpoint) + (path.empty() ? std::string("/") : uri_encode(path, false));
    std::string why;
    if (!parse_url(url, &why)) return drive_fail(FilaroError::client(fmt::format("invalid url: {}", why)));
    if (query && !query->empty()) {
        url.push_back(url.find('?') == std::string::npos ? '?' : '&');
        bool first = true;
        for (const auto& [k, v] : *query) {
            if (!first) url.push_back('&');
            first = false;
            url += form_encode(k) + "=" + form_encode(v);
        }
    }
    return url;
}

DriveResult<void> set_content_headers(std::string_view url, net::HeaderList& headers,
                                      const std::optional<std::string>& content_type,
                                      std::optional<std::uint64_t> content_length) {
    if (content_type) {
        if (!valid_header_value(*content_type))
            return drive_fail(FilaroError::client(fmt::format("invalid content-type: {}", kHeaderValueReason)));
        set_header(headers, "Content-Type", *content_type);
    }
    if (content_length) set_header(headers, "Content-Length", std::to_string(*content_length));
    std::string host;
    if (auto u = parse_url(url)) {
        host = u->host;
        if (u->port) host += ":" + *u->port;
    }
    if (!valid_header_value(host))
        return drive_fail(FilaroError::client(fmt::format("invalid host header: {}", kHeaderValueReason)));
    set_header(headers, "Host", std::move(host));
    return {};
}

DriveResult<net::HeaderList> download_request_headers(const std::optional<std::string>& range,
                                                      const std::optional<std::string>& if_match) {
    net::HeaderList h;
    if (range) {
        if (!valid_header_value(*range))
            return drive_fail(FilaroError::client(fmt::format("invalid range header: {}", kHeaderValueReason)));
        h.emplace_back("Range", *range);
    }
    if (if_match) {
        if (!valid_header_value(*if_match))
            return drive_fail(FilaroError::client(fmt::format("invalid if-match header: {}", kHeaderValueReason)));
        h.emplace_back("If-Match", *if_match);
    }
    return h;
}

DriveResult<void> meta_request_headers(net::HeaderList& headers, std::string_view key, std::string_view value) {
    std::string name = (key.size() > 10 && ascii::lower(key).starts_with("x-zqd-meta-")) ? std::string(key)
                                                                                         : "x-zqd-meta-" + std::string(key);
    if (!net::is_header_token(name))
        return drive_fail(FilaroError::client("invalid metadata header name: invalid HTTP header name"));
    if (!valid_header_value(value))
        return drive_fail(FilaroError::client(fmt::format("invalid metadata header value: {}", kHeaderValueReason)));
    set_header(headers, ascii::lower(name), std::string(value));
    return {};
}

QueryPairs paging_query(std::optional<std::int32_t> limit, const std::optional<std::string>& marker) {
    QueryPairs q;
    if (limit) q.emplace_back("limit", std::to_string(*limit));
    if (marker) q.emplace_back("marker", *marker);
    return q;
}

std::optional<std::string> resource_path_after_instances(std::string_view path, const QueryPairs* query) {
    constexpr std::string_view prefix = "/v1/instances/";
    if (path.size() > 13 && path.starts_with(prefix)) {
        std::string_view rest = path.substr(prefix.size());
        std::string_view seg = rest.substr(0, rest.find('/'));
        if (!seg.empty()) return std::string(seg);
    }
    if (query)
        for (const auto& [k, v] : *query)
            if (ascii::iequals(k, "instanceId")) return v;
    return std::nullopt;
}

namespace {

// A segment that a server or proxy would read as "." or "..": plain, or with
// its dots written as %2e / %2E.
bool is_dot_segment(std::string_view seg) {
    std::string decoded;
    for (std::size_t i = 0; i < seg.size(); ++i) {
        if (seg[i] == '%' && i + 2 < seg.size() && seg[i + 1] == '2' && (seg[i + 2] == 'e' || seg[i + 2] == 'E')) {
            decoded.push_back('.');
            i += 2;
        } else {
            decoded.push_back(seg[i]);
        }
    }
    return decoded == "." || decoded == "..";
}

bool has_control_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // C1 controls in their UTF-8 form.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x80 && d <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

DriveResult<void> check_target_text(std::string_view what, std::string_view text, bool allow_trailing_slash) {
    auto refuse = [&](std::string_view why) {
        return drive_fail(FilaroError::client(fmt::format("invalid {}: {}", what, why)));
    };
    if (has_control_char(text)) return refuse("it contains a control character");
    std::string_view body = text;
    if (allow_trailing_slash && body.size() > 1 && body.back() == '/') body.remove_suffix(1);
    if (body.empty()) return refuse("it is empty");
    std::size_t i = 0;
    while (i <= body.size()) {
        std::size_t j = body.find('/', i);
        if (j == std::string_view::npos) j = body.size();
        std::string_view seg = body.substr(i, j - i);
        if (seg.empty()) return refuse("it contains an empty path segment");
        if (is_dot_segment(seg)) return refuse("it contains a \".\" or \"..\" path segment");
        i = j + 1;
    }
    return {};
}

// ---- reply headers ----

namespace {

std::optional<std::string> usable(const net::HeaderList& headers, std::string_view name) {
    auto v = net::find_header(headers, name);
    if (!v || !is_visible_ascii_header_value(*v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t mag = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    constexpr auto maxpos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!neg && mag > maxpos) return std::nullopt;
    if (neg && mag > maxpos + 1) return std::nullopt;
    return neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

}  // namespace

std::string header_string(const net::HeaderList& headers, std::string_view name) {
    return usable(headers, name).value_or("");
}

std::int64_t header_i64(const net::HeaderList& headers, std::string_view name) {
    auto v = usable(headers, name);
    return v ? parse_i64(*v).value_or(0) : 0;
}

std::uint64_t header_u64(const net::HeaderList& headers, std::string_view name) {
    auto v = usable(headers, name);
    return v ? ascii::parse_plus_digits(*v).value_or(0) : 0;
}

std::optional<std::int64_t> file_size_header(const net::HeaderList& headers) {
    std::string_view name = net::find_header(headers, "x-zqd-file-size") ? "x-zqd-file-size" : "content-length";
    auto v = usable(headers, name);
    if (!v) return std::nullopt;
    return parse_i64(*v);
}

namespace {

std::map<std::string, std::string> meta_headers(const net::HeaderList& headers, bool every_prefix) {
    constexpr std::string_view prefix = "x-zqd-meta-";
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : headers) {
        std::string n = ascii::lower(name);
        if (n.size() < prefix.size() || !n.starts_with(prefix)) continue;
        if (!is_visible_ascii_header_value(value)) continue;
        std::string_view key = n;
        do key.remove_prefix(prefix.size());
        while (every_prefix && key.starts_with(prefix));
        out[std::string(key)] = value;
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> collect_meta_headers(const net::HeaderList& headers) {
    return meta_headers(headers, true);
}

std::map<std::string, std::string> reply_user_metadata(const net::HeaderList& headers) {
    return meta_headers(headers, false);
}

}  // namespace mirel::filaro

#include "filaro/domain/oauth_records.hpp"

#include <array>
#include <cctype>
#include <limits>
#include <vector>

#include <date/date.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/support/ascii.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

const rec::Table<TokenResponse>& record_table(rec::tag<TokenResponse>) {
    using R = TokenResponse;
    static const rec::Table<R> t{"TokenResponse",
                                 {
                                     rec::field(&R::access_token, "access_token").required(),
                                     rec::field(&R::refresh_token, "refresh_token").required(),
                                     rec::field(&R::token_type, "token_type").required(),
                                     rec::field(&R::expires_in, "expires_in").required(),
                                     rec::field(&R::scope, "scope"),
                                     rec::field(&R::user_id, "user_id"),
                                     rec::field(&R::instance_id, "instance_id"),
                                 }};
    return t;
}

const rec::Table<DeviceAuthorizationResponse>& record_table(rec::tag<DeviceAuthorizationResponse>) {
    using R = DeviceAuthorizationResponse;
    static const rec::Table<R> t{"DeviceAuthorizationResponse",
                                 {
                                     rec::field(&R::device_code, "device_code").required(),
                                     rec::field(&R::user_code, "user_code").required(),
                                     rec::field(&R::verification_uri, "verification_uri").required(),
                                     rec::field(&R::verification_uri_complete, "verification_uri_complete").required(),
                                     rec::field(&R::expires_in, "expires_in").required(),
                                     rec::field(&R::interval, "interval").required(),
                                 }};
    return t;
}

std::expected<TokenResponse, std::string> decode_token_response(std::string_view body) {
    auto r = rec::from_json<TokenResponse>(body);
    if (!r) return std::unexpected(std::string(kOAuthContractMismatch));
    return std::move(*r);
}

std::expected<DeviceAuthorizationResponse, std::string> decode_device_authorization(std::string_view body) {
    auto r = rec::from_json<DeviceAuthorizationResponse>(body);
    if (!r) return std::unexpected(std::string(kOAuthContractMismatch));
    return std::move(*r);
}

namespace {

CliError oauth_error(std::string_view text) { return CliError::validation(fmt::format("invalid OAuth response: {}", text)); }

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_non_white(std::string_view s) {
    for (char32_t c : utf8::decode_loose(s))
        if (!utf8::is_white_space(c)) return true;
    return false;
}

// Trims Unicode white space at both ends.
std::string trim_white(std::string_view s) {
    std::vector<std::pair<std::size_t, char32_t>> chars;  // byte offset, scalar
    for (std::size_t i = 0; i < s.size();) {
        auto one = utf8::decode_loose(s.substr(i, std::min<std::size_t>(4, s.size() - i)));
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        if (i + n > s.size() || one.empty() || one[0] == 0xFFFD) n = 1;
        chars.emplace_back(i, one.empty() ? 0xFFFD : one[0]);
        i += n;
    }
    std::size_t first = 0, last = chars.size();
    while (first < last && utf8::is_white_space(chars[first].second)) ++first;
    while (last > first && utf8::is_white_space(chars[last - 1].second)) --last;
    if (first == last) return {};
    std::size_t from = chars[first].first;
    std::size_t to = last < chars.size() ? chars[last].first : s.size();
    return std::string(s.substr(from, to - from));
}

// ---- the part of the URL standard the verification URIs need ----

struct UrlFacts {
    std::string scheme;
    bool has_credentials = false;
    enum class HostKind { None, Domain, V4, V6 } host_kind = HostKind::None;
    std::string domain;
    std::uint32_t v4 = 0;
    std::array<std::uint16_t, 8> v6{};
};

std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : part) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= base) return std::nullopt;
        v = v * base + d;
        if (v > 0xFFFFFFFFull * 256) return std::nullopt;
    }
    return v;
}

// The dot-separated parts of a host; one trailing empty part is dropped.
std::vector<std::string_view> host_parts(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

bool ends_in_number(std::string_view host) {
    auto parts = host_parts(host);
    auto last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
    auto parts = host_parts(host);
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> nums;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return std::nullopt;
        nums.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) return std::nullopt;
    std::uint64_t lastmax = 1ull << (8 * (5 - nums.size()));
    if (nums.back() >= lastmax) return std::nullopt;
    std::uint64_t v = nums.back();
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) v += nums[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(v);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
    std::array<std::uint16_t, 8> a{};
    std::vector<std::uint16_t> head, tail;
    bool compressed = false;
    auto dc = s.find("::");
    std::string_view left = s, right;
    if (dc != std::string_view::npos) {
        compressed = true;
        left = s.substr(0, dc);
        right = s.substr(dc + 2);
        if (right.find("::") != std::string_view::npos) return std::nullopt;
    }
    auto parse_groups = [](std::string_view part, std::vector<std::uint16_t>& out, bool allow_v4) -> bool {
        if (part.empty()) return true;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= part.size(); ++i) {
            if (i == part.size() || part[i] == ':') {
                auto g = part.substr(start, i - start);
                if (g.find('.') != std::string_view::npos) {
                    if (!allow_v4 || i != part.size()) return false;
                    // dotted quad: exactly four decimal parts
                    std::uint32_t v = 0;
                    int count = 0;
                    std::size_t st = 0;
                    for (std::size_t k = 0; k <= g.size(); ++k) {
                        if (k == g.size() || g[k] == '.') {
                            auto d = g.substr(st, k - st);
                            if (d.empty() || d.size() > 3 || d.find_first_not_of("0123456789") != std::string_view::npos ||
                                (d.size() > 1 && d[0] == '0'))
                                return false;
                            unsigned n = static_cast<unsigned>(std::stoul(std::string(d)));
                            if (n > 255) return false;
                            v = (v << 8) | n;
                            ++count;
                            st = k + 1;
                        }
                    }
                    if (count != 4) return false;
                    out.push_back(static_cast<std::uint16_t>(v >> 16));
                    out.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
                } else {
                    if (g.empty() || g.size() > 4) return false;
                    unsigned v = 0;
                    for (char c : g) {
                        int d = (c >= '0' && c <= '9')   ? c - '0'
                                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                         : -1;
                        if (d < 0) return false;
                        v = v * 16 + d;
                    }
                    out.push_back(static_cast<std::uint16_t>(v));
                }
                start = i + 1;
            }
        }
        return true;
    };
    if (!parse_groups(left, head, !compressed)) return std::nullopt;
    if (!parse_groups(right, tail, true)) return std::nullopt;
    std::size_t total = head.size() + tail.size();
    if (compressed ? total > 7 : total != 8) return std::nullopt;
    for (std::size_t i = 0; i < head.size(); ++i) a[i] = head[i];
    for (std::size_t i = 0; i < tail.size(); ++i) a[8 - tail.size() + i] = tail[i];
    return a;
}

bool special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<UrlFacts> parse_absolute(std::string_view input) {
    // Leading and trailing C0 controls and spaces go; tab and newlines inside too.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string s;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') s += c;
    UrlFacts u;
    std::size_t i = 0;
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return std::nullopt;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    u.scheme = s.substr(0, i);
    for (auto& c : u.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++i;
    if (!special_scheme(u.scheme)) {
        // Non-special URLs parse without a host check; only the scheme matters here.
        if (s.compare(i, 2, "//") == 0) {
            auto end = s.find_first_of("/?#", i + 2);
            auto auth = s.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
            auto at = auth.rfind('@');
            if (at != std::string::npos) {
                auto info = auth.substr(0, at);
                auto colon = info.find(':');
                u.has_credentials = !(colon == std::string::npos ? info : info.substr(0, colon)).empty() ||
                                    (colon != std::string::npos && colon + 1 < info.size());
            }
        }
        return u;
    }
    while (i < s.size() && (s[i] == '/' || s[i] == '\\')) ++i;
    auto end = s.find_first_of("/\\?#", i);
    std::string auth = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    auto at = auth.rfind('@');
    if (at != std::string::npos) {
        std::string info = auth.substr(0, at);
        auto colon = info.find(':');
        std::string user = colon == std::string::npos ? info : info.substr(0, colon);
        std::string pass = colon == std::string::npos ? "" : info.substr(colon + 1);
        u.has_credentials = !user.empty() || !pass.empty();
        auth = auth.substr(at + 1);
    }
    std::string host = auth;
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        auto rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos) return std::nullopt;
            if (rest.size() > 1 && std::stoull(rest.substr(1, 6)) > 65535) return std::nullopt;
        }
        auto v6 = parse_ipv6(std::string_view(host).substr(1, close - 1));
        if (!v6) return std::nullopt;
        u.host_kind = UrlFacts::HostKind::V6;
        u.v6 = *v6;
        return u;
    }
    auto colon = host.rfind(':');
    if (colon != std::string::npos) {
        auto port = host.substr(colon + 1);
        if (port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        if (!port.empty() && (port.size() > 5 || std::stoul(port) > 65535)) return std::nullopt;
        host = host.substr(0, colon);
    }
    if (host.empty()) return u.scheme == "file" ? std::optional<UrlFacts>(u) : std::nullopt;
    // Percent-decode, lower-case, refuse forbidden code points.
    std::string decoded;
    for (std::size_t k = 0; k < host.size(); ++k) {
        if (host[k] == '%' && k + 2 < host.size() + 0 && std::isxdigit(static_cast<unsigned char>(host[k + 1])) &&
            k + 2 < host.size() && std::isxdigit(static_cast<unsigned char>(host[k + 2]))) {
            decoded += static_cast<char>(std::stoi(host.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            decoded += host[k];
        }
    }
    for (auto& c : decoded) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
            return std::nullopt;
        if (b >= 'A' && b <= 'Z') c = static_cast<char>(b - 'A' + 'a');
    }
    if (ends_in_number(decoded)) {
        auto v4 = parse_ipv4(decoded);
        if (!v4) return std::nullopt;
        u.host_kind = UrlFacts::HostKind::V4;
        u.v4 = *v4;
        return u;
    }
    u.host_kind = UrlFacts::HostKind::Domain;
    u.domain = decoded;
    return u;
}

bool is_loopback(const UrlFacts& u) {
    switch (u.host_kind) {
    case UrlFacts::HostKind::Domain: return u.domain == "localhost";
    case UrlFacts::HostKind::V4: return (u.v4 >> 24) == 127;
    case UrlFacts::HostKind::V6: {
        for (int k = 0; k < 7; ++k)
            if (u.v6[k] != 0) return false;
        return u.v6[7] == 1;
    }
    default: return false;
    }
}

}  // namespace

Result<std::string> token_expiry_from_lifetime(std::uint64_t expires_in, std::chrono::system_clock::time_point now) {
    // The longest lifetime taken is the span whose milliseconds still fit a
    // signed 64-bit count; anything longer is refused before any date is made.
    constexpr std::uint64_t kMaxLifetimeSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
    if (expires_in > kMaxLifetimeSeconds) return fail(oauth_error("Token lifetime is too large"));
    auto now_s = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    auto add = static_cast<std::int64_t>(expires_in);
    if (now_s > std::numeric_limits<std::int64_t>::max() - add)
        return fail(oauth_error("Token expiry is outside the supported range"));
    std::int64_t at = now_s + add;
    // RFC 3339 carries four-digit years.
    constexpr std::int64_t kMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z
    if (at > kMaxSeconds) return fail(oauth_error("Token expiry is outside the supported range"));
    date::sys_seconds tp{std::chrono::seconds(at)};
    return date::format("%Y-%m-%dT%H:%M:%SZ", tp);
}

Result<CheckedToken> check_token_response(const TokenResponse& t, std::string_view expected_instance_id,
                                          TokenCheckContext ctx, std::chrono::system_clock::time_point now) {
    if (!has_non_white(t.access_token) || !has_non_white(t.refresh_token))
        return fail(oauth_error("Token response omitted a required token"));
    if (!ascii::iequals(t.token_type, "bearer") || t.expires_in == 0)
        return fail(oauth_error("Token response has an invalid token_type or expires_in"));
    if (t.instance_id != expected_instance_id)
        return fail(oauth_error(ctx == TokenCheckContext::Login
                                    ? "Token response instance_id does not match the authorization request"
                                    : "Token response instance_id does not match stored credentials"));
    bool has_word = false;
    for (char c : t.scope)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')) has_word = true;
    if (!has_word) return fail(oauth_error("Token response scope is empty"));
    auto expiry = token_expiry_from_lifetime(t.expires_in, now);
    if (!expiry) return fail(expiry.error());
    CheckedToken out;
    out.expires_at = std::move(*expiry);
    if (t.user_id) {
        auto trimmed = trim_white(*t.user_id);
        if (!trimmed.empty()) out.user_id = std::move(trimmed);
    }
    return out;
}

std::optional<std::string> validate_verification_uri(std::string_view uri) {
    for (char32_t c : utf8::decode_loose(uri))
        if (is_control_char(c)) return std::string("verification URI must not contain control characters");
    auto u = parse_absolute(uri);
    if (!u) return std::string("verification URI must be an absolute URL");
    bool scheme_ok = u->scheme == "https" || (u->scheme == "http" && is_loopback(*u));
    if (!scheme_ok || u->has_credentials) return std::string("verification URI must use HTTPS without userinfo");
    return std::nullopt;
}

Result<DeviceAuthorizationResponse> validate_device_authorization(DeviceAuthorizationResponse d) {
    bool ok = has_non_white(d.device_code) && has_non_white(d.user_code);
    if (ok) {
        auto chars = utf8::decode_loose(d.user_code);
        if (chars.size() > 128) ok = false;
        for (char32_t c : chars)
            if (is_control_char(c)) ok = false;
    }
    ok = ok && has_non_white(d.verification_uri) && has_non_white(d.verification_uri_complete);
    ok = ok && d.expires_in > 0 && d.interval > 0;
    if (!ok) return fail(oauth_error("Device Authorization response contains an invalid required field"));
    if (auto e = validate_verification_uri(d.verification_uri)) return fail(oauth_error(*e));
    if (auto e = validate_verification_uri(d.verification_uri_complete)) return fail(oauth_error(*e));
    return d;
}

}  // namespace mirel::filaro

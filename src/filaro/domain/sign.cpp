/*
 * Signs drive requests by reducing each one to a canonical text and running HMAC-SHA256 over it.
 * sign_request puts the time and any security token into the header list, compute_signature builds
 * the canonical request from that list, the path and the decoded, sorted query, and the result
 * goes back into the list as Authorization. The order matters: a signed header changed afterwards
 * no longer matches the signature. There is no shared state; the header list passed in is the only
 * thing modified.
 */
#include "filaro/domain/sign.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "core/agent/redact.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/ascii.hpp"
#include "core/support/crypto.hpp"
#include "core/support/percent.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

// The second argument lists extra bytes to keep: "a/b c" becomes "a/b%20c", or "a%2Fb%20c" with
// encode_slash.
std::string uri_encode(std::string_view text, bool encode_slash) {
    return uri::percent_encode(text, encode_slash ? std::string_view{} : std::string_view{"/"});
}

namespace {

// -1 marks a character that is no hex digit, which the decoder tests before it combines two
// digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// An escape counts only with two hex digits after it: "a+b%2Bc" gives "a b+c", while "%4" and
// "%zz" stay as written.
std::string decode_query_component(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            raw.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            raw.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            raw.push_back(c);
        }
    }
    // UTF-8 is repaired only after all bytes are joined, since one character may span several
    // escapes, as in "%C3%A9".
    return utf8::lossy(raw);
}

// The value is rebuilt word by word, with a blank put only between words, so "  a \t b " becomes
// "a b" and an all-blank value becomes empty.
std::optional<std::pair<std::string, std::string>> canonical_signed_header(std::string_view name,
                                                                           std::string_view value) {
    if (name.empty()) return std::nullopt;
    std::string n = ascii::lower(name);
    if (!(n == "host" || n == "x-date" || n == "x-security-token" || n.starts_with("x-zqd-"))) return std::nullopt;
    std::string v;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_ws(value[i])) ++i;
        std::size_t j = i;
        while (j < value.size() && !is_ws(value[j])) ++j;
        if (j > i) {
            if (!v.empty()) v.push_back(' ');
            v.append(value.substr(i, j - i));
        }
        i = j;
    }
    return std::make_pair(std::move(n), std::move(v));
}

// Decoding before re-encoding makes equivalent spellings sign alike. "b=2&a=1&&a" gives
// "a=&a=1&b=2": the empty piece is skipped and a name without "=" gets an empty value.
std::string canonical_query(std::string_view url) {
    auto q = url.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = url.substr(q + 1);
    if (auto h = query.find('#'); h != std::string_view::npos) query = query.substr(0, h);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t i = 0;
    // The bound is inclusive so that an empty last piece still ends the loop normally; i then
    // steps to size + 1.
    while (i <= query.size()) {
        std::size_t j = query.find('&', i);
        if (j == std::string_view::npos) j = query.size();
        std::string_view piece = query.substr(i, j - i);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            std::string_view name = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            pairs.emplace_back(decode_query_component(name), decode_query_component(value));
        }
        i = j + 1;
    }
    // Sorting compares the decoded pairs, not their percent-encoded forms.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [n, v] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += fmt::format("{}={}", uri_encode(n, true), uri_encode(v, true));
    }
    return out;
}

// The time is rendered in UTC, so the day taken from it for the signing scope is the UTC day too.
std::string signing_timestamp(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

CanonicalParts compute_signature(const AccessKeyCredentials& keys, std::string_view region, std::string_view method,
                                 std::string_view path, std::string_view url, const net::HeaderList& headers,
                                 std::string_view timestamp) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : headers) {
        // A value that fails the test is signed as empty, but its name still appears among the
        // signed headers.
        std::string_view v = is_visible_ascii_header_value(value) ? std::string_view(value) : std::string_view{};
        if (auto p = canonical_signed_header(name, v)) pairs.push_back(std::move(*p));
    }
    // Stability keeps headers of the same name in the order the caller listed them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CanonicalParts out;
    std::string lines;
    for (const auto& [n, v] : pairs) {
        if (!out.signed_headers.empty()) out.signed_headers.push_back(';');
        out.signed_headers += n;
        // Each line ends with its own newline, so the format below leaves a blank line between the
        // headers and the list of names.
        lines += fmt::format("{}:{}\n", n, v);
    }
    std::string cpath = path.empty() ? std::string("/") : uri_encode(path, false);
    // The hash is of the fixed marker text, so signing needs no access to the body.
    std::string payload_hash = crypto::sha256_hex(kUnsignedPayload);
    out.canonical_request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", method, cpath, canonical_query(url), lines,
                                        out.signed_headers, payload_hash);
    std::string_view date = timestamp.substr(0, 8);
    out.string_to_sign = fmt::format("{}\n{}\n{}/{}/{}/request\n{}", kSignAlgorithm, timestamp, date, region,
                                     kSignService, crypto::sha256_hex(out.canonical_request));
    // Each digest keys the next HMAC, which binds the final key to one day, region and service.
    // The same scope must stand in string_to_sign and in Credential.
    std::string k1 = crypto::hmac_sha256(keys.secret_access_key, date);
    std::string k2 = crypto::hmac_sha256(k1, region);
    std::string k3 = crypto::hmac_sha256(k2, kSignService);
    std::string k4 = crypto::hmac_sha256(k3, "request");
    out.signature = crypto::hmac_sha256_hex(k4, out.string_to_sign);
    out.authorization = fmt::format("{} Credential={}/{}/{}/{}/request, SignedHeaders={}, Signature={}", kSignAlgorithm,
                                    keys.access_key_id, date, region, kSignService, out.signed_headers, out.signature);
    return out;
}

// The bytes are read as unsigned so that 0x80 and above pass; as negative chars they would fall
// below 0x20 and be refused.
bool valid_header_value(std::string_view v) {
    for (unsigned char c : v)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

void remove_header(net::HeaderList& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return ascii::iequals(h.first, name); });
}

// The new header goes to the end of the list, whatever position the old one had.
void set_header(net::HeaderList& headers, std::string_view name, std::string value) {
    remove_header(headers, name);
    headers.emplace_back(std::string(name), std::move(value));
}

// On failure the headers set up to that point stay in the list, and Authorization is left as it
// was.
DriveResult<void> sign_request(const AccessKeyCredentials& keys, std::string_view region, std::string_view method,
                               std::string_view path, std::string_view url, net::HeaderList& headers,
                               std::chrono::system_clock::time_point now) {
    std::string ts = signing_timestamp(now);
    if (!valid_header_value(ts)) return drive_fail(FilaroError::client(fmt::format("invalid x-date header: {}", kHeaderValueReason)));
    set_header(headers, "x-date", ts);
    if (keys.security_token) {
        if (!valid_header_value(*keys.security_token))
            return drive_fail(FilaroError::client(fmt::format("invalid security token: {}", kHeaderValueReason)));
        set_header(headers, "x-security-token", *keys.security_token);
    }
    auto parts = compute_signature(keys, region, method, path, url, headers, ts);
    // The access key id and region enter this value unescaped, so it is checked even though the
    // signature is hex.
    if (!valid_header_value(parts.authorization))
        return drive_fail(FilaroError::client(fmt::format("invalid authorization: {}", kHeaderValueReason)));
    set_header(headers, "Authorization", std::move(parts.authorization));
    return {};
}

std::string redact_known_secrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    // The views borrow from `secrets`, which outlives the call; only the copy in `out` is edited.
    const std::vector<std::string_view> views(secrets.begin(), secrets.end());
    mask_secret_values(out, views, "***");
    return out;
}

}  // namespace mirel::filaro

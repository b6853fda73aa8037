#pragma once
// The drive's HMAC-SHA256 request signature: canonical headers, canonical
// query, canonical request, scope and key derivation. Pure functions; the
// signing time is a parameter.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/http_client.hpp"
#include "filaro/domain/errors.hpp"

namespace mirel::filaro {

struct AccessKeyCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::optional<std::string> security_token;
};

inline constexpr std::string_view kSignAlgorithm = "HMAC-SHA256";
inline constexpr std::string_view kSignService = "zub";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

// The request's path percent-encoded: unreserved bytes stay, "/" stays unless
// encode_slash, everything else becomes %XX (upper case). Nothing is decoded.
std::string uri_encode(std::string_view text, bool encode_slash);

// "+" is a blank, %XX a byte (either case), a lone "%" stays; invalid UTF-8
// becomes U+FFFD.
std::string decode_query_component(std::string_view text);

// Lower-cased name and white-space-collapsed value when the header is signed
// ("host", "x-date", "x-security-token", "x-zqd-*"); none otherwise.
std::optional<std::pair<std::string, std::string>> canonical_signed_header(std::string_view name,
                                                                           std::string_view value);

// The query of a URL (after its first "?", before "#"), decoded, sorted by
// name then value, re-encoded with "/" encoded, joined with "&".
std::string canonical_query(std::string_view url);

// "YYYYMMDDTHHMMSSZ".
std::string signing_timestamp(std::chrono::system_clock::time_point now);

struct CanonicalParts {
    std::string signed_headers;
    std::string canonical_request;
    std::string string_to_sign;
    std::string signature;
    std::string authorization;
};

// Computes the signature over the headers as they stand (x-date and
// x-security-token must already be set). `path` is the operation's path,
// unencoded, without the endpoint's base path.
CanonicalParts compute_signature(const AccessKeyCredentials& keys, std::string_view region, std::string_view method,
                                 std::string_view path, std::string_view url, const net::HeaderList& headers,
                                 std::string_view timestamp);

// Sets x-date, x-security-token (when the keys carry one) and Authorization,
// replacing earlier values.
DriveResult<void> sign_request(const AccessKeyCredentials& keys, std::string_view region, std::string_view method,
                               std::string_view path, std::string_view url, net::HeaderList& headers,
                               std::chrono::system_clock::time_point now);

// A request header value may not hold 0x00..0x08, 0x0A..0x1F or 0x7F.
bool valid_header_value(std::string_view v);
inline constexpr std::string_view kHeaderValueReason = "failed to parse header value";

// Replaces every header named `name` (any case) by one with `value`.
void set_header(net::HeaderList& headers, std::string_view name, std::string value);
void remove_header(net::HeaderList& headers, std::string_view name);

// Every non-empty secret replaced by "***", left to right.
std::string redact_known_secrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace mirel::filaro

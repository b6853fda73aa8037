#pragma once
// The STS request signer (HMAC-SHA256 over a canonical GET request) and its
// encoding helpers.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norrix_auth/provider_io.hpp"

namespace mirel::norrix {

// name=value pairs in the map's byte order, joined by "&".
std::string to_query_string(const std::map<std::string, std::string>& query, bool space_as_plus);
std::string sts_sha256_hex(std::string_view data);
std::string sts_canonical_headers(const std::map<std::string, std::string>& headers);
std::string sts_request_host(std::string_view endpoint);

struct StsSigningInput {
    std::string access_key_id;
    std::string secret_access_key;
    std::string session_token;
    std::string region;
    std::string endpoint;
    std::map<std::string, std::string> query;
};

struct SignedStsRequest {
    std::string url;
    net::HeaderList headers;
    // Kept for inspection; not sent.
    std::string canonical_request;
    std::string string_to_sign;
};

// The timestamp is "%Y%m%dT%H%M%SZ" of the given instant.
SignedStsRequest sign_sts_request(const StsSigningInput& in, Instant now);

}  // namespace mirel::norrix

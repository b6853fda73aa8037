#pragma once
// The guard in front of every HTTP request of the loopback SSE transport:
// Host, then Origin, then the bearer token, judged on headers alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::mcp {

struct McpHttpSecurityState {
    std::array<std::uint8_t, 32> token_digest{};  // SHA-256 of the token text
    std::uint16_t port = 0;                       // the port actually bound
};

enum class McpHttpRejection { MissingHost, MalformedHost, HostNotAllowed, OriginNotAllowed, BearerRequired };

struct McpHttpRejectionResponse {
    int status;
    std::string_view body;
    bool www_authenticate;  // "www-authenticate: Bearer"
};
McpHttpRejectionResponse mcp_http_rejection(McpHttpRejection r);

inline constexpr std::string_view kRejectionContentType = "text/plain; charset=utf-8";

// Header name (any letter case) and value, as the request carried them.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first failed check, or nothing when the request may pass.
std::optional<McpHttpRejection> check_mcp_http_request(const McpHttpSecurityState& state, const HeaderList& headers);

// 32 random bytes as unpadded URL-safe Base64 (43 characters).
std::string new_bearer_token();
McpHttpSecurityState security_state_for(std::string_view token, std::uint16_t port);

// Equality of two digests in time independent of their contents.
bool digests_equal(const std::array<std::uint8_t, 32>& a, const std::array<std::uint8_t, 32>& b);

}  // namespace mirel::mcp

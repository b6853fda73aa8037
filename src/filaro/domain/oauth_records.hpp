#pragma once
// OAuth replies of the drive's authorization server (device authorization and
// token), their decoding and the checks run before anything is shown or
// stored. Messages name members, never their secret values.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/error.hpp"
#include "core/support/record.hpp"

namespace mirel::filaro {

struct TokenResponse {
    std::string access_token;
    std::string refresh_token;
    std::string token_type;
    std::uint64_t expires_in = 0;
    std::string scope;
    std::optional<std::string> user_id;
    std::string instance_id;
};

struct DeviceAuthorizationResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;
};

const rec::Table<TokenResponse>& record_table(rec::tag<TokenResponse>);
const rec::Table<DeviceAuthorizationResponse>& record_table(rec::tag<DeviceAuthorizationResponse>);

inline constexpr std::string_view kOAuthContractMismatch = "response JSON does not match contract";

// Any decode failure gives only kOAuthContractMismatch.
std::expected<TokenResponse, std::string> decode_token_response(std::string_view body);
std::expected<DeviceAuthorizationResponse, std::string> decode_device_authorization(std::string_view body);

// Where a token check runs: the device login compares with the authorization
// request's instance id, the refresh with the stored one.
enum class TokenCheckContext { Login, Refresh };

struct CheckedToken {
    std::string token_type = "Bearer";
    std::optional<std::string> user_id;  // trimmed; blank counts as none
    std::string expires_at;              // RFC 3339, whole seconds, Z
};

// The token checks, in order; failures are validation errors
// "invalid OAuth response: {check text}".
Result<CheckedToken> check_token_response(const TokenResponse& t, std::string_view expected_instance_id,
                                          TokenCheckContext ctx, std::chrono::system_clock::time_point now);

// now + expires_in as RFC 3339 ("Token lifetime is too large" /
// "Token expiry is outside the supported range", behind the same prefix).
Result<std::string> token_expiry_from_lifetime(std::uint64_t expires_in, std::chrono::system_clock::time_point now);

// Device-authorization checks, then both verification URIs. A URI holding a
// control character is refused, so a reply cannot put terminal escapes on
// the user's screen.
Result<DeviceAuthorizationResponse> validate_device_authorization(DeviceAuthorizationResponse d);
// Nothing when the URI passes, else the check's text (without the prefix).
std::optional<std::string> validate_verification_uri(std::string_view uri);

}  // namespace mirel::filaro

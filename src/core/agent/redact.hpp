#pragma once
// Display rule for response headers: values that cannot be shown as text are
// left out, and values of headers whose names mark them as secret are masked.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace mirel {

inline constexpr std::string_view kRedactedMask = "***REDACTED***";

// Secret-name fragments, matched as substrings of the lower-cased name.
inline constexpr std::array<std::string_view, 17> kSecretHeaderFragments = {
    "authorization", "token",           "secret",          "credential",           "cookie",
    "access-key",    "access_key",      "accesskey",       "session",              "signature",
    "x-amz-signature", "x-zub-signature", "x-amz-security-token", "x-zub-security-token",
    "x-amz-credential", "password",     "passwd",
};

// The turbo session token is shown unchanged.
inline constexpr std::string_view kTurboTokenHeader = "x-zub-turbo-token";

// Headers masked wherever headers are shown (dry run, describe, traces),
// whatever other exemptions a display rule has.
bool is_always_masked_header(std::string_view name);

// True when the name holds a secret fragment and is not the turbo token.
bool is_secret_header_name(std::string_view name);

// Nothing when the value holds a byte outside visible ASCII and tab; else the
// name with the value, masked for secret names.
std::optional<std::pair<std::string, std::string>> redact_headers_for_display(std::string_view name,
                                                                            std::string_view value);

// Replaces every occurrence of each non-empty secret value (a secret key, a
// session token) by `mask`, one secret after the other, left to right: for
// text built from a reply, which may echo the request's headers.
void mask_secret_values(std::string& text, std::span<const std::string_view> secrets,
                        std::string_view mask = kRedactedMask);

}  // namespace mirel

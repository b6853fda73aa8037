/*
 * Decides by header name what may be displayed, and blanks known secret values inside free text.
 * Names are compared in lower case, so the caller's spelling does not matter.
 */
#include "core/agent/redact.hpp"

#include "core/agent/request_tracker.hpp"
#include "core/support/ascii.hpp"

namespace mirel {

bool is_always_masked_header(std::string_view name) {
    const std::string n = ascii::lower(name);
    return n == "authorization" || n == "proxy-authorization" || n == "cookie" || n == "set-cookie";
}

bool is_secret_header_name(std::string_view name) {
    const std::string n = ascii::lower(name);
    if (is_always_masked_header(n)) return true;
    // Must come before the fragment loop, since this name contains "token" and would be masked
    // there.
    if (n == kTurboTokenHeader) return false;
    for (auto f : kSecretHeaderFragments)
        if (n.find(f) != std::string::npos) return true;
    return false;
}

std::optional<std::pair<std::string, std::string>> redact_headers_for_display(std::string_view name,
                                                                            std::string_view value) {
    // Checked before masking, so a secret header with an unprintable value is dropped, not shown
    // masked.
    if (!is_visible_ascii_header_value(value)) return std::nullopt;
    if (is_secret_header_name(name)) return std::pair{std::string(name), std::string(kRedactedMask)};
    return std::pair{std::string(name), std::string(value)};
}

void mask_secret_values(std::string& text, std::span<const std::string_view> secrets, std::string_view mask) {
    for (std::string_view secret : secrets) {
        // An empty string is found at every position, so the loop below would never end.
        if (secret.empty()) continue;
        // The search resumes behind the inserted mask, so a secret that is itself part of the mask
        // text cannot match again forever.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
            text.replace(at, secret.size(), mask);
    }
}

}  // namespace mirel

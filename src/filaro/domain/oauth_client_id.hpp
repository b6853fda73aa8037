#pragma once
// The drive's OAuth client id: FILARO_OAUTH_CLIENT_ID when set, otherwise
// the built-in public client. The token refresh and the handlers read it.

#include <string>
#include <string_view>

#include "core/config/environment.hpp"

namespace mirel::filaro {

inline constexpr std::string_view kBuiltInOAuthClientId = "planar_3e91d0";
inline constexpr std::string_view kPlaceholderOAuthClientId = "qo-filaro-cli-public-client-placeholder";

struct ClientIdSource {
    std::string source;  // "environment" or "built_in"
    bool is_placeholder = false;
    bool operator==(const ClientIdSource&) const = default;
};
std::string oauth_client_id(const Environment& env);
ClientIdSource oauth_client_id_source(const Environment& env);

}  // namespace mirel::filaro

#include "filaro/domain/oauth_client_id.hpp"

#include "core/support/utf8.hpp"

namespace mirel::filaro {

std::string oauth_client_id(const Environment& env) {
    if (auto v = env.get("FILARO_OAUTH_CLIENT_ID")) {
        auto t = utf8::trim(*v);
        if (!t.empty()) return std::string(t);
    }
    return std::string(kBuiltInOAuthClientId);
}

ClientIdSource oauth_client_id_source(const Environment& env) {
    if (auto v = env.get("FILARO_OAUTH_CLIENT_ID")) {
        auto t = utf8::trim(*v);
        if (!t.empty()) return {"environment", t == kPlaceholderOAuthClientId};
    }
    return {"built_in", false};
}

}  // namespace mirel::filaro

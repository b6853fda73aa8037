#pragma once
// The unified-login credential source that a service client signs with,
// whatever service it talks to.

#include <string>

#include "core/support/error.hpp"

namespace mirel {

// Keys handed out by the unified-login provider.
struct UnifiedKeys {
    std::string access_key_id;
    std::string secret_access_key;
    std::string security_token;  // empty: none
    std::string extra;           // carried along, unused by the send path
};

// The unified-login credential source. retrieve() blocks (files, network);
// the provider keeps unexpired credentials itself.
class UnifiedCredentialSource {
public:
    virtual ~UnifiedCredentialSource() = default;
    virtual Result<UnifiedKeys> retrieve() = 0;
};

}  // namespace mirel

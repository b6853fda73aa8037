/*
 * Builds the User-Agent value; a name that trims to nothing counts as unset.
 */
#include "core/net/user_agent.hpp"

#include "core/support/utf8.hpp"

namespace mirel {

std::string user_agent(const EnvLookup& env) {
    std::string name = "mirel-cli";
    if (auto v = env("MIREL_USER_AGENT_NAME"); v && !utf8::trim(*v).empty()) name = *v;
    return name + "/v1.0.2";
}

}  // namespace mirel

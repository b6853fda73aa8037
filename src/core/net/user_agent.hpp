#pragma once
// The User-Agent every service client of the program sends.

#include <string>

#include "core/support/env_lookup.hpp"

namespace mirel {

// "<name>/v1.0.2", the name from MIREL_USER_AGENT_NAME, else "mirel-cli".
std::string user_agent(const EnvLookup& env = process_env());

}  // namespace mirel

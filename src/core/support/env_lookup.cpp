/*
 * Wraps getenv in a replaceable function; an unset variable and one with invalid UTF-8 look the
 * same to callers, and a blank value counts as not set.
 */
#include "core/support/env_lookup.hpp"

#include <cstdlib>

#include "core/support/utf8.hpp"

namespace mirel {

EnvLookup process_env() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v || !utf8::valid(v)) return std::nullopt;
        return std::string(v);
    };
}

bool env_var_is_set(const EnvLookup& env, std::string_view name) {
    auto v = env(name);
    return v && !utf8::trim(*v).empty();
}

}  // namespace mirel

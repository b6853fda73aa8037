#pragma once
// One environment variable at a time, through a function that tests can
// replace; the process reader refuses values that are not valid UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// Reads one environment variable: present and valid UTF-8, else nothing.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_env();
// Present, valid text and not blank after trimming.
bool env_var_is_set(const EnvLookup& env, std::string_view name);

}  // namespace mirel

#pragma once
// Small text helpers of the client: blank checks, digits and
// environment look-ups that tests can replace (UTF-8 is in core/support/utf8.hpp).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::zub {

// Nothing but Unicode White_Space.
bool is_blank(std::string_view s);
bool visible_or_tab(std::string_view s);

// Reads one environment variable: present and valid UTF-8, else nothing.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_env();
// Present, valid text and not blank after trimming.
bool env_var_is_set(const EnvLookup& env, std::string_view name);

// "404 Not Found"; "<unknown status code>" for a status without a phrase.
std::string status_line(std::uint16_t status);

}  // namespace mirel::zub

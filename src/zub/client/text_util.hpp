#pragma once
// Small text helpers of the client: Unicode-aware trimming, UTF-8 checks and
// environment look-ups that tests can replace.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::zub {

// Removes leading and trailing Unicode White_Space.
std::string_view trim_unicode(std::string_view s);
bool is_blank(std::string_view s);
bool valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
bool visible_or_tab(std::string_view s);
// ASCII digits with one optional leading '+'; nothing on overflow.
std::optional<unsigned long long> parse_plus_digits(std::string_view s, unsigned long long max);

// Reads one environment variable: present and valid UTF-8, else nothing.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_env();
// Present, valid text and not blank after trimming.
bool env_var_is_set(const EnvLookup& env, std::string_view name);

// "404 Not Found"; "<unknown status code>" for a status without a phrase.
std::string status_line(std::uint16_t status);

}  // namespace mirel::zub

#pragma once
// Small text helpers of the client: blank checks and status lines (UTF-8 is
// in core/support/utf8.hpp, environment look-ups in core/support/env_lookup.hpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/env_lookup.hpp"

namespace mirel::zub {

// Nothing but Unicode White_Space.
bool is_blank(std::string_view s);
bool visible_or_tab(std::string_view s);

// "404 Not Found"; "<unknown status code>" for a status without a phrase.
std::string status_line(std::uint16_t status);

}  // namespace mirel::zub

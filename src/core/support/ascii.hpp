#pragma once
// ASCII-only case handling: other bytes (including UTF-8) are left alone.

#include <string>
#include <string_view>

namespace mirel::ascii {

std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);

}  // namespace mirel::ascii

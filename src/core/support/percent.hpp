#pragma once
// Percent-encoding of URI components (RFC 3986).

#include <string>
#include <string_view>

namespace mirel::uri {

// Unreserved bytes (A-Z a-z 0-9 - . _ ~) and those listed in `keep` stay as
// they are; every other byte becomes %XX with upper-case hex.
std::string percent_encode(std::string_view text, std::string_view keep = {});

}  // namespace mirel::uri

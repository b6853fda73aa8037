#pragma once
// The headers a reply envelope carries and the ETag among them, read alike
// by the listings and the transfers.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/envelope.hpp"

namespace mirel::zub::high_level {

// The headers of a reply envelope's RawResponseData (empty without one).
std::map<std::string, std::string> reply_headers(const Envelope& reply);
// The value of header `name` exactly as sent: the exact name, else any case.
std::optional<std::string> header_value(const std::map<std::string, std::string>& headers, std::string_view name);
// "etag", then "x-zub-etag" (any case); every surrounding double quote removed.
std::optional<std::string> etag_header(const std::map<std::string, std::string>& headers);

}  // namespace mirel::zub::high_level

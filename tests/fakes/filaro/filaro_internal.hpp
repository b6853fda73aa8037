#pragma once
// Helpers shared by the drive fake's sources; not for tests.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::test::fk {

std::string hex(std::string_view raw);
std::string sha256_hex(std::string_view data);
std::string md5_hex(std::string_view data);
std::string hmac(std::string_view key, std::string_view msg);
std::string random_hex(std::size_t bytes);
std::string lower(std::string s);
// Nothing for a "%" without two hex digits.
std::optional<std::string> percent_decode(std::string_view s);
std::string decode_query_component(std::string_view s);
std::string uri_encode(std::string_view s, bool encode_slash);
bool printable(std::string_view v);

}  // namespace mirel::test::fk

#pragma once
// Small UTF-8 text helpers shared by the agent layer: Unicode white-space
// trimming and character counting, done on scalar values, not bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::text {

// Decodes UTF-8 into scalar values; nothing when the bytes are not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s);

// Unicode White_Space property (the set used by common trim functions).
bool is_unicode_whitespace(char32_t c);

// Trims Unicode white space from both ends. Invalid UTF-8 is trimmed only of
// its ASCII white space.
std::string_view trim_unicode(std::string_view s);

// The first non-empty word of `s` split at Unicode white space ("" if none).
std::string_view first_word(std::string_view s);

// ASCII lower-casing; other bytes unchanged.
std::string ascii_lower(std::string_view s);

}  // namespace mirel::text

#pragma once
// UTF-8 decoding, checking, encoding and Unicode white-space trimming: the
// one strict rule every module uses (no overlong forms, no surrogates, nothing
// past U+10FFFF).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::utf8 {

// Length of the valid sequence at s[i] with its scalar in `cp`; 0 when the
// bytes there are not one (truncated, bad continuation, overlong, surrogate,
// past U+10FFFF). `i` must be inside `s`.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp);
bool valid(std::string_view s);
// Each byte that does not start a valid sequence becomes U+FFFD.
std::string lossy(std::string_view s);
// All scalars; nothing when the bytes are not valid UTF-8.
std::optional<std::vector<char32_t>> decode_all(std::string_view s);
// The scalar of a text that holds exactly one character.
std::optional<char32_t> single_char(std::string_view s);

// Scalars by the lead byte's length alone: a byte that cannot lead, or a
// sequence cut short by the end, becomes U+FFFD; continuation bytes are taken
// as they are. For names that only need a best-effort reading.
std::vector<char32_t> decode_loose(std::string_view s);

// Appends the encoding of `c` as it is (no checks).
void append(std::string& out, char32_t c);
// One character; surrogates and values past U+10FFFF become U+FFFD.
std::string encode(char32_t c);

// Control characters: C0 (U+0000-U+001F), DEL and C1 (U+0080-U+009F).
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Text made safe for a terminal: every control character but tab becomes a
// visible escape (\n, \r, \0, \u{1b}), line feeds too unless
// `keep_line_feeds` (then a CR right before a line feed is dropped); invalid
// bytes become U+FFFD. Other text is unchanged.
std::string escape_controls(std::string_view s, bool keep_line_feeds = false);
// Whether escape_controls would change `s`.
bool needs_escape(std::string_view s, bool keep_line_feeds = false);

// Unicode White_Space property (the set common trim functions use).
bool is_white_space(char32_t c);
// Trims Unicode white space from both ends; invalid bytes stop the trimming.
std::string_view trim(std::string_view s);

}  // namespace mirel::utf8

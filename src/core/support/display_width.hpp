#pragma once
// Terminal display width of UTF-8 text: East Asian Wide and Fullwidth
// characters take two columns, combining marks and other zero-width
// characters none, everything else one.

#include <cstddef>
#include <string_view>

namespace mirel {

// Columns one Unicode scalar value occupies (0, 1 or 2). Control characters count 0.
int codepoint_width(char32_t cp);

// Columns of a UTF-8 text on one line. Invalid bytes count one column each.
std::size_t display_width(std::string_view utf8);

// Byte offset where the extended grapheme cluster that starts at `pos` ends:
// a base with its combining and spacing marks, joiners, Hangul syllable
// sequences, emoji modifier and ZWJ sequences and regional-indicator pairs.
std::size_t grapheme_end(std::string_view utf8, std::size_t pos);

// The longest tail of whole grapheme clusters that fits `max_columns`.
std::string_view tail_within_width(std::string_view utf8, std::size_t max_columns);

}  // namespace mirel

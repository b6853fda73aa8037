#pragma once
// Text similarity of the capability searches (a simple Unicode lower case
// and the Jaro–Winkler similarity over Unicode characters) and of the
// command line's suggestions (Jaro over bytes).

#include <string>
#include <string_view>

namespace mirel::text {

// Lower case of ASCII and the Latin-1, Greek and Cyrillic capitals; other
// scripts (Chinese among them) have no case. Invalid bytes become U+FFFD.
std::string lower_case(std::string_view s);

// Jaro similarity with the window max(len)/2 - 1, half the transpositions,
// and the Winkler boost (0.1 per common leading character, at most four)
// when the Jaro value is above 0.7. Two empty texts give 1, one empty 0.
double jaro_winkler(std::string_view a, std::string_view b);

// The plain Jaro similarity over bytes (same window and transpositions, no
// boost), for the command-line suggestions.
double jaro_bytes(std::string_view a, std::string_view b);

}  // namespace mirel::text

#pragma once
// A cheap look at a TOML document before the TOML library reads it: the
// library recurses once per level of table nesting, so a dotted key or
// table header of tens of thousands of segments would overflow the stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// Deepest nesting a settings document may have: header segments, key
// segments and inline arrays or tables together. The deepest real path is
// three levels (profile, section, key).
inline constexpr std::size_t kMaxTomlNesting = 64;

// Why the document nests too deeply, or nothing. Reads every byte once and
// keeps a few counters; text that is not TOML is left to the parser.
std::optional<std::string> toml_nesting_problem(std::string_view text, std::size_t limit = kMaxTomlNesting);

}  // namespace mirel

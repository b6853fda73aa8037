#pragma once
// JSON readers recurse once per level of nesting (and so do printing and
// copying the value): outside text nested deeper than any real document is
// refused before it is parsed.

#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// "recursion limit exceeded at line {} column {}" for text with 128 or more
// levels of arrays and objects (brackets inside strings do not count);
// nothing otherwise. The text need not be valid JSON.
std::optional<std::string> check_json_depth(std::string_view text);

}  // namespace mirel

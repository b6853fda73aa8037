#pragma once
// Word splitting for the agent layer, on scalar values, not bytes (decoding,
// checking and trimming are in core/support/utf8.hpp).

#include <string_view>

namespace mirel::text {

// The first non-empty word of `s` split at Unicode white space ("" if none).
std::string_view first_word(std::string_view s);

}  // namespace mirel::text

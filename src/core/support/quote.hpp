#pragma once
// Quoting of echoed values in error texts, in the Debug form users of the
// service tooling know: "..." with \" \\ \n \r \t \0 and \u{..} escapes.

#include <string>
#include <string_view>

namespace mirel {

// With `escape_brackets`, '[' and ']' become \u{5b} and \u{5d}, so an echoed
// value cannot pose as a bracketed code when the error text is read back.
std::string debug_quote(std::string_view s, bool escape_brackets = false);

}  // namespace mirel

namespace mirel {

// One word for a POSIX shell: unchanged when it holds only
// [A-Za-z0-9_@%+=:,./-] (and is not empty), else in single quotes with each
// ' written as '\''.
std::string shell_quote(std::string_view word);

}  // namespace mirel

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
// The same word for a line a person copies from a terminal: a word holding a
// control character (a line feed, a tab, ESC...) or a byte that is not UTF-8
// is written $'...' with \n \t \r \\ \' and \xHH escapes instead, so the
// line stays one line and the shell reads the very bytes back.
std::string shell_quote_line(std::string_view word);

}  // namespace mirel

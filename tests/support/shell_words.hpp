#pragma once
// Splits a command line a person copies from a terminal into the words a
// POSIX shell hands the program: blanks between words; '...' as it is;
// $'...' with \n \t \r \\ \' \" and \xHH; "..." with \" \\ \$ \`; a
// backslash outside quotes takes the next character. Nothing is expanded:
// a line that would need expansion ($, `, globs outside quotes) or that
// leaves a quote open gives nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::test {

std::optional<std::vector<std::string>> shell_words(std::string_view line);

}  // namespace mirel::test

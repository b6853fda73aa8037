#pragma once
// Small helpers shared by the files of this module.

#include <cerrno>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/agent/error.hpp"

namespace mirel::cfgutil {

bool is_valid_utf8(std::string_view s);
// Unicode white space trimmed at both ends (ASCII and the common multibyte
// spaces).
std::string_view trim(std::string_view s);
std::string ascii_lower(std::string_view s);
// An Io error of errno's kind with a message of our own.
CliError io_error(int err, std::string message);
std::string os_message(int err);  // "No such file or directory (os error 2)"
// Double-quoted with backslash escapes, as a debug list shows a name.
std::string quoted(std::string_view s);

}  // namespace mirel::cfgutil

#pragma once
// Small helpers shared by the files of this module.

#include <cerrno>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/error.hpp"

namespace mirel::cfgutil {

// An Io error of errno's kind with a message of our own.
CliError io_error(int err, std::string message);
std::string os_message(int err);  // "No such file or directory (os error 2)"

}  // namespace mirel::cfgutil

#pragma once
// Whole reads and writes on a file descriptor, retrying interrupted calls.

#include <expected>
#include <string>
#include <string_view>

namespace mirel::fdio {

// Everything up to end of input; the errno of a failed read otherwise.
std::expected<std::string, int> read_all(int fd);

// Writes all of `data`; false with errno set on failure (EIO when the system
// accepts nothing).
bool write_all(int fd, std::string_view data);

}  // namespace mirel::fdio

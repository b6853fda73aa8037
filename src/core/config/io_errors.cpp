#include "core/config/io_errors.hpp"

#include <cstring>

namespace mirel::cfgutil {

std::string os_message(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

CliError io_error(int err, std::string message) {
    return CliError::io(IoError{io_kind_from_errno(err), std::move(message)});
}


}  // namespace mirel::cfgutil

/*
 * Turns errno values into error text and CliError objects, and renders text as a quoted string
 * with its control characters escaped.
 */
#include "core/config/util.hpp"

#include <cstring>

namespace mirel::cfgutil {

std::string os_message(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

CliError io_error(int err, std::string message) {
    return CliError::io(IoError{io_kind_from_errno(err), std::move(message)});
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{{{:x}}}", static_cast<int>(c));
                else out += c;
        }
    }
    return out + "\"";
}

}  // namespace mirel::cfgutil

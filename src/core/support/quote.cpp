#include "core/support/quote.hpp"

#include <fmt/format.h>

namespace mirel {

std::string debug_quote(std::string_view s, bool escape_brackets) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            case '[':
            case ']':
                if (escape_brackets) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
                break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace mirel

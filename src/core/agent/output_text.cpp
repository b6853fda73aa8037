#include "core/agent/output_text.hpp"

#include "core/support/utf8.hpp"

namespace mirel::text {

std::string_view first_word(std::string_view s) {
    s = utf8::trim(s);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        const std::size_t n = utf8::decode(s, i, c);
        if (n == 0) {
            ++i;  // an invalid byte is part of the word
            continue;
        }
        if (utf8::is_white_space(c)) break;
        i += n;
    }
    return s.substr(0, i);
}

}  // namespace mirel::text

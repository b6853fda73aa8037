#pragma once
// In-place replacement of every occurrence of a text, left to right; the
// inserted text is never searched again. An empty pattern changes nothing.

#include <string>
#include <string_view>

namespace mirel::support {

inline void replace_all(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

}  // namespace mirel::support

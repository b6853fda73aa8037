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

// A family's stored top help for the running program: the first of the two
// usage lines ("  <executable> <command> [options]" over "  <unified>
// <command> [options]") names `prefix` and the second the dedicated
// executable, and every other "<executable> " becomes "<prefix> ".
inline std::string retarget_top_help(std::string text, std::string_view executable, std::string_view unified,
                                     std::string_view prefix) {
    if (prefix == executable) return text;
    const std::string usage_tail = " <command> [options]";
    const std::string primary = "\x01primary\x01", secondary = "\x01secondary\x01";
    replace_all(text, "  " + std::string(executable) + usage_tail + "\n  " + std::string(unified) + usage_tail,
                "  " + primary + usage_tail + "\n  " + secondary + usage_tail);
    replace_all(text, std::string(executable) + " ", std::string(prefix) + " ");
    replace_all(text, primary, prefix);
    replace_all(text, secondary, executable);
    return text;
}

}  // namespace mirel::support

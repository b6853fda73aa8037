/*
 * Text helpers that do not depend on the locale: case folding touches only A to Z, and the parsers
 * answer bad input with nullopt. parse_size_string splits its text into leading digits and a unit,
 * reads them through parse_plus_digits and lower, and scales the number by a shift.
 */
#include <limits>
#include "core/support/ascii.hpp"

namespace mirel::ascii {

namespace {
char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = lower_char(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_char(a[i]) != lower_char(b[i])) return false;
    return true;
}

std::optional<std::uint64_t> parse_plus_digits(std::string_view s, std::uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying: with max 255 and v 25, digit 5 gives (255 - 5) / 10 = 25 and
        // passes, while digit 6 gives 24 and is refused.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

namespace {
std::string_view trim_blanks(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::uint64_t> parse_size_string(std::string_view text) {
    std::string_view t = trim_blanks(text);
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // This also refuses a leading '+', which parse_plus_digits alone would accept.
    if (i == 0) return std::nullopt;
    auto n = parse_plus_digits(t.substr(0, i));
    if (!n) return std::nullopt;
    std::string unit = lower(trim_blanks(t.substr(i)));
    unsigned shift = 0;
    if (unit.empty() || unit == "b") shift = 0;
    else if (unit == "k" || unit == "kb" || unit == "kib") shift = 10;
    else if (unit == "m" || unit == "mb" || unit == "mib") shift = 20;
    else if (unit == "g" || unit == "gb" || unit == "gib") shift = 30;
    else if (unit == "t" || unit == "tb" || unit == "tib") shift = 40;
    else return std::nullopt;
    // The shift would silently drop high bits: for "t" the largest number let through is 2^24 - 1,
    // so "16777216T" is refused.
    if (shift && *n > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return *n << shift;
}

}  // namespace mirel::ascii

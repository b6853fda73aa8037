/*
 * Scores how alike two strings are, from 0.0 to 1.0, and folds case. One Jaro template serves both
 * scores: over raw bytes, or over decoded characters with a bonus for a shared beginning. Neither
 * score folds case itself.
 */
#include "core/support/similarity.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "core/support/utf8.hpp"

namespace mirel::text {

namespace {

std::vector<char32_t> chars(std::string_view s) { return utf8::decode_loose(s); }


// Lower case: ASCII and the Latin-1, Greek and Cyrillic capitals; other
// scripts (Chinese among them) have no case.
char32_t lower_char(char32_t c) {
    // 0xD7 (the multiplication sign) and the unassigned 0x3A2 lie inside the ranges but have no
    // lower case.
    bool shifted = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
                   (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F);
    if (shifted) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

std::string lower_case(std::string_view s) {
    std::string out;
    for (char32_t c : chars(s)) utf8::append(out, lower_char(c));
    return out;
}

namespace {

// Jaro similarity of two sequences of code units.
template <class C>
double jaro_of(std::span<const C> s1, std::span<const C> s2) {
    if (s1.empty() && s2.empty()) return 1.0;
    if (s1.empty() || s2.empty()) return 0.0;
    // Equal units match only this far apart: two lengths of 6 give 6 / 2 - 1 = 2. Short inputs
    // stay at 0 instead of wrapping below it.
    std::size_t range = std::max(s1.size(), s2.size()) / 2;
    range = range > 0 ? range - 1 : 0;
    std::vector<bool> m1(s1.size()), m2(s2.size());
    std::size_t matches = 0;
    for (std::size_t i = 0; i < s1.size(); ++i) {
        std::size_t lo = i > range ? i - range : 0, hi = std::min(i + range + 1, s2.size());
        for (std::size_t j = lo; j < hi; ++j)
            if (!m2[j] && s1[i] == s2[j]) {
                m1[i] = m2[j] = true;
                ++matches;
                break;
            }
    }
    if (matches == 0) return 0.0;
    // Walks the matched units of both sides in order; each side has the same number marked, so k
    // stays in bounds. t counts the pairs that differ, two per swap: "MARTHA" and "MARHTA" have 6
    // matches and t = 2, giving (1 + 1 + 5/6) / 3 = 0.944.
    std::size_t t = 0, k = 0;
    for (std::size_t i = 0; i < s1.size(); ++i) {
        if (!m1[i]) continue;
        while (!m2[k]) ++k;
        if (s1[i] != s2[k]) ++t;
        ++k;
    }
    double m = static_cast<double>(matches);
    return (m / s1.size() + m / s2.size() + (m - t / 2.0) / m) / 3.0;
}

}  // namespace

double jaro_bytes(std::string_view a, std::string_view b) {
    return jaro_of<char>(a, b);
}

double jaro_winkler(std::string_view a, std::string_view b) {
    auto s1 = chars(a), s2 = chars(b);
    double jaro = jaro_of<char32_t>(s1, s2);
    if (s1.empty() || s2.empty() || jaro <= 0.7) return jaro;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < s1.size() && prefix < s2.size() && s1[prefix] == s2[prefix]) ++prefix;
    // At most four characters count, so the bonus closes at most 0.4 of the gap to 1.0. With "MAR"
    // shared, 0.944 becomes 0.944 + 0.3 * 0.056 = 0.961.
    return jaro + 0.1 * prefix * (1.0 - jaro);
}

}  // namespace mirel::text

/*
 * Turns UTF-8 bytes into scalars and back, with decode() as the strict check that the validating,
 * replacing, escaping and trimming functions walk through text with; decode_loose() goes by the
 * lead byte instead. Callers of decode() advance by the returned length and must handle 0
 * themselves, by giving up or by stepping one byte, or their loop would not move. The escaping
 * functions pass over runs of printable ASCII in bulk before decoding. Nothing is kept between
 * calls, and trim() returns a view into its argument, whose bytes must outlive it.
 */
#include "core/support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace mirel::utf8 {

std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t n;
    char32_t v;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        v = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        v = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        v = b & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so that s[i + k] stays inside the text when a lead byte promises
    // more than is left.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    // Each length has a smallest value it may hold, which rules out overlong forms: C1 BF gives (1
    // << 6) | 0x3F = 0x7F, below 0x80, so it is refused.
    if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || v > 0x10FFFF ||
        (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    cp = v;
    return n;
}

namespace {

// Index of the first byte at or after `i` that is not plain printable ASCII
// (or s.size()); eight bytes at a time over long runs.
std::size_t skip_printable_ascii(std::string_view s, std::size_t i) {
    while (i + 8 <= s.size()) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        // A byte below 0x20, at or above 0x7F, sets its high bit in one of these.
        const std::uint64_t low = (w - ones * 0x20) & ~w;
        // Adding 1 lifts 0x7F to 0x80. A chain of carries or borrows into later bytes starts only
        // at a byte that is itself flagged, so the word passes exactly when all eight bytes are
        // printable.
        const std::uint64_t high = w + ones * 0x01;
        if (((low | high | w) & highs) != 0) break;
        i += 8;
    }
    // Finds the exact stop inside a word that failed, and covers the end when fewer than eight
    // bytes remain.
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b >= 0x7F) break;
        ++i;
    }
    return i;
}

}  // namespace

bool valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = decode(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t n = decode(s, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is given up, so a good character right behind it survives: E4 41
            // becomes U+FFFD and then A.
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::optional<std::vector<char32_t>> decode_all(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const std::size_t n = decode(s, i, c);
        if (n == 0) return std::nullopt;
        out.push_back(c);
        i += n;
    }
    return out;
}

std::optional<char32_t> single_char(std::string_view s) {
    char32_t c;
    // A failed decode gives 0, which cannot equal the size of a text that is not empty.
    if (s.empty() || decode(s, 0, c) != s.size()) return std::nullopt;
    return c;
}

std::vector<char32_t> decode_loose(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        // Reading the lead byte alone keeps the loop in bounds; what followed it is then read
        // afresh.
        if (i + n > s.size()) n = 1;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(n == 1 && b >= 0x80 ? 0xFFFD : cp);
        i += n;
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string encode(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    std::string out;
    append(out, c);
    return out;
}

bool needs_escape(std::string_view s, bool keep_line_feeds) {
    for (std::size_t i = skip_printable_ascii(s, 0); i < s.size(); i = skip_printable_ascii(s, i)) {
        char32_t c;
        const std::size_t n = decode(s, i, c);
        if (n == 0) return true;
        // A carriage return counts even when line feeds are kept, since escape_controls() then
        // either drops it or writes it as \r.
        if (is_control(c) && c != '\t' && !(keep_line_feeds && c == '\n')) return true;
        i += n;
    }
    return false;
}

std::string escape_controls(std::string_view s, bool keep_line_feeds) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t run = skip_printable_ascii(s, i);
        out.append(s.substr(i, run - i));
        i = run;
        if (i == s.size()) break;
        char32_t c;
        const std::size_t n = decode(s, i, c);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Moved on before the branches, so s[i] in the carriage-return test is the byte after it.
        i += n;
        if (!is_control(c) || c == '\t' || (keep_line_feeds && c == '\n')) {
            append(out, c);
        } else if (keep_line_feeds && c == '\r' && i < s.size() && s[i] == '\n') {
            // A CR LF line end is a line end.
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == 0) {
            out += "\\0";
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u{";
            if (c >= 0x10) out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
            out.push_back('}');
        }
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        char32_t c;
        const std::size_t n = decode(s, start, c);
        if (n == 0 || !is_white_space(c)) break;
        start += n;
    }
    // Back: step to the start of the last scalar (over continuation bytes).
    std::size_t end = s.size();
    while (end > start) {
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
        char32_t c;
        const std::size_t n = decode(s, b, c);
        // The sequence must end exactly at `end`: for E3 80 80 80 the step back lands on E3, whose
        // three bytes stop one short, so the stray byte stays and trimming ends.
        if (n == 0 || b + n != end || !is_white_space(c)) break;
        end = b;
    }
    return s.substr(start, end - start);
}

}  // namespace mirel::utf8

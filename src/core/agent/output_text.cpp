#include "core/agent/output_text.hpp"

namespace mirel::text {

namespace {

// Decodes one scalar at s[i]; returns its length in bytes, 0 when invalid.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    out = cp;
    return len;
}

}  // namespace

std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const std::size_t n = decode_one(s, i, c);
        if (n == 0) return std::nullopt;
        out.push_back(c);
        i += n;
    }
    return out;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
    // Front: walk scalars while they are white space.
    std::size_t start = 0;
    while (start < s.size()) {
        char32_t c;
        const std::size_t n = decode_one(s, start, c);
        if (n == 0 || !is_unicode_whitespace(c)) break;
        start += n;
    }
    // Back: step to the start of the last scalar (skip continuation bytes).
    std::size_t end = s.size();
    while (end > start) {
        std::size_t b = end - 1;
        while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
        char32_t c;
        const std::size_t n = decode_one(s, b, c);
        if (n == 0 || b + n != end || !is_unicode_whitespace(c)) break;
        end = b;
    }
    return s.substr(start, end - start);
}

std::string_view first_word(std::string_view s) {
    s = trim_unicode(s);
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        const std::size_t n = decode_one(s, i, c);
        if (n == 0) {
            ++i;  // an invalid byte is part of the word
            continue;
        }
        if (is_unicode_whitespace(c)) break;
        i += n;
    }
    return s.substr(0, i);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

}  // namespace mirel::text

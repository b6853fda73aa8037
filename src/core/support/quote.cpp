/*
 * Renders arbitrary text for two kinds of reader: a person looking at an error message, through
 * debug_quote, and a shell, through the other two. shell_quote_line passes a word without control
 * characters or broken UTF-8 on to shell_quote and builds the $'...' form itself for the rest.
 * Nothing is shared between calls.
 */
#include "core/support/quote.hpp"

#include <fmt/format.h>

#include "core/support/utf8.hpp"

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

namespace mirel {

std::string shell_quote(std::string_view word) {
    auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
    };
    // An empty word must come out as '' or the shell would drop the argument.
    bool safe = !word.empty();
    for (unsigned char c : word) safe = safe && plain(c);
    if (safe) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        // No escape works inside single quotes, so the quote is closed, written escaped and opened
        // again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string shell_quote_line(std::string_view word) {
    bool plain = true;
    for (std::size_t i = 0; i < word.size() && plain;) {
        char32_t c;
        const std::size_t n = utf8::decode(word, i, c);
        plain = n > 0 && !utf8::is_control(c);
        i += n;
    }
    if (plain) return shell_quote(word);
    std::string out = "$'";
    for (std::size_t i = 0; i < word.size();) {
        char32_t c;
        const std::size_t n = utf8::decode(word, i, c);
        if (n == 0 || utf8::is_control(c)) {
            // A byte that does not decode is taken alone, and decoding resumes at the next one.
            const std::size_t bytes = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < bytes; ++k) {
                const auto b = static_cast<unsigned char>(word[i + k]);
                if (b == '\n') out += "\\n";
                else if (b == '\t') out += "\\t";
                else if (b == '\r') out += "\\r";
                else out += fmt::format("\\x{:02x}", b);
            }
            i += bytes;
            continue;
        }
        if (c == '\'' || c == '\\') out += '\\';
        out.append(word.substr(i, n));
        i += n;
    }
    out += '\'';
    return out;
}

}  // namespace mirel

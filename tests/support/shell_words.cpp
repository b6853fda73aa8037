/*
 * Splits a command line in one pass, where each turn of the loop takes a blank, a whole quoted
 * part or a single character. All quoted and plain parts append to the same word until a blank
 * ends it, so a'b c'"d" is the one word ab cd. Whatever cannot be taken literally ends the pass
 * with nullopt, and the words found so far are dropped.
 */
#include "support/shell_words.hpp"

namespace mirel::test {

namespace {

// Gives 0 to 15, or -1 for any other character; f is 5 + 10 = 15.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::vector<std::string>> shell_words(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word: '' yields one empty word, a run of blanks none.
    bool in_word = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            // The word may have been moved from, so it is cleared before it is used again.
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        in_word = true;
        if (c == '\'') {
            const auto end = s.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
            i += 2;
            for (;;) {
                if (i >= s.size()) return std::nullopt;
                const char d = s[i++];
                if (d == '\'') break;
                if (d != '\\') {
                    word.push_back(d);
                    continue;
                }
                if (i >= s.size()) return std::nullopt;
                const char e = s[i++];
                switch (e) {
                    case 'n': word.push_back('\n'); break;
                    case 't': word.push_back('\t'); break;
                    case 'r': word.push_back('\r'); break;
                    case '\\':
                    case '\'':
                    case '"': word.push_back(e); break;
                    case 'x': {
                        // Takes one or two digits: \x41 is 4 * 16 + 1 = 65, the letter A, and a
                        // third digit would be plain text.
                        int v = 0, n = 0;
                        while (n < 2 && i < s.size() && hex_digit(s[i]) >= 0) v = v * 16 + hex_digit(s[i++]), ++n;
                        if (n == 0) return std::nullopt;
                        word.push_back(static_cast<char>(v));
                        break;
                    }
                    default: return std::nullopt;  // an escape these lines never use
                }
            }
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= s.size()) return std::nullopt;
                const char d = s[i++];
                if (d == '"') break;
                if (d == '$' || d == '`') return std::nullopt;
                // A backslash before any other character stays in the word, so "\d" gives both the
                // backslash and the d.
                if (d == '\\' && i < s.size() && std::string_view("\"\\$`").find(s[i]) != std::string_view::npos)
                    word.push_back(s[i++]);
                else
                    word.push_back(d);
            }
        } else if (c == '\\') {
            if (i + 1 >= s.size()) return std::nullopt;
            word.push_back(s[i + 1]);
            i += 2;
        } else if (std::string_view("$`*?[|&;<>()\n~#{}!").find(c) != std::string_view::npos) {
            // Refused anywhere outside quotes, even where a shell would take the character
            // literally, such as # inside a word.
            return std::nullopt;
        } else {
            word.push_back(c);
            ++i;
        }
    }
    // The last word has no blank after it to store it.
    if (in_word) words.push_back(std::move(word));
    return words;
}

}  // namespace mirel::test

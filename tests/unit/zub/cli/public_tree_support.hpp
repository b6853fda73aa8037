#pragma once
// Parsing argv after the public family word, and splitting printed example
// lines into words, for the command-line tests of this module.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zub/cli/command_tree.hpp"

namespace mirel::zub::cli::test {

inline const mirel::cli::CommandSpec& public_root() {
    static const mirel::cli::CommandSpec r{.name = "qo-zub", .subcommands = public_command_specs()};
    return r;
}

inline std::expected<QoZubCommand, ParseError> read_public(std::vector<std::string> words) {
    words.insert(words.begin(), "qo-zub");
    auto m = mirel::cli::parse(public_root(), words);
    if (!m) return std::unexpected(m.error());
    return qo_zub_command_from_arg_matches(*m);
}

// Splits an example line the way a POSIX shell would for these simple
// lines: blanks separate words, quotes group; a pipe or redirection ends
// the command.
inline std::vector<std::string> shell_words(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    bool have = false;
    char quote = 0;
    for (char ch : line) {
        if (quote) {
            if (ch == quote) quote = 0;
            else cur += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch, have = true;
        } else if (ch == ' ') {
            if (have) out.push_back(cur), cur.clear(), have = false;
        } else if (ch == '|' || ch == '>') {
            break;
        } else {
            cur += ch, have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

}  // namespace mirel::zub::cli::test

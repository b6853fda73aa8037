/*
 * Builds shell completion scripts for bash, zsh, fish and PowerShell from one CompletionFamily.
 * Each builder pastes the family's names and words into a fixed template and returns text; nothing
 * is written or run here. Flags reach the bash, zsh and fish output but not the PowerShell one.
 * The fish script is the joined form of a list of lines that callers can also take on its own.
 */
#include "core/agent/completion_script.hpp"

#include <fmt/format.h>

namespace mirel {

namespace {

// The separator is added only once the output holds something, so leading empty items leave none
// behind: {"", "a", "b"} with "," gives "a,b".
std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += sep;
        out += i;
    }
    return out;
}

}  // namespace

std::string bash_completion_script(const CompletionFamily& f) {
    // With flags, the generated script decides while completing: a current word that starts with
    // '-' is matched against the flags, anything else against the words.
    std::string reply = f.flags.empty()
                            ? fmt::format("  COMPREPLY=( $(compgen -W \"{}\" -- \"$cur\") )\n", join(f.words, " "))
                            : fmt::format("  if [[ \"$cur\" == -* ]]; then\n"
                                          "    COMPREPLY=( $(compgen -W \"{}\" -- \"$cur\") )\n"
                                          "  else\n"
                                          "    COMPREPLY=( $(compgen -W \"{}\" -- \"$cur\") )\n"
                                          "  fi\n",
                                          join(f.flags, " "), join(f.words, " "));
    // Doubled braces come out as single literal ones. The reply goes in as an argument, so its own
    // text is not formatted a second time.
    std::string s = fmt::format(
        "{0}() {{\n"
        "  local cur=\"${{COMP_WORDS[COMP_CWORD]}}\"\n"
        "  if [[ \"${{COMP_WORDS[0]}}\" == \"mirel-cli\" ]]; then\n"
        "    if [[ \"$COMP_CWORD\" -eq 1 ]]; then\n"
        "      COMPREPLY=( $(compgen -W \"{1}\" -- \"$cur\") )\n"
        "      return\n"
        "    fi\n"
        "    [[ \"${{COMP_WORDS[1]}}\" == \"{1}\" ]] || return\n"
        "  fi\n"
        "{3}"
        "}}\n"
        "complete -F {0} {1}\n"
        "complete -F {0} {2}\n"
        "complete -F {0} mirel-cli",
        f.function_name, f.family_word, f.dedicated_name, reply);
    if (f.final_line_feed) s += "\n";
    return s;
}

std::string zsh_completion_script(const CompletionFamily& f) {
    std::string s = fmt::format("#compdef {} {} mirel-cli\n_arguments '1:command:({} {})'", f.family_word,
                                f.dedicated_name, f.family_word, join(f.words, " "));
    if (!f.flags.empty()) s += fmt::format(" '*::flag:({})'", join(f.flags, " "));
    if (f.final_line_feed) s += "\n";
    return s;
}

std::vector<std::string> fish_completion_lines(const CompletionFamily& f) {
    std::vector<std::string> lines;
    const std::string family_line = fmt::format("complete -c mirel-cli -f -a {}", f.family_word);
    if (f.fish_family_line_first) lines.push_back(family_line);
    for (const auto& w : f.words) {
        lines.push_back(fmt::format("complete -c {} -f -a {}", f.family_word, w));
        lines.push_back(fmt::format("complete -c {} -f -a {}", f.dedicated_name, w));
        lines.push_back(fmt::format("complete -c mirel-cli -n '__fish_seen_subcommand_from {}' -f -a {}", f.family_word, w));
    }
    if (!f.fish_family_line_first) lines.push_back(family_line);
    for (const auto& flag : f.flags) {
        // Fish's -l wants the long name without dashes: "--output" becomes "output". A flag needs
        // some character other than '-', or substr throws std::out_of_range.
        auto bare = flag.substr(flag.find_first_not_of('-'));
        lines.push_back(fmt::format("complete -c {} -l {}", f.family_word, bare));
        lines.push_back(fmt::format("complete -c {} -l {}", f.dedicated_name, bare));
    }
    return lines;
}

std::string fish_completion_script(const CompletionFamily& f) { return join(fish_completion_lines(f), "\n"); }

std::string powershell_completion_script(const CompletionFamily& f) {
    std::vector<std::string> quoted;
    for (const auto& w : f.words) {
        std::string q;
        // Inside a single-quoted PowerShell string a quote is written twice, so it's becomes
        // 'it''s'.
        for (char c : w) q += c == '\'' ? std::string("''") : std::string(1, c);
        quoted.push_back("'" + q + "'");
    }
    // This script ends with a line feed whatever final_line_feed says.
    return fmt::format(
        "Register-ArgumentCompleter -Native -CommandName {0},{1},mirel-cli -ScriptBlock {{\n"
        "  param($wordToComplete, $commandAst, $cursorPosition)\n"
        "  @('{0}',{2}) | Where-Object {{ $_ -like \"$wordToComplete*\" }} | ForEach-Object {{ "
        "[System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_) }}\n"
        "}}\n",
        f.family_word, f.dedicated_name, join(quoted, ","));
}

}  // namespace mirel

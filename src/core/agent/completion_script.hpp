#pragma once
// Shell completion scripts of a command family: the family word completes
// under its dedicated executable, under the unified `mirel-cli` after the
// family word, and the family word itself after `mirel-cli`.

#include <string>
#include <vector>

namespace mirel {

struct CompletionFamily {
    std::string family_word;     // "qo-zub", "qo-filaro"
    std::string dedicated_name;  // "qo-zub-cli", "qo-filaro-cli"
    std::string function_name;   // the bash function, "_zub_complete"
    std::vector<std::string> words;
    // Global options offered after "-"; none: the scripts complete words only.
    std::vector<std::string> flags;
    // Whether the bash and zsh scripts end with a line feed.
    bool final_line_feed = true;
    // Whether the fish script offers the family word after mirel-cli first.
    bool fish_family_line_first = false;
};

std::string bash_completion_script(const CompletionFamily& f);
std::string zsh_completion_script(const CompletionFamily& f);
// Three lines per word (family word, dedicated name, mirel-cli after the
// family word), then the family word after mirel-cli, then the flags.
std::vector<std::string> fish_completion_lines(const CompletionFamily& f);
std::string fish_completion_script(const CompletionFamily& f);
std::string powershell_completion_script(const CompletionFamily& f);

}  // namespace mirel

#include "zub/handler/meta/completion.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "zub/handler/common.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::handler::meta {

namespace {

constexpr std::string_view kGlobalFlags[] = {"--profile", "--region",  "--endpoint", "--control-endpoint", "--output",
                                             "--query",   "--dry-run", "--describe", "--yes",              "--confirm",
                                             "--no-color", "--verbose", "--quiet",   "--help",             "--version"};

void collect(const CommandTreeNode& n, std::set<std::string>& out) {
    out.insert(n.name);
    for (const auto& s : n.subcommands) collect(s, out);
}

std::vector<std::string> command_words() {
    std::set<std::string> words;
    for (const auto& row : registry::command_table()) words.insert(std::string(row.name));
    for (const auto& n : registry::command_tree_nodes()) collect(n, words);
    return {words.begin(), words.end()};
}

std::string join(const auto& items, std::string_view sep) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += sep;
        out += i;
    }
    return out;
}

std::string bash_script(const std::vector<std::string>& words) {
    return fmt::format(
        "_zub_complete() {{\n"
        "  local cur=\"${{COMP_WORDS[COMP_CWORD]}}\"\n"
        "  if [[ \"${{COMP_WORDS[0]}}\" == \"mirel-cli\" ]]; then\n"
        "    if [[ \"$COMP_CWORD\" -eq 1 ]]; then\n"
        "      COMPREPLY=( $(compgen -W \"qo-zub\" -- \"$cur\") )\n"
        "      return\n"
        "    fi\n"
        "    [[ \"${{COMP_WORDS[1]}}\" == \"qo-zub\" ]] || return\n"
        "  fi\n"
        "  if [[ \"$cur\" == -* ]]; then\n"
        "    COMPREPLY=( $(compgen -W \"{}\" -- \"$cur\") )\n"
        "  else\n"
        "    COMPREPLY=( $(compgen -W \"{}\" -- \"$cur\") )\n"
        "  fi\n"
        "}}\n"
        "complete -F _zub_complete qo-zub\n"
        "complete -F _zub_complete qo-zub-cli\n"
        "complete -F _zub_complete mirel-cli\n",
        join(kGlobalFlags, " "), join(words, " "));
}

std::string zsh_script(const std::vector<std::string>& words) {
    return fmt::format("#compdef qo-zub qo-zub-cli mirel-cli\n_arguments '1:command:(qo-zub {})' '*::flag:({})'\n",
                       join(words, " "), join(kGlobalFlags, " "));
}

std::string fish_script(const std::vector<std::string>& words) {
    std::vector<std::string> lines;
    for (const auto& w : words) {
        lines.push_back("complete -c qo-zub -f -a " + w);
        lines.push_back("complete -c qo-zub-cli -f -a " + w);
        lines.push_back("complete -c mirel-cli -n '__fish_seen_subcommand_from qo-zub' -f -a " + w);
    }
    lines.push_back("complete -c mirel-cli -f -a qo-zub");
    for (auto f : kGlobalFlags) {
        auto bare = f.substr(f.find_first_not_of('-'));
        lines.push_back(fmt::format("complete -c qo-zub -l {}", bare));
        lines.push_back(fmt::format("complete -c qo-zub-cli -l {}", bare));
    }
    return join(lines, "\n");
}

std::string powershell_script(const std::vector<std::string>& words) {
    std::vector<std::string> quoted;
    for (const auto& w : words) {
        std::string q;
        for (char c : w) q += c == '\'' ? std::string("''") : std::string(1, c);
        quoted.push_back("'" + q + "'");
    }
    return fmt::format(
        "Register-ArgumentCompleter -Native -CommandName qo-zub,qo-zub-cli,mirel-cli -ScriptBlock {{\n"
        "  param($wordToComplete, $commandAst, $cursorPosition)\n"
        "  @('qo-zub',{}) | Where-Object {{ $_ -like \"$wordToComplete*\" }} | ForEach-Object {{ "
        "[System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_) }}\n"
        "}}\n",
        join(quoted, ","));
}

}  // namespace

Result<CompletionOutput> completion_command(std::string_view shell) {
    std::string name(shell);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    auto words = command_words();
    std::string script;
    if (name == "bash") script = bash_script(words);
    else if (name == "zsh") script = zsh_script(words);
    else if (name == "fish") script = fish_script(words);
    else if (name == "powershell" || name == "pwsh") script = powershell_script(words);
    else
        return fail(CliError::validation(
            fmt::format("unsupported completion shell '{}': expected bash, zsh, fish, or powershell", name)));
    return CompletionOutput{name, std::move(script), words.size()};
}

Result<int> handle_completion_command(GlobalArgs& g, const cli::CompletionArgs& args) {
    if (g.describe) {
        auto d = describe_command_metadata("qo-zub completion");
        if (!d) return fail(CliError::validation("no metadata registered for qo-zub completion"));
        if (auto r = output_result(g, Envelope::make_success("qo-zub completion", to_value(*d))); !r)
            return fail(r.error());
        return 0;
    }
    auto out = completion_command(args.shell);
    if (!out) return fail(out.error());
    if (auto r = output_result(g, Envelope::make_success("qo-zub completion", to_value(*out))); !r)
        return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::meta

/*
 * Writes shell completion scripts from the command registry. The command words are gathered from
 * the table and the tree into one flat sorted list, joined with the global flags into a family
 * record, and handed to the script generator of the requested shell. The handler either prints
 * that result or, with --describe, the command's metadata.
 */
#include "zub/handler/meta/completion.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/completion_script.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::handler::meta {

namespace {

// A separate list from the command words; a new global flag has to be added here before completion
// offers it.
constexpr std::string_view kGlobalFlags[] = {"--profile", "--region",  "--endpoint", "--control-endpoint", "--output",
                                             "--query",   "--dry-run", "--describe", "--yes",              "--confirm",
                                             "--no-color", "--verbose", "--quiet",   "--help",             "--version"};

// Adds a node's name and then those of its subcommands, at any depth.
void collect(const CommandTreeNode& n, std::set<std::string>& out) {
    out.insert(n.name);
    for (const auto& s : n.subcommands) collect(s, out);
}

// The set removes duplicates and sorts, so a name such as "list" used under several groups appears
// once and the script text has a stable order.
std::vector<std::string> command_words() {
    std::set<std::string> words;
    for (const auto& row : registry::command_table()) words.insert(std::string(row.name));
    for (const auto& n : registry::command_tree_nodes()) collect(n, words);
    return {words.begin(), words.end()};
}

CompletionFamily zub_completion_family() {
    return CompletionFamily{"qo-zub", "qo-zub-cli", "_zub_complete", command_words(),
                            std::vector<std::string>(std::begin(kGlobalFlags), std::end(kGlobalFlags)), true};
}

}  // namespace

// Unknown shells are refused with a validation error that lists the accepted names.
Result<CompletionOutput> completion_command(std::string_view shell) {
    std::string name(shell);
    // Lowers ASCII letters only, independent of the locale. "PWSH" becomes "pwsh", which selects
    // the PowerShell script and is also the name reported back.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const CompletionFamily family = zub_completion_family();
    std::string script;
    if (name == "bash") script = bash_completion_script(family);
    else if (name == "zsh") script = zsh_completion_script(family);
    else if (name == "fish") script = fish_completion_script(family);
    else if (name == "powershell" || name == "pwsh") script = powershell_completion_script(family);
    else
        return fail(CliError::validation(
            fmt::format("unsupported completion shell '{}': expected bash, zsh, fish, or powershell", name)));
    return CompletionOutput{name, std::move(script), family.words.size()};
}

Result<int> handle_completion_command(GlobalArgs& g, const cli::CompletionArgs& args) {
    // Describing returns before the shell name is looked at, so an unsupported shell is no error
    // here.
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

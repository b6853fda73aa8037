#include "app/handlers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "core/agent/output.hpp"
#include "core/config/config_command.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/config_args.hpp"

namespace mirel::app {

namespace {

// Both trees declare the config actions; a reading error ends the run the
// way the main parser's errors do.
Result<int> run_config(GlobalArgs& g, std::expected<ConfigCommand, cli::ParseError> cmd) {
    if (!cmd) handle_clap_error(unified_form(mirel::process_args()), cmd.error());
    return config_command(g, *cmd);
}

}  // namespace

void register_builtin_handlers() {
    register_public_handler("qo-zub config", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
        if (!cmd.action || !cmd.matches) return run_config(g, ConfigCommand{});
        auto action = zub::cli::config_action_from_matches(*cmd.action, *cmd.matches);
        if (!action) return run_config(g, std::unexpected(action.error()));
        return run_config(g, ConfigCommand{std::move(*action)});
    });
    register_family_handler("zub config", [](GlobalArgs& g, Cli& cli) {
        if (!cli.command_matches) return run_config(g, ConfigCommand{});
        return run_config(g, zub::cli::config_command_from_matches(*cli.command_matches));
    });
}

bool is_known_public_command(std::string_view candidate, std::string_view first_word) {
    constexpr std::string_view kRoot = "qo-zub ";
    if (!candidate.starts_with(kRoot)) return false;
    std::string_view rest = candidate.substr(kRoot.size());
    auto sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    if (word != first_word || !zub::cli::has_subcommand(word)) return false;
    if (sp == std::string_view::npos) return true;
    std::string_view verb = rest.substr(sp + 1);
    auto verbs = zub::cli::group_verbs(word);
    return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

void install_output_hooks() {
    OutputHooks hooks;
    hooks.is_known_command = is_known_public_command;
    // No localisation hook yet: the help phrase table replaces substrings,
    // which would also rewrite object keys and paths inside results.
    set_output_hooks(std::move(hooks));
}

}  // namespace mirel::app

#include "app/handlers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/describe_roots.hpp"
#include "app/run.hpp"
#include "core/agent/output.hpp"
#include "core/config/config_command.hpp"
#include "filaro/handler/auth.hpp"
#include "filaro/handler/auth_mode.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/config_args.hpp"

namespace mirel::app {

namespace {

std::optional<ConfigActionKind> action_kind(std::string_view word) {
    if (word == "init") return ConfigActionKind::Init;
    if (word == "show") return ConfigActionKind::Show;
    if (word == "set") return ConfigActionKind::Set;
    return std::nullopt;
}

// The command trees hand `config` its words as open trailing arguments; read
// them against the config rows. A usage error ends the run the way the main
// parser's errors do, except under --describe, which needs only the action.
Result<int> run_config(GlobalArgs& g, std::string_view usage_name, const std::vector<std::string>& words) {
    auto cmd = zub::cli::read_config_command(usage_name, words);
    if (!cmd && g.describe) {
        ConfigCommand bare;
        if (!words.empty())
            if (auto kind = action_kind(words.front())) bare.action = ConfigAction{.kind = *kind};
        return config_command(g, bare);
    }
    if (!cmd) handle_clap_error(unified_form(mirel::process_args()), cmd.error());
    return config_command(g, *cmd);
}

std::vector<std::string> open_words(const cli::Matches* m) {
    return m ? m->values("args") : std::vector<std::string>{};
}

}  // namespace

void register_builtin_handlers() {
    register_public_handler("qo-zub config", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
        std::vector<std::string> words;
        if (cmd.action) {
            words.push_back(*cmd.action);
            auto rest = open_words(cmd.matches.get());
            words.insert(words.end(), rest.begin(), rest.end());
        }
        return run_config(g, "mirel-cli qo-zub config", words);
    });
    register_family_handler("zub config", [](GlobalArgs& g, Cli& cli) {
        return run_config(g, "mirel-cli zub config", open_words(cli.command_matches.get()));
    });
    register_family_handler("qo-filaro auth", [](GlobalArgs& g, Cli& cli) -> Result<int> {
        const auto* cmd = cli.drive_cmd ? std::get_if<filaro::cli::AuthCommand>(&*cli.drive_cmd) : nullptr;
        if (!cmd) return fail(CliError::unknown("the auth command was not read"));
        std::optional<filaro::FilaroAuthMode> mode;
        if (cli.auth_mode) {
            auto m = filaro::parse_filaro_auth_mode_arg(*cli.auth_mode, "command line");
            if (!m) return fail(m.error());
            mode = *m;
        }
        filaro::AuthRuntime rt;
        rt.env = Environment::from_process();
        rt.describe = describe_hooks().filaro_command;
        return filaro::auth_command(g, mode, *cmd, rt);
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

/*
 * Connects command names to the code that runs them. register_builtin_handlers fills the handler
 * tables, under keys such as qo-zub bucket, along with the registry lookups and the describe
 * hooks; install_output_hooks does the same for the output pipeline. The handlers are thin
 * adapters: they take what the parser left in the command, build the input type of the module
 * concerned and return its exit status or error. All this is process-wide state, so both functions
 * must run before a command is dispatched.
 */
#include "app/handlers.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/describe_roots.hpp"
#include "app/internal_utilities.hpp"
#include "app/run.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/listing/cat.hpp"
#include "filaro/handler/listing/du.hpp"
#include "filaro/handler/listing/find.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/listing/namespace_ops.hpp"
#include "filaro/handler/entry/plans.hpp"
#include "filaro/handler/transfer/transfer_cp.hpp"
#include "core/agent/output.hpp"
#include "core/config/config_command.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/entry/dispatch.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/auth_mode.hpp"
#include "zub/cli/command_tree.hpp"
#include "zub/cli/config_args.hpp"
#include "zub/handler/advanced/operation.hpp"
#include "zub/handler/bucket/bucket.hpp"
#include "zub/handler/bucket_config/operation.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/meta/api.hpp"
#include "zub/handler/meta/completion.hpp"
#include "zub/handler/meta/serve.hpp"
#include "zub/handler/multipart/multipart.hpp"
#include "zub/handler/object/object.hpp"
#include "zub/handler/turbo/turbo.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/force_guard.hpp"
#include "zub/handler/meta/skill.hpp"
#include "zub/registry/localize.hpp"
#include "app/help.hpp"
#include "app/usage_exit.hpp"
#include "internal/high_level.hpp"
#include "internal/localize.hpp"

namespace mirel::app {

namespace {

// Both trees declare the config actions; a reading error ends the run the
// way the main parser's errors do.
Result<int> run_config(GlobalArgs& g, std::expected<ConfigCommand, cli::ParseError> cmd) {
    // handle_clap_error has to end the process, since the next line dereferences cmd without
    // another check. It gets the unified argument list, so zub-cli config and mirel-cli zub config
    // report from the same words.
    if (!cmd) handle_clap_error(unified_form(mirel::process_args()), cmd.error());
    return config_command(g, *cmd);
}

// The registry as the group handlers consult it.
zub::handler::RegistryLookups registry_lookups() {
    namespace reg = zub::registry;
    zub::handler::RegistryLookups l;
    // One table is enough for a path to count as known; api_lookup below shows that a tree entry
    // can lack a capability row.
    l.knows_command = [](std::string_view path) {
        return reg::capability_row_for_command(path, false).has_value() || reg::find_command_tree_entry(path).has_value();
    };
    l.describe_command_metadata = [](std::string_view path) { return reg::describe_command_metadata(path); };
    // Turns the guard's result round: nullopt means that the command may go on, and a value is the
    // command field of the guard's error.
    l.registry_guard = [](std::string_view command, bool force) -> std::optional<std::string> {
        auto r = reg::enforce_registry_guards(command, force);
        if (r) return std::nullopt;
        return r.error().command;
    };
    l.api_lookup = [](std::string_view group, std::string_view action,
                      std::string_view command) -> Result<std::optional<nlohmann::json>> {
        // An explicit alias for group and action wins over the command tree. An alias without a
        // capability row is an error and not a miss, so a gap between the tables shows up instead
        // of falling through to the second lookup.
        if (const auto* entry = reg::explicit_row_alias_lookup(group, action)) {
            auto row = reg::capability_row_for_command(entry->command, true);
            if (!row)
                return fail(CliError::validation(
                    fmt::format("registry capability '{}' has no capability row projection", entry->command)));
            return nlohmann::json{{"mode_kind", "capability"},
                                  {"command", entry->command},
                                  {"layer", command_layer_name(entry->layer)},
                                  {"capability_row", to_value(*row)},
                                  {"capability", reg::to_value(*entry)}};
        }
        // Second choice, by the full command text. The answer is marked command instead of
        // capability in mode_kind and carries the tree node, and its layer comes from the
        // capability row.
        if (auto node = reg::find_command_tree_entry(command)) {
            auto row = reg::capability_row_for_command(node->command, true);
            if (!row)
                return fail(CliError::validation(fmt::format(
                    "command '{}' is discoverable but has no registry capability metadata", node->command)));
            return nlohmann::json{{"mode_kind", "command"},
                                  {"command", node->command},
                                  {"layer", row->layer},
                                  {"capability_row", to_value(*row)},
                                  {"command_metadata", to_value(*node)}};
        }
        // Success with an empty optional means that neither table knows the command; callers must
        // keep this apart from an error.
        return std::optional<nlohmann::json>{};
    };
    return l;
}

}  // namespace

// Apart from the loop over the internal words, the lambdas capture nothing and get their command
// as an argument, so they can be stored for the whole run.
void register_builtin_handlers() {
    filaro::register_filaro_listing();
    filaro::register_filaro_cat();
    filaro::register_filaro_find();
    filaro::register_filaro_namespace_ops();
    filaro::register_filaro_du();
    filaro::register_filaro_plans();
    filaro::register_filaro_transfer();
    filaro::register_filaro_batch();
    zub::handler::set_registry_lookups(registry_lookups());
    zub::handler::meta::register_serve_handler();
    zub::handler::register_registry_handlers(register_public_handler, help_phrase_zh);
    describe_hooks().public_command = [](std::string_view label) -> std::optional<nlohmann::json> {
        if (auto d = zub::registry::describe_command_metadata(label)) return to_value(*d);
        return std::nullopt;
    };
    register_public_handler("qo-zub config", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
        // A bare qo-zub config has no action and passes on an empty ConfigCommand, leaving its
        // meaning to config_command. A failed read also goes through run_config, which ends the
        // run.
        if (!cmd.action || !cmd.matches) return run_config(g, ConfigCommand{});
        auto action = zub::cli::config_action_from_matches(*cmd.action, *cmd.matches);
        if (!action) return run_config(g, std::unexpected(action.error()));
        return run_config(g, ConfigCommand{std::move(*action)});
    });
    register_public_handler("qo-zub bucket", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
        // The input borrows the matches through a raw pointer while cmd keeps owning them, so it
        // must not be stored beyond the call. Without an action the optional stays empty and the
        // bucket handler deals with that. The object handler below works the same way.
        std::optional<zub::handler::BucketActionInput> action;
        if (cmd.action) action = zub::handler::BucketActionInput{*cmd.action, cmd.matches.get()};
        return zub::handler::handle_bucket_command(g, action);
    });
    register_public_handler("qo-zub object", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
        std::optional<zub::handler::object::ObjectAction> action;
        if (cmd.action) action = zub::handler::object::ObjectAction{*cmd.action, cmd.matches.get()};
        return zub::handler::object::handle_object_command(g, action);
    });
    register_public_handler("qo-zub multipart", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) -> Result<int> {
        // get_if gives null when the variant holds another type, and that is treated like a
        // missing action.
        const auto* args = std::get_if<zub::cli::MultipartCommand>(&cmd.args);
        return zub::handler::multipart::handle_multipart_command(g, args ? args->action : std::nullopt);
    });
    register_public_handler("qo-zub turbo", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) -> Result<int> {
        const auto* args = std::get_if<zub::cli::TurboCommand>(&cmd.args);
        return zub::handler::turbo::handle_turbo_command(g, args ? args->action : std::nullopt);
    });
    // The groups of this table share one handler body. It reads cmd.word when it runs instead of
    // capturing row, so a new row in the table is registered with no change here.
    for (const auto& row : zub::handler::bucket_config::group_rows()) {
        register_public_handler("qo-zub " + std::string(row.word), [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) {
            std::optional<zub::handler::bucket_config::ActionInput> action;
            if (cmd.action) action = zub::handler::bucket_config::ActionInput{*cmd.action, cmd.matches.get()};
            return zub::handler::bucket_config::handle_bucket_config_command(g, cmd.word, action);
        });
    }
    for (const auto& row : zub::handler::advanced::group_rows()) {
        register_public_handler("qo-zub " + std::string(row.word), [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) -> Result<int> {
            std::optional<zub::handler::advanced::ActionInput> action;
            if (cmd.action) {
                // matches must be set whenever action is, because it is dereferenced here. A read
                // error comes back as a validation error, whereas config and completion end the
                // run through handle_clap_error.
                auto args = zub::cli::GenericArgs::from_arg_matches(*cmd.matches);
                if (!args) return fail(CliError::validation(args.error().message));
                action = zub::handler::advanced::ActionInput{*cmd.action, std::move(*args)};
            }
            return zub::handler::advanced::handle_advanced_command(g, cmd.word, action);
        });
    }
    register_public_handler("qo-zub completion", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) -> Result<int> {
        auto args = zub::cli::CompletionArgs::from_arg_matches(*cmd.matches);
        // As in run_config, this call must not return, because args is dereferenced next.
        if (!args) handle_clap_error(unified_form(mirel::process_args()), args.error());
        return zub::handler::meta::handle_completion_command(g, *args);
    });
    register_public_handler("qo-zub api", [](GlobalArgs& g, zub::cli::QoZubCommand& cmd) -> Result<int> {
        if (auto* a = std::get_if<zub::cli::ApiArgs>(&cmd.args)) return zub::handler::meta::handle_api_command(g, *a);
        return fail(CliError::validation("`qo-zub api` is not available in this build"));
    });
    // These words share one function, which has to tell the commands apart from the cmd it is
    // given.
    for (const auto& row : zub::cli::public_command_rows())
        if (row.category == zub::cli::CommandCategory::HighLevel)
            register_public_handler("qo-zub " + std::string(row.word), zub::high_level::execute_high_level_command);
    // The internal edition: its twelve high-level words on the shared entry,
    // its utilities, and config.
    for (std::string_view word : internal::internal_high_level_words())
        register_family_handler("zub " + std::string(word), [word](GlobalArgs& g, Cli& cli) -> Result<int> {
            // word is a view captured by value, so the text behind it must outlive the registered
            // handler; the word list has to return views of lasting storage. A read error is
            // returned before anything is executed.
            auto cmd = internal::read_internal_high_level(word, cli.command_matches);
            if (!cmd) return fail(cmd.error());
            return internal::execute_internal_high_level(g, *cmd);
        });
    register_internal_utilities();
    register_family_handler("zub config", [](GlobalArgs& g, Cli& cli) {
        if (!cli.command_matches) return run_config(g, ConfigCommand{});
        return run_config(g, zub::cli::config_command_from_matches(*cli.command_matches));
    });
    register_family_handler("qo-filaro", [](GlobalArgs& g, Cli& cli) -> Result<int> {
        if (!cli.drive_cmd) return fail(CliError::unknown("the drive command was not read"));
        // An empty mode means that the command line gave none and leaves the choice to
        // dispatch_filaro. A bad --auth-mode value fails here, before the runtime is created.
        std::optional<filaro::FilaroAuthMode> mode;
        if (cli.auth_mode) {
            auto m = filaro::parse_filaro_auth_mode_arg(*cli.auth_mode, "command line");
            if (!m) return fail(m.error());
            mode = *m;
        }
        filaro::FilaroRuntime rt;
        return filaro::dispatch_filaro(g, mode, *cli.drive_cmd, rt);
    });
    describe_hooks().filaro_command = [](std::string_view label) { return filaro::describe_filaro_label(label); };
    describe_hooks().filaro_localize = filaro::localize_filaro_output;
    describe_hooks().filaro_rows = filaro::filaro_declared_zh;
    describe_hooks().public_localize = zub::registry::localize_output;
    describe_hooks().public_rows = zub::registry::registry_declared_zh;
    // Gives the registry the help phrases as a second source of zh text. A text without a row
    // gives nullopt, which differs from a row with an empty translation.
    zub::registry::set_fallback_declared_lookup([](std::string_view text) -> std::optional<std::string_view> {
        if (const Phrase* row = help_phrase_index().row_of(text)) return row->zh;
        return std::nullopt;
    });
    describe_hooks().internal_localize = internal::localize_internal_output;
    describe_hooks().internal_rows = internal::internal_declared_zh;
}

// Checks the root, the first word and then the verb. For qo-zub lifecycle get, the word is
// lifecycle and the verb get. The verb is everything after the first space, so further words make
// the comparison fail. first_word must agree with the candidate's own word, or the answer is
// false.
bool is_known_public_command(std::string_view candidate, std::string_view first_word) {
    constexpr std::string_view kRoot = "qo-zub ";
    if (!candidate.starts_with(kRoot)) return false;
    std::string_view rest = candidate.substr(kRoot.size());
    auto sp = rest.find(' ');
    // With a single word sp is npos, and substr then gives the whole rest.
    std::string_view word = rest.substr(0, sp);
    if (word != first_word || !zub::cli::has_subcommand(word)) return false;
    if (sp == std::string_view::npos) return true;
    std::string_view verb = rest.substr(sp + 1);
    auto verbs = zub::cli::group_verbs(word);
    return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
}

// A hook not assigned here keeps the default of OutputHooks, so a new one has to be set before the
// final move.
void install_output_hooks() {
    OutputHooks hooks;
    hooks.is_known_command = is_known_public_command;
    hooks.canonical_word = zub::cli::canonical_command_word;
    // Whole-text lookup under descriptive keys only, so keys, paths and
    // object names inside results are never rewritten.
    hooks.localize = zub::registry::localize_output;
    set_output_hooks(std::move(hooks));
}

}  // namespace mirel::app

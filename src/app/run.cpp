#include "app/run.hpp"

#include <cstdio>
#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/describe_roots.hpp"
#include "app/help.hpp"
#include "app/error_outcome.hpp"
#include "app/usage_exit.hpp"
#include "core/agent/error_detail.hpp"
#include "core/agent/handler_registry.hpp"
#include "core/agent/output.hpp"
#include "core/agent/phrases.hpp"
#include "core/agent/progress.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/config/environment.hpp"
#include "core/config/profile.hpp"
#include "core/config/runtime.hpp"
#include "core/config/secrets.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/jmespath.hpp"
#include "core/support/outside_entries.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/handler/shared/auth_mode.hpp"
#include "norrix_auth/provider.hpp"

namespace mirel::app {

namespace {

std::map<std::string, PublicHandler>& public_handlers() { return HandlerRegistry<PublicHandler>::instance().entries(); }
std::map<std::string, FamilyHandler>& family_handlers() { return HandlerRegistry<FamilyHandler>::instance().entries(); }

CliError not_available(std::string_view label) {
    return CliError::validation(fmt::format("`{}` is not available in this build", label));
}

// A --query that does not compile fails before anything is sent.
Result<void> check_query_expression(const GlobalArgs& g) {
    if (!g.query) return {};
    std::string_view q = utf8::trim(*g.query);
    if (q.empty()) return {};
    if (auto expr = jmespath::compile(q); !expr)
        return fail(CliError::validation(fmt::format("invalid --query expression '{}': {}", q, expr.error().message)));
    return {};
}

}  // namespace

void register_public_handler(std::string key, PublicHandler h) { public_handlers()[std::move(key)] = std::move(h); }
void register_family_handler(std::string key, FamilyHandler h) { family_handlers()[std::move(key)] = std::move(h); }

Result<int> dispatch_zub(GlobalArgs& g, std::optional<zub::cli::QoZubCommand>& cmd) {
    if (auto r = reject_internal_only_flags(g, "qo-zub"); !r) return std::unexpected(r.error());
    // A describe asked for in Chinese (the root, a group) reads the Chinese
    // of its declared texts from their rows.
    DeclaredChinese chinese(g.documentation_language == "zh", describe_hooks().public_rows);
    if (!cmd) {
        if (g.describe) {
            auto r = output_result(g, Envelope::make_success("qo-zub", public_root_record()));
            if (!r) return std::unexpected(r.error());
            return 0;
        }
        return fail(CliError::validation("`qo-zub` requires a subcommand; use `qo-zub --help` or `qo-zub --describe`"));
    }
    // The expression is checked before any handler can send a request.
    if (auto q = check_query_expression(g); !q) return std::unexpected(q.error());
    std::string path = zub::cli::zub_command_path(&*cmd);
    auto& hs = public_handlers();
    auto it = hs.find(path);
    if (it == hs.end()) it = hs.find("qo-zub " + cmd->word);
    // A group handler answers its own bare form (describe, or its usage message).
    if (it == hs.end() && zub::cli::is_group(cmd->word) && !cmd->action)
        return fail(CliError::validation(fmt::format("`{0}` requires a subcommand; use `{0} --help` or `{0} --describe`", path)));
    if (it == hs.end()) return fail(not_available(path));
    return it->second(g, *cmd);
}

static Result<int> dispatch_family(GlobalArgs& g, Cli& cli) {
    auto& hs = family_handlers();
    // Longest registered key that prefixes the label.
    const FamilyHandler* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& [k, h] : hs)
        if ((cli.label == k || cli.label.starts_with(k + " ")) && k.size() > best_len) best = &h, best_len = k.size();
    if (!best) return fail(not_available(cli.label));
    return (*best)(g, cli);
}

Result<int> dispatch_zub_internal(GlobalArgs& g, Cli& cli) { return dispatch_family(g, cli); }
Result<int> dispatch_filaro(GlobalArgs& g, Cli& cli) { return dispatch_family(g, cli); }

int run_unified(Args l0, CommandFamily default_family) {
    if (l0.empty()) l0.emplace_back("mirel-cli");
    CommandFamily by_name = family_from_stem(program_stem(l0[0]), default_family);
    set_invocation_env(by_name);
    log_debug(fmt::format("program stem '{}', invocation family {}", program_stem(l0[0]), static_cast<int>(by_name)));
    Args l1 = unified_form(l0);
    Args l3 = reorder_help_args(help_subcommand_to_flag(l1));

    if (handle_help_request(l3)) return 0;
    if (is_family_top_help(l3, "zub")) {
        emit_stdout_or_exit(internal_help_text());
        return 0;
    }
    if (is_family_top_help(l3, "qo-zub")) {
        print_zub_help();
        return 0;
    }
    if (is_family_top_help(l3, "qo-filaro")) {
        emit_stdout_or_exit(filaro_help_text());
        return 0;
    }
    auto lang = handle_root_describe(l3);
    Args l4 = lang ? strip_language_args(l3) : l3;
    auto parsed = parse_unified_cli(l4);
    if (!parsed) handle_clap_error(l4, parsed.error());
    Cli& cli = *parsed;
    GlobalArgs& g = cli.global;
    Environment env = Environment::from_process();
    // The child of a served tool call names the program's own files, and
    // every other file it reads credentials from, before any command can
    // open a local path.
    if (support::served_call()) {
        protect_program_files(g, env);
        norrix::protect_credential_files();
        support::finish_protected_paths();
    }
    // The last request id a parent left is the run's until a reply of its own.
    if (auto id = env.get(kLastRequestIdEnv)) g.request_trace->publish(*id);
    // Before any bar: plain lines off a terminal, and no colour when asked.
    set_progress_output(progress_output_for(stderr_is_terminal(), g.no_color));
    if (lang) g.documentation_language = lang == HelpLanguage::Zh ? "zh" : "en";
    if (!lang && argv_contains_word(l3, "--describe") && !g.describe) {
        if (describe_internal_family(l3) || describe_public_family(l3) || describe_filaro_family(l3)) return 0;
    }

    Result<int> outcome = 0;
    std::string command = cli.family == CommandFamily::Public
                              ? zub::cli::zub_command_path(cli.public_cmd ? &*cli.public_cmd : nullptr)
                              : cli.label;
    // Ctrl-C ends every command with the same closing line; `serve`'s
    // transports answer it their own way.
    if (!command.ends_with(" serve")) (void)support::interrupt_token();
    switch (cli.family) {
        case CommandFamily::Public:
            g.qo_zub_auth_mode = cli.auth_mode;
            set_run_variables(g, env, {{kConfigBinaryVariable, "qo-zub"}});
            outcome = dispatch_zub(g, cli.public_cmd);
            break;
        case CommandFamily::Internal:
            set_run_variables(g, env, {{kConfigBinaryVariable, "zub"}});
            if (auto r = reject_public_only_flags(g, "zub"); !r) outcome = std::unexpected(r.error());
            else outcome = dispatch_zub_internal(g, cli);
            break;
        default:
            g.edition = EditionContext{};
            if (auto r = reject_public_only_flags(g, "qo-filaro"); !r) outcome = std::unexpected(r.error());
            else if (auto r2 = reject_internal_only_flags(g, "qo-filaro"); !r2) outcome = std::unexpected(r2.error());
            else outcome = dispatch_filaro(g, cli);
            break;
    }
    // What listings named outside the prefix or folder asked for was dropped
    // as the replies were read; one line says how many.
    if (auto line = support::outside_entries_line(cli.family == CommandFamily::Drive ? "folder" : "prefix");
        line && !support::output_closed())
        (void)write_output(2, *line + "\n");
    // Ctrl-C ends every command alike: what the command printed stays, its
    // cancelled request is no error of its own, and one line says what
    // stopped. A reader that closed standard output had what it wanted:
    // nothing is said, as a process SIGPIPE ended. A Ctrl-C that came as the
    // final result was printed, and cancelled nothing, stopped nothing: that
    // result stands alone.
    const bool result_stands = outcome && *outcome == 0 && support::success_printed_last() &&
                               !support::stop_cancelled_a_request() && !support::output_closed();
    if (support::interrupted() && !result_stands) {
        if (support::output_closed()) std::exit(support::kOutputClosedExitCode);
        if (!outcome && !outcome.error().cancelled())
            (void)print_error_outcome(cli.family, g, command, outcome.error(), cli.auth_mode);
        std::fflush(stdout);
        std::fflush(stderr);
        (void)write_output(2, support::interrupt_line() + "\n");
        std::exit(support::kInterruptedExitCode);
    }
    if (!outcome) std::exit(print_error_outcome(cli.family, g, command, outcome.error(), cli.auth_mode));
    if (*outcome != 0) {
        std::fflush(stdout);
        std::exit(*outcome);
    }
    return 0;
}

}  // namespace mirel::app

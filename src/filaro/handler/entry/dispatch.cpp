#include "filaro/handler/entry/dispatch.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/agent/output.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/protected_paths.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/entry/gates.hpp"
#include "filaro/handler/meta/auth.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

namespace {

CliError not_available(std::string_view label) {
    return CliError::validation(fmt::format("`{}` is not available in this build", label));
}

// The text rm's --confirm repeats: the URI form of its target, except that a
// folder given by --folder alone is named as typed, without the "/" that marks
// it a folder in the target ("--folder docs" is confirmed by .../docs).
std::string rm_confirmation_text(const cli::RmArgs& rm, const FilaroTarget& target) {
    if (!rm.path && rm.folder && !rm.file)
        return fmt::format("filaro://{}/{}/{}", target.instance, target.space, *rm.folder);
    return format_filaro_uri(target);
}

Result<int> printed(Result<void> r) {
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace

bool is_high_level(const cli::FilaroCommand& cmd) {
    return !cmd.valueless_by_exception() && cli::command_decl(cmd).group == cli::CommandGroup::HighLevel;
}

Result<int> run_filaro_high_level(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                  const cli::FilaroCommand& cmd, const Environment& env, CommandTarget target) {
    if (!is_high_level(cmd)) return fail(CliError::validation("unsupported high-level command"));
    const std::string_view word = cli::filaro_command_word(cmd);
    auto handler = filaro_high_level_handler(word);
    if (!handler) return fail(not_available(cli::filaro_command_names(cmd)));
    // Before the profile or any request: a served call has nothing to upload.
    if (std::holds_alternative<cli::PutArgs>(cmd))
        if (auto r = support::check_reads_stdin("qo-filaro put"); !r) return fail(r.error());
    // One context per command: the configuration is read once, here.
    auto ctx = resolve_client_for_command(g, mode, env);
    if (!ctx) return fail(ctx.error());
    ctx->target = std::move(target);
    // Commands that list or stream stop on Ctrl-C and say so in the run's one
    // closing line, from their first request on: a listing cut short is never
    // acted on, and cut output is never taken for whole.
    if (cli::command_decl(cmd).high_level->stops_on_interrupt) (void)support::interrupt_token();
    return handler(g, *ctx, cmd);
}

Result<CommandTarget> check_high_level_gates(const GlobalArgs& g, const cli::FilaroCommand& cmd,
                                             const ConfirmIo& io) {
    auto both = [&](bool force, std::string_view label, const std::string& target) -> Result<void> {
        if (auto r = confirm_destructive(g, force, label, target, io); !r) return r;
        return require_critical_confirmation(g, force, label, target, io);
    };
    // rm and del confirm the target their own check makes, so that check
    // comes first; mv and sync --delete confirm what was typed, and every
    // target is checked after the gates.
    Result<void> passed;
    std::optional<Result<CommandTarget>> made;
    if (const auto* mv = std::get_if<cli::MvArgs>(&cmd)) {
        passed = both(mv->force, "qo-filaro mv", mv->source);
    } else if (const auto* rm = std::get_if<cli::RmArgs>(&cmd)) {
        made = validate_command_target(cmd);
        if (!*made) return fail(made->error());
        passed = both(rm->force, "qo-filaro rm", rm_confirmation_text(*rm, std::get<FilaroTarget>(**made)));
    } else if (const auto* del = std::get_if<cli::DeleteArgs>(&cmd)) {
        made = validate_command_target(cmd);
        if (!*made) return fail(made->error());
        passed = both(del->force, "qo-filaro del", format_target_uri(std::get<FilaroResourceTarget>(**made)));
    } else if (const auto* sync = std::get_if<cli::SyncArgs>(&cmd); sync && sync->delete_) {
        // The deletion needs --force even after a yes: asking without it
        // could never lead to a run, so the refusal comes first.
        const bool would_ask = io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet;
        if (would_ask && !sync->force) return fail(sync_delete_requires_force(sync->destination));
        passed = both(sync->force, "qo-filaro sync --delete", sync->destination);
    }
    if (!passed) return fail(passed.error());
    if (!made) made = validate_command_target(cmd);
    return std::move(*made);
}

DoctorReport filaro_doctor_report(const std::string& profile, std::vector<DoctorCheck> checks) {
    DoctorReport r;
    r.profile = profile;
    r.summary = summarize_checks(checks);
    r.checks = std::move(checks);
    return r;
}

Result<int> dispatch_filaro(GlobalArgs& g, std::optional<FilaroAuthMode> mode, const cli::FilaroCommand& cmd,
                            FilaroRuntime& rt) {
    if (is_high_level(cmd)) {
        if (g.describe) {
            auto d = describe_high_level_command(cmd);
            return printed(emit_filaro_result(g, to_value(Envelope::make_success(d.command, to_value(d)))));
        }
        const std::string label = "qo-filaro " + std::string(cli::filaro_command_word(cmd));
        if (g.dry_run) {
            const auto& builder = filaro_plan_builder();
            if (!builder) return fail(not_available(label + " --dry-run"));
            // A plan is shown only for targets a run would take: they are made
            // here as the run makes them, and the plan reads them.
            auto made = validate_command_target(cmd);
            if (!made) return fail(made.error());
            auto plan = builder(g, mode, cmd, *made);
            if (!plan) return fail(plan.error());
            return printed(emit_filaro_result(g, to_value(Envelope::make_success(label, std::move(*plan)))));
        }
        auto target = check_high_level_gates(g, cmd, rt.io);
        if (!target) return fail(target.error());
        return run_filaro_high_level(g, mode, cmd, rt.env, std::move(*target));
    }
    return std::visit(
        [&]<class T>(const T& a) -> Result<int> {
            if constexpr (std::is_same_v<T, cli::CapabilitiesArgs>) return filaro_capabilities(g, a);
            else if constexpr (std::is_same_v<T, cli::ApiArgs>) return filaro_api(g, a);
            else if constexpr (std::is_same_v<T, ConfigCommand>) return filaro_config(g, a, rt.env);
            else if constexpr (std::is_same_v<T, cli::CompletionArgs>) return filaro_completion(g, a);
            else if constexpr (std::is_same_v<T, cli::ServeArgs>) return filaro_serve(g, a, mode, rt.mcp_program);
            else if constexpr (std::is_same_v<T, cli::SkillCommand>) return filaro_skill(g, a);
            else if constexpr (std::is_same_v<T, cli::DoctorArgs>) {
                auto checks = filaro_doctor(g, mode, a, rt.env, rt.doctor);
                if (!checks) return fail(checks.error());
                auto report = filaro_doctor_report(g.profile, std::move(*checks));
                return printed(
                    emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro doctor", to_value(report)))));
            } else if constexpr (std::is_same_v<T, cli::AuthCommand>) {
                AuthRuntime auth;
                auth.env = rt.env;
                auth.describe = [](std::string_view label) { return describe_filaro_label(label); };
                return auth_command(g, mode, a, auth);
            } else
                return fail(CliError::validation("unsupported high-level command"));
        },
        cmd);
}

}  // namespace mirel::filaro

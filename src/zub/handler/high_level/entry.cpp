/*
 * Takes one parsed high-level command from its options to its result. execute_high_level_command
 * answers --describe first, then builds the command's spec and its path traversal risk; a dry run
 * turns both into a plan, and a real run must pass run_gates before dispatch_high_level_command.
 * Dispatch picks the handler by the type held in cmd.args and falls back to run_arm for commands
 * without an arm of their own. The spec is the shared state: gates, plan and handlers read their
 * ends, object, risk level and force flags from it. Commands are looked up by their public name,
 * while display_command gives the name of the running edition for output.
 */
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/high_level/mv.hpp"
#include "zub/handler/batch/restore.hpp"
#include "zub/handler/batch/rm.hpp"
#include "zub/handler/batch/sync.hpp"

#include <unistd.h>

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/config/resolve.hpp"
#include "core/config/runtime.hpp"
#include "core/net/throttle.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/high_level/commands.hpp"
#include "zub/handler/listing/listing.hpp"
#include "zub/handler/high_level/parameters.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/force_guard.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/high_level/cp_put.hpp"
#include "zub/handler/transfer/object_requests.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/sync_paths.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::high_level {

namespace {

using cli::QoZubCommand;

// A batch plans 0 items and sets unknown_until_discovery, since its size is known only after
// listing; a single operation plans 1.
PlanSummary plan_summary_counts(const HighLevelCommandSpec& s) {
    PlanSummary p;
    p.planned = s.batch ? 0 : 1;
    p.unknown_until_discovery = s.batch;
    // Cuts the seven characters of "qo-zub ", so "qo-zub rm" is looked up as "rm". The command
    // must be at least that long, as substr throws past the end.
    const cli::CommandDecl* d = cli::find_command_decl(std::string_view(s.command).substr(7));
    // A command without a declared effect is planned as one that writes.
    const cli::PlanEffect e = d && d->describe() ? d->describe()->effect : cli::PlanEffect{.writes = true};
    using Deletes = cli::PlanEffect::Deletes;
    p.to_read = e.reads ? 1 : 0;
    p.to_write = e.writes ? 1 : 0;
    // The conditional applies to the whole `||` expression: 1 for a command that always deletes,
    // or for one that deletes when destructive and is so in this run.
    p.to_delete = e.deletes == Deletes::Always || (e.deletes == Deletes::WhenDestructive && s.destructive) ? 1 : 0;
    return p;
}

// Estimates 5 ms per object: 199 objects give "995ms", 300 give "1.5s".
std::string duration_text(std::uint64_t objects) {
    std::uint64_t ms = objects * 5;
    if (ms < 1000) return fmt::format("{}ms", ms);
    return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
}

// Prompts need both an input to answer on and a visible stderr. --quiet counts as not interactive
// even at a terminal, so the gates then expect their options instead of a question.
bool is_interactive(const GlobalArgs& g, const ConfirmIo& io) {
    return io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet;
}

// The location the preview lists, for the commands whose plan states an impact.
std::optional<ZubUri> discovery_location(const HighLevelCommandSpec& s) {
    using Impact = cli::DescribeDecl::Impact;
    // The prefix is tested before the cut, so any other command name yields no declaration and
    // therefore no listing.
    const cli::CommandDecl* d =
        s.command.starts_with("qo-zub ") ? cli::find_command_decl(std::string_view(s.command).substr(7)) : nullptr;
    const Impact impact = d && d->describe() ? d->describe()->impact : Impact::None;
    // A command with two ends lists its source, and a local source gives nothing to list. One
    // without ends lists its single object location.
    if (impact == Impact::Source) {
        if (s.ends) {
            if (const ObjectLocation* o = s.ends->source.object()) return *o;
            return std::nullopt;
        }
        return s.object;
    }
    if (impact == Impact::Bucket) return s.object;
    return std::nullopt;
}

// Prints the plan of a dry run. Failing to build the client or to list is not an error here: the
// plan is still printed, without an impact section.
Result<int> preview(GlobalArgs& g, const HighLevelCommandSpec& spec, const TraversalRisk& risk,
                    const ZubRuntime& runtime) {
    // Unset means nothing was listed; set but empty means the listing worked and found no object.
    // build_high_level_plan treats the two differently.
    std::optional<std::vector<std::uint64_t>> listed;
    std::size_t scanned = 0;
    if (auto loc = discovery_location(spec)) {
        // Its own request log: the preview's listings are not this run's requests.
        auto client = ZubClient::from_profile(runtime.profile, "zub", std::make_shared<RequestTracker>(), g.edition);
        if (client) {
            // Listing stops once the cap is passed: a dry run never reads a whole huge bucket.
            auto objects = discover_preview_objects(*client, loc->bucket, loc->key, kPreviewCap);
            if (objects) {
                scanned = objects->size();
                // Set before the loop so that an empty listing still counts as listed.
                listed.emplace();
                for (const auto& o : *objects) listed->push_back(o.size);
            }
        }
    }
    auto plan = build_high_level_plan(g, spec, risk, runtime.profile, listed, scanned);
    // A local source directory without a file makes sync --delete empty the destination.
    if (spec.command == "qo-zub sync" && spec.destructive && spec.ends && !spec.ends->source.is_object()) {
        auto files = transfer::walk_local_files(*spec.source);
        if (files && files->empty())
            plan.warnings.push_back(fmt::format(
                "sync source {} is empty: --delete would remove every destination entry under {}", *spec.source,
                spec.destination.value_or("")));
    }
    auto r = output_result(g, Envelope::make_success(plan.command, to_value(plan)));
    if (!r) return fail(r.error());
    return 0;
}

// Looks for a metadata record under the public name first and builds one from the spec's
// parameters when there is none. A word outside the high-level set is described as "zub".
Result<int> describe(GlobalArgs& g, const QoZubCommand& cmd) {
    std::string name = is_high_level_word(cmd.word) ? "qo-zub " + cmd.word : "zub";
    auto record = registry::describe_command_metadata(name);
    if (!record) {
        auto spec = build_high_level_spec(g.edition, cmd);
        if (!spec) return fail(CliError::validation("unsupported high-level command"));
        auto d = high_level_parameter_texts(*spec);
        record = std::move(d);
    }
    // Renamed only after the lookup, which goes by the public name.
    record->command = display_command(g.edition, record->command);
    auto r = output_result(g, Envelope::make_success(record->command, to_value(*record)));
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace

// Builds the plan from its arguments without listing anything itself. `scanned` must not exceed
// the size of `listed`, because the byte sum below indexes by it; preview passes that very size.
HighLevelPlan build_high_level_plan(const GlobalArgs& g, const HighLevelCommandSpec& spec, const TraversalRisk& risk,
                                    const Profile& profile, const std::optional<std::vector<std::uint64_t>>& listed,
                                    std::size_t scanned) {
    HighLevelPlan p;
    p.command = display_command(g.edition, spec.command);
    p.dry_run = true;
    p.execution_status = "planned_not_executed";
    p.target = spec.target;
    p.source = spec.source;
    p.destination = spec.destination;
    // The last value says whether a report is planned: for every batch, and for a single operation
    // that names a report path.
    p.batch = BatchPlan{spec.batch, spec.batch_source, spec.batch || spec.report_path.has_value()};
    const bool tty = stderr_is_terminal();
    p.list_echo = resolve_list_echo(g, spec.list_echo, tty);
    p.progress = zub_progress_disabled_reason(g, profile.progress_enabled.value_or(true), spec.progress, tty);
    std::string checkpoint_dir =
        transfer::checkpoint_dir_for(spec.checkpoint_dir, profile.checkpoint_dir, g.edition.internal());
    std::string report_dir = transfer::report_dir_for(profile.batch_report_dir, g.edition.internal());
    p.checkpoint = CheckpointPlan{spec.checkpoint, checkpoint_dir, "stable_task_fingerprint", "atomic_checkpoint_lock"};
    p.report = ReportPlan{spec.report_path ? *spec.report_path
                                           : fmt::format("{}/{}.csv", report_dir, transfer::report_file_stem(spec.command)),
                          "csv"};
    p.summary = plan_summary_counts(spec);
    p.filters = plan_filters(spec);
    // Calls are sorted by name: one containing "List" or "Head" is a discover step, anything else
    // an execute step. The third value is false for reads and for SignV4; the fourth is true just
    // for the non-read steps of a destructive command.
    for (const auto& api : spec.low_level_apis) {
        bool reads = api.find("List") != std::string::npos || api.find("Head") != std::string::npos;
        p.request_plan.push_back(RequestPlanStep{reads ? "discover" : "execute", api, !reads && api != "SignV4",
                                                 spec.destructive && !reads});
    }
    // A command with no separate source shows its target in that place.
    p.samples.push_back(PlanSample{display_command(g.edition, spec.command), spec.source.value_or(spec.target), spec.destination});
    p.consistency_guards = spec.consistency_guards;
    p.low_level_apis = spec.low_level_apis;
    p.plan.push_back(fmt::format("DISCOVER target {}", spec.target));
    p.plan.push_back("BUILD deterministic execution graph");
    p.plan.push_back(spec.batch ? fmt::format("EXECUTE batch from {} with success/failure report", spec.batch_source)
                                : std::string("EXECUTE single-resource operation"));
    if (spec.checkpoint) p.plan.push_back("RESUME with stable task fingerprint and checkpoint lock");
    p.plan.push_back("EMIT controlled output; list echo and progress go to stderr when enabled");
    p.warnings.push_back("dry-run does not send network requests or mutate local files");
    if (spec.destructive)
        p.warnings.push_back("real execution requires --force because this command has destructive or cost impact");
    // The plan only warns about either risk, while run_gates refuses this one outright and lets
    // the other be confirmed.
    if (risk.escaping_source)
        p.warnings.push_back(fmt::format(
            "path traversal refused: a key of {} would place a local file outside the destination; no option "
            "overrides this",
            *risk.escaping_source));
    if (risk.resource)
        p.warnings.push_back(fmt::format(
            "path traversal risk detected; real execution requires --force and, outside a TTY, --confirm {}",
            *risk.resource));
    if (listed) {
        std::size_t n = scanned;
        // Objects listed beyond the cap do not enter the count or the byte sum, though
        // scanned_count still reports them.
        std::size_t counted = std::min(n, kPreviewCap);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < counted; ++i) {
            std::uint64_t add = (*listed)[i];
            // Adds without wrapping: the room left is compared before the addition. With the sum 5
            // below the maximum and 10 to add, the result stays at the maximum instead of becoming
            // a small number.
            bytes = bytes > std::numeric_limits<std::uint64_t>::max() - add ? std::numeric_limits<std::uint64_t>::max()
                                                                              : bytes + add;
        }
        Impact impact;
        impact.affected_objects = counted;
        impact.affected_bytes = bytes;
        impact.risk_level = std::string(risk_level_name(spec.risk));
        if (counted > 0) impact.estimated_duration = duration_text(counted);
        impact.scanned_count = n;
        // Reaching the cap exactly already marks the preview as truncated.
        impact.preview_truncated = n >= kPreviewCap;
        p.impact = impact;
        if (n >= kPreviewCap)
            p.warnings.push_back(
                fmt::format("dry-run preview truncated at {} objects; actual scope may be larger", kPreviewCap));
    }
    // An empty source makes --delete remove everything the destination holds.
    if (spec.command == "qo-zub sync" && spec.destructive && listed && scanned == 0)
        p.warnings.push_back(fmt::format(
            "sync source {} is empty: --delete would remove every destination entry under {}",
            spec.source.value_or(""), spec.destination.value_or("")));
    if (spec.confirm_hint) p.confirm_command = display_command(g.edition, *spec.confirm_hint);
    return p;
}

// Returns the first refusal, so the order matters: the checks that ask nothing stand before the
// ones that may prompt. It sends no request of its own and gives the handlers nothing back but
// permission to go on.
Result<void> run_gates(const GlobalArgs& g, const HighLevelCommandSpec& spec, const TraversalRisk& risk,
                       const ConfirmIo& io) {
    const bool interactive = is_interactive(g, io);
    // At a terminal the registry guard is let through without --force, because ensure_object_force
    // below still has to agree before a destructive command runs.
    const bool force_ok = spec.force || interactive || !spec.destructive;
    // The gates decide by the public path; what the user reads names the
    // command of the running edition.
    const std::string shown = display_command(g.edition, spec.command);
    if (auto v = registry::enforce_registry_guards(spec.command, force_ok); !v) {
        auto violation = v.error();
        violation.command = shown;
        return fail(CliError::validation(violation.display()));
    }
    // Stands before the confirmations so that nobody is asked about a run that no answer can
    // permit.
    if (risk.escaping_source)
        return fail(CliError::validation(fmt::format(
            "{}: path traversal refused: the key of '{}' would place a local file outside the destination; "
            "--force and --confirm do not override this",
            spec.command, *risk.escaping_source)));
    if (risk.resource)
        if (auto r = confirm_path_traversal(g, spec.force, spec.destructive, shown, *risk.resource, interactive, io);
            !r)
            return r;
    // Depends on the risk level alone, so --force does not skip this call.
    if (spec.risk == RiskLevel::Critical)
        if (auto r = confirm_critical_delete(g, spec, interactive); !r) return r;
    // Reached without --force only, which is why a plain false is passed on.
    if (spec.destructive && !spec.force)
        if (auto r = ensure_object_force(g, false, spec.command, spec.target, io); !r) return r;
    return {};
}

// Entry point for a parsed command. --describe returns before the spec is checked, so it works
// even with arguments a real run would reject. A dry run returns before the gates, so it needs
// neither --force nor an answer.
Result<int> execute_high_level_command(GlobalArgs& g, QoZubCommand& cmd) {
    if (g.describe) return describe(g, cmd);
    auto spec = build_high_level_spec(g.edition, cmd);
    if (!spec) return fail(spec.error());
    auto risk = path_traversal_resource(cmd, *spec);
    if (!risk) return fail(risk.error());
    if (g.dry_run) {
        auto runtime = build_runtime(g);
        if (!runtime) return fail(runtime.error());
        return preview(g, *spec, *risk, *runtime);
    }
    // At a terminal the gates may ask, so a run that is refused anyway is
    // refused first, without a question: what its options alone decide here,
    // what depends on the bucket by the rm handler itself (which deletes
    // nothing then). Elsewhere the gates come first.
    if (!spec->force && is_interactive(g, ConfirmIo::from_process())) {
        // The word is compared as well as the argument type, so another command parsed into the
        // same type would not take this path.
        if (const auto* rm = std::get_if<cli::RmArgs>(&cmd.args); rm && cmd.word == "rm") {
            if (auto r = zub::check_rm_options(*rm); !r) return fail(r.error());
            // This dispatch skips run_gates. It holds only while handle_rm refuses each case that
            // rm_refused_whatever_the_bucket reports, so change the two together.
            if (zub::rm_refused_whatever_the_bucket(g.edition, *rm)) return dispatch_high_level_command(g, cmd, *spec);
        }
        if (const auto* mv = std::get_if<cli::MvArgs>(&cmd.args); mv && cmd.word == "mv")
            if (auto r = zub::check_mv_options(*mv, *spec->ends); !r) return fail(r.error());
    }
    if (auto r = run_gates(g, *spec, *risk, ConfirmIo::from_process()); !r) return fail(r.error());
    return dispatch_high_level_command(g, cmd, *spec);
}

// Runs the handler without asking for any confirmation, so a caller must have passed run_gates
// first. Cheap local checks come before the profile, and the profile before any client. The arms
// dereference spec.ends or spec.object unchecked: the spec must hold the one its command uses.
Result<int> dispatch_high_level_command(GlobalArgs& g, QoZubCommand& cmd, const HighLevelCommandSpec& spec) {
    if (!is_high_level_word(cmd.word)) return fail(CliError::validation("unsupported high-level command"));
    // A checkpoint folder is written only by some transfers of a run: a
    // served call that names one it may not write is refused whatever it moves.
    if (spec.checkpoint_dir)
        if (auto kept = support::check_local_path(support::expand_home(*spec.checkpoint_dir)); !kept)
            return fail(kept.error());
    // Before the profile or any request: a served call has nothing to upload.
    if (std::holds_alternative<cli::PutArgs>(cmd.args))
        if (auto r = support::check_reads_stdin(display_command(g.edition, "qo-zub put")); !r) return fail(r.error());
    auto runtime = build_runtime(g);
    if (!runtime) return fail(runtime.error());
    // The command's --bandwidth-limit, refused before any request; its client
    // paces every body by it.
    auto limiter = net::command_bandwidth_limiter(cmd.args);
    if (!limiter) return fail(limiter.error());
    // Either pointer may be null, so each later use tests `facts` first.
    const cli::CommandDecl* decl = cli::find_command_decl(cmd.word);
    const cli::DescribeDecl* facts = decl ? decl->describe() : nullptr;
    // Commands that list or stream stop on Ctrl-C and say so in the run's one
    // closing line, from their first request on: a listing cut short is never
    // acted on, and cut output is never taken for whole.
    if (facts && facts->stops_on_interrupt) (void)support::interrupt_token();
    if (auto* cp = std::get_if<cli::CpArgs>(&cmd.args)) {
        // A copy between two local paths needs no client.
        const TransferEnds& ends = *spec.ends;
        // The null client tells handle_cp that both ends are local; with an object at either end
        // it gets a real one.
        if (!ends.source.is_object() && !ends.destination.is_object())
            return transfer::handle_cp(g, *runtime, nullptr, *cp, ends);
        auto client = handler::runtime_client(*runtime, g, "zub");
        if (!client) return fail(client.error());
        // Set before the handler starts, so that its first transfer is already paced.
        client->set_bandwidth_limiter(std::move(*limiter));
        return transfer::handle_cp(g, *runtime, &*client, *cp, ends);
    }
    if (auto* put = std::get_if<cli::PutArgs>(&cmd.args)) {
        auto client = handler::runtime_client(*runtime, g, "zub");
        if (!client) return fail(client.error());
        return transfer::handle_put(g, *runtime, *client, *put, *spec.object);
    }
    if (auto* rm = std::get_if<cli::RmArgs>(&cmd.args)) {
        auto client = handler::runtime_client(*runtime, g, "zub");
        if (!client) return fail(client.error());
        return zub::handle_rm(g, *runtime, *client, *rm, *spec.object);
    }
    if (auto* rs = std::get_if<cli::RestoreArgs>(&cmd.args)) {
        auto client = handler::runtime_client(*runtime, g, "zub");
        if (!client) return fail(client.error());
        return zub::handle_restore(g, *runtime, *client, *rs, *spec.object);
    }
    if (auto* sy = std::get_if<cli::SyncArgs>(&cmd.args)) {
        // Between two local directories no client is built.
        const TransferEnds& ends = *spec.ends;
        if (!ends.source.is_object() && !ends.destination.is_object()) return zub::run_sync_batch(g, *runtime, *sy, ends);
        auto client = handler::runtime_client(*runtime, g, "zub");
        if (!client) return fail(client.error());
        client->set_bandwidth_limiter(std::move(*limiter));
        // An upload has its own handler; the remaining directions, which have an object location
        // at one end at least, share handle_sync_remote.
        if (zub::sync_goes_up(ends)) return zub::handle_sync_upload(g, *runtime, *client, *sy, ends);
        return zub::handle_sync_remote(g, *runtime, *client, *sy, ends);
    }
    // run_mv is given the runtime and no client.
    if (auto* mv = std::get_if<cli::MvArgs>(&cmd.args)) return zub::run_mv(g, *runtime, *mv, *spec.ends);
    // A command whose declaration names a driver that no arm above runs.
    if (facts && facts->has_driver)
        return fail(CliError::validation(fmt::format("`qo-zub {}` is not available in this build", cmd.word)));
    // mb's own --region is the region of its one client: enough even when
    // the profile names none.
    std::optional<Profile> regional;
    if (const auto* mb = std::get_if<cli::MbArgs>(&cmd.args); mb && mb->region) {
        regional = runtime->profile;
        regional->region = *mb->region;
    }
    auto client = handler::runtime_client(*runtime, g, "zub", regional ? &*regional : nullptr);
    if (!client) return fail(client.error());
    // Everything without an arm above ends here with a client already built, so these commands
    // fail on a bad profile before their own code starts.
    return run_arm(g, *runtime, *client, cmd, spec);
}

}  // namespace mirel::zub::high_level

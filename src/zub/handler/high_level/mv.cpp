// The single-object move and the dispatcher's door to every form of mv.
#include "zub/handler/high_level/mv.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/safe_path.hpp"
#include "zub/domain/executor.hpp"
#include "zub/handler/batch/mv.hpp"
#include "zub/handler/batch/mv_support.hpp"
#include "zub/handler/batch/report.hpp"
#include "zub/handler/batch/requests.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub {
namespace hl = high_level;
using nlohmann::json;

namespace {

constexpr std::string_view kLabel = "qo-zub mv";

// Skipping is reported as a conflict, not a success, because the move did not happen.
CliError skipped_error() { return CliError::conflict("qo-zub mv copy was skipped; source was not deleted"); }

}  // namespace

// Copies, then deletes the source, and reaches the delete only after a copy that neither failed
// nor was skipped. The client may be null only when both sides are local.
Result<int> mv_single(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient* client, const cli::MvArgs& a,
                      const hl::TransferEnds& ends) {
    const bool remote_source = ends.source.is_object();
    const bool any_remote = remote_source || ends.destination.is_object();
    if (any_remote && !client) return fail(CliError::config_missing("an object-storage client is required"));

    // The source's entity tag, read first: the delete afterwards removes
    // only the object that was copied. It goes back as the service sent it,
    // quotes and all, or the condition could never match.
    std::optional<std::string> etag;
    std::optional<hl::ZubUri> source_uri;
    if (remote_source) {
        if (auto r = hl::require_key(*ends.source.object()); !r) return fail(r.error());
        source_uri = *ends.source.object();
        // Runs before the copy, so a source that cannot be read fails here with nothing written.
        auto head = execute_object_request(*client, "qo-zub mv head-source-before-delete", "HEAD", source_uri->bucket,
                                           source_uri->key.value_or(""), {}, {}, std::nullopt);
        if (!head) return fail(head.error());
        etag = transfer::header_value(transfer::reply_headers(*head), "etag");
    }
    // The same refusal as in check_mv_options, repeated so that no batch option is silently
    // ignored when this function is entered on its own.
    if (auto r = reject_batch_options_for_single(kLabel, a.report_path, a.report_failures_only, a.manifest_path,
                                                 a.no_manifest, a.batch_concurrency, a.list_concurrency);
        !r)
        return fail(r.error());

    // Each move books and prints its own outcome, as a batch item does.
    auto options = single_mv_transfer_options(runtime.profile, a);
    if (!options) return fail(options.error());
    const bool progress = should_show_progress(g, runtime.profile.progress_enabled, a.progress, stderr_is_terminal());
    auto ctx = transfer::item_context(runtime.profile, a, *options, true, progress, transfer::ItemRun::InBatch);
    if (!ctx) return fail(ctx.error());
    // From here on the resolved destination is used for the copy, the messages and the output, so
    // they all name the place actually written.
    auto resolved = transfer::resolve_cp_destination(ends.source, ends.destination);
    if (!resolved) return fail(resolved.error());
    // Points into resolved, which has to stay alive and unchanged for as long as this is used.
    const std::string* dest = &resolved->text();
    // A local move onto the same file (another name, a hard link) would
    // delete the only copy: refused, the source stays.
    if (!any_remote)
        if (auto r = refuse_copy_onto_itself(a.source, *dest); !r) return fail(r.error());

    ctx->checkpoint = any_remote;
    ctx->quiet_item_output = any_remote;  // the local copy prints its own envelope
    auto out = transfer::transfer_one_item(*ctx, g, client, ends.source, *resolved);
    if (!out) {
        // The delete has not been tried yet, so this notes an interrupted move rather than an
        // interrupted delete.
        if (support::interrupted()) support::note_interrupted_transfer("move", a.source, *dest);
        return fail(out.error());
    }
    // The destination may hold something other than the source's content, so going on to the
    // delete could lose data.
    if (out->skipped) return fail(skipped_error());

    TransferItem moved;
    moved.source = ends.source;
    // Carries the tag read before the copy, which ties the delete to that state of the object; a
    // local source has none.
    moved.etag = etag;
    if (auto r = mv_delete_source(client, moved); !r) {
        // The copy is complete but the source delete failed, a different state from a failed copy,
        // so it gets its own note. The last argument tells whether the destination is local.
        if (remote_source && support::interrupted())
            support::note_interrupted_source_delete(a.source, *dest, !resolved->is_object());
        return fail(r.error());
    }
    // The local copy has already printed its result, so a second envelope here would report the
    // move twice.
    if (!any_remote) return 0;

    json data = {{"destination", *dest}, {"operation", "copy-delete"}, {"source", a.source},
                 {"status", "succeeded"}};
    if (!out->data->is_null()) data["response"] = *out->data;
    auto env = Envelope::make_success(hl::display_command(g.edition, kLabel), std::move(data));
    // Status, ec and request id come from the copy, not from the delete that followed it.
    env.status_code = out->status_code;
    env.ec = out->ec;
    if (out->request_id) env = std::move(env).with_request_id(*out->request_id);
    if (auto r = output_result(g, std::move(env)); !r) return fail(r.error());
    return 0;
}

// A single move is checked for batch options, a recursive one for overlap between its two sides.
// When one side is local and the other remote they cannot overlap, so that case passes without a
// check.
Result<void> check_mv_options(const cli::MvArgs& a, const hl::TransferEnds& ends) {
    if (!a.recursive)
        return reject_batch_options_for_single(kLabel, a.report_path, a.report_failures_only, a.manifest_path,
                                               a.no_manifest, a.batch_concurrency, a.list_concurrency);
    const bool source_remote = ends.source.is_object(), destination_remote = ends.destination.is_object();
    if (source_remote && destination_remote) {
        // Called for its refusal alone; the plan it returns is not used here.
        auto plan = check_mv_prefix_overlap(*ends.source.object(), *ends.destination.object(), a.include_parent);
        if (!plan) return fail(plan.error());
    } else if (!source_remote && !destination_remote) {
        return check_local_move_overlap(a.source, a.destination);
    }
    return {};
}

// Chooses by two questions, remote or local and recursive or single. Local moves finish in the
// first block, so they never need a working client configuration.
Result<int> run_mv(GlobalArgs& g, const ZubRuntime& runtime, const cli::MvArgs& a, const hl::TransferEnds& ends) {
    const bool any_remote = ends.source.is_object() || ends.destination.is_object();
    if (!any_remote) {
        if (!a.recursive) return mv_single(g, runtime, nullptr, a, ends);
        // The local batch driver takes ready-made report and manifest paths, so they are resolved
        // here, before any file moves. The remote recursive route hands over only the arguments.
        auto report = resolve_report_path(g.edition, runtime.profile, a.report_path, kLabel);
        if (!report) return fail(report.error());
        auto manifest = resolve_manifest_path(g.edition, runtime.profile, a.manifest_path, a.no_manifest, kLabel);
        if (!manifest) return fail(manifest.error());
        return run_mv_batch(g, runtime, a, ends, *report, *manifest);
    }
    auto client = handler::runtime_client(runtime, g, "zub");
    if (!client) return fail(client.error());
    if (a.recursive) return handle_mv(g, runtime, *client, a, ends);
    return mv_single(g, runtime, &*client, a, ends);
}

}  // namespace mirel::zub

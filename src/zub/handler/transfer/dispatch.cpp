/*
 * Carries one item of a copy run from source to destination, choosing the route by which ends are
 * remote. item_context builds the settings an item runs under, and transfer_one_item is the way
 * in: it adds the item's share of a batch bar where there is one, then transfer_by_ends picks
 * local copy, remote copy, download or upload. The local copy is done here, through a temporary
 * file and a rename. Outcomes take one shape, made by raw_response_to_json or skipped_outcome,
 * while printing and reporting pass through two small gates that a batch can close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output.hpp"
#include "core/agent/progress_handles.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/run_files.hpp"
#include "core/support/safe_path.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/checkpoint.hpp"
#include "zub/handler/transfer/local_files.hpp"
#include "zub/handler/transfer/report.hpp"
#include "zub/handler/transfer/transfer.hpp"

namespace mirel::zub::transfer {

namespace {
using nlohmann::json;
namespace fs = std::filesystem;
}  // namespace

TransferItemContext item_context(const TransferOptions& options, ObjectOptions object_options, bool checkpoint,
                                 std::optional<std::string> checkpoint_dir,
                                 std::optional<std::string> profile_checkpoint_dir, bool file_progress, ItemRun run) {
    TransferItemContext ctx;
    ctx.object_options = std::move(object_options);
    ctx.checkpoint_dir = std::move(checkpoint_dir);
    ctx.profile_checkpoint_dir = std::move(profile_checkpoint_dir);
    ctx.checkpoint_threshold = options.checkpoint_threshold;
    ctx.multipart_concurrency = options.multipart_concurrency;
    ctx.checkpoint = checkpoint;
    // A checkpoint folder of the run may lie inside what it walks: the
    // checkpoints there are the run's own files, never its items. The
    // edition is not known here; neither edition's checkpoints are items.
    if (checkpoint)
        for (bool internal : {false, true})
            support::claim_checkpoint_folder(
                support::expand_home(checkpoint_dir_for(ctx.checkpoint_dir, ctx.profile_checkpoint_dir, internal)),
                "cp-", ".json");
    ctx.progress_in_bytes = options.progress_granularity == ProgressGranularity::Byte;
    ctx.file_progress = file_progress;
    ctx.overwrite_strategy = options.overwrite_strategy;
    // In a batch the single items stay quiet. The shared pointers matter because contexts are
    // copied per item: the copies still refer to one group commit, one unreachable latch and one
    // bar.
    if (run == ItemRun::InBatch) {
        ctx.suppress_item_report = true;
        ctx.quiet_item_output = true;
        ctx.group_commit = std::make_shared<GroupCommit>();
        ctx.reach = std::make_shared<net::UnreachableLatch>();
        ctx.batch_bar = std::make_shared<BatchBar>(ctx.progress_in_bytes);
    }
    return ctx;
}

TransferOutcome skipped_outcome() {
    TransferOutcome o;
    o.skipped = true;
    return o;
}

// Flattens a reply into an outcome. The reply's own status code comes first, and the data is
// consulted only when that is absent.
Result<TransferOutcome> raw_response_to_json(const Envelope& reply) {
    TransferOutcome o;
    o.request_id = reply.request_id;
    o.ec = reply.ec;
    o.data = *reply.data;
    o.status_code = reply.status_code;
    const json& d = *reply.data;
    // The type test keeps get from throwing on text and rejects negative numbers, and the limit
    // keeps the 16-bit cast exact: 404 is taken, 70000 leaves the status unset.
    if (!o.status_code && d.is_object() && d.contains("status_code") && d["status_code"].is_number_unsigned() &&
        d["status_code"].get<std::uint64_t>() < 65536)
        o.status_code = static_cast<std::uint16_t>(d["status_code"].get<std::uint64_t>());
    return o;
}

Result<void> item_report(const TransferItemContext& ctx, std::string_view operation, std::string_view source,
                         std::string_view destination, std::string_view status) {
    // Without a report path, or inside a batch, this succeeds and writes nothing, so callers need
    // no test of their own.
    if (!ctx.report_path || ctx.suppress_item_report) return {};
    return write_single_item_report(ctx.report_path, operation, source, std::string(destination), status);
}

Result<void> print_item_envelope(const TransferItemContext& ctx, const GlobalArgs& g, const Envelope& e) {
    // Verbose output overrides the quiet of a batch.
    if (ctx.quiet_item_output && !g.verbose) return {};
    return output_result(g, e);
}

// The refusals come first, then the skip decision, and only then is anything created. A skipped
// item therefore leaves no folder or temporary behind.
Result<TransferOutcome> copy_local_to_local(const TransferItemContext& ctx, const GlobalArgs& g,
                                            std::string_view source, std::string_view destination) {
    fs::path src{std::string(source)}, dest{std::string(destination)};
    if (auto r = refuse_copy_onto_itself(src, dest); !r) return fail(r.error());
    if (auto r = support::refuse_run_file_destination(dest); !r) return fail(r.error());
    // The destination is looked at first: NoClobber skips an existing one
    // without needing the source.
    struct stat dst {};
    // Force does not look at the destination, and one that cannot be found goes straight on to the
    // copy.
    if (ctx.overwrite_strategy != cli::OverwriteStrategy::Force && ::stat(dest.c_str(), &dst) == 0) {
        bool skip = ctx.overwrite_strategy == cli::OverwriteStrategy::NoClobber;
        // Seconds are compared before nanoseconds: a source at (10, 5) against a destination at
        // (10, 5) is skipped, a source at (10, 6) is copied.
        if (!skip) {
            struct stat sst {};
            if (::stat(src.c_str(), &sst) != 0) return fail(CliError::io(IoError::from_errno(errno, src.string())));
            // Copied only when the source is strictly newer, at the file system's precision.
            skip = std::pair(sst.st_mtim.tv_sec, sst.st_mtim.tv_nsec) <= std::pair(dst.st_mtim.tv_sec, dst.st_mtim.tv_nsec);
        }
        if (skip) {
            if (auto r = item_report(ctx, "local-copy", source, destination, "skipped"); !r) return fail(r.error());
            return skipped_outcome();
        }
    }
    if (auto kept = support::check_local_path(dest); !kept) return fail(kept.error());
    // A copy replaces its destination by a rename, never a device or a pipe.
    if (auto r = support::refuse_special_destination(dest); !r) return fail(r.error());
    auto opened = support::open_local_read(src);
    if (!opened) return fail(opened.error());
    // The descriptor is taken out of its holder, so this function must close it itself. That is
    // why the error exits up to the end of the copy each have a close.
    int in = std::exchange(opened->fd, -1);
    if (in < 0) return fail(CliError::io(IoError::from_errno(errno, src.string())));
    struct stat st {};
    // The open descriptor is examined, not the path, so type and size belong to the very file
    // being read even if the path is replaced meanwhile.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        // errno is saved first because close may change it. st starts zeroed, so a failed fstat
        // does not look like a directory and its own error is reported.
        int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(in);
        return fail(CliError::io(IoError::from_errno(e, src.string())));
    }
    // A bare name such as "out.txt" has no parent, and there is no folder to create for it.
    if (dest.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(dest.parent_path(), ec);
        if (ec) {
            ::close(in);
            return fail(CliError::io(IoError::from_errno(ec.value(), dest.parent_path().string())));
        }
    }
    // The temporary sits beside the destination, which keeps the final rename within one folder. A
    // copy that fails midway leaves an existing destination as it was.
    auto tmp = TempSibling::create(dest, "zub-partial");
    if (!tmp) {
        ::close(in);
        return fail(tmp.error());
    }
    // The length is the size found at opening, so bytes appended to the source later are not
    // copied. The result is examined only after the source is closed, which covers success and
    // failure alike.
    auto c = copy_range(in, 0, tmp->fd(), 0, static_cast<std::uint64_t>(st.st_size), src.string());
    ::close(in);
    if (!c) return fail(c.error());
    // Only from this point does the new content appear under the destination's name.
    if (auto r = tmp->commit(dest); !r) return fail(r.error());
    // A local copy has no server reply, so one is built here and takes the same printing and
    // outcome path as a remote one.
    auto env = Envelope::make_success(high_level::display_command(g.edition, "qo-zub cp local"),
                                      json{{"source", source}, {"destination", destination}});
    if (auto p = print_item_envelope(ctx, g, env); !p) return fail(p.error());
    if (auto r = item_report(ctx, "local-copy", source, destination, "succeeded"); !r) return fail(r.error());
    return raw_response_to_json(env);
}

namespace {

Result<TransferOutcome> transfer_by_ends(const TransferItemContext& ctx, const GlobalArgs& g,
                                         const ZubClient* client, const high_level::Endpoint& source,
                                         const high_level::Endpoint& destination, const LaterOutcome* later) {
    const high_level::ObjectLocation *src = source.object(), *dst = destination.object();
    // Decided before the interrupt handling and the client test, so a purely local copy works
    // without a client.
    if (!src && !dst) return copy_local_to_local(ctx, g, source.text(), destination.text());
    // From here on Ctrl-C cancels the requests and the run cleans up after
    // itself instead of dying with its temporaries and locks on disk.
    (void)support::interrupt_token();
    if (!client) return fail(CliError::config_missing("an object-storage client is required"));
    if (src && dst) return copy_object(ctx, g, *client, *src, *dst);
    // Only a download takes the later callback; the other routes finish with their return value.
    if (src) return download_object_to_file(ctx, g, *client, *src, destination.text(), later);
    return upload_file_object(ctx, g, *client, source.text(), *dst);
}

}  // namespace

Result<TransferOutcome> transfer_one_item(const TransferItemContext& ctx, const GlobalArgs& g,
                                          const ZubClient* client, const high_level::Endpoint& source,
                                          const high_level::Endpoint& destination, const LaterOutcome* later) {
    // Without an attached bar there is no share to account for, and the context is passed on
    // uncopied.
    if (!ctx.batch_bar || !ctx.batch_bar->attached())
        return transfer_by_ends(ctx, g, client, source, destination, later);
    // The item's own share of the batch's bar: its outcome tells what the
    // share showed, so that the booking adds only the rest.
    TransferItemContext item = ctx;
    // The share goes into a copy, since the batch's context is const and serves other items too.
    item.item_share = ctx.batch_bar->item();
    const std::shared_ptr<ItemShare> share = item.item_share;
    LaterOutcome told;
    // The caller's callback is copied and the share is held by value, so the wrapper stays usable
    // after this function has returned. It fills in the shown amount before passing the outcome
    // on.
    if (later)
        told = [share, then = *later](Result<TransferOutcome> r) {
            if (r) r->shown = share->shown();
            then(std::move(r));
        };
    // The callee gets the address of a local here, so a callback needed after this call has to be
    // copied there. A null later stays null.
    auto r = transfer_by_ends(item, g, client, source, destination, later ? &told : nullptr);
    if (r) r->shown = share->shown();
    return r;
}

Result<high_level::Endpoint> resolve_cp_destination(const high_level::Endpoint& source,
                                                    const high_level::Endpoint& destination) {
    auto out = high_level::resolve_copy_destination(source, destination);
    // Only a download whose destination gained a file name needs the check below. Errors, uploads,
    // remote copies and a destination used as written return at once.
    if (!out || !source.is_object() || destination.is_object() || out->text() == destination.text()) return out;
    // A name taken from a remote key must stay inside the chosen directory.
    auto name = high_level::source_file_name(source);
    if (!name) return fail(name.error());
    // The joined path serves only as a test: a name that would leave the folder ends in an error,
    // otherwise the destination resolved above is returned.
    auto p = safe_local_join(fs::path(destination.text()), *name);
    if (!p) return fail(p.error());
    return out;
}

}  // namespace mirel::zub::transfer

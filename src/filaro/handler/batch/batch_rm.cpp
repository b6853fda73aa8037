// rm: one file, one folder, or a tree from the bottom up (files, then folders
// level by level, the target last), and with --include-uploads the aborts of
// checkpointed multipart uploads under the target. A folder that still holds
// an entry that was excluded, skipped or not deleted, or one whose listed name
// is refused (a row of its own says why), is never deleted.

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/batch/book.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/private_file.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- uploads ----

namespace {

using Checkpointed = std::pair<fs::path, UploadCheckpoint>;

// The two steps are kept apart because the second runs only after the first succeeds. When the
// abort failed or was never sent, removed keeps its default success value and means nothing, so
// read aborted first.
struct AbortEnd {
    Result<void> aborted;
    Result<void> removed;  // the checkpoint file, once its upload is gone
};

// The aborts of the checkpointed uploads under the target, one after
// another, each checkpoint removed once its upload is gone; one the patterns
// keep out of the delete stays, with a skipped row. Ctrl-C and a service
// that cannot be reached stop them as they stop every batch.
Result<void> abort_checkpointed_uploads(const FilaroClient& c, const Profile& profile,
                                        const std::optional<std::string>& dir, const FilaroTarget& t,
                                        FilaroBatchReport& report, bool progress,
                                        const std::optional<std::string>& include,
                                        const std::optional<std::string>& exclude) {
    auto found = scan_abortable_uploads(include_uploads_checkpoint_dirs(profile, dir), t.instance, t.space, "");
    if (!found) return fail(found.error());
    std::vector<Checkpointed> matches;
    for (auto& m : *found) {
        if (!checkpoint_matches_target(m.second, t)) continue;
        // The upload is judged by the path it would have written, passed as a file and not a
        // folder, so one pair of patterns rules both the stored entries and the unfinished
        // uploads. Its skipped row is booked at once, ahead of the rows of the aborts.
        if (rm_entry_passes_filter({m.second.file_path, false}, include, exclude)) matches.push_back(std::move(m));
        else batch::book_item(report, {"abort-upload", upload_report_target(m.second, *m.second.upload_id),
                                       std::nullopt, nullptr, true});
    }
    // Sorting by checkpoint path makes the order of the aborts independent of the order in which
    // the scan found the files.
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto bar = start_items_bar(progress, "qo-filaro rm uploads", matches.size());
    net::UnreachableLatch reach;
    batch::Phase<Checkpointed, AbortEnd> aborts;
    aborts.gate = batch::Gate::Unbroken;
    aborts.reach = &reach;
    // An upload whose abort was never sent gets the reason as its abort error. It is then booked
    // as a failed abort, and its checkpoint file stays for a later run.
    aborts.unsent = [](CliError&& e) { return AbortEnd{fail(std::move(e)), {}}; };
    // The phase is shown abort errors only. A checkpoint file that cannot be removed is a local
    // matter, which book records in a row of its own.
    aborts.failure = [](const AbortEnd& e) { return e.aborted ? nullptr : &e.aborted.error(); };
    aborts.name = [](const Checkpointed& m) {
        return batch::ItemName{"abort-upload", upload_report_target(m.second, *m.second.upload_id)};
    };
    aborts.task = [&c](const Checkpointed& m) {
        const UploadCheckpoint& cp = m.second;
        // The abort must come before the removal: the checkpoint holds the upload id, so removing
        // it first would leave a failed abort with nothing to retry from.
        AbortEnd end{abort_multipart_upload(c, cp.instance, cp.space, cp.file_path, *cp.upload_id), {}};
        if (end.aborted) end.removed = support::remove_file_if_exists(m.first);
        return end;
    };
    aborts.book = [&](Checkpointed&& m, AbortEnd&& end) {
        const std::string shown = upload_report_target(m.second, *m.second.upload_id);
        // One step on the bar per upload, after its rows.
        const batch::Telling last{.bar = bar.get(), .bar_after = true};
        if (!end.aborted) {
            batch::book_item(report, {"abort-upload", shown, std::nullopt, &end.aborted.error()}, last);
            return;
        }
        // An upload gives one row, or two when its abort worked but its checkpoint could not be
        // removed. In that case this first row carries no bar, so three uploads move the bar three
        // steps even if they book four rows.
        batch::book_item(report, {"abort-upload", shown}, end.removed ? last : batch::Telling{});
        if (!end.removed)
            batch::book_item(report, {"remove-checkpoint", utf8::lossy(m.first.string()), std::nullopt,
                                      &end.removed.error()},
                             last);
    };
    (void)batch::run_phase(report, aborts, std::move(matches));
    if (bar) bar->finish_and_clear();
    // Failed aborts are left to the report's rows and do not make this an error; only a failed
    // scan does. Callers must look at the summary to learn of them.
    return {};
}

}  // namespace

// ---- bottom-up ----

namespace {

constexpr std::string_view kLabel = "qo-filaro rm";

std::string entry_source(const FilaroTarget& t, const RmPlanEntry& e) {
    return fmt::format("filaro://{}/{}/{}", t.instance, t.space, e.path);
}

std::string_view entry_operation(const RmPlanEntry& e) { return e.folder ? "delete_folder" : "delete_file"; }

// Only the file branch converts its error, because delete_drive_folder already returns the
// command's error type.
Result<void> delete_entry(const FilaroClient& c, const FilaroTarget& t, const RmPlanEntry& e) {
    if (e.folder) return delete_drive_folder(c, t.instance, t.space, e.path);
    auto r = delete_file(c, DeleteFileInput::make(t.instance, t.space, e.path));
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    return {};
}

// Limits, output paths and the complete listing are settled before the first delete, so a failure
// in any of them returns with nothing deleted. Once deleting starts, each entry's outcome becomes
// a row and the run goes on to finish_batch_command.
Result<int> rm_recursive(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::RmArgs& a,
                         const FilaroTarget& t) {
    auto limit = resolve_batch_concurrency(ctx.profile, a.batch_concurrency);
    if (!limit) return fail(limit.error());
    auto list_limit = resolve_list_concurrency(ctx.profile, a.list_concurrency);
    if (!list_limit) return fail(list_limit.error());
    auto paths = resolve_batch_paths(ctx.profile, a.report_path, a.manifest_path, a.no_manifest, kLabel);
    if (!paths) return fail(paths.error());

    const auto shown =
        transfer_displays(g, ctx.profile.progress_enabled, a.progress, a.list_echo, stderr_is_terminal());
    // The closing slash keeps siblings out of the prefix test below: for target docs the root is
    // docs/, which docs/a.txt starts with and docs-old/a.txt does not.
    const std::string root = ensure_trailing_slash(t.path);
    std::vector<RmPlanEntry> plan;
    std::vector<RefusedListedEntry> refused;
    // A listed name refused inside the target is never deleted, and neither
    // is a folder above it: that folder's delete would take it without a row.
    auto take = [&](std::string&& path, bool folder) {
        // The key serves only as a check and its value is dropped; the plan keeps the full path. A
        // path that gives no key is refused with its reason if it lies under the root, and
        // otherwise passed over without a row.
        auto key = remote_relative_key(path, root, std::nullopt);
        if (key) plan.push_back({std::move(path), folder});
        else if (path.starts_with(root)) refused.push_back({{std::move(path), folder}, key.error()});
    };
    auto scan = start_scanning_spinner(shown.list_echo, std::string(kLabel) + " plan", progress_item_text(format_filaro_uri(t)));
    auto listed = walk_drive_tree(
        ctx.client, t.instance, t.space, root, *list_limit,
        [&](FileInfo&& f) { take(std::move(f.file_path), false); },
        [&](std::string&& folder) { take(std::move(folder), true); });
    // A partial listing must not be acted on: a folder delete could then take entries that were
    // never planned, filtered or reported.
    if (!listed) return fail(listed.error());
    std::string own = t.path;
    while (own.ends_with('/')) own.pop_back();
    // The target itself is added by hand, without its trailing slashes, so docs// is planned as
    // docs. If nothing is left after stripping, the target is the whole space, and only what is in
    // it is planned.
    if (!own.empty()) plan.push_back({own, true});
    // The sort has to follow the push of the target, which must take its place after everything
    // below it.
    sort_rm_plan(plan);
    finish_scan_spinner(std::move(scan), plan.size(), "item(s)");

    FilaroBatchReport report{std::string(kLabel)};
    // Opened before anything is deleted, so a report that cannot be written stops the command
    // while the tree is still whole.
    if (auto r = report.open(paths->report, a.report_failures_only); !r) return fail(r.error());
    std::vector<FilaroManifestRow> rows;
    // The manifest lists only what the patterns let through; excluded and refused entries appear
    // in the report alone. This loop must run before the plan's entries are moved out below.
    for (const auto& e : plan)
        if (rm_entry_passes_filter(e, a.include, a.exclude))
            rows.push_back({std::string(entry_operation(e)), entry_source(t, e), std::nullopt, 0, std::nullopt,
                            std::nullopt});
    if (paths->manifest) report.set_manifest(std::move(rows));

    // Every entry not deleted keeps its ancestors.
    batch::FolderGuard guard;
    auto spinner = start_item_progress(std::string(kLabel), shown.progress);
    for (const auto& r : refused) {
        guard.keep(r.entry.path);
        // A refused name is a failure only if the patterns would have had it deleted; otherwise it
        // is a plain skipped row. Either way it still exists, so the folders above it are kept.
        const bool asked = rm_entry_passes_filter(r.entry, a.include, a.exclude);
        batch::book_item(report, {entry_operation(r.entry), entry_source(t, r.entry), std::nullopt,
                                  asked ? &r.why : nullptr, !asked},
                         {.bar = spinner.get()});
    }
    std::vector<RmPlanEntry> asked;
    for (auto& e : plan) {
        if (rm_entry_passes_filter(e, a.include, a.exclude)) {
            asked.push_back(std::move(e));
            continue;
        }
        // All keeps must be in the guard before delete_tree starts. With a/x.txt excluded and
        // a/y.txt asked for, y.txt is deleted, while folder a and the target above it stay.
        guard.keep(e.path);
        batch::book_item(report, {entry_operation(e), entry_source(t, e), std::nullopt, nullptr, true},
                         {.bar = spinner.get()});
    }
    // The phase says how one entry is deleted and booked; path, folder and went let delete_tree
    // place the entry in the tree and learn whether it is gone. The lambdas borrow locals of this
    // function, which outlive the call.
    batch::TreeDelete<RmPlanEntry, Result<void>> tree;
    tree.phase.gate = batch::Gate::Unbroken;
    tree.phase.limit = *limit;
    tree.phase.name = [&](const RmPlanEntry& e) { return batch::ItemName{entry_operation(e), entry_source(t, e)}; };
    tree.phase.task = [&](const RmPlanEntry& e) { return delete_entry(ctx.client, t, e); };
    tree.phase.book = [&](RmPlanEntry&& e, Result<void>&& r) {
        batch::book_item(report, {entry_operation(e), entry_source(t, e), std::nullopt, r ? nullptr : &r.error()},
                         {.bar = spinner.get()});
    };
    tree.path = [](const RmPlanEntry& e) -> std::string_view { return e.path; };
    tree.folder = [](const RmPlanEntry& e) { return e.folder; };
    // An entry counts as gone only if its delete succeeded. A failed one is still there, so its
    // folders must stay too.
    tree.went = [](const Result<void>& r) { return r.has_value(); };
    (void)batch::delete_tree(report, tree, std::move(asked), guard);
    // The count is read before any upload row is booked, so it covers the tree's entries alone,
    // skipped and refused ones among them.
    finish_item_progress(std::move(spinner), report.summary.booked);
    Result<void> run;
    // By now entries may be gone, so a failed scan for uploads is held in run and handed on with
    // the report, not returned at once.
    if (a.include_uploads)
        run = abort_checkpointed_uploads(ctx.client, ctx.profile, a.checkpoint_dir, t, report, shown.progress,
                                         a.include, a.exclude);
    json data = {{"operation", "recursive-delete"}, {"recursive_delete_mode", "bottom-up"},
                 {"target", format_filaro_uri(t)}};
    return finish_batch_command(g, report, run, *paths, std::move(data));
}

}  // namespace

// Three roads lead from here: a recursive delete goes to rm_recursive unless its mode is Direct, a
// direct one sends a single folder delete and still writes a report, and a plain one deletes one
// file or one folder. The mode has no effect without recursive.
Result<int> filaro_rm(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::RmArgs& a, FilaroTarget target) {
    const FilaroClient& c = ctx.client;
    if (a.by_name) {
        // Names are resolved in place in target, so this must come before anything that reads its
        // path, including the choice between file and folder.
        if (auto r = resolve_target_names(c, target); !r) return fail(r.error());
    }
    const FilaroTarget* t = &target;
    const bool direct = a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct;
    if (a.recursive && !direct) return rm_recursive(g, ctx, a, *t);
    if (!a.recursive) {
        if (auto r = reject_batch_options_for_single(kLabel, a.report_path, a.report_failures_only, a.manifest_path,
                                                     a.no_manifest, a.batch_concurrency, a.list_concurrency);
            !r)
            return fail(r.error());
    } else {
        // A direct delete sends one request, yet its limits are checked as
        // on every recursive road: a bad value is never silently ignored.
        if (auto l = resolve_batch_concurrency(ctx.profile, a.batch_concurrency); !l) return fail(l.error());
        if (auto l = resolve_list_concurrency(ctx.profile, a.list_concurrency); !l) return fail(l.error());
        // One request removes the whole folder, so no entry can be held back by a pattern; filters
        // are turned down because they could not be honoured.
        if (auto r = reject_filters_for_direct_delete(a); !r) return fail(r.error());
    }
    // Without recursive, the path's form decides: docs/ or an empty path is a folder, docs is a
    // file. With recursive, docs is a folder as well.
    const bool folder = a.recursive || t->path.empty() || t->path.ends_with('/');
    FilaroBatchReport report{std::string(kLabel)};
    std::optional<std::string> report_path;
    // Only the recursive road opens a report file. For a single delete the report stays unopened
    // and merely gathers the rows of aborted uploads.
    if (a.recursive) {
        auto p = resolve_batch_report_path(ctx.profile, a.report_path, kLabel);
        if (!p) return fail(p.error());
        report_path = std::move(*p);
        if (auto r = report.open(report_path, a.report_failures_only); !r) return fail(r.error());
    }
    json data;
    if (folder) {
        std::string path = t->path;
        while (path.ends_with('/')) path.pop_back();
        auto out = delete_folder(c, PathRefInput{t->instance, t->space, path});
        if (!out) {
            // An interrupted request may still have been carried out by the service, so the user
            // is told which delete was cut short.
            if (!a.recursive && support::interrupted()) support::note_interrupted_request("delete", format_filaro_uri(*t));
            return fail(filaro_error_to_cli_error(out.error()));
        }
        if (a.recursive) {
            // One row stands for the whole tree: a folder of 500 files deleted this way adds one
            // to the summary, not 500.
            batch::book_item(report, {"delete_folder", format_filaro_uri(*t)});
            data = {{"operation", "recursive-delete"},     {"recursive_delete_mode", "direct"},
                    {"request_id", out->response_meta.request_id}, {"target", format_filaro_uri(*t)},
                    {"manifest_path", nullptr},            {"report_path", *report_path}};
        } else {
            data = {{"folder_path", out->folder_path},
                    {"recursive_delete_mode", nullptr},
                    {"request_id", out->response_meta.request_id},
                    {"target", format_filaro_uri(*t)}};
        }
    } else {
        auto out = delete_file(c, DeleteFileInput::make(t->instance, t->space, t->path));
        if (!out) {
            if (support::interrupted()) support::note_interrupted_request("delete", format_filaro_uri(*t));
            return fail(filaro_error_to_cli_error(out.error()));
        }
        data = {{"delete_marker", out->delete_marker},
                {"request_id", out->response_meta.request_id},
                {"target", format_filaro_uri(*t)},
                {"version_id", out->version_id}};
    }
    // Reached only after the delete succeeded, since a failed one has returned above; the uploads
    // are then left as they were.
    if (a.include_uploads) {
        const bool progress =
            transfer_displays(g, ctx.profile.progress_enabled, a.progress, a.list_echo, stderr_is_terminal()).progress;
        if (auto r = abort_checkpointed_uploads(c, ctx.profile, a.checkpoint_dir, *t, report, progress, a.include,
                                                a.exclude);
            !r)
            return fail(r.error());
    }
    // Finalized before success is printed, so a report that cannot be completed ends in an error
    // instead.
    if (auto r = report.finalize(); !r) return fail(r.error());
    if (a.recursive) {
        // A recursive result always carries a summary. A single delete gets uploads_summary only
        // if an upload row was booked, so its output has no such key when no upload matched.
        data["summary"] = report.summary_json();
    } else if (report.summary.booked > 0) {
        data["uploads_summary"] = report.summary_json();
    }
    // Failures counted here come from the uploads, as the delete itself has succeeded. One file
    // deleted and one of two aborts failing gives partial_failure and exit code 1, though the file
    // is gone.
    data["status"] = report.summary.failed ? "partial_failure" : "succeeded";
    if (auto r = emit_filaro_success(g, kLabel, std::move(data)); !r) return fail(r.error());
    return report.summary.failed ? 1 : 0;
}

}  // namespace mirel::filaro

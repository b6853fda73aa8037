/*
 * Carries a recursive copy from its parsed arguments to the exit code. copy_producer checks the
 * two ends and returns a closure that, when called, walks the local tree or lists the drive folder
 * and pushes one BatchItem per file. run_tree_copy calls that closure, either feeding items
 * straight to the streamed runner or collecting them all first for the planned one. A name that
 * cannot be used does not stop the walk: its item carries the error in `refused`. The run's own
 * report, manifest and checkpoint files are claimed before the walk starts, and
 * finish_batch_command closes the report and writes the manifest before it looks at the run's
 * error.
 */
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/sync_resume.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/local_names.hpp"
#include "core/support/local_walk.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

// Two local ends would come out as Up, so the caller must have ruled that out.
CopyDirection copy_direction(const TransferEnds& ends) {
    const bool from = ends.source.is_drive(), to = ends.destination.is_drive();
    if (from && to) return CopyDirection::Remote;
    return from ? CopyDirection::Down : CopyDirection::Up;
}

namespace {

// For display only, since bytes that are not UTF-8 are replaced. Code that opens the file must use
// the raw path in `item.local`.
std::string shown(const fs::path& p) { return utf8::lossy(p.string()); }

// The local walk of an upload: every file below the root, and the links as
// `TreeCopy` says. A followed link's file goes up under the link's name.
ItemProducer upload_producer(TreeCopy t, FilaroTarget dest, std::optional<std::string> base) {
    // The closure owns its copies, so it can be called after the arguments of copy_producer are
    // gone.
    return [t = std::move(t), dest = std::move(dest), base = std::move(base)](
               const std::function<bool(BatchItem&&)>& push) -> Result<void> {
        const fs::path root(t.ends.source.text());
        // Links are followed only for a streamed copy. A move gets them as entries even when
        // `walking` is set.
        auto walker = support::LocalWalker::open(
            root, t.walking && !t.move ? support::LocalLinks::FollowInside : support::LocalLinks::AsEntries);
        if (!walker) return fail(walker.error());
        for (;;) {
            auto e = walker->next_entry();
            if (!e) return fail(e.error());
            // An empty entry marks the end of the tree, unlike the error handled just before.
            if (!*e) return {};
            // The planned copy lists no link.
            if ((*e)->link && !t.move && !t.walking) continue;
            BatchItem item;
            item.kind = ItemKind::Upload;
            item.local = (*e)->file();
            item.link = (*e)->link;
            item.source = shown((*e)->path);
            // Works on the text of the paths alone, without touching the disk, and gives "/" as
            // the separator.
            std::string rel = (*e)->path.lexically_relative(root).generic_string();
            if (!utf8::valid(rel)) {
                // The key stays empty and the filters are not asked, so such a file is reported
                // even when an exclude pattern was meant to cover it.
                item.refused = CliError::validation("local path contains non-UTF-8 characters");
            } else {
                // The drive path as the local names spell it: a join would
                // hide an empty segment or a trailing "/".
                const std::string mapped = support::local_name_as_remote(rel);
                // The refusal check below needs this plain join, while the key is the normalized
                // one. With the base "photos" and the file "a/b.jpg" both read "photos/a/b.jpg".
                const std::string name = base ? *base + "/" + mapped : mapped;
                item.key = base ? join_remote_path(*base, mapped) : mapped;
                // The filters see the key with its base, so with include_parent a pattern is
                // matched against "photos/a/b.jpg" and not "a/b.jpg".
                if (!filaro_passes_include_exclude(item.key, t.include, t.exclude)) continue;
                if (!item.link) item.refused = refuse_unreturnable_drive_upload(item.source, name);
            }
            item.target = {dest.instance, dest.space, join_remote_path(dest.path, item.key)};
            item.destination = format_filaro_uri({dest.instance, dest.space, item.target.file_path});
            struct stat st {};
            // A file that vanished after it was listed keeps the default size; the walk goes on.
            if (!item.link && ::lstat(item.local.c_str(), &st) == 0) item.size = static_cast<std::uint64_t>(st.st_size);
            // False from `push` means the consumer takes no more items. That ends the walk early
            // but is no error of the walk.
            if (!push(std::move(item))) return {};
        }
    };
}

// The listing of a drive folder, for a download or a drive-to-drive copy.
ItemProducer remote_producer(const FilaroClient& c, TreeCopy t, FilaroTarget src, CopyDirection dir,
                             std::variant<fs::path, FilaroTarget> dest, std::optional<std::string> base,
                             std::size_t list_limit) {
    // The client is captured by reference, unlike the rest, so it must outlive the returned
    // producer.
    return [&c, t = std::move(t), src = std::move(src), dir, dest = std::move(dest), base = std::move(base),
            list_limit](const std::function<bool(BatchItem&&)>& push) -> Result<void> {
        // The trailing slash keeps a sibling out: "docs/" is no prefix of "docs2/a", while "docs"
        // would be.
        const std::string root = ensure_trailing_slash(src.path);
        // on_file returns nothing, so it cannot stop the listing. Once `push` has refused an item,
        // the flag makes the files still listed fall through unused.
        bool taking = true;
        // Each local folder is resolved once for the walk, not once per file.
        LocalResolver resolver;
        auto on_file = [&](FileInfo&& f) {
            if (!taking) return;
            BatchItem item;
            item.kind = dir == CopyDirection::Down ? ItemKind::Download : ItemKind::RemoteCopy;
            item.source = format_filaro_uri({src.instance, src.space, f.file_path});
            // A negative size counts as 0; cast as it is, -1 would become
            // 18,446,744,073,709,551,615.
            item.size = f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size);
            item.remote = {src.instance, src.space, f.file_path, f.etag, item.size, f.hash_crc64_ecma};
            item.source_updated_ms = f.updated_at;
            // A name without a usable key becomes a refused item. It skips the filters, which have
            // no key to match, and so is never dropped silently.
            auto key = remote_relative_key(f.file_path, root, base);
            if (key) {
                if (!filaro_passes_include_exclude(*key, t.include, t.exclude)) return;
                item.key = *key;
            } else {
                item.refused = key.error();
            }
            // `dest` holds a path for a download and a target for a drive-to-drive copy, in step
            // with `dir`.
            if (const auto* local = std::get_if<fs::path>(&dest)) {
                if (!item.refused) {
                    // A listed name never leaves the destination, whatever it holds.
                    auto joined = safe_local_join(*local, item.key, &resolver);
                    if (joined) item.local = std::move(*joined);
                    else item.refused = joined.error();
                }
                // A refused item has no local path of its own, so its row names the destination
                // folder instead.
                item.destination = item.refused ? shown(*local) : shown(item.local);
            } else {
                const auto& to = std::get<FilaroTarget>(dest);
                item.target = {to.instance, to.space, join_remote_path(to.path, item.key)};
                item.destination = format_filaro_uri({to.instance, to.space, item.target.file_path});
            }
            taking = push(std::move(item));
        };
        auto on_folder = [&](std::string&& folder) {
            if (!t.on_folder) return;
            auto key = remote_relative_key(folder, root, base);
            if (key && filaro_passes_include_exclude(*key, t.include, t.exclude)) t.on_folder(std::move(*key));
        };
        // A listing error becomes the producer's result; the items pushed before it have already
        // been handed over.
        return walk_drive_tree(c, src.instance, src.space, root, list_limit, on_file, on_folder);
    };
}

}  // namespace

// Only checks happen here; the walk itself waits until the returned producer is called. A refusal
// therefore comes before any file is listed.
Result<ItemProducer> copy_producer(const FilaroClient& c, const TreeCopy& t, std::size_t list_limit) {
    const CopyDirection dir = copy_direction(t.ends);
    // Two layers: the Result fails for a source whose base cannot be told, and the optional inside
    // is empty when keys get no leading folder.
    auto base = recursive_source_base(t.ends.source, t.include_parent);
    if (!base) return fail(base.error());
    if (dir == CopyDirection::Up) {
        // A local folder's name is mapped as every name below it is.
        if (*base) *base = support::local_name_as_remote(**base);
        const std::string& source = t.ends.source.text();
        std::error_code ec;
        // With an error code passed in, is_directory does not throw. A missing path, a plain file
        // and an unreadable one all give false and the same message.
        if (!fs::is_directory(source, ec))
            return fail(CliError::validation(
                fmt::format("recursive {} source must be a directory: {}", t.move ? "move" : "upload", source)));
        return upload_producer(t, t.ends.destination.drive()->target, std::move(*base));
    }
    const FilaroTarget& src = t.ends.source.drive()->target;
    std::variant<fs::path, FilaroTarget> dest;
    if (const auto* to = t.ends.destination.drive()) {
        if (to->target.instance != src.instance)
            return fail(CliError::validation(fmt::format(
                "qo-filaro recursive remote {} requires source and destination in the same instance",
                t.move ? "move" : "copy")));
        dest = to->target;
    } else {
        dest = fs::path(t.ends.destination.text());
    }
    // `src` refers into the caller's `t`, but the parameters are taken by value, so the producer
    // keeps copies of both.
    return remote_producer(c, t, src, dir, std::move(dest), std::move(*base), list_limit);
}

// Both paths pass every check before either is claimed, so a refused command leaves no claim
// behind.
Result<BatchPaths> resolve_batch_paths(const Profile& profile, const std::optional<std::string>& report_path,
                                       const std::optional<std::string>& manifest_path, bool no_manifest,
                                       std::string_view label) {
    auto report = resolve_batch_report_path(profile, report_path, label);
    if (!report) return fail(report.error());
    auto manifest = resolve_filaro_manifest_path(profile, manifest_path, no_manifest, label);
    if (!manifest) return fail(manifest.error());
    // Before any item moves: a path a served call may not write ends it here.
    if (auto kept = support::check_local_write(*report); !kept) return fail(kept.error());
    // The outer Result is known to be good here; the optional inside is empty when the run keeps
    // no manifest.
    if (*manifest)
        if (auto kept = support::check_local_write(**manifest); !kept) return fail(kept.error());
    // One name for both would let the second writer destroy the first file.
    if (*manifest && (*manifest == *report || same_local_file(*report, **manifest)))
        return fail(CliError::validation(fmt::format(
            "{}: --report-path and --manifest-path must name different files, got '{}'", label, *report)));
    // Never items of the run, from before its first walk: a file left at
    // either path by an earlier run included.
    claim_report_files(*report);
    if (*manifest) claim_report_files(**manifest);
    return BatchPaths{std::move(*report), std::move(*manifest)};
}

void claim_batch_checkpoints(const std::optional<std::string>& dir) {
    // The prefix and suffix have to agree with the names copy checkpoints are written under, since
    // a file outside that pattern would not be claimed.
    support::claim_checkpoint_folder(checkpoint_folder(dir), "cp-", ".json");
}

Result<int> finish_batch_command(const GlobalArgs& g, FilaroBatchReport& report, const Result<void>& run,
                                 const BatchPaths& paths, json data) {
    // Done before `run` is examined, so a failed run still gets its report closed and its manifest
    // written.
    auto closed = report.finalize();
    // A planned run whose walk failed never reached set_manifest, and a streamed run has no rows,
    // so both conditions are needed.
    if (paths.manifest && report.manifest()) {
        // The first failure wins: a manifest error is kept only when the report closed well.
        if (auto m = write_manifest_csv(report.command(), paths.manifest, &*report.manifest()); !m && closed)
            closed = m;
    }
    if (!closed) return fail(closed.error());
    // Comes after `closed`, so trouble with the run's files hides the run's own error.
    if (auto e = batch::run_error(run)) return fail(*e);
    data["manifest_path"] = paths.manifest && report.manifest() ? json(*paths.manifest) : json(nullptr);
    data["report_path"] = paths.report;
    // Settled before the summary is printed: a Ctrl-C while it prints
    // changes neither what it says nor the exit code.
    data["status"] = batch_status(report);
    const int code = batch_exit_code(report);
    data["summary"] = report.summary_json();
    // When the result cannot be printed, that error replaces the exit code worked out above.
    if (auto r = emit_filaro_success(g, report.command(), std::move(data)); !r) return fail(r.error());
    return code;
}

Result<void> run_tree_copy(BatchContext& ctx, const ItemProducer& produce, bool planned, const BatchDisplays& shown) {
    const std::string& items_text = shown.items.empty() ? shown.label : shown.items;
    if (!planned) {
        // `ctx.items_shown` is a borrowed pointer. It is reset before the spinner is moved away,
        // or the context would be left pointing at a dead object.
        auto spinner = start_item_progress(items_text, shown.on.progress);
        ctx.items_shown = spinner.get();
        // Only rows booked by this call are counted: with 3 before and 10 after, the closing line
        // says 7.
        const auto before = ctx.report.summary.booked;
        auto r = run_streamed_batch(ctx, produce);
        ctx.items_shown = nullptr;
        finish_item_progress(std::move(spinner), ctx.report.summary.booked - before);
        return r;
    }
    std::vector<BatchItem> items;
    {
        // A failed walk clears the spinner's line as it goes.
        auto scan = start_scanning_spinner(shown.on.list_echo, shown.label + " plan", progress_item_text(shown.listed));
        // Always answers true, so the whole tree is held in memory before the first item is run.
        auto walked = produce([&items](BatchItem&& item) {
            items.push_back(std::move(item));
            return true;
        });
        // A failed walk returns before any item has run, so a planned copy does all or nothing of
        // its listing. A streamed one may have copied files by then.
        if (!walked) return walked;
        finish_scan_spinner(std::move(scan), items.size(), "file(s)");
    }
    // The rows are made while the items are still whole, one per item in the same order, because
    // run_planned_batch takes the items over.
    std::vector<FilaroManifestRow> rows;
    rows.reserve(items.size());
    for (const auto& it : items) rows.push_back(manifest_row(it));
    ctx.report.set_manifest(std::move(rows));
    auto bar = start_items_bar(shown.on.progress, items_text, items.size());
    ctx.items_shown = bar.get();
    auto r = run_planned_batch(ctx, std::move(items));
    ctx.items_shown = nullptr;
    return r;  // the bar is cleared as it goes, before the result is printed
}

Result<int> filaro_cp_recursive(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::CpArgs& a,
                                TransferEnds ends, const TransferOptions& o) {
    constexpr std::string_view kLabel = "qo-filaro cp";
    // Has to come first: `t` copies the ends, and the two references below read their text, so all
    // of them must see the names already resolved.
    if (auto r = resolve_names(ctx.client, a.by_name, ends); !r) return fail(r.error());
    const std::string &source = ends.source.text(), &destination = ends.destination.text();
    TreeCopy t{ends, a.include_parent, a.include, a.exclude, false, a.no_manifest};
    // Refuses bad ends before any report or manifest path is resolved.
    auto produce = copy_producer(ctx.client, t, o.list_concurrency);
    if (!produce) return fail(produce.error());
    auto paths = resolve_batch_paths(ctx.profile, a.report_path, a.manifest_path, a.no_manifest, kLabel);
    if (!paths) return fail(paths.error());
    const auto checkpoint = cp_checkpoint_path(a, ends);
    // Claimed even when no batch checkpoint path results, and before the walk, so a checkpoint
    // folder inside the source does not copy its own files.
    if (a.checkpoint) claim_batch_checkpoints(a.checkpoint_dir);
    // Without a batch checkpoint, the way to resume is noted as a sync of the same source and
    // destination.
    if (checkpoint) support::note_copy_resumes_by_checkpoint();
    else support::note_copy_resumes_by_sync(sync_resume("qo-filaro sync", cli::SyncArgs::args(), source, destination, g.given));
    // A checkpoint that cannot be loaded ends the command here, before the report is opened.
    auto completed = load_batch_completed(checkpoint);
    if (!completed) return fail(completed.error());
    FilaroBatchReport report{std::string(kLabel)};
    // Opened only after every check above has passed, so a command they refuse does not touch an
    // earlier report at that path.
    if (auto r = report.open(paths->report, a.report_failures_only); !r) return fail(r.error());
    BatchContext bc{ctx.client, o, report, a.checkpoint, a.checkpoint_dir, a.bandwidth_limit, checkpoint,
                    std::move(*completed), 0, {}, {}};
    BatchDisplays shown{std::string(kLabel), source,
                        transfer_displays(g, ctx.profile.progress_enabled, a.progress, a.list_echo,
                                          stderr_is_terminal()),
                        {}};
    // The planned copy's bar names its direction; the streamed spinner the command.
    if (!a.no_manifest) {
        const CopyDirection dir = copy_direction(ends);
        const ItemKind kind = dir == CopyDirection::Up     ? ItemKind::Upload
                              : dir == CopyDirection::Down ? ItemKind::Download
                                                           : ItemKind::RemoteCopy;
        shown.items = fmt::format("{} {}", kLabel, item_operation(kind));
    }
    // The outcome is not tested here but handed on, because finish_batch_command must close the
    // report even after a failure.
    auto run = run_tree_copy(bc, *produce, !a.no_manifest, shown);
    json data = {{"destination", destination}, {"operation", "recursive-copy"}, {"source", source}};
    return finish_batch_command(g, report, run, *paths, std::move(data));
}

}  // namespace mirel::filaro

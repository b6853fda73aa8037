// sync: the copy of a tree that sends only what differs (the size, a newer
// source, or two known checksums that disagree), then with --delete the
// removal of what the destination holds and the source lacks, deepest first,
// both sides listed again once the copy is done. The deletion needs --force
// (the copy needs none), and the report of the work done is always written.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/batch/book.hpp"
#include "core/support/local_names.hpp"
#include "core/support/local_walk.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "filaro/handler/shared/output.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kSyncLabel = "qo-filaro sync";

// The listed destination tree of a drive side.
struct DriveSide {
    FilaroTarget target;
    std::string row_prefix;  // before the path in the source of each row planned here
    std::string root;
    std::vector<FileInfo> files;
    std::vector<std::string> folders;
    std::map<std::string, batch::SyncSide, std::less<>> by_key;
};

Result<std::shared_ptr<DriveSide>> list_drive_side(const FilaroClient& c, const FilaroTarget& t,
                                                   std::size_t list_limit) {
    auto side = std::make_shared<DriveSide>();
    side->target = t;
    side->row_prefix = drive_row_prefix(t);
    side->root = ensure_trailing_slash(t.path);
    auto r = walk_drive_tree(
        c, t.instance, t.space, side->root, list_limit, [&](FileInfo&& f) { side->files.push_back(std::move(f)); },
        [&](std::string&& folder) { side->folders.push_back(std::move(folder)); });
    if (!r) return fail(r.error());
    for (const auto& f : side->files) {
        auto key = remote_relative_key(f.file_path, side->root, std::nullopt);
        if (!key) continue;
        side->by_key[*key] = drive_side(f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size),
                                        batch::Instant::from_milliseconds(f.updated_at), f.hash_crc64_ecma);
    }
    return side;
}

std::optional<batch::SyncSide> local_side(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // To the millisecond, as the drive keeps its times.
    constexpr long kNsPerMs = 1'000'000;
    const auto ms_part = static_cast<std::uint32_t>(st.st_mtim.tv_nsec / kNsPerMs * kNsPerMs);
    return drive_side(static_cast<std::uint64_t>(st.st_size), batch::Instant::from_seconds(st.st_mtim.tv_sec, ms_part),
                      0);
}

// Marks each item whose destination is up to date.
ItemProducer comparing(ItemProducer inner, std::shared_ptr<DriveSide> dest, batch::SyncRules rules) {
    return [inner = std::move(inner), dest = std::move(dest), rules](
               const std::function<bool(BatchItem&&)>& push) -> Result<void> {
        return inner([&](BatchItem&& item) {
            if (!item.refused && !item.link) {
                std::optional<batch::SyncSide> to;
                if (item.kind == ItemKind::Download) {
                    to = local_side(item.local);
                } else if (dest) {
                    if (auto it = dest->by_key.find(item.key); it != dest->by_key.end()) to = it->second;
                }
                std::optional<batch::SyncSide> from;
                if (item.kind == ItemKind::Upload) from = local_side(item.local);
                else from = drive_side(item.size, batch::Instant::from_milliseconds(item.source_updated_ms), item.remote.crc64);
                item.unchanged = from && to && batch::sync_up_to_date(*from, *to, rules, kSyncPolicy);
            }
            return push(std::move(item));
        });
    };
}

// A row of a drive destination (`dest`) names its path after the
// destination's prefix; a local row names its file.
Result<void> delete_extra(const FilaroClient& c, const DriveSide* dest, const FilaroManifestRow& row) {
    if (!dest) {
        if (auto kept = support::check_local_path(row.source); !kept) return fail(kept.error());
        std::error_code ec;
        if (!fs::remove(row.source, ec) || ec)
            return fail(CliError::io(IoError::from_errno(ec ? ec.value() : ENOENT, row.source)));
        return {};
    }
    const FilaroTarget t{dest->target.instance, dest->target.space, row.source.substr(dest->row_prefix.size())};
    if (row.operation == "delete-extra-folder") {
        std::string path = t.path;
        while (path.ends_with('/')) path.pop_back();
        return delete_drive_folder(c, t.instance, t.space, path);
    }
    auto file = require_file_target(t);
    if (!file) return fail(file.error());
    auto del = DeleteFileInput::make(file->instance, file->space, file->path);
    // The file listed is the file deleted: one changed meanwhile stays.
    if (row.etag) del.if_match = *row.etag;
    if (auto r = delete_file(c, del); !r) return fail(filaro_error_to_cli_error(r.error()));
    return {};
}

// Local files under the destination that the source lacks (links are never
// followed or deleted; local folders are never deleted).
Result<std::vector<FilaroManifestRow>> plan_local_delete_extra(const fs::path& root, const SyncSourceKeys& source,
                                                               const std::optional<std::string>& include,
                                                               const std::optional<std::string>& exclude) {
    std::vector<FilaroManifestRow> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    auto walker = support::LocalWalker::open(root, support::LocalLinks::AsEntries);
    if (!walker) return fail(walker.error());
    for (;;) {
        auto e = walker->next_entry();
        if (!e) return fail(e.error());
        if (!*e) break;
        if ((*e)->link) continue;
        std::string rel = (*e)->path.lexically_relative(root).generic_string();
        if (!utf8::valid(rel)) continue;
        if (!filaro_passes_include_exclude(rel, include, exclude) || source.files.contains(rel)) continue;
        FilaroManifestRow r;
        r.operation = "delete-extra";
        r.source = (*e)->path.string();
        struct stat st {};
        if (::lstat((*e)->path.c_str(), &st) == 0) r.size = static_cast<std::uint64_t>(st.st_size);
        out.push_back(std::move(r));
    }
    sort_delete_rows(out);
    return out;
}

// The folders of a local source that pass the patterns, read level by level
// and named as the copy names the files below them.
Result<void> add_local_source_folders(const TreeCopy& t, SyncSourceKeys& keys) {
    const Endpoint& source = t.ends.source;
    auto base = recursive_source_base(source, t.include_parent);
    if (!base) return fail(base.error());
    auto keep = [&](std::string key) {
        if (filaro_passes_include_exclude(key, t.include, t.exclude)) keys.add_folder(key);
    };
    const fs::path root(source.text());
    std::error_code ec;
    const fs::path croot = fs::canonical(root, ec);
    if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), source.text())));
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        auto level = support::read_local_level(croot, dir);
        if (!level) return fail(level.error());
        for (auto& sub : level->dirs) {
            const std::string rel = sub.lexically_relative(root).generic_string();
            if (utf8::valid(rel)) {
                const std::string key = support::local_name_as_remote(rel);
                keep(*base ? join_remote_path(support::local_name_as_remote(**base), key) : key);
            }
            stack.push_back(std::move(sub));
        }
    }
    return {};
}

// What the source holds once the copy is done, walked again as the copy
// walks it: each file it would take is a key (a name it refuses is none).
// With `folders`, so is each folder of the source, empty or not: a folder
// the source has is never extra at a drive destination.
Result<SyncSourceKeys> source_keys_after_copy(const FilaroClient& c, TreeCopy t, std::size_t list_limit,
                                              bool folders) {
    SyncSourceKeys keys;
    const bool drive = t.ends.source.is_drive();
    if (folders && drive) t.on_folder = [&keys](std::string&& key) { keys.add_folder(key); };
    auto produce = copy_producer(c, t, list_limit);
    if (!produce) return fail(produce.error());
    auto walked = (*produce)([&keys](BatchItem&& item) {
        if (!item.refused && !item.key.empty()) keys.add_file(item.key);
        return true;
    });
    if (!walked) return fail(walked.error());
    if (folders && !drive)
        if (auto r = add_local_source_folders(t, keys); !r) return fail(r.error());
    return keys;
}

// The extras as both sides stand after the copy: the source walked again,
// then the destination listed (or walked) again. What the copy added is no
// extra, and neither is what either side gained or lost meanwhile judged by
// the earlier listings.
struct PlannedExtras {
    std::shared_ptr<DriveSide> destination;  // a drive destination as listed now
    std::vector<FilaroManifestRow> rows;
    std::vector<RefusedListedEntry> refused;
};
Result<PlannedExtras> plan_extras(const FilaroClient& c, const TreeCopy& t, std::size_t list_limit) {
    const auto* to = t.ends.destination.drive();
    auto keys = source_keys_after_copy(c, t, list_limit, to != nullptr);
    if (!keys) return fail(keys.error());
    PlannedExtras out;
    if (to) {
        auto side = list_drive_side(c, to->target, list_limit);
        if (!side) return fail(side.error());
        out.destination = std::move(*side);
        const DriveSide& d = *out.destination;
        out.rows = plan_drive_delete_extra(d.target, d.root, d.files, d.folders, *keys, t.include, t.exclude,
                                           &out.refused);
    } else {
        auto local = plan_local_delete_extra(t.ends.destination.text(), *keys, t.include, t.exclude);
        if (!local) return fail(local.error());
        out.rows = std::move(*local);
    }
    return out;
}

// Plans the extras and deletes them from the bottom (core/batch/tree.hpp).
// Nothing is deleted after a copy that failed a row, a row that could not be
// written, or Ctrl-C; a listing that fails plans nothing (no deletion on a
// partial view), and none is sent once the copy was stopped.
Result<void> delete_extras(const FilaroClient& c, const TransferOptions& o, const TreeCopy& t,
                           bool with_manifest, FilaroBatchReport& report, std::uint64_t& deleted) {
    if (!batch::phase_open(report, batch::Gate::Unbroken)) return {};
    auto plan = plan_extras(c, t, o.list_concurrency);
    if (!plan) return fail(plan.error());
    const DriveSide* dest = plan->destination.get();
    if (with_manifest) report.extend_manifest(plan->rows);
    // Judged by the copy alone: the refused names below are this phase's own.
    const bool clean = batch::phase_open(report, batch::Gate::Clean);
    // An extra whose listed name is refused stays, and says so.
    for (const auto& r : plan->refused)
        batch::book_item(report, {r.entry.folder ? "delete-extra-folder" : "delete-extra",
                                  format_filaro_uri({dest->target.instance, dest->target.space, r.entry.path}),
                                  std::nullopt, &r.why});
    batch::TreeDelete<FilaroManifestRow, Result<void>> tree;
    tree.phase.gate = batch::Gate::Unbroken;
    tree.phase.limit = o.batch_concurrency;
    tree.phase.name = [](const FilaroManifestRow& r) { return batch::ItemName{r.operation, r.source}; };
    tree.phase.task = [&](const FilaroManifestRow& r) { return delete_extra(c, dest, r); };
    tree.phase.book = [&](FilaroManifestRow&& r, Result<void>&& outcome) {
        batch::book_item(report, {r.operation, r.source, std::nullopt, outcome ? nullptr : &outcome.error()});
        if (outcome) ++deleted;
    };
    tree.path = [dest](const FilaroManifestRow& r) {
        std::string_view p = r.source;
        if (dest && p.starts_with(dest->row_prefix)) p.remove_prefix(dest->row_prefix.size());
        return p;
    };
    tree.folder = [](const FilaroManifestRow& r) { return r.operation == "delete-extra-folder"; };
    tree.went = [](const Result<void>& r) { return r.has_value(); };
    batch::FolderGuard guard;
    (void)batch::delete_tree(report, tree, std::move(plan->rows), guard, clean);
    return {};
}

}  // namespace

CliError sync_delete_requires_force(std::string_view destination) {
    return CliError::validation(fmt::format(
        "qo-filaro sync --delete requires --force and --confirm {} to delete extraneous destination files/folders",
        destination));
}

Result<int> filaro_sync(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::SyncArgs& s, TransferEnds ends) {
    if (auto r = resolve_names(ctx.client, s.by_name, ends); !r) return fail(r.error());
    const std::string &source = ends.source.text(), &destination = ends.destination.text();
    cli::CpArgs cp;
    cp.recursive = true;
    cp.checkpoint = true;
    cp.include_parent = s.include_parent;
    cp.include = s.include;
    cp.exclude = s.exclude;
    cp.checkpoint_dir = s.checkpoint_dir;
    cp.checkpoint_threshold = s.checkpoint_threshold;
    cp.batch_concurrency = s.batch_concurrency;
    cp.list_concurrency = s.list_concurrency;
    cp.multipart_concurrency = s.multipart_concurrency;
    cp.progress_granularity = s.progress_granularity;
    cp.overwrite_strategy = s.overwrite_strategy;
    cp.force = s.force;
    auto o = resolve_transfer_options(ctx.profile, transfer_option_flags(cp));
    if (!o) return fail(o.error());
    TreeCopy t{ends, s.include_parent, s.include, s.exclude, false, s.no_manifest};
    auto inner = copy_producer(ctx.client, t, o->list_concurrency);
    if (!inner) return fail(inner.error());
    // A mistyped source would list as empty and make everything extra.
    if (const auto* from = ends.source.drive(); from && s.delete_)
        if (auto r = require_drive_source_folder(ctx.client, from->target, source); !r) return fail(r.error());
    auto paths = resolve_batch_paths(ctx.profile, s.report_path, s.manifest_path, s.no_manifest, kSyncLabel);
    if (!paths) return fail(paths.error());
    // Large files go up by parts, each with its checkpoint.
    claim_batch_checkpoints(s.checkpoint_dir);
    FilaroBatchReport report{std::string(kSyncLabel)};
    if (auto r = report.open(paths->report, s.report_failures_only); !r) return fail(r.error());

    // A drive destination is listed before the copy, for the comparison.
    std::shared_ptr<DriveSide> dest;
    Result<void> run;
    if (const auto* to = ends.destination.drive()) {
        auto side = list_drive_side(ctx.client, to->target, o->list_concurrency);
        if (!side) run = fail(side.error());
        else dest = std::move(*side);
    }
    std::uint64_t deleted = 0;
    if (run) {
        // Multipart uploads resume from their own checkpoints; the comparison,
        // not a record of keys, decides what a rerun sends.
        BatchContext bc{ctx.client, *o, report, true, s.checkpoint_dir, s.bandwidth_limit, std::nullopt,
                        {}, 0, {}, {}};
        const BatchDisplays shown{std::string(kSyncLabel), source,
                                  transfer_displays(g, ctx.profile.progress_enabled, s.progress, s.list_echo,
                                                    stderr_is_terminal()),
                                  s.no_manifest ? std::string(kSyncLabel) + " copy" : std::string()};
        run = run_tree_copy(bc, comparing(std::move(*inner), dest, {s.size_only, s.exact_timestamps}),
                            !s.no_manifest, shown);
    }
    // Deleting needs --force whatever a prompt was answered; the copy needs
    // none, so what it did stands.
    if (s.delete_ && run) {
        if (!s.force) run = fail(sync_delete_requires_force(destination));
        else run = delete_extras(ctx.client, *o, t, !s.no_manifest, report, deleted);
    }
    json data = {{"delete", s.delete_},
                 {"deleted", deleted},
                 {"destination", destination},
                 {"operation", "sync"},
                 {"source", source}};
    return finish_batch_command(g, report, run, *paths, std::move(data));
}

}  // namespace mirel::filaro

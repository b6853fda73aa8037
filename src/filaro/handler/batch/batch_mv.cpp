// mv --recursive: a rename inside one space, else a copy of the tree and then
// the deletion of what was moved, never more. Each source goes only after its
// own verified transfer (a drive source under If-Match on the listed tag), and
// only when the whole copy went through with every row written; empty folders
// then go bottom-up, and a root that still holds anything stays.

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/batch/book.hpp"
#include "core/batch/phase.hpp"
#include "core/support/private_file.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/safe_path.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/batch/batch_plan.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/transfer/move_single.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string trim_slashes(std::string_view p) {
    while (p.starts_with('/')) p.remove_prefix(1);
    while (p.ends_with('/')) p.remove_suffix(1);
    return std::string(p);
}

Result<int> rename_in_place(const GlobalArgs& g, const FilaroClient& c, const cli::MvArgs& m,
                            const TransferEnds& ends) {
    if (auto r = reject_batch_options_for_single("qo-filaro mv", m.report_path, m.report_failures_only, m.manifest_path,
                                                 m.no_manifest, m.batch_concurrency, m.list_concurrency);
        !r)
        return fail(r.error());
    auto v = rename_single_folder(c, m, ends);
    if (!v) return fail(v.error());
    if (auto r = emit_filaro_success(g, "qo-filaro mv", std::move(*v)); !r) return fail(r.error());
    return 0;
}

// "/" and the home directory are never a move's source: deleting what was
// moved out of them is not what anyone asked for.
Result<void> refuse_local_root(const std::string& source) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(source, ec);
    if (ec) canonical = fs::path(source).lexically_normal();
    fs::path home = support::expand_home("~/").lexically_normal();
    if (!home.has_filename()) home = home.parent_path();
    const fs::path home_canonical = fs::weakly_canonical(home, ec);
    if (canonical == canonical.root_path() || canonical == home || (!ec && canonical == home_canonical))
        return fail(CliError::validation(fmt::format("qo-filaro mv --recursive refuses to move '{}'", source)));
    return {};
}

Result<void> delete_moved_source(const FilaroClient& c, const BatchItem& item) {
    if (item.kind == ItemKind::Upload) {
        if (auto kept = support::check_local_path(item.local); !kept) return fail(kept.error());
        std::error_code ec;
        if (!fs::remove(item.local, ec) && ec) return fail(CliError::io(IoError::from_errno(ec.value(), item.source)));
        return {};
    }
    auto del = DeleteFileInput::make(item.remote.instance, item.remote.space, item.remote.path);
    // A source changed since it was listed (412) stays where it is.
    if (!item.remote.etag.empty()) del.if_match = item.remote.etag;
    if (auto r = delete_file(c, del); !r) return fail(filaro_error_to_cli_error(r.error()));
    return {};
}

// What a move says of a source root that still holds entries it did not
// move (a link, a file that came meanwhile): they are never deleted with it.
CliError root_still_holds(std::string_view source) {
    return CliError::conflict(
        fmt::format("source folder {} still holds entries that were not moved; it is kept", source));
}

// What becomes of the source root once its tree moved: removed when empty
// like the folders below it, removed with a result of its own, or kept.
enum class SourceRoot : std::uint8_t { AsFolder, OwnResult, Kept };

// Empty local directories below the root, deepest first, then the root as
// `end` says; its own result is the value: removed (true), or kept as the
// link it was typed as (false), which is never followed to remove it.
Result<bool> remove_empty_local_dirs(const fs::path& root, SourceRoot end, std::string_view source) {
    // Named before anything goes: "." or ".." cannot be removed by that
    // name, nor resolved once the working directory below it went.
    const fs::path own = removable_dir_name(root);
    fs::path typed = root;
    while (!typed.has_filename() && typed.has_relative_path()) typed = typed.parent_path();
    std::error_code link_ec;
    const bool link = fs::is_symlink(fs::symlink_status(typed, link_ec));
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), last; !ec && it != last;
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) dirs.push_back(it->path());
    }
    std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) {
        return batch::deepest_first(a.generic_string(), b.generic_string());
    });
    // rmdir removes only what is empty: anything left keeps its folder.
    for (const auto& d : dirs) ::rmdir(d.c_str());
    if (end == SourceRoot::Kept || link) return !link;
    if (::rmdir(own.c_str()) == 0 || errno == ENOENT || end == SourceRoot::AsFolder) return true;
    if (errno == ENOTEMPTY || errno == EEXIST) return fail(root_still_holds(source));
    return fail(CliError::io(IoError::from_errno(errno, std::string(source))));
}

// Drive folders below the source root that hold nothing any more, deepest
// first, each failure a row, then the root folder (never a space root) as
// `end` says.
Result<void> remove_empty_drive_folders(const FilaroClient& c, const FilaroTarget& src, std::size_t list_limit,
                                        FilaroBatchReport& report, SourceRoot end, std::string_view source) {
    const std::string root = ensure_trailing_slash(src.path);
    std::set<std::string> folders;
    batch::FolderGuard holding;
    bool any = false;
    auto walked = walk_drive_tree(
        c, src.instance, src.space, root, list_limit,
        [&](FileInfo&& f) {
            any = true;
            if (auto slash = f.file_path.rfind('/'); slash != std::string::npos)
                holding.keep(std::string_view(f.file_path).substr(0, slash));
        },
        [&](std::string&& folder) { folders.insert(std::move(folder)); });
    if (!walked) return walked;  // nothing is deleted on a partial view
    std::vector<std::string> empty;
    for (const auto& f : folders)
        if (!holding.kept(f)) empty.push_back(f);
    std::sort(empty.begin(), empty.end(), batch::deepest_first);
    const std::string own = trim_slashes(src.path);
    if (end == SourceRoot::AsFolder && !own.empty() && !any) empty.push_back(own);
    for (const auto& f : empty) {
        if (auto r = delete_drive_folder(c, src.instance, src.space, f); !r)
            batch::book_item(report, {"delete-source-folder", format_filaro_uri({src.instance, src.space, f}),
                                      std::nullopt, &r.error()});
    }
    if (own.empty() || end != SourceRoot::OwnResult) return {};
    if (any) return fail(root_still_holds(source));
    return delete_drive_folder(c, src.instance, src.space, own);
}

}  // namespace

Result<int> filaro_mv_recursive(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::MvArgs& m,
                                TransferEnds ends) {
    constexpr std::string_view kLabel = "qo-filaro mv";
    if (auto r = resolve_names(ctx.client, m.by_name, ends); !r) return fail(r.error());
    const std::string &source = ends.source.text(), &destination = ends.destination.text();
    const CopyDirection dir = copy_direction(ends);
    if (within_one_space(ends)) return rename_in_place(g, ctx.client, m, ends);
    if (dir == CopyDirection::Up) {
        if (auto r = refuse_local_root(source); !r) return fail(r.error());
    }
    auto o = resolve_mv_transfer_options(ctx.profile, m);
    if (!o) return fail(o.error());
    // A skipped item keeps its source, so the strategy is honoured here.
    if (m.overwrite_strategy) o->overwrite_strategy = *m.overwrite_strategy;
    TreeCopy t{ends, m.include_parent, m.include, m.exclude, true, m.no_manifest};
    auto produce = copy_producer(ctx.client, t, o->list_concurrency);
    if (!produce) return fail(produce.error());
    // Nothing is moved out of a folder that is not there.
    if (const auto* from = ends.source.drive())
        if (auto r = require_drive_source_folder(ctx.client, from->target, source); !r) return fail(r.error());
    auto paths = resolve_batch_paths(ctx.profile, m.report_path, m.manifest_path, m.no_manifest, kLabel);
    if (!paths) return fail(paths.error());
    FilaroBatchReport report{std::string(kLabel)};
    if (auto r = report.open(paths->report, m.report_failures_only); !r) return fail(r.error());

    std::vector<std::pair<BatchItem, ItemStatus>> booked;
    BatchContext bc{ctx.client, *o, report, false, m.checkpoint_dir, std::nullopt, std::nullopt,
                    {}, 0, {}, {}};
    bc.on_booked = [&booked](BatchItem&& item, ItemStatus s) { booked.emplace_back(std::move(item), s); };
    const BatchDisplays shown{std::string(kLabel), source,
                              transfer_displays(g, ctx.profile.progress_enabled, m.progress, m.list_echo,
                                                stderr_is_terminal()),
                              {}};
    auto run = run_tree_copy(bc, *produce, !m.no_manifest, shown);

    if (report.manifest()) {
        std::vector<FilaroManifestRow> rows;
        for (const auto& r : report.manifest()->rows)
            rows.push_back({"delete-source", r.source, std::nullopt, r.size, r.etag, r.crc64});
        report.extend_manifest(std::move(rows));
    }
    // Destructive follow-ups only after a clean copy whose every row is
    // written; a source goes only after its own transfer.
    using Booked = std::pair<BatchItem, ItemStatus>;
    batch::Phase<Booked, Result<void>> deletes;
    deletes.limit = o->batch_concurrency;
    deletes.name = [](const Booked& b) { return batch::ItemName{"delete-source", b.first.source}; };
    deletes.runs = [](const Booked& b) { return b.second == ItemStatus::Done; };
    deletes.task = [&](const Booked& b) { return delete_moved_source(ctx.client, b.first); };
    deletes.book = [&](Booked&& b, Result<void>&& r) {
        batch::book_item(report, {"delete-source", b.first.source, std::nullopt, r ? nullptr : &r.error()});
    };
    if (batch::run_phase(report, deletes, std::move(booked), run.has_value()) &&
        batch::phase_open(report, batch::Gate::Clean)) {
        // A move that took the whole tree (no pattern left a file behind)
        // ends with its root; the walking move books that as a row of its
        // own, and its failure ends the command once the report is written.
        const bool whole = !m.include && !m.exclude;
        const SourceRoot end = !m.no_manifest ? SourceRoot::AsFolder
                               : whole        ? SourceRoot::OwnResult
                                              : SourceRoot::Kept;
        Result<bool> root = true;
        if (const auto* src = ends.source.drive()) {
            auto r = remove_empty_drive_folders(ctx.client, src->target, o->list_concurrency, report, end, source);
            if (!r) root = fail(r.error());
        } else {
            root = remove_empty_local_dirs(source, end, source);
        }
        if (end == SourceRoot::OwnResult) {
            // A root typed as a link stays, emptied: a skipped row.
            batch::book_item(report, {"delete-source-root", source, std::nullopt, root ? nullptr : &root.error(),
                                      root && !*root});
            if (!root) run = fail(root.error());
        }
    }
    json data = {{"destination", destination}, {"operation", "recursive-move"}, {"source", source}};
    return finish_batch_command(g, report, run, *paths, std::move(data));
}

}  // namespace mirel::filaro

#pragma once
// The drive batch commands (cp -r, mv, rm, sync) and what they share: the
// walk of a copy in each direction, the start and the end of a batch run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/progress.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

enum class CopyDirection : std::uint8_t { Up, Down, Remote };

// What a recursive copy walks.
struct TreeCopy {
    TransferEnds ends;
    bool include_parent = false;
    std::optional<std::string> include, exclude;
    // A move's walk: its refusals in the move's words, and every local link a
    // skipped row, never read through (nothing is deleted through one).
    bool move = false;
    // The walking copy (--no-manifest), which follows a local link that stays
    // inside the source; the planned one neither lists nor follows links.
    bool walking = false;
    // Told the key of each folder a drive source's listing names, under the
    // rules of its files' keys (a refused name or a filtered one is not told).
    std::function<void(std::string&&)> on_folder{};
};

// The direction of the two ends (at least one is a drive location).
CopyDirection copy_direction(const TransferEnds& ends);

// Checks what needs no request (one instance for a drive-to-drive copy, a
// local source directory), then gives the walk that hands each file of the
// tree over as an item: a local walk that meets links as `TreeCopy` says (a
// link it does not follow out of the source is a skipped row), or the
// listing of the drive folder. Every key is relative to
// the walk's root; a listed name that cannot be used safely (outside the
// root, "..", ".", empty segments, or a local path outside the destination)
// is a failed row.
Result<ItemProducer> copy_producer(const FilaroClient& c, const TreeCopy& t, std::size_t list_limit);

// Report and manifest paths resolved, refused when they name one file; both
// are the run's own files from here on, never its items.
struct BatchPaths {
    std::string report;
    std::optional<std::string> manifest;
};
Result<BatchPaths> resolve_batch_paths(const Profile& profile, const std::optional<std::string>& report_path,
                                       const std::optional<std::string>& manifest_path, bool no_manifest,
                                       std::string_view label);

// The checkpoints a run keeps in the checkpoint folder (--checkpoint-dir or
// the default) are its own files, never its items.
void claim_batch_checkpoints(const std::optional<std::string>& dir);

// The end of a batch command: the report closed first, then the manifest,
// then the run's error, then `data` printed with the summary, status and
// paths; the exit code from the report (130 after Ctrl-C).
Result<int> finish_batch_command(const GlobalArgs& g, FilaroBatchReport& report, const Result<void>& run,
                                 const BatchPaths& paths, nlohmann::json data);

// What a batch command shows on standard error while it runs.
struct BatchDisplays {
    std::string label;   // the command label
    std::string listed;  // the source being listed
    DriveDisplays on;
    std::string items;   // the items bar's or spinner's text; the label when empty
};

// Runs the copy of a tree, planned (manifest) or streamed (--no-manifest).
// Planned: the scanning spinner while the tree is listed, then the items bar;
// streamed: the items spinner only.
Result<void> run_tree_copy(BatchContext& ctx, const ItemProducer& produce, bool planned, const BatchDisplays& shown);

// The targets are those the dispatcher's check made.
Result<int> filaro_cp_recursive(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::CpArgs& a,
                                TransferEnds ends, const TransferOptions& o);
Result<int> filaro_mv_recursive(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::MvArgs& m,
                                TransferEnds ends);
Result<int> filaro_rm(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::RmArgs& a, FilaroTarget target);
Result<int> filaro_sync(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::SyncArgs& s, TransferEnds ends);
// sync --delete deletes only with --force, whatever a prompt is answered.
CliError sync_delete_requires_force(std::string_view destination);

// Registers cp and mv (recursive here, one file as a single transfer), rm
// and sync with the router.
void register_filaro_batch();

}  // namespace mirel::filaro

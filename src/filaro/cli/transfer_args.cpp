// Argument tables and readers of the drive transfer and delete commands:
// cp, mv, sync and rm.
#include "core/agent/phrase_texts.hpp"
#include "core/agent/transfer_values.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/cli/phrase_texts.hpp"
#include "filaro/cli/rows.hpp"

namespace mirel::filaro::cli {

namespace {

using namespace rows;

// Declares which arguments four commands accept and turns parsed matches into typed records. Each
// command has a constexpr table, handed out by args(), and a from_arg_matches that looks values up
// by the same string ids, so an id has to be changed in both places. cp, mv and sync first run
// read_transfer for their common fields and then add their own, while rm resolves its target
// through detail::read_target and reads the rest itself. The first failed read that is checked
// ends the call with a ParseError, and the partly filled record is dropped.
constexpr std::string_view kConfRmPathOptions[] = {"instance", "space", "folder", "file"};
// Names the id that --checkpoint-dir depends on in the rm table. The text must equal the id
// "include_uploads" (underscore), not the long option "include-uploads" (hyphen).
constexpr std::string_view kReqIncludeUploads[] = {"include_uploads"};

// Shared by cp and mv. Without a long_name the row is positional, and it stands before
// kDestination in both tables to match the SOURCE DESTINATION order of the examples.
constexpr ArgSpec kSource{.id = "source", .value_name = "SOURCE",
                          .help = phrase_en::source_path_local_path_filaro, .required = true};
constexpr ArgSpec kDestination{.id = "destination", .value_name = "DESTINATION",
                               .help = phrase_en::destination_path_local_path_filaro,
                               .required = true};

// Copies the shared by-name row and changes one field, so id, option name and help stay in step
// with kByName. A lambda is used because a constexpr object cannot be altered after its
// initialization. Only cp takes this variant; mv, sync and rm list kByName itself.
constexpr ArgSpec kByNameResolved = [] {
    ArgSpec a = kByName;
    a.rerun = mirel::cli::Rerun::Omit;
    return a;
}();

// A later sync recurses by itself, is handed the ends as ids, and says the
// overwrite choice in its own words (its --force confirms deletions).
constexpr ArgSpec kCpArgs[] = {
    kSource,
    kDestination,
    kByNameResolved,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = phrase_en::recursive_copy,
     .rerun = mirel::cli::Rerun::Omit},
    kIncludeParent,
    kInclude,
    kExclude,
    kCheckpoint,
    kCheckpointDir,
    kCheckpointThreshold,
    kBatchConcurrency,
    kListConcurrency,
    kMultipartConcurrency,
    kProgressGranularity,
    kOverwriteStrategy,
    kReportPath,
    kReportFailuresOnly,
    kTransferManifestPath,
    kTransferNoManifest,
    kBandwidthLimitArg,
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_overwrite_without_confirmation,
     .rerun_as = "overwrite-strategy=force"},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag, .help = phrase_en::do_not_overwrite_existing_files,
     .rerun_as = "overwrite-strategy=no-clobber"},
};

// Unlike cp, this table has no row for kCheckpoint, the bandwidth limit or no-clobber, and
// MvArgs::from_arg_matches reads none of them. A row added here has no effect on the record until
// the reader picks up its id.
constexpr ArgSpec kMvArgs[] = {
    kSource,
    kDestination,
    kByName,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = phrase_en::recursive_move_directories},
    kIncludeParent,
    kInclude,
    kExclude,
    kCheckpointDir,
    kCheckpointThreshold,
    kBatchConcurrency,
    kListConcurrency,
    kMultipartConcurrency,
    kProgressGranularity,
    kOverwriteStrategy,
    kReportPath,
    kReportFailuresOnly,
    kTransferManifestPath,
    kTransferNoManifest,
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_overwrite_delete_confirmation},
};

// There is no recursive row here, so include_parent is spelled out instead of reusing the shared
// row. Its id must still be "include_parent", because read_transfer looks that name up for sync as
// well. The same holds for "source", "destination" and "force", which are also written out here.
constexpr ArgSpec kSyncArgs[] = {
    {.id = "source", .value_name = "SOURCE", .help = phrase_en::source_path, .required = true},
    {.id = "destination", .value_name = "DESTINATION", .help = phrase_en::destination_path, .required = true},
    kByName,
    {.id = "delete", .long_name = "delete", .kind = ValueKind::Flag,
     .help = phrase_en::delete_extraneous_files_folders},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::confirm_deletion_delete_enabled},
    {.id = "size_only", .long_name = "size-only", .kind = ValueKind::Flag, .help = phrase_en::compare_size_only_skip_mtime},
    {.id = "exact_timestamps", .long_name = "exact-timestamps", .kind = ValueKind::Flag,
     .help = phrase_en::use_exact_timestamps_comparison},
    // sync declares no requirement of --recursive.
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
     .help = phrase_en::include_source_directory_prefix_name_3},
    kInclude,
    kExclude,
    kCheckpointDir,
    kCheckpointThreshold,
    kBatchConcurrency,
    kListConcurrency,
    kMultipartConcurrency,
    kProgressGranularity,
    kOverwriteStrategy,
    kReportPath,
    kReportFailuresOnly,
    kTransferManifestPath,
    kTransferNoManifest,
    kBandwidthLimitArg,
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
};

// The target can be given as one path or in parts through the instance, space, folder and file
// rows; kConfRmPathOptions lists those four ids for the path row. Several rows repeat ids known
// from the transfer tables, such as "include" or "batch_concurrency", but carry help texts of
// their own for deletion. The include and exclude texts tie these patterns to the bottom-up mode,
// which is also the default.
constexpr ArgSpec kRmArgs[] = {
    path_arg(phrase_en::target_path_filaro_instance_space,
             kConfRmPathOptions),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    kFile,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = phrase_en::recursive_delete},
    {.id = "recursive_delete_mode", .long_name = "recursive-delete-mode", .value_name = "RECURSIVE_DELETE_MODE",
     .kind = ValueKind::Enum, .help = phrase_en::recursive_folder_delete_strategy, .default_value = "bottom-up",
     .values = kRecursiveDeleteModes},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_delete_without_confirmation},
    {.id = "include_uploads", .long_name = "include-uploads", .kind = ValueKind::Flag,
     .help = phrase_en::also_abort_incomplete_multipart_uploads_2},
    {.id = "checkpoint_dir", .long_name = "checkpoint-dir", .value_name = "CHECKPOINT_DIR",
     .help = phrase_en::checkpoint_directory_scan_include, .requires_ = kReqIncludeUploads},
    kReportPath,
    kReportFailuresOnly,
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_planned_delete_manifest_path},
    {.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
     .help = phrase_en::do_not_write_planned_delete, .conflicts = kConfManifestPath},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
     .kind = ValueKind::U64, .help = phrase_en::maximum_files_items_running_concurrently_2},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY",
     .kind = ValueKind::U64, .help = phrase_en::maximum_folder_prefixes_listed_2},
    {.id = "include", .long_name = "include", .value_name = "INCLUDE",
     .help = phrase_en::include_pattern_bottom_up_recursive},
    {.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE",
     .help = phrase_en::exclude_pattern_bottom_up_recursive},
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
};

// Fields cp, mv and sync read alike.
template <class T>
std::expected<void, ParseError> read_transfer(const Matches& m, T& a) {
    // Both ends are fetched and checked before either is moved into the record, so a missing
    // destination does not leave a record with only its source set.
    auto src = detail::text(m, "source");
    if (!src) return std::unexpected(src.error());
    auto dst = detail::text(m, "destination");
    if (!dst) return std::unexpected(dst.error());
    a.source = std::move(*src);
    a.destination = std::move(*dst);
    a.by_name = m.flag("by_name");
    a.include_parent = m.flag("include_parent");
    // Optional texts are passed on as they come, with no check of pattern, path or threshold here.
    // An omitted option therefore stays distinguishable from one that was given.
    a.include = m.value("include");
    a.exclude = m.value("exclude");
    a.checkpoint_dir = m.value("checkpoint_dir");
    a.checkpoint_threshold = m.value("checkpoint_threshold");
    // The optional_ readers hand their result straight to the field and have no error branch here,
    // so source and destination are the only reads that can make this function fail.
    a.batch_concurrency = detail::optional_number(m, "batch_concurrency");
    a.list_concurrency = detail::optional_number(m, "list_concurrency");
    a.multipart_concurrency = detail::optional_number(m, "multipart_concurrency");
    // The value list passed along ties the option's spelling to the enum. The field stays
    // optional, so a later stage can tell an omitted choice from an explicit one.
    a.progress_granularity =
        detail::optional_enum<ProgressGranularity>(m, "progress_granularity", progress_granularity_values());
    a.overwrite_strategy = detail::optional_enum<OverwriteStrategy>(m, "overwrite_strategy", overwrite_strategy_values());
    a.report_path = m.value("report_path");
    a.report_failures_only = m.flag("report_failures_only");
    a.manifest_path = m.value("manifest_path");
    a.no_manifest = m.flag("no_manifest");
    // Takes the whole record because it fills fields of its own choosing; rm calls the same
    // helper, so the echo options are read in one place for the four commands.
    detail::read_echo(m, a);
    // One id serves three meanings: the help texts make it an overwrite choice for cp, cover both
    // overwrite and delete confirmation for mv, and confirm deletions for sync. Code that consumes
    // the record has to know which command filled it.
    a.force = m.flag("force");
    return {};
}

}  // namespace

// The span only points at the table and copies nothing. That is sound because the table has static
// storage and outlives every caller.
std::span<const ArgSpec> CpArgs::args() { return kCpArgs; }
std::string_view CpArgs::after_help() {
    // The pattern in the last example is quoted so that the shell passes *.log on as typed instead
    // of expanding it against local files.
    return "Examples:\n"
           "  qo-filaro-cli cp ./file.txt filaro://inst/space/docs/file.txt\n"
           "  qo-filaro-cli cp filaro://inst/space/docs/ ./local/ --recursive\n"
           "  qo-filaro-cli cp ./dir/ filaro://inst/space/backup/ --recursive --include \"*.log\"";
}
std::expected<CpArgs, ParseError> CpArgs::from_arg_matches(const Matches& m) {
    CpArgs a;
    // Shared fields come first, and an error there returns before the cp-only options are looked
    // at.
    if (auto r = read_transfer(m, a); !r) return std::unexpected(r.error());
    a.recursive = m.flag("recursive");
    a.checkpoint = m.flag("checkpoint");
    a.bandwidth_limit = m.value("bandwidth_limit");
    // Stored next to force and overwrite_strategy without merging them. For example, --no-clobber
    // sets this flag and leaves overwrite_strategy as read_transfer found it, so precedence is
    // decided by whoever uses the record.
    a.no_clobber = m.flag("no_clobber");
    return a;
}

std::span<const ArgSpec> MvArgs::args() { return kMvArgs; }
std::string_view MvArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli mv filaro://inst/space/old.txt filaro://inst/space/new.txt --force --confirm "
           "filaro://inst/space/old.txt\n"
           "  qo-filaro-cli mv filaro://inst/space/src/ filaro://inst/space/dst/ --recursive --force --confirm "
           "filaro://inst/space/src/\n"
           "  qo-filaro-cli mv ./local.txt filaro://inst/space/remote.txt --force --confirm ./local.txt";
}
std::expected<MvArgs, ParseError> MvArgs::from_arg_matches(const Matches& m) {
    MvArgs a;
    // Recursion is read here and not in read_transfer, because the sync table has no such id.
    if (auto r = read_transfer(m, a); !r) return std::unexpected(r.error());
    a.recursive = m.flag("recursive");
    return a;
}

std::span<const ArgSpec> SyncArgs::args() { return kSyncArgs; }
std::string_view SyncArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli sync filaro://inst/space/src/ filaro://inst/space/dst/\n"
           "  qo-filaro-cli sync ./local-dir/ filaro://inst/space/backup/ --delete --force --confirm "
           "filaro://inst/space/backup/\n"
           "  qo-filaro-cli sync filaro://inst/space/data/ ./local/ --include '*.csv'";
}
std::expected<SyncArgs, ParseError> SyncArgs::from_arg_matches(const Matches& m) {
    SyncArgs a;
    if (auto r = read_transfer(m, a); !r) return std::unexpected(r.error());
    // The trailing underscore is needed since delete is a C++ keyword; the id in the table stays
    // "delete".
    a.delete_ = m.flag("delete");
    a.size_only = m.flag("size_only");
    a.exact_timestamps = m.flag("exact_timestamps");
    a.bandwidth_limit = m.value("bandwidth_limit");
    return a;
}

std::span<const ArgSpec> RmArgs::args() { return kRmArgs; }
std::string_view RmArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli rm filaro://inst/space/docs/file.txt --force --confirm filaro://inst/space/docs/file.txt\n"
           "  qo-filaro-cli rm filaro://inst/space/docs/ --recursive --include '*.log' --force --confirm "
           "filaro://inst/space/docs/\n"
           "  qo-filaro-cli rm filaro://inst/space --recursive --include-uploads --force --confirm filaro://inst/space\n"
           "  qo-filaro-cli rm --instance inst --space space --folder docs --force --recursive --confirm "
           "filaro://inst/space/docs";
}
std::expected<RmArgs, ParseError> RmArgs::from_arg_matches(const Matches& m) {
    RmArgs a;
    // Settles the target before the other options, so an unusable target is the first error
    // reported.
    if (auto r = detail::read_target(m, a); !r) return std::unexpected(r.error());
    a.recursive = m.flag("recursive");
    auto mode = detail::text(m, "recursive_delete_mode");
    if (!mode) return std::unexpected(mode.error());
    // Turns the option's text into the enum through the mode list. With --recursive-delete-mode
    // bottom-up, text() yields "bottom-up" and the lookup picks its enumerator. A name that is not
    // found ends in an error about this id and never falls back to a default mode, which matters
    // for a command that deletes.
    auto parsed = enum_from_name<RecursiveDeleteMode>(recursive_delete_mode_values(), *mode);
    if (!parsed) return std::unexpected(mirel::cli::missing_argument_error("recursive_delete_mode"));
    a.recursive_delete_mode = *parsed;
    a.force = m.flag("force");
    a.include_uploads = m.flag("include_uploads");
    // The dependency on --include-uploads is declared in the table through requires_ and is not
    // tested again here.
    a.checkpoint_dir = m.value("checkpoint_dir");
    a.report_path = m.value("report_path");
    a.report_failures_only = m.flag("report_failures_only");
    // Both manifest fields are copied without comparing them; the exclusion of one by the other is
    // declared on the no_manifest row.
    a.manifest_path = m.value("manifest_path");
    a.no_manifest = m.flag("no_manifest");
    a.batch_concurrency = detail::optional_number(m, "batch_concurrency");
    a.list_concurrency = detail::optional_number(m, "list_concurrency");
    a.include = m.value("include");
    a.exclude = m.value("exclude");
    detail::read_echo(m, a);
    return a;
}

}  // namespace mirel::filaro::cli

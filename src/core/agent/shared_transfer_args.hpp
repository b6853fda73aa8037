/*
 * Holds one compile-time record per transfer option, pairing its parser row with the descriptions
 * that the different registries print. A command table takes object_row() or drive_row(), and a
 * registry takes the text accessor for its edition; each accessor falls back to a shared text when
 * the record has no special wording. Nothing here changes at run time. A new option needs its
 * constant and also an entry in kAll, which is filled by hand and would otherwise leave the option
 * out of any walk over the list.
 */
#pragma once
// The transfer options that cp, mv and sync take in both families, each
// declared once: its parser row and the texts of its parameter rows in the
// registries. The argument tables of both families and the registries read
// them from here, as they read --bandwidth-limit from transfer_values.hpp.
// Adding one of these options to a command is one row in its table.

#include <string_view>

#include "cli/spec.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/transfer_values.hpp"

namespace mirel::shared_args {

// Members are set by designated initialisers, which must follow the declaration order: arg,
// drive_help, describe, capability, internal, drive. A text left out stays empty, and empty means
// "use the shared one", so an override cannot be used to print a blank description.
struct SharedArg {
    cli::ArgSpec arg;               // the parser row, with the object family's help
    // Replaces only the help of the parser row; the registry text of the drive family is the
    // separate member drive.
    std::string_view drive_help{};  // the drive family's help where it says something else
    // Parameter-row descriptions. `describe` is the high-level --describe row
    // of the object family and stands in for every registry left empty.
    std::string_view describe{};
    std::string_view capability{};  // the object family's capability rows
    std::string_view internal{};    // the internal edition's registry rows
    std::string_view drive{};       // the drive family's registry rows

    // The long option name with hyphens, such as "checkpoint-dir", not the id "checkpoint_dir"
    // that the conflict lists use.
    constexpr std::string_view name() const { return arg.long_name; }
    constexpr cli::ArgSpec object_row() const { return arg; }
    constexpr cli::ArgSpec drive_row() const {
        // Works on a copy, so the shared record keeps the object family's help. Id, kind,
        // conflicts and the other fields are the same in both families.
        cli::ArgSpec a = arg;
        if (!drive_help.empty()) a.help = drive_help;
        return a;
    }
    // These three fall back straight to describe, never to one another. For kReportPath,
    // capability_text() gives "Batch report path", while internal_text() and drive_text() give
    // their own wording.
    constexpr std::string_view capability_text() const { return capability.empty() ? describe : capability; }
    constexpr std::string_view internal_text() const { return internal.empty() ? describe : internal; }
    constexpr std::string_view drive_text() const { return drive.empty() ? describe : drive; }
};

// Conflict lists hold option ids, so each string must match the id of the option it names:
// "no_list_echo", not "no-list-echo". They are named arrays at namespace scope because the
// constexpr rows below refer to them and need storage that lasts as long as they do.
inline constexpr std::string_view kConfManifestPath[] = {"manifest_path"};
inline constexpr std::string_view kConfNoListEcho[] = {"no_list_echo"};
inline constexpr std::string_view kConfListEcho[] = {"list_echo"};
inline constexpr std::string_view kConfNoProgress[] = {"no_progress"};
inline constexpr std::string_view kConfProgress[] = {"progress"};

// No kind or rerun is set, so both stay at the ArgSpec defaults. The capability and internal
// registries reuse describe.
inline constexpr SharedArg kInclude{
    .arg = {.id = "include", .long_name = "include", .value_name = "INCLUDE", .help = phrase_en::include_pattern},
    .describe = phrase_en::include_pattern,
    .drive = "Include only paths matching this pattern"};

inline constexpr SharedArg kExclude{
    .arg = {.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE", .help = phrase_en::exclude_pattern},
    .describe = phrase_en::exclude_pattern,
    .drive = "Exclude paths matching this pattern"};

// Each registry has its own wording here, so a change of meaning has to be made in all four texts
// as well as in the help phrase.
inline constexpr SharedArg kCheckpoint{
    .arg = {.id = "checkpoint", .long_name = "checkpoint", .kind = cli::ValueKind::Flag,
            .help = phrase_en::enable_checkpoint_resumable_transfer, .rerun = cli::Rerun::Omit},
    .describe = "Enable resumable transfer checkpoint",
    .capability = "Enable resumable checkpoint",
    .internal = "Enable resumable transfer or recursive item checkpointing",
    .drive = "Enable resumable upload/download or recursive item checkpointing"};

inline constexpr SharedArg kCheckpointDir{
    .arg = {.id = "checkpoint_dir", .long_name = "checkpoint-dir", .value_name = "CHECKPOINT_DIR",
            .help = phrase_en::checkpoint_directory_override},
    .describe = phrase_en::checkpoint_directory_override,
    .capability = "Checkpoint directory",
    .internal = "Directory for transfer checkpoint state",
    .drive = "Directory for transfer checkpoint state"};

// Unlike the concurrency options, the value is not declared U64; it keeps the default kind. One
// description serves all the registries.
inline constexpr SharedArg kCheckpointThreshold{
    .arg = {.id = "checkpoint_threshold", .long_name = "checkpoint-threshold", .value_name = "CHECKPOINT_THRESHOLD",
            .help = phrase_en::file_size_threshold_checkpoint_multipart},
    .describe = "File size threshold for checkpoint multipart/range transfer"};

// Only the internal registry reuses the help phrase; the capability and drive rows both show
// describe.
inline constexpr SharedArg kBatchConcurrency{
    .arg = {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
            .kind = cli::ValueKind::U64, .help = phrase_en::maximum_files_items_running_concurrently, .rerun = cli::Rerun::Omit},
    .describe = "Maximum files/items running concurrently in batch execution",
    .internal = phrase_en::maximum_files_items_running_concurrently};

// The families list different things concurrently (prefixes under a
// delimiter, folders), so each keeps its own help.
inline constexpr SharedArg kListConcurrency{
    .arg = {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY",
            .kind = cli::ValueKind::U64,
            .help = phrase_en::maximum_prefixes_listed_concurrently, .rerun = cli::Rerun::Omit},
    .drive_help = phrase_en::maximum_folder_prefixes_listed,
    .describe = phrase_en::maximum_prefixes_listed_concurrently,
    .internal = "Maximum prefixes listed concurrently in recursive batch commands",
    .drive = phrase_en::maximum_folder_prefixes_listed};

inline constexpr SharedArg kMultipartConcurrency{
    .arg = {.id = "multipart_concurrency", .long_name = "multipart-concurrency", .value_name = "MULTIPART_CONCURRENCY",
            .kind = cli::ValueKind::U64, .help = phrase_en::maximum_parts_ranges_running, .rerun = cli::Rerun::Omit},
    .describe = phrase_en::maximum_parts_ranges_running};

// The accepted values come from kProgressGranularities, but describe spells out "part" and "byte"
// by hand, so a change to that array must be repeated in the text.
inline constexpr SharedArg kProgressGranularity{
    .arg = {.id = "progress_granularity", .long_name = "progress-granularity", .value_name = "PROGRESS_GRANULARITY",
            .kind = cli::ValueKind::Enum, .help = phrase_en::progress_granularity_part_default_byte,
            .values = kProgressGranularities, .rerun = cli::Rerun::Omit},
    .describe = "Progress granularity: part or byte"};

// Also an Enum with a value list, but rerun is left at its default, where kProgressGranularity
// sets Omit.
inline constexpr SharedArg kOverwriteStrategy{
    .arg = {.id = "overwrite_strategy", .long_name = "overwrite-strategy", .value_name = "OVERWRITE_STRATEGY",
            .kind = cli::ValueKind::Enum, .help = phrase_en::destination_overwrite_strategy, .values = kOverwriteStrategies},
    .describe = phrase_en::destination_overwrite_strategy};

inline constexpr SharedArg kReportPath{
    .arg = {.id = "report_path", .long_name = "report-path", .value_name = "REPORT_PATH",
            .help = phrase_en::write_batch_success_failure_report, .rerun = cli::Rerun::Omit},
    .describe = "Batch report path",
    .internal = phrase_en::write_batch_success_failure_report,
    .drive = "Write success/failure report CSV base path"};

// The help and every registry text come from one phrase, so editing that phrase changes them all
// together.
inline constexpr SharedArg kReportFailuresOnly{
    .arg = {.id = "report_failures_only", .long_name = "report-failures-only", .kind = cli::ValueKind::Flag,
            .help = phrase_en::write_only_failed_items_batch, .rerun = cli::Rerun::Omit},
    .describe = phrase_en::write_only_failed_items_batch};

inline constexpr SharedArg kManifestPath{
    .arg = {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
            .help = phrase_en::write_planned_transfer_manifest_path, .rerun = cli::Rerun::Omit},
    .describe = "Planned transfer manifest path",
    .internal = "Write planned operation manifest to this path",
    .drive = "Write planned transfer manifest CSV base path"};

// The conflict with --manifest-path is declared on this row; kManifestPath itself lists none.
inline constexpr SharedArg kNoManifest{
    .arg = {.id = "no_manifest", .long_name = "no-manifest", .kind = cli::ValueKind::Flag,
            .help = phrase_en::do_not_write_planned_transfer, .conflicts = kConfManifestPath, .rerun = cli::Rerun::Omit},
    .describe = "Disable planned manifest output"};

// This option and kNoListEcho name each other as conflicts, so renaming either id means updating
// the matching kConf array too.
inline constexpr SharedArg kListEcho{
    .arg = {.id = "list_echo", .long_name = "list-echo", .kind = cli::ValueKind::Flag,
            .help = phrase_en::enable_listing_phase_echo_output, .conflicts = kConfNoListEcho, .rerun = cli::Rerun::Omit},
    .describe = "Enable listing-phase echo output",
    .internal = "Enable listing-phase echo output on stderr",
    .drive = "Enable listing-phase echo output on stderr"};

// Only the drive text mentions stderr; the internal registry falls back to describe, unlike for
// kListEcho.
inline constexpr SharedArg kNoListEcho{
    .arg = {.id = "no_list_echo", .long_name = "no-list-echo", .kind = cli::ValueKind::Flag,
            .help = phrase_en::disable_listing_phase_echo_output, .conflicts = kConfListEcho, .rerun = cli::Rerun::Omit},
    .describe = phrase_en::disable_listing_phase_echo_output,
    .drive = "Disable listing-phase echo output on stderr"};

// Paired with kNoProgress in the same two-way manner, through kConfNoProgress here and
// kConfProgress there.
inline constexpr SharedArg kProgress{
    .arg = {.id = "progress", .long_name = "progress", .kind = cli::ValueKind::Flag,
            .help = phrase_en::enable_execution_progress_output_even, .conflicts = kConfNoProgress, .rerun = cli::Rerun::Omit},
    .describe = "Enable execution progress output",
    .internal = "Enable execution progress output on stderr",
    .drive = "Enable execution progress output on stderr"};

inline constexpr SharedArg kNoProgress{
    .arg = {.id = "no_progress", .long_name = "no-progress", .kind = cli::ValueKind::Flag,
            .help = phrase_en::disable_execution_progress_output, .conflicts = kConfProgress, .rerun = cli::Rerun::Omit},
    .describe = phrase_en::disable_execution_progress_output,
    .drive = "Disable execution progress output on stderr"};

// Every shared option, for the checks that walk them all.
inline constexpr const SharedArg* kAll[] = {
    &kInclude, &kExclude, &kCheckpoint, &kCheckpointDir, &kCheckpointThreshold, &kBatchConcurrency,
    &kListConcurrency, &kMultipartConcurrency, &kProgressGranularity, &kOverwriteStrategy, &kReportPath,
    &kReportFailuresOnly, &kManifestPath, &kNoManifest, &kListEcho, &kNoListEcho, &kProgress, &kNoProgress,
};

}  // namespace mirel::shared_args

#pragma once
// Argument rows that several drive commands declare alike: the target options
// and the transfer, report, echo and progress options. Only the argument
// tables of src/filaro/cli include this.

#include "filaro/cli/args.hpp"

namespace mirel::filaro::cli::rows {

using mirel::cli::ValueKind;

using mirel::kOverwriteStrategies;
using mirel::kProgressGranularities;
inline constexpr PossibleValue kRecursiveDeleteModes[] = {
    {"bottom-up", "Delete children before parent folders"},
    {"direct", "Ask the service to delete the folder directly"},
};
inline constexpr PossibleValue kOwnerTypes[] = {
    {"user", "Space owned by a user"},
    {"group", "Space owned by a group"},
};
inline constexpr PossibleValue kServiceTypes[] = {
    {"saas", "Software-as-a-service Instance"},
    {"paas", "Platform-as-a-service Instance"},
    {"tarnwick", "Tarnwick service Instance"},
};
inline constexpr PossibleValue kDocLanguages[] = {{"en"}, {"zh"}};
inline constexpr PossibleValue kFilaroAuthModes[] = {
    {"aksk", "Sign ZQD requests with the existing access-key/secret-key mechanism"},
    {"oauth", "Use OAuth credentials and Bearer-authenticated Resource requests"},
    {"unified", "Use credentials managed by the unified authentication integration"},
};

inline constexpr std::string_view kConfTargetAll[] = {"instance", "space", "folder", "file"};
inline constexpr std::string_view kConfTargetNoFile[] = {"instance", "space", "folder"};
inline constexpr std::string_view kConfTargetInstanceSpace[] = {"instance", "space"};
inline constexpr std::string_view kConfManifestPath[] = {"manifest_path"};
inline constexpr std::string_view kConfNoListEcho[] = {"no_list_echo"};
inline constexpr std::string_view kConfListEcho[] = {"list_echo"};
inline constexpr std::string_view kConfNoProgress[] = {"no_progress"};
inline constexpr std::string_view kConfProgress[] = {"progress"};
inline constexpr std::string_view kReqRecursive[] = {"recursive"};

inline constexpr std::string_view kByNameHelp =
    "Treat Filaro instance/space target segments as names and resolve them to IDs";

// The positional target; `conflicts` lists the options of the same command.
constexpr ArgSpec path_arg(std::string_view help, std::span<const std::string_view> conflicts) {
    return ArgSpec{.id = "path", .value_name = "PATH", .help = help, .conflicts = conflicts};
}

inline constexpr ArgSpec kByName{.id = "by_name", .long_name = "by-name", .kind = ValueKind::Flag, .help = kByNameHelp};
inline constexpr ArgSpec kInstance{.id = "instance", .long_name = "instance", .value_name = "INSTANCE",
                                   .help = "Instance name (alternative to positional URI)"};
inline constexpr ArgSpec kSpace{.id = "space", .long_name = "space", .value_name = "SPACE",
                                .help = "Space name (used with --instance)"};
inline constexpr ArgSpec kFolder{.id = "folder", .long_name = "folder", .value_name = "FOLDER",
                                 .help = "Folder path (used with --instance --space)"};
inline constexpr ArgSpec kFile{.id = "file", .long_name = "file", .value_name = "FILE",
                               .help = "File name (used with --instance --space --folder)"};

inline constexpr ArgSpec kListEcho{.id = "list_echo", .long_name = "list-echo", .kind = ValueKind::Flag,
                                            .help = "Enable listing-phase echo output even when stderr is not a TTY",
                                            .conflicts = kConfNoListEcho};
inline constexpr ArgSpec kNoListEcho{.id = "no_list_echo", .long_name = "no-list-echo", .kind = ValueKind::Flag,
                                     .help = "Disable listing-phase echo output", .conflicts = kConfListEcho};
inline constexpr ArgSpec kProgress{.id = "progress", .long_name = "progress", .kind = ValueKind::Flag,
                                   .help = "Enable execution progress output even when stderr is not a TTY",
                                   .conflicts = kConfNoProgress};
inline constexpr ArgSpec kNoProgress{.id = "no_progress", .long_name = "no-progress", .kind = ValueKind::Flag,
                                     .help = "Disable execution progress output", .conflicts = kConfProgress};

inline constexpr ArgSpec kIncludeParent{.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
                                        .help = "Include the source directory/prefix name under the destination path",
                                        .requires_ = kReqRecursive};
inline constexpr ArgSpec kInclude{.id = "include", .long_name = "include", .value_name = "INCLUDE",
                                  .help = "Include pattern"};
inline constexpr ArgSpec kExclude{.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE",
                                  .help = "Exclude pattern"};
inline constexpr ArgSpec kCheckpointDir{.id = "checkpoint_dir", .long_name = "checkpoint-dir",
                                        .value_name = "CHECKPOINT_DIR", .help = "Checkpoint directory override"};
inline constexpr ArgSpec kCheckpointThreshold{
    .id = "checkpoint_threshold", .long_name = "checkpoint-threshold", .value_name = "CHECKPOINT_THRESHOLD",
    .help = "File size threshold for checkpoint multipart/range transfer (e.g., 20MB)"};
inline constexpr ArgSpec kBatchConcurrency{.id = "batch_concurrency", .long_name = "batch-concurrency",
                                           .value_name = "BATCH_CONCURRENCY", .kind = ValueKind::U64,
                                           .help = "Maximum files/items running concurrently in batch commands"};
inline constexpr ArgSpec kListConcurrency{
    .id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
    .help = "Maximum folder prefixes listed concurrently in recursive batch commands"};
inline constexpr ArgSpec kMultipartConcurrency{.id = "multipart_concurrency", .long_name = "multipart-concurrency",
                                               .value_name = "MULTIPART_CONCURRENCY", .kind = ValueKind::U64,
                                               .help = "Maximum parts/ranges running concurrently for one large file"};
inline constexpr ArgSpec kProgressGranularity{.id = "progress_granularity", .long_name = "progress-granularity",
                                              .value_name = "PROGRESS_GRANULARITY", .kind = ValueKind::Enum,
                                              .help = "Progress granularity: part (default) or byte",
                                              .values = kProgressGranularities};
inline constexpr ArgSpec kOverwriteStrategy{.id = "overwrite_strategy", .long_name = "overwrite-strategy",
                                            .value_name = "OVERWRITE_STRATEGY", .kind = ValueKind::Enum,
                                            .help = "Destination overwrite strategy", .values = kOverwriteStrategies};
inline constexpr ArgSpec kReportPath{.id = "report_path", .long_name = "report-path", .value_name = "REPORT_PATH",
                                     .help = "Write batch success/failure report to this path"};
inline constexpr ArgSpec kReportFailuresOnly{.id = "report_failures_only", .long_name = "report-failures-only",
                                             .kind = ValueKind::Flag,
                                             .help = "Write only failed items to the batch report"};
inline constexpr ArgSpec kTransferManifestPath{.id = "manifest_path", .long_name = "manifest-path",
                                               .value_name = "MANIFEST_PATH",
                                               .help = "Write planned transfer manifest to this path"};
inline constexpr ArgSpec kTransferNoManifest{.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
                                             .help = "Do not write a planned transfer manifest",
                                             .conflicts = kConfManifestPath};

}  // namespace mirel::filaro::cli::rows

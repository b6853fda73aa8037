/*
 * Constant data from which the drive option tables are assembled: permitted values, lists of
 * option ids, and finished rows that a table copies in. The pieces are tied together by id
 * strings. A positional target names the options it excludes, a row can name an option it depends
 * on, and the command readers fetch values by id, so a renamed id must be changed in all of these
 * places. The arrays sit at namespace scope because rows refer to them through views. Being inline
 * constexpr, they can be included by several source files and used in constexpr tables.
 */
#pragma once
// Argument rows that several drive commands declare alike: the target options
// and the transfer, report, echo and progress options, the last taken from
// their declarations shared with the object family. Only the argument tables
// of src/filaro/cli include this.

#include "core/agent/phrase_texts.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/cli/phrase_texts.hpp"

namespace mirel::filaro::cli::rows {

using mirel::cli::ValueKind;

using mirel::kOverwriteStrategies;
using mirel::kProgressGranularities;
inline constexpr PossibleValue kRecursiveDeleteModes[] = {
    {"bottom-up", phrase_en::delete_children_before_parent_folders},
    {"direct", phrase_en::ask_service_delete_folder_directly},
};
// Offered by --owner-type of both ls and crt. Their readers convert the text through
// owner_type_values(), so the names in the two lists have to agree.
inline constexpr PossibleValue kOwnerTypes[] = {
    {"user", phrase_en::space_owned_user},
    {"group", phrase_en::space_owned_group},
};
// Offered by --service-type of crt, whose reader converts the text through service_type_values();
// a new tier needs an entry in both.
inline constexpr PossibleValue kServiceTypes[] = {
    {"saas", phrase_en::software_service_instance},
    {"paas", phrase_en::platform_service_instance},
    {"tarnwick", phrase_en::tarnwick_service_instance},
};
inline constexpr PossibleValue kDocLanguages[] = {{"en"}, {"zh"}};
// The --auth-mode line of the top-level help spells out the same three names by hand, so a new
// mode has to be added there too.
inline constexpr PossibleValue kFilaroAuthModes[] = {
    {"aksk", phrase_en::sign_zqd_requests_existing_access},
    {"oauth", phrase_en::use_oauth_credentials_bearer},
    {"unified", phrase_en::use_credentials_managed_unified},
};

// For commands that can address a single file: cat, stat and put. A target is given either as one
// positional URI or in parts through these options, and a conflict list should hold only ids that
// the command itself declares.
inline constexpr std::string_view kConfTargetAll[] = {"instance", "space", "folder", "file"};
// For commands that work on a folder or above and have no --file row: ls, du, find and mkdir.
inline constexpr std::string_view kConfTargetNoFile[] = {"instance", "space", "folder"};
// For crt and del, which address an instance or a space and declare no folder or file option.
inline constexpr std::string_view kConfTargetInstanceSpace[] = {"instance", "space"};
using shared_args::kConfManifestPath;
// A table that uses kIncludeParent must also declare an option with the id "recursive".
inline constexpr std::string_view kReqRecursive[] = {"recursive"};

inline constexpr std::string_view kByNameHelp =
    phrase_en::treat_filaro_instance_space_target;

// The positional target; `conflicts` lists the options of the same command.
constexpr ArgSpec path_arg(std::string_view help, std::span<const std::string_view> conflicts) {
    // There is no long or short name, so the argument is taken by position. The conflicts
    // parameter is only a view: pass an array with static storage, such as the kConfTarget lists,
    // and not a temporary.
    return ArgSpec{.id = "path", .value_name = "PATH", .help = help, .conflicts = conflicts};
}

// crt declares its own by_name row under the same id, because there the flag concerns the parent
// instance.
inline constexpr ArgSpec kByName{.id = "by_name", .long_name = "by-name", .kind = ValueKind::Flag, .help = kByNameHelp};
// crt and del replace this row and kSpace with rows of the same id and their own help, which lets
// the common target reader serve them as well.
inline constexpr ArgSpec kInstance{.id = "instance", .long_name = "instance", .value_name = "INSTANCE",
                                   .help = phrase_en::instance_name_alternative_positional_uri};
inline constexpr ArgSpec kSpace{.id = "space", .long_name = "space", .value_name = "SPACE",
                                .help = phrase_en::space_name_used_instance};
// mkdir has its own row with this id, since there the folder is the one to be created.
inline constexpr ArgSpec kFolder{.id = "folder", .long_name = "folder", .value_name = "FOLDER",
                                 .help = phrase_en::folder_path_used_instance_space};
inline constexpr ArgSpec kFile{.id = "file", .long_name = "file", .value_name = "FILE",
                               .help = phrase_en::file_name_used_instance_space};

// The rows from here on take their drive form from the shared declarations, so a change there
// reaches the drive commands too. drive_row() has to stay usable in constant expressions, as these
// constants and the tables that copy them are constexpr. The positive and negative switches belong
// together: a table should list both of a pair.
inline constexpr ArgSpec kListEcho = shared_args::kListEcho.drive_row();
inline constexpr ArgSpec kNoListEcho = shared_args::kNoListEcho.drive_row();
inline constexpr ArgSpec kProgress = shared_args::kProgress.drive_row();
inline constexpr ArgSpec kNoProgress = shared_args::kNoProgress.drive_row();
// Declared here and not taken from the shared rows; the requirement ties it to a recursive run.
inline constexpr ArgSpec kIncludeParent{.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
                                        .help = phrase_en::include_source_directory_prefix_name_3,
                                        .requires_ = kReqRecursive};
inline constexpr ArgSpec kInclude = shared_args::kInclude.drive_row();
inline constexpr ArgSpec kExclude = shared_args::kExclude.drive_row();
inline constexpr ArgSpec kCheckpoint = shared_args::kCheckpoint.drive_row();
inline constexpr ArgSpec kCheckpointDir = shared_args::kCheckpointDir.drive_row();
inline constexpr ArgSpec kCheckpointThreshold = shared_args::kCheckpointThreshold.drive_row();
inline constexpr ArgSpec kBatchConcurrency = shared_args::kBatchConcurrency.drive_row();
inline constexpr ArgSpec kListConcurrency = shared_args::kListConcurrency.drive_row();
inline constexpr ArgSpec kMultipartConcurrency = shared_args::kMultipartConcurrency.drive_row();
inline constexpr ArgSpec kProgressGranularity = shared_args::kProgressGranularity.drive_row();
inline constexpr ArgSpec kOverwriteStrategy = shared_args::kOverwriteStrategy.drive_row();
inline constexpr ArgSpec kReportPath = shared_args::kReportPath.drive_row();
inline constexpr ArgSpec kReportFailuresOnly = shared_args::kReportFailuresOnly.drive_row();
// ls, du and find do not use this row; they declare their own manifest_path rows with help about
// listings.
inline constexpr ArgSpec kTransferManifestPath = shared_args::kManifestPath.drive_row();
inline constexpr ArgSpec kTransferNoManifest = shared_args::kNoManifest.drive_row();

}  // namespace mirel::filaro::cli::rows

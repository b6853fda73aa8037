// Argument tables, after-help texts and readers of the high-level commands
// and of api, serve and doctor.
#include "zub/cli/high_level_args.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "core/agent/help_notes.hpp"
#include "core/agent/phrase_texts.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "core/agent/transfer_values.hpp"
#include "zub/cli/phrase_texts.hpp"
#include "zub/cli/zub_uri.hpp"

namespace mirel::zub::cli {

namespace {

using mirel::cli::PossibleValue;
using Location = mirel::cli::ParameterLocation;
using mirel::cli::ValueKind;
using mirel::cli::Paragraphs;

// The values serve --transport accepts. The default in kServeArgs, "stdio", has to remain one of
// them.
constexpr PossibleValue kTransports[] = {{"stdio"}, {"sse"}};

// For options that make sense only with --recursive. The entry is an id, not a flag spelling, so a
// table using it must declare a row with the id recursive; kSyncArgs has none and therefore
// restates such rows without it.
constexpr std::string_view kReqRecursive[] = {"recursive"};
using shared_args::kConfManifestPath;
// Makes the positional PATH exclude --bucket and --key, so a target is named in one way only. It
// does not demand that either way is used: with all three left out the parse still succeeds and
// the command has to deal with it.
constexpr std::string_view kConfBucketKey[] = {"bucket", "key"};
// Lets --metadata stand for --meta. Both arrive under the id meta, so the readers need to know
// only that one.
constexpr std::string_view kMetadataAlias[] = {"metadata"};

// The wording for cp, mv and sync, through kStorageClass. put, mb and find declare storage_class
// rows with their own help, so a change here does not reach them.
constexpr std::string_view kStorageClassHelp =
    phrase_en::storage_class_qo_zub_uploads;
constexpr std::string_view kAclHelp =
    phrase_en::target_object_acl_zub_uploads;

// Rows shared by cp and mv (same id, flag, value name, help and relations).
constexpr ArgSpec kSource{.id = "source", .value_name = "SOURCE", .help = phrase_en::source_path_local_path_zub,
                          .required = true};
// Having no long_name, it is positional. It follows kSource in the tables in the same order as on
// the command line: cp SOURCE DESTINATION.
constexpr ArgSpec kDestination{.id = "destination", .value_name = "DESTINATION",
                               .help = phrase_en::destination_path_local_path_zub, .required = true};
// Without --recursive the parser refuses it, because a single object has no source directory whose
// name could be put in front.
constexpr ArgSpec kIncludeParent{.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
                                 .help = phrase_en::include_source_directory_prefix_name,
                                 .requires_ = kReqRecursive};
// This row and the others taken from shared_args are declared in the core, and object_row() gives
// the form these tables hold. The readers below still look them up by literal id, so an id changed
// in the core has to be changed in the reader functions too.
constexpr ArgSpec kInclude = shared_args::kInclude.object_row();
constexpr ArgSpec kExclude = shared_args::kExclude.object_row();
constexpr ArgSpec kCheckpoint = shared_args::kCheckpoint.object_row();
constexpr ArgSpec kCheckpointDir = shared_args::kCheckpointDir.object_row();
constexpr ArgSpec kContentType{.id = "content_type", .long_name = "content-type", .value_name = "CONTENT_TYPE",
                               .help = phrase_en::content_type_zub_uploads_copies};
// The location tells where the value travels in the request. Uploads send the storage class as a
// header; the rows of other commands use Query, Body or Path in the same field.
constexpr ArgSpec kStorageClass{.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
                                .help = kStorageClassHelp, .location = Location::Header};
constexpr ArgSpec kAcl{.id = "acl", .long_name = "acl", .value_name = "ACL", .help = kAclHelp, .location = Location::Header};
// Shared by cp, mv, sync and put. It is read as one text, so splitting it into key and value pairs
// is left to the code that receives the record.
constexpr ArgSpec kMeta{.id = "meta", .long_name = "meta", .value_name = "META",
                        .help = phrase_en::custom_zub_metadata_key_value,
                        .aliases = kMetadataAlias, .location = Location::Header};
constexpr ArgSpec kCheckpointThreshold = shared_args::kCheckpointThreshold.object_row();
constexpr ArgSpec kBatchConcurrency = shared_args::kBatchConcurrency.object_row();
constexpr ArgSpec kListConcurrency = shared_args::kListConcurrency.object_row();
// Two lists have to agree: kRecursiveListModes, which the parser checks against, and
// parse_recursive_list_mode, which the reader calls. A value that only the first one knew would be
// read as if the option had not been given.
constexpr ArgSpec kRecursiveListMode{.id = "recursive_list_mode", .long_name = "recursive-list-mode",
                                     .value_name = "RECURSIVE_LIST_MODE", .kind = ValueKind::Enum,
                                     .help = phrase_en::recursive_listing_mode_auto_flat,
                                     .values = kRecursiveListModes, .requires_ = kReqRecursive};
constexpr ArgSpec kMultipartConcurrency = shared_args::kMultipartConcurrency.object_row();
constexpr ArgSpec kProgressGranularity = shared_args::kProgressGranularity.object_row();
constexpr ArgSpec kOverwriteStrategy = shared_args::kOverwriteStrategy.object_row();
constexpr ArgSpec kReportPath = shared_args::kReportPath.object_row();
constexpr ArgSpec kReportFailuresOnly = shared_args::kReportFailuresOnly.object_row();
constexpr ArgSpec kManifestPath = shared_args::kManifestPath.object_row();
constexpr ArgSpec kNoManifest = shared_args::kNoManifest.object_row();
// The echo and progress switches come as on/off pairs. read_echo_and_progress asks for all four
// ids, so a table read with it has to list all four rows; put lists the progress pair only and
// reads just that pair.
constexpr ArgSpec kListEcho = shared_args::kListEcho.object_row();
constexpr ArgSpec kNoListEcho = shared_args::kNoListEcho.object_row();
constexpr ArgSpec kProgress = shared_args::kProgress.object_row();
constexpr ArgSpec kNoProgress = shared_args::kNoProgress.object_row();

// A later sync recurses by itself and says the overwrite choice in its own
// words (its --force confirms deletions).
constexpr ArgSpec kCpArgs[] = {
    kSource, kDestination,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = phrase_en::recursive_copy,
     .rerun = mirel::cli::Rerun::Omit},
    kIncludeParent, kInclude, kExclude, kCheckpoint, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta,
    kCheckpointThreshold, kBatchConcurrency, kListConcurrency, kRecursiveListMode, kMultipartConcurrency,
    kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath, kNoManifest,
    kBandwidthLimitArg, kListEcho, kNoListEcho, kProgress, kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_overwrite_without_confirmation,
     .rerun_as = "overwrite-strategy=force"},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag,
     .help = phrase_en::do_not_overwrite_existing_objects, .rerun_as = "overwrite-strategy=no-clobber"},
};

// Compared with kCpArgs it has no checkpoint, bandwidth_limit or no_clobber row, which matches the
// three reads that read_copy_or_move leaves out for mv. Giving mv one of them means changing both
// places. Here --force covers deletion of the source as well as overwriting, so its help differs
// from that of cp.
constexpr ArgSpec kMvArgs[] = {
    kSource, kDestination,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag,
     .help = phrase_en::recursive_move_directories_prefixes},
    kIncludeParent, kInclude, kExclude, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta,
    kCheckpointThreshold, kBatchConcurrency, kListConcurrency, kRecursiveListMode, kMultipartConcurrency,
    kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath, kNoManifest,
    kListEcho, kNoListEcho, kProgress, kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_overwrite_delete_confirmation},
};

// Has no recursive row, because the reader sets that field itself. For this reason include_parent
// and recursive_list_mode are written out again without requires_: the shared rows ask for a
// --recursive that sync does not offer. --force here confirms the deletions of --delete, but the
// table does not tie the two together.
constexpr ArgSpec kSyncArgs[] = {
    {.id = "source", .value_name = "SOURCE", .help = phrase_en::source_path, .required = true},
    {.id = "destination", .value_name = "DESTINATION", .help = phrase_en::destination_path, .required = true},
    {.id = "delete", .long_name = "delete", .kind = ValueKind::Flag, .help = phrase_en::delete_extraneous_files_destination},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::confirm_deletion_delete_enabled},
    {.id = "size_only", .long_name = "size-only", .kind = ValueKind::Flag, .help = phrase_en::compare_size_only_skip_mtime},
    {.id = "exact_timestamps", .long_name = "exact-timestamps", .kind = ValueKind::Flag,
     .help = phrase_en::use_exact_timestamps_comparison},
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
     .help = phrase_en::include_source_directory_prefix_name},
    kInclude, kExclude, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta, kCheckpointThreshold,
    kBatchConcurrency, kListConcurrency,
    {.id = "recursive_list_mode", .long_name = "recursive-list-mode", .value_name = "RECURSIVE_LIST_MODE",
     .kind = ValueKind::Enum, .help = phrase_en::recursive_listing_mode_auto_flat,
     .values = kRecursiveListModes},
    kMultipartConcurrency, kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath,
    kNoManifest,
    kBandwidthLimitArg,
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

// max_keys has a default, given as text and typed U32, so the reader can treat it as a value that
// is present. The remaining options have none and stay empty when left out. max_keys and
// continuation_token are the two that go into the request query.
constexpr ArgSpec kLsArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::path_list_zub_bucket_zub,
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::key_prefix_used_bucket},
    {.id = "max_keys", .long_name = "max-keys", .value_name = "MAX_KEYS", .kind = ValueKind::U32,
     .help = phrase_en::maximum_buckets_objects_prefixes_return, .default_value = "1000", .location = Location::Query},
    {.id = "continuation_token", .long_name = "continuation-token", .value_name = "CONTINUATION_TOKEN",
     .help = phrase_en::continuation_token_returned_previous, .location = Location::Query},
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = phrase_en::human_readable_sizes},
    {.id = "sort", .long_name = "sort", .value_name = "SORT", .help = phrase_en::sort_field},
    {.id = "columns", .long_name = "columns", .value_name = "COLUMNS",
     .help = phrase_en::select_columns_table_csv_output},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_listing_manifest_path_no},
};

// top_k has the default "10" and is read as required, while max_depth has no default, so leaving
// it out can be told apart from any number. storage_price may be repeated, one CLASS=PRICE each
// time, and is read as a list.
constexpr ArgSpec kDuArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::path_measure_zub_bucket_zub,
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::key_prefix_used_bucket},
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = phrase_en::human_readable_sizes},
    {.id = "max_depth", .long_name = "max-depth", .value_name = "MAX_DEPTH", .kind = ValueKind::U32,
     .help = phrase_en::maximum_directory_depth},
    {.id = "top_k", .long_name = "top-k", .value_name = "TOP_K", .kind = ValueKind::U64,
     .help = phrase_en::number_largest_oldest_object_samples,
     .default_value = "10"},
    {.id = "cost", .long_name = "cost", .kind = ValueKind::Flag,
     .help = phrase_en::include_estimated_monthly_storage_cost},
    {.id = "storage_price", .long_name = "storage-price", .value_name = "CLASS=PRICE",
     .help = phrase_en::override_storage_price_standard_0, .multiple = true},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_traversed_object_manifest_path},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
     .help = phrase_en::maximum_prefixes_listed_concurrently_2},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};


// ---- second part ----

constexpr ArgSpec kStatArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::path_inspect_zub_bucket_zub,
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_used_bucket},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = phrase_en::object_version_id,
     .location = Location::Query},
};

// The filters name, size, mtime and storage_class reach the record as plain text; their syntax is
// not checked by this table. storage_class has no header location here because it selects among
// listed objects instead of being sent with an upload.
constexpr ArgSpec kFindArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::search_path_zub_bucket_zub,
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::key_prefix_used_bucket},
    {.id = "name", .long_name = "name", .value_name = "NAME", .help = phrase_en::name_pattern},
    // "-100KB" and "-7d" are values, not options: the filters' own syntax
    // starts with a sign, as the examples show.
    {.id = "size", .long_name = "size", .value_name = "SIZE", .help = phrase_en::size_filter_1gb_100kb,
     .allow_hyphen = true},
    {.id = "mtime", .long_name = "mtime", .value_name = "MTIME",
     .help = phrase_en::modification_time_filter_bare_durations,
     .allow_hyphen = true},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS", .help = phrase_en::storage_class_filter},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_matched_object_manifest_path},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

// The range is written with its unit, as the HTTP Range header expects, and both ends count:
// bytes=0-1023 asks for 1024 bytes. It is sent as a header, the version id in the query.
constexpr ArgSpec kCatArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::object_path_zub_bucket_key, .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_used_bucket},
    {.id = "range", .long_name = "range", .value_name = "RANGE", .help = phrase_en::byte_range_0_1023, .location = Location::Header},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = phrase_en::version_id, .location = Location::Query},
};

// Both expires and method have defaults, which is what lets the reader take them as required.
// method is plain text, not an enum, so the parser does not hold it to the methods its help names.
constexpr ArgSpec kPresignArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::object_path_zub_bucket_key, .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_used_bucket},
    {.id = "expires", .long_name = "expires", .value_name = "EXPIRES", .kind = ValueKind::U64,
     .help = phrase_en::url_expiration_time_3600, .default_value = "3600", .location = Location::Query},
    {.id = "method", .long_name = "method", .value_name = "METHOD", .help = phrase_en::http_method_get_put,
     .default_value = "GET", .location = Location::Query},
};

// Writes one object from standard input, so it has neither the batch and report options nor the
// list echo pair. Its content_type, storage_class and acl rows are separate from the shared ones
// because the help differs; only kMeta and the progress pair are shared.
constexpr ArgSpec kPutArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::object_path_write_zub_bucket, .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_used_bucket},
    {.id = "content_type", .long_name = "content-type", .value_name = "CONTENT_TYPE",
     .help = phrase_en::content_type_uploaded_object, .location = Location::Header},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
     .help = phrase_en::storage_class_qo_zub_stdin, .location = Location::Header},
    {.id = "acl", .long_name = "acl", .value_name = "ACL",
     .help = phrase_en::target_object_acl_allowed_private, .location = Location::Header},
    kMeta,
    {.id = "multipart_threshold", .long_name = "multipart-threshold", .value_name = "MULTIPART_THRESHOLD",
     .help = phrase_en::stdin_size_threshold_switching_multipart},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag, .help = phrase_en::do_not_overwrite_existing_object},
    kProgress, kNoProgress,
};

// Two ids look alike and point in opposite directions: manifest is a list of objects to read,
// manifest_path is where the planned restore is written. Only the second conflicts with
// no_manifest. days and tier belong to the request body, and kRecursiveListMode can be used
// because this table has a recursive row.
constexpr ArgSpec kRestoreArgs[] = {
    {.id = "path", .value_name = "PATH",
     .help = phrase_en::archived_object_path_prefix_zub, .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_prefix_used_bucket},
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag,
     .help = phrase_en::restore_all_archived_objects_under},
    {.id = "manifest", .long_name = "manifest", .value_name = "MANIFEST",
     .help = phrase_en::restore_objects_listed_manifest_file},
    {.id = "include", .long_name = "include", .value_name = "INCLUDE", .help = phrase_en::include_pattern_recursive_restore},
    {.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE", .help = phrase_en::exclude_pattern_recursive_restore},
    {.id = "days", .long_name = "days", .value_name = "DAYS", .kind = ValueKind::U32, .help = phrase_en::restore_days,
     .location = Location::Body},
    {.id = "tier", .long_name = "tier", .value_name = "TIER", .help = phrase_en::restore_tier_expedited_standard_bulk_2,
     .location = Location::Body},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = phrase_en::object_version_id,
     .location = Location::Query},
    kReportPath, kReportFailuresOnly,
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_planned_restore_manifest_path},
    {.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
     .help = phrase_en::do_not_write_planned_restore, .conflicts = kConfManifestPath},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
     .kind = ValueKind::U64, .help = phrase_en::maximum_files_items_running_concurrently_4},
    kListConcurrency, kRecursiveListMode,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag,
     .help = phrase_en::confirm_batch_restore_cost_related},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ArgSpec kMkdirArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::folder_path_zub_bucket_folder, .conflicts = kConfBucketKey},
    // A folder marker's bucket and key are its path.
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri,
     .location = Location::Path},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::folder_key_used_bucket, .location = Location::Path},
    {.id = "parents", .long_name = "parents", .short_name = 'p', .kind = ValueKind::Flag,
     .help = phrase_en::create_parent_folder_markers_needed},
};

// recursive_delete_mode needs --recursive, whereas all_versions and include_uploads are accepted
// without it. The two manifest rows are written out again because their help speaks of the planned
// delete; the ids stay the same so that read_report_options can read them.
constexpr ArgSpec kRmArgs[] = {
    {.id = "path", .value_name = "PATH", .help = phrase_en::target_path_zub_bucket_key,
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_alternative_positional_uri},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = phrase_en::object_key_prefix_used_bucket},
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = phrase_en::recursive_delete},
    {.id = "recursive_delete_mode", .long_name = "recursive-delete-mode", .value_name = "RECURSIVE_DELETE_MODE",
     .kind = ValueKind::Enum, .help = phrase_en::recursive_delete_strategy_hns_buckets, .values = kRecursiveDeleteModes,
     .requires_ = kReqRecursive},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::force_delete_without_confirmation},
    {.id = "all_versions", .long_name = "all-versions", .kind = ValueKind::Flag,
     .help = phrase_en::delete_every_object_version_delete},
    {.id = "include_uploads", .long_name = "include-uploads", .kind = ValueKind::Flag,
     .help = phrase_en::also_abort_incomplete_multipart_uploads},
    kReportPath, kReportFailuresOnly,
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_planned_delete_manifest_path},
    {.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
     .help = phrase_en::do_not_write_planned_delete, .conflicts = kConfManifestPath},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
     .kind = ValueKind::U64, .help = phrase_en::maximum_files_items_running_concurrently_2},
    kListConcurrency, kRecursiveListMode, kInclude, kExclude, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

// Gives the check field of mb and rb a plain function to point at. On failure the returned text is
// the message, so the wording in parse_bucket_uri is what explains the refusal.
std::expected<std::string, std::string> bucket_uri_check(std::string_view v) { return parse_bucket_uri(v); }

// The id bucket holds a whole URI here, as the value name URI says; in the tables with a --bucket
// option the same id holds a bare name. Code that receives MbArgs or RbArgs must not treat the two
// alike.
constexpr ArgSpec kMbArgs[] = {
    {.id = "bucket", .value_name = "URI", .help = phrase_en::bucket_uri_zub_bucket, .check = bucket_uri_check,
     .required = true},
    {.id = "region", .long_name = "region", .value_name = "REGION", .help = phrase_en::region_override_request},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
     .help = phrase_en::storage_class_allowed_standard_ia,
     .default_value = "STANDARD"},
    {.id = "acl", .long_name = "acl", .value_name = "ACL",
     .help = phrase_en::bucket_acl_allowed_private_public},
    {.id = "az_redundancy", .long_name = "az-redundancy", .value_name = "AZ_REDUNDANCY",
     .help = phrase_en::az_redundancy_mode_allowed_single},
    {.id = "bucket_type", .long_name = "bucket-type", .value_name = "BUCKET_TYPE",
     .help = phrase_en::bucket_type_allowed_fns_hns},
    {.id = "bucket_object_lock_enabled", .long_name = "bucket-object-lock-enabled", .kind = ValueKind::Flag,
     .help = phrase_en::enable_bucket_object_lock},
};

constexpr ArgSpec kRbArgs[] = {
    {.id = "bucket", .value_name = "URI", .help = phrase_en::bucket_uri_zub_bucket, .check = bucket_uri_check,
     .required = true},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::confirm_bucket_deletion},
};

// request is optional because --describe works without one, but group and action are needed in
// both cases. The parser accepts --request and --describe together.
constexpr ArgSpec kApiArgs[] = {
    {.id = "group", .value_name = "GROUP", .help = phrase_en::api_group, .required = true},
    {.id = "action", .value_name = "ACTION", .help = phrase_en::api_action, .required = true},
    {.id = "request", .long_name = "request", .value_name = "REQUEST",
     .help = phrase_en::raw_request_contract_inline_json, .location = Location::Body},
    {.id = "describe", .long_name = "describe", .kind = ValueKind::Flag, .help = phrase_en::show_api_description},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::allow_non_idempotent_raw_api},
};

// U16 limits --port to 65535 at parse time. --port is not tied to the sse transport, so it is also
// accepted, with its default of 8080, when the transport is stdio.
constexpr ArgSpec kServeArgs[] = {
    {.id = "mcp", .long_name = "mcp", .kind = ValueKind::Flag, .help = phrase_en::enable_mcp_server},
    {.id = "transport", .long_name = "transport", .value_name = "TRANSPORT", .kind = ValueKind::Enum,
     .help = phrase_en::transport_stdio_sse, .default_value = "stdio", .values = kTransports},
    {.id = "port", .long_name = "port", .value_name = "PORT", .kind = ValueKind::U16, .help = phrase_en::port_sse_transport,
     .default_value = "8080"},
};

// network_timeout_ms is parsed as a number, but its json_type describes it to agents as a string.
// It always has a value, 3000 by default, even when --live-network is off.
constexpr ArgSpec kDoctorArgs[] = {
    {.id = "check", .long_name = "check", .value_name = "CHECK",
     .help = phrase_en::check_specific_module_auth_config},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = phrase_en::bucket_name_used_check_permissions},
    {.id = "live_network", .long_name = "live-network", .kind = ValueKind::Flag,
     .help = phrase_en::g6_probe_configured_zub_endpoint,
     .default_value = "false"},
    {.id = "network_timeout_ms", .long_name = "network-timeout-ms", .value_name = "NETWORK_TIMEOUT_MS",
     .kind = ValueKind::U64,
     .help = phrase_en::g6_timeout_milliseconds_live_network,
     .default_value = "3000", .json_type = "string"},
};

// No default is declared on purpose of the precedence in the help: an absent --auth-mode must stay
// empty so that the profile, then ZUB_AUTH_MODE, then aksk can decide. A default here would win
// over all three. The long help exists in two languages, and both state that order.
constexpr ArgSpec kQoZubAuthArgs[] = {
    {.id = "auth_mode", .long_name = "auth-mode", .value_name = "MODE", .kind = ValueKind::Enum,
     .help = phrase_en::authentication_mode_invocation_aksk_3,
     .long_help = "Authentication mode for this invocation: aksk or unified. Precedence is --auth-mode <MODE>, profile "
                  "auth_mode, ZUB_AUTH_MODE, then aksk. Unified selects the same-name externally managed profile, "
                  "ignores local AK/SK, and uses `qo login`.",
     .long_help_zh = "本次调用的鉴权模式：aksk 或 unified。优先级为 --auth-mode <MODE>、profile auth_mode、ZUB_AUTH_MODE，最后为 aksk。Unified 使用同名的外部托管 profile，忽略本地 AK/SK，并使用 `qo login`。",
     .values = kQoZubAuthModes, .global = true},
};

// Takes the values out of a parse by id, in declaration order. A required
// value that is missing records the parser's missing-argument error, and the
// reads after it are skipped: the first failing field stops the reader.
class Reader {
public:
    // Keeps a reference, so the matches must outlive the reader. Each from_arg_matches creates one
    // for a single call and finishes it with done().
    explicit Reader(const Matches& m) : m_(m) {}

    // Gives nothing both for an option that was left out and after an earlier error; done() sorts
    // out the second case. Reading optional text records no error itself.
    std::optional<std::string> text(std::string_view id) { return err_ ? std::nullopt : m_.value(id); }
    // For options that may be repeated. After an error it returns an empty list, like the other
    // placeholders.
    std::vector<std::string> texts(std::string_view id) {
        return err_ ? std::vector<std::string>{} : m_.values(id);
    }
    // For values the parser should have made present, by a required row or a default. The empty
    // string returned on error is only a placeholder: it lands in a record that done() then drops.
    std::string required_text(std::string_view id) {
        if (err_) return {};
        auto v = mirel::cli::require_value(m_, id);
        // The comma expression stores the error first and then returns the placeholder. From here
        // on each read sees err_ set and leaves it alone, so the first error is the one reported.
        if (!v) return err_ = v.error(), std::string();
        return std::move(*v);
    }
    // Goes through require_flag and so can record an error, unlike text() and number(). A flag
    // that is merely left out is a normal false.
    bool flag(std::string_view id) {
        if (err_) return false;
        auto v = mirel::cli::require_flag(m_, id);
        if (!v) return err_ = v.error(), false;
        return *v;
    }
    // A --x / --no-x pair, read in that order.
    Switch flag_pair(std::string_view on, std::string_view off) {
        // Read into a variable first because C++ does not fix the order in which function
        // arguments are evaluated. With both calls inside switch_from_flags, the off flag could be
        // read first and its error recorded in place of the other.
        const bool given = flag(on);
        return switch_from_flags(given, flag(off));
    }
    // An absent number stays empty and records no error. The result is 64 bits wide whatever kind
    // the row declares, so callers with narrower fields cast it and depend on the U16 or U32 of
    // the row for the range.
    std::optional<std::uint64_t> number(std::string_view id) {
        return err_ ? std::nullopt : mirel::cli::optional_u64(m_, id);
    }
    // Used for numbers whose rows carry a default: max_keys, top_k, expires, port and
    // network_timeout_ms. Removing such a default would turn a plain call without the option into
    // an error.
    std::uint64_t required_number(std::string_view id) {
        if (err_) return 0;
        auto v = mirel::cli::require_u64(m_, id);
        if (!v) return err_ = v.error(), 0;
        return *v;
    }
    // Turns a text into an enum through the given parse function. A text that the function does
    // not know gives an empty result, the same as an absent option, and no error; rejecting bad
    // values is the job of the value list in the table.
    template <class E>
    std::optional<E> choice(std::string_view id, std::optional<E> (*parse)(std::string_view)) {
        auto v = text(id);
        return v ? parse(*v) : std::nullopt;
    }

    // Has to be the last call on a reader, because it is the one place where a recorded error
    // comes out, and it moves that error away. With an error the partly filled record is thrown
    // away, placeholders included.
    template <class T>
    std::expected<T, ParseError> done(T value) {
        if (err_) return std::unexpected(std::move(*err_));
        return value;
    }

private:
    const Matches& m_;
    // Empty while all reads have succeeded. Once set, it is not overwritten, and every later read
    // returns its placeholder without looking at the matches.
    std::optional<ParseError> err_;
};

}  // namespace

std::expected<std::string, std::string> parse_bucket_uri(std::string_view value) {
    // t is narrowed by the trimming while value stays as given, so the error messages quote
    // exactly what the user typed, blanks included.
    std::string_view t = value;
    // A fixed set of six ASCII characters, so the result does not depend on the locale and bytes
    // of UTF-8 text are not taken for blanks.
    auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && is_ws(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_ws(t.back())) t.remove_suffix(1);
    const auto parts = split_zub_text(t, DoubledScheme::AsWritten);
    if (!parts) return std::unexpected(fmt::format("invalid bucket URI '{}': expected zub://bucket", value));
    // The split succeeded but found no bucket; the message names the missing part instead of
    // repeating the expected form.
    if (parts->bucket.empty()) return std::unexpected(fmt::format("invalid bucket URI '{}': missing bucket name", value));
    // An absent key and an empty one both pass, which is what allows the trailing slash. Only a
    // key with text in it is refused.
    if (parts->key && !parts->key->empty())
        return std::unexpected(fmt::format("invalid bucket URI '{}': expected zub://bucket", value));
    // Copies the text, since t is only a view into the caller's string.
    return std::string(t);
}


// The report and manifest options of a batch command.
template <class A>
static void read_report_options(Reader& r, A& a) {
    // Used by cp, mv, sync, restore and rm. The record type only needs four members with these
    // names, and the command's table must declare the four ids.
    a.report_path = r.text("report_path");
    a.report_failures_only = r.flag("report_failures_only");
    a.manifest_path = r.text("manifest_path");
    // Kept beside manifest_path and not merged with it. For restore and rm the parser has already
    // refused the two together, so at most one of them is set.
    a.no_manifest = r.flag("no_manifest");
}

// How many items and listings a batch command runs at once, and how it lists.
template <class A>
static void read_batch_limits(Reader& r, A& a) {
    // Limits that were not given stay empty, so no default is chosen here; the command that gets
    // the record can still tell "not given" from a number.
    a.batch_concurrency = r.number("batch_concurrency");
    a.list_concurrency = r.number("list_concurrency");
    a.recursive_list_mode = r.choice("recursive_list_mode", parse_recursive_list_mode);
}

// The echo and progress switches of the listing and batch commands.
template <class A>
static void read_echo_and_progress(Reader& r, A& a) {
    // The on flag comes first in both calls, as flag_pair expects; swapping the names would turn
    // --no-list-echo into a request to echo.
    a.list_echo = r.flag_pair("list_echo", "no_list_echo");
    a.progress = r.flag_pair("progress", "no_progress");
}

// The run of options that cp, mv and sync declare alike, from the checkpoint
// directory to the manifest switch.
static void read_object_and_batch_options(Reader& r, TransferArgs& a) {
    // Of the reads in this function, only the two report flags can record an error; the texts,
    // numbers and choices just stay empty when absent. A row that one of cp, mv and sync lacks
    // must not be read here, which is why checkpoint and bandwidth_limit are read by the callers.
    a.checkpoint_dir = r.text("checkpoint_dir");
    a.content_type = r.text("content_type");
    a.storage_class = r.text("storage_class");
    a.acl = r.text("acl");
    a.meta = r.text("meta");
    // Stays text, unlike the concurrency options, so turning it into a size is left to the code
    // that uses the record.
    a.checkpoint_threshold = r.text("checkpoint_threshold");
    read_batch_limits(r, a);
    a.multipart_concurrency = r.number("multipart_concurrency");
    a.progress_granularity = r.choice("progress_granularity", parse_progress_granularity);
    a.overwrite_strategy = r.choice("overwrite_strategy", parse_overwrite_strategy);
    read_report_options(r, a);
}

// cp and mv: the same fields in the same order; cp adds checkpoint,
// bandwidth_limit and no_clobber at their declared places.
template <class T>
static std::expected<T, ParseError> read_copy_or_move(const Matches& m) {
    // Decided at compile time. In the mv instantiation the if constexpr branches are discarded, so
    // mv does not ask the matches for ids that kMvArgs does not declare.
    constexpr bool kCp = std::is_same_v<T, CpArgs>;
    Reader r(m);
    T a;
    // Source is read before destination, so when both are missing the error names the source, the
    // first word the user left out.
    a.source = r.required_text("source");
    a.destination = r.required_text("destination");
    a.recursive = r.flag("recursive");
    a.include_parent = r.flag("include_parent");
    a.include = r.text("include");
    a.exclude = r.text("exclude");
    if constexpr (kCp) a.checkpoint = r.flag("checkpoint");
    read_object_and_batch_options(r, a);
    // Read here and not in the shared helper because mv has no such option, while sync has one and
    // reads it itself.
    if constexpr (kCp) a.bandwidth_limit = r.text("bandwidth_limit");
    read_echo_and_progress(r, a);
    a.force = r.flag("force");
    if constexpr (kCp) a.no_clobber = r.flag("no_clobber");
    return r.done(std::move(a));
}

// ---- cp ----
std::span<const ArgSpec> CpArgs::args() { return kCpArgs; }
// The literal has static storage, so the returned view stays valid; this holds for the other
// after_help functions that return literals. The pattern is quoted in the example so that the
// shell hands *.log over unexpanded.
std::string_view CpArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli cp ./file.txt zub://mybucket/path/file.txt\n"
           "  qo-zub-cli cp zub://mybucket/path/ ./local_dir/ --recursive\n"
           "  qo-zub-cli cp ./dir/ zub://mybucket/prefix/ --recursive --include \"*.log\"\n"
           "  qo-zub-cli cp large.bin zub://mybucket/large.bin --checkpoint";
}
std::expected<CpArgs, ParseError> CpArgs::from_arg_matches(const Matches& m) { return read_copy_or_move<CpArgs>(m); }

// ---- sync ----
std::span<const ArgSpec> SyncArgs::args() { return kSyncArgs; }
// The --confirm value repeats the destination, because that is where --delete removes files. The
// option has no row in the tables of this file, so its meaning cannot be changed from here.
std::string_view SyncArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli sync zub://src-bucket/prefix/ zub://dst-bucket/prefix/\n"
           "  qo-zub-cli sync ./local-dir/ zub://mybucket/backup/ --delete --force --confirm zub://mybucket/backup/\n"
           "  qo-zub-cli sync zub://mybucket/data/ ./local/ --include '*.csv'";
}
std::expected<SyncArgs, ParseError> SyncArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    SyncArgs a;
    a.recursive = true;  // sync always works on a whole directory or prefix
    a.source = r.required_text("source");
    a.destination = r.required_text("destination");
    // The member carries an underscore because delete is a C++ keyword; the id and the flag keep
    // the plain word.
    a.delete_ = r.flag("delete");
    a.force = r.flag("force");
    a.size_only = r.flag("size_only");
    a.exact_timestamps = r.flag("exact_timestamps");
    a.include_parent = r.flag("include_parent");
    a.include = r.text("include");
    a.exclude = r.text("exclude");
    read_object_and_batch_options(r, a);
    // After the shared run of options, as in the cp reader. It stays outside the helper so that mv
    // is not asked for it.
    a.bandwidth_limit = r.text("bandwidth_limit");
    read_echo_and_progress(r, a);
    return r.done(std::move(a));
}

// ---- mv ----
std::span<const ArgSpec> MvArgs::args() { return kMvArgs; }
// Here --confirm repeats the source, local or remote, since a move removes the source once it is
// copied. In sync it is the destination that loses files.
std::string_view MvArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli mv zub://mybucket/old.txt zub://mybucket/new.txt --force --confirm zub://mybucket/old.txt\n"
           "  qo-zub-cli mv zub://mybucket/src/ zub://mybucket/dst/ --recursive --force --confirm zub://mybucket/src/\n"
           "  qo-zub-cli mv ./local.txt zub://mybucket/remote.txt --force --confirm ./local.txt";
}
std::expected<MvArgs, ParseError> MvArgs::from_arg_matches(const Matches& m) { return read_copy_or_move<MvArgs>(m); }

// ---- ls ----
std::span<const ArgSpec> LsArgs::args() { return kLsArgs; }
std::string_view LsArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli ls\n"
           "  qo-zub-cli ls zub://mybucket/\n"
           "  qo-zub-cli ls zub://mybucket/prefix/ --max-keys 100\n"
           "  qo-zub-cli ls zub://mybucket/ --human-readable --sort size";
}
std::expected<LsArgs, ParseError> LsArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    LsArgs a;
    // The path and the bucket and key pair are stored side by side without being merged. The
    // conflict in the table means that a path excludes the other two; with none of them, as in a
    // bare ls, all three are empty.
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    // The declaration's value parser keeps max_keys within 32 bits.
    a.max_keys = static_cast<std::uint32_t>(r.required_number("max_keys"));
    a.continuation_token = r.text("continuation_token");
    a.human_readable = r.flag("human_readable");
    a.sort = r.text("sort");
    a.columns = r.text("columns");
    a.manifest_path = r.text("manifest_path");
    return r.done(std::move(a));
}

// ---- du ----
std::span<const ArgSpec> DuArgs::args() { return kDuArgs; }
std::string_view DuArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli du zub://mybucket/\n"
           "  qo-zub-cli du zub://mybucket/prefix/ --human-readable\n"
           "  qo-zub-cli du zub://mybucket/ --max-depth 2 --cost";
}
std::expected<DuArgs, ParseError> DuArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    DuArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.human_readable = r.flag("human_readable");
    // Assigned only when given, so the field otherwise keeps its initial state. The cast loses
    // nothing because the row is declared U32.
    if (auto d = r.number("max_depth")) a.max_depth = static_cast<std::uint32_t>(*d);
    // Present in every normal parse through the default "10"; an error here would mean that the
    // row lost its default.
    a.top_k = r.required_number("top_k");
    a.cost = r.flag("cost");
    // Each use of the option adds one entry: two --storage-price options give two texts, still in
    // the CLASS=PRICE form.
    a.storage_price = r.texts("storage_price");
    a.manifest_path = r.text("manifest_path");
    a.list_concurrency = r.number("list_concurrency");
    read_echo_and_progress(r, a);
    return r.done(std::move(a));
}

// ---- mb / rb ----
std::span<const ArgSpec> MbArgs::args() { return kMbArgs; }
std::string_view MbArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli mb zub://new-bucket\n"
           "  qo-zub-cli mb zub://new-bucket --storage-class IA\n"
           "  qo-zub-cli mb zub://new-bucket --bucket-type hns\n"
           "  qo-zub-cli mb zub://new-bucket --region cn-beijing";
}
std::expected<MbArgs, ParseError> MbArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    MbArgs a;
    a.bucket = r.required_text("bucket");
    a.region = r.text("region");
    // Read as required because the row has the default "STANDARD"; mb without --storage-class
    // therefore names a class explicitly. acl, az_redundancy and bucket_type have no default and
    // stay empty.
    a.storage_class = r.required_text("storage_class");
    a.acl = r.text("acl");
    a.az_redundancy = r.text("az_redundancy");
    a.bucket_type = r.text("bucket_type");
    a.bucket_object_lock_enabled = r.flag("bucket_object_lock_enabled");
    return r.done(std::move(a));
}

std::span<const ArgSpec> RbArgs::args() { return kRbArgs; }
// The example shows that deletion takes two options: --force, and --confirm with the bucket's URI
// repeated.
std::string_view RbArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli rb zub://mybucket --force --confirm zub://mybucket";
}
std::expected<RbArgs, ParseError> RbArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    RbArgs a;
    a.bucket = r.required_text("bucket");
    a.force = r.flag("force");
    return r.done(std::move(a));
}

// ---- api / serve / doctor ----
std::span<const ArgSpec> ApiArgs::args() { return kApiArgs; }
// The requests are in single quotes so that the shell passes the JSON through untouched; the
// backslashes belong to the C++ literals and are not shown. --dry-run is used in the examples but
// has no row in kApiArgs.
std::string_view ApiArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli api object list --describe\n"
           "  qo-zub-cli api bucket lifecycle --dry-run --request "
           "'{\"method\":\"GET\",\"endpoint_rule\":\"bucket\",\"bucket\":\"mybucket\",\"query\":{\"lifecycle\":\"\"}}'\n"
           "  qo-zub-cli api object put --dry-run --request "
           "'{\"method\":\"PUT\",\"endpoint_rule\":\"object\",\"bucket\":\"mybucket\",\"key\":\"hello.json\","
           "\"headers\":{\"content-type\":\"application/json\"},\"body\":{\"hello\":\"world\"}}'\n"
           "  qo-zub-cli api object delete --force --request "
           "'{\"method\":\"DELETE\",\"endpoint_rule\":\"object\",\"bucket\":\"mybucket\",\"key\":\"old.txt\"}'";
}
std::expected<ApiArgs, ParseError> ApiArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    ApiArgs a;
    a.group = r.required_text("group");
    a.action = r.required_text("action");
    // Optional even without --describe, so a call that has neither still parses; nothing here
    // looks inside the JSON.
    a.request = r.text("request");
    a.describe = r.flag("describe");
    a.force = r.flag("force");
    return r.done(std::move(a));
}

std::span<const ArgSpec> ServeArgs::args() { return kServeArgs; }
// Kept apart from the prose because commands are the same in both languages: one text serves the
// English and the Chinese help.
constexpr char kServeAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli serve --mcp\n"
    "  qo-zub-cli serve --mcp --transport sse --port 9090\n"
    "  qo-zub-cli serve --mcp --dry-run --output json";
// The tool name rule is a command's words joined by underscores, with hyphens replaced as well:
// qo-zub bucket create becomes qo_zub_bucket_create. The text also tells clients that a call only
// plans unless execute is true, so it has to follow any change in that default.
constexpr char kServeAfterHelpProse[] =
    "MCP usage:\n"
    "  Tool names come from skills, e.g. `qo_zub_ls` for `qo-zub ls` and `qo_zub_bucket_create` for `qo-zub "
    "bucket create`.\n"
    "  `tools/call` plans by default; pass argument `execute: true` to run the underlying CLI command.";
// Has to state the same naming rule and the same execute default as the English prose.
constexpr char kServeAfterHelpProseZh[] =
    "MCP 用法:\n"
    "  工具名来自 skill，例如 `qo-zub ls` 对应 `qo_zub_ls`，`qo-zub bucket create` 对应 `qo_zub_bucket_create`。\n"
    "  `tools/call` 默认只做规划；传入参数 `execute: true` 才会执行对应的 CLI 命令。";
// Joins the parts into one text. It sits at namespace scope so that the view after_help() returns
// refers to an object that lives for the whole run; a local one would leave the view dangling.
constexpr Paragraphs kServeAfterHelp{kServeAfterHelpExamples, kServeAfterHelpProse};
constexpr Paragraphs kServeAfterHelpZh{kServeAfterHelpExamples, kServeAfterHelpProseZh};
std::string_view ServeArgs::after_help() { return kServeAfterHelp; }
std::string_view ServeArgs::after_help_zh() { return kServeAfterHelpZh; }
std::expected<ServeArgs, ParseError> ServeArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    ServeArgs a;
    // Not required by the parser: serve without --mcp parses and gives false.
    a.mcp = r.flag("mcp");
    // Stored as text, not as an enum, but the Enum row lets only stdio or sse through. Left out,
    // it is stdio.
    a.transport = r.required_text("transport");
    // The declaration's value parser keeps the port within 16 bits.
    a.port = static_cast<std::uint16_t>(r.required_number("port"));
    return r.done(std::move(a));
}

std::span<const ArgSpec> DoctorArgs::args() { return kDoctorArgs; }
std::string_view DoctorArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli doctor\n"
           "  qo-zub-cli doctor --check auth\n"
           "  qo-zub-cli doctor --check permissions --bucket mybucket\n"
           "  qo-zub-cli doctor --check principles";
}
std::expected<DoctorArgs, ParseError> DoctorArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    DoctorArgs a;
    a.check = r.text("check");
    a.bucket = r.text("bucket");
    // Turns the live probe on; the timeout below is read regardless, so it is filled in even when
    // no probe is asked for.
    a.live_network = r.flag("live_network");
    a.network_timeout_ms = r.required_number("network_timeout_ms");
    return r.done(std::move(a));
}

// ---- second part ----
std::span<const ArgSpec> StatArgs::args() { return kStatArgs; }
std::string_view StatArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli stat zub://mybucket/file.txt\n"
           "  qo-zub-cli stat zub://mybucket/file.txt --version-id v1";
}
// All four reads are text(), which records no error, so done() hands back the record each time. A
// call that names no object at all also gets through and has to be caught by the command.
std::expected<StatArgs, ParseError> StatArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    StatArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.version_id = r.text("version_id");
    return r.done(std::move(a));
}

std::span<const ArgSpec> FindArgs::args() { return kFindArgs; }
// The last example depends on allow_hyphen in the mtime row: without it, -7d would be taken for an
// option.
std::string_view FindArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli find zub://mybucket/ --name \"*.log\"\n"
           "  qo-zub-cli find zub://mybucket/ --size +100MB\n"
           "  qo-zub-cli find zub://mybucket/ --mtime -7d --storage-class STANDARD";
}
std::expected<FindArgs, ParseError> FindArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    FindArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.name = r.text("name");
    // size and mtime keep their leading sign, as in +100MB or -7d, since the sign is part of the
    // filter.
    a.size = r.text("size");
    a.mtime = r.text("mtime");
    a.storage_class = r.text("storage_class");
    a.manifest_path = r.text("manifest_path");
    read_echo_and_progress(r, a);
    return r.done(std::move(a));
}

std::span<const ArgSpec> CatArgs::args() { return kCatArgs; }
std::string_view CatArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli cat zub://mybucket/file.txt\n"
           "  qo-zub-cli cat zub://mybucket/file.txt --range bytes=0-1023";
}
std::expected<CatArgs, ParseError> CatArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    CatArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    // Passed on as typed, unit included; its form is not checked here.
    a.range = r.text("range");
    a.version_id = r.text("version_id");
    return r.done(std::move(a));
}

std::span<const ArgSpec> PresignArgs::args() { return kPresignArgs; }
std::string_view PresignArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli presign zub://mybucket/file.txt\n"
           "  qo-zub-cli presign zub://mybucket/file.txt --expires 7200\n"
           "  qo-zub-cli presign zub://mybucket/file.txt --method PUT";
}
std::expected<PresignArgs, ParseError> PresignArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    PresignArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    // Holds 3600 when --expires is left out. Being U64, it takes large numbers, so any upper limit
    // has to be applied by the code that signs.
    a.expires = r.required_number("expires");
    a.method = r.required_text("method");
    return r.done(std::move(a));
}

std::span<const ArgSpec> MkdirArgs::args() { return kMkdirArgs; }
std::string_view MkdirArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli mkdir zub://mybucket/folder/\n"
           "  qo-zub-cli mkdir zub://mybucket/folder/subfolder --parents\n"
           "  qo-zub-cli mkdir --bucket mybucket --key folder/";
}
std::expected<MkdirArgs, ParseError> MkdirArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    MkdirArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.parents = r.flag("parents");
    return r.done(std::move(a));
}

std::span<const ArgSpec> PutArgs::args() { return kPutArgs; }
// The first example is a whole pipeline, since put takes its data from standard input: cat writes
// the object, gzip compresses it and put stores the result under a new name.
constexpr char kPutAfterHelpExamples[] =
    "Examples:\n"
    "  qo-zub-cli cat zub://src/file.txt | gzip | qo-zub-cli put zub://dst/file.txt.gz\n"
    "  qo-zub-cli put zub://mybucket/path/file.gz --content-type application/gzip\n"
    "  qo-zub-cli put --bucket mybucket --key path/file.gz --no-clobber";
// The note on standard input comes before the examples, the other way round from serve, because
// the first example makes little sense without it. The Chinese text below swaps only the note.
constexpr Paragraphs kPutAfterHelp{help_notes::kStdinUpload, kPutAfterHelpExamples};
constexpr Paragraphs kPutAfterHelpZh{help_notes::kStdinUploadZh, kPutAfterHelpExamples};
std::string_view PutArgs::after_help() { return kPutAfterHelp; }
std::string_view PutArgs::after_help_zh() { return kPutAfterHelpZh; }
std::expected<PutArgs, ParseError> PutArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    PutArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.content_type = r.text("content_type");
    a.storage_class = r.text("storage_class");
    a.acl = r.text("acl");
    a.meta = r.text("meta");
    // Read as text, so the size at which the upload becomes multipart is worked out later, not by
    // the parser.
    a.multipart_threshold = r.text("multipart_threshold");
    a.no_clobber = r.flag("no_clobber");
    // Reads the progress pair alone. read_echo_and_progress would also ask for the list echo
    // flags, which kPutArgs does not declare.
    a.progress = r.flag_pair("progress", "no_progress");
    return r.done(std::move(a));
}

std::span<const ArgSpec> RestoreArgs::args() { return kRestoreArgs; }
// Every example carries --force, which confirms the cost of a restore. The third one uses
// --manifest to supply the objects, not to write a plan.
std::string_view RestoreArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli restore zub://mybucket/archived.txt --days 7 --force\n"
           "  qo-zub-cli restore zub://mybucket/prefix/ --recursive --tier Standard --force\n"
           "  qo-zub-cli restore zub://mybucket/prefix/ --manifest list.txt --force";
}
std::expected<RestoreArgs, ParseError> RestoreArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    RestoreArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.recursive = r.flag("recursive");
    // The input list. The output path is manifest_path, filled in by read_report_options further
    // down; mixing up the two ids would make the command write over its own input list.
    a.manifest = r.text("manifest");
    a.include = r.text("include");
    a.exclude = r.text("exclude");
    // The declaration's value parser keeps days within 32 bits.
    if (auto d = r.number("days")) a.days = static_cast<std::uint32_t>(*d);
    a.tier = r.text("tier");
    a.version_id = r.text("version_id");
    read_report_options(r, a);
    read_batch_limits(r, a);
    a.force = r.flag("force");
    read_echo_and_progress(r, a);
    return r.done(std::move(a));
}

std::span<const ArgSpec> RmArgs::args() { return kRmArgs; }
// The --confirm value repeats the target exactly, including the trailing slash of a prefix. The
// last example adds --all-versions to a recursive delete.
std::string_view RmArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli rm zub://mybucket/file.txt --force --confirm zub://mybucket/file.txt\n"
           "  qo-zub-cli rm zub://mybucket/prefix/ --recursive --force --confirm zub://mybucket/prefix/\n"
           "  qo-zub-cli rm zub://mybucket/prefix/ --recursive --all-versions --force --confirm zub://mybucket/prefix/";
}
std::expected<RmArgs, ParseError> RmArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    RmArgs a;
    a.path = r.text("path");
    a.bucket = r.text("bucket");
    a.key = r.text("key");
    a.recursive = r.flag("recursive");
    // Stays empty when no mode is given, which leaves the choice of strategy to the delete itself.
    // The parser has already made sure that a given mode comes with --recursive.
    a.recursive_delete_mode = r.choice("recursive_delete_mode", parse_recursive_delete_mode);
    a.force = r.flag("force");
    a.all_versions = r.flag("all_versions");
    a.include_uploads = r.flag("include_uploads");
    read_report_options(r, a);
    read_batch_limits(r, a);
    // These two come after the shared limits, as in kRmArgs; being optional texts, their place
    // does not affect which error is reported.
    a.include = r.text("include");
    a.exclude = r.text("exclude");
    read_echo_and_progress(r, a);
    return r.done(std::move(a));
}

std::span<const ArgSpec> QoZubAuthArgs::args() { return kQoZubAuthArgs; }
std::expected<QoZubAuthArgs, ParseError> QoZubAuthArgs::from_arg_matches(const Matches& m) {
    Reader r(m);
    QoZubAuthArgs a;
    // An empty result means that --auth-mode was not given, and the profile and the environment
    // are still to be consulted. The values in kQoZubAuthModes must all be known to the parse
    // function, or a valid choice would be lost as if it had not been given.
    a.auth_mode = r.choice("auth_mode", parse_qo_zub_auth_mode);
    return r.done(std::move(a));
}

}  // namespace mirel::zub::cli

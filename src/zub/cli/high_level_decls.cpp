// The facts of the fifteen high-level commands: their curated capability rows,
// the describe facts and parameter rows, the risk of an invocation, and the
// word verdicts of the force guard and the capability inference.
#include <variant>

#include "core/agent/phrase_texts.hpp"
#include "core/agent/shared_transfer_args.hpp"
#include "zub/cli/decl_facts.hpp"
#include "zub/cli/phrase_texts.hpp"

// Rows leave out the optional members they do not have.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mirel::zub::cli {

namespace {

using P = ParameterLocation;
using L = CommandLayer;
using R = RiskLevel;

// The rows of a transfer option declared once with the drive family's: its
// name and texts come from that one declaration.
constexpr ParameterRow describe_row(const shared_args::SharedArg& o) { return {o.name(), P::Flag, false, o.describe}; }
constexpr ParameterRow capability_row(const shared_args::SharedArg& o) {
    return {o.name(), P::Flag, false, o.capability_text()};
}

// clang-format off
// ---- the describe parameter rows ----

constexpr ParameterRow kTransferSource{"source", P::Path, true, "Local path or zub://bucket/key"};
constexpr ParameterRow kTransferDestination{"destination", P::Path, true, "Local path or zub://bucket/key"};
constexpr ParameterRow kRecursive{"recursive", P::Flag, false, "Enable recursive batch operation"};
constexpr ParameterRow kIncludeParent{"include-parent", P::Flag, false,
                             phrase_en::include_source_directory_prefix_name};
constexpr ParameterRow kInclude = describe_row(shared_args::kInclude);
constexpr ParameterRow kExclude = describe_row(shared_args::kExclude);
constexpr ParameterRow kCheckpointDir = describe_row(shared_args::kCheckpointDir);
constexpr ParameterRow kBatchConcurrency = describe_row(shared_args::kBatchConcurrency);
constexpr ParameterRow kListConcurrency = describe_row(shared_args::kListConcurrency);
constexpr ParameterRow kRecursiveListMode{"recursive-list-mode", P::Flag, false,
                                 phrase_en::recursive_listing_mode_zub_always};
constexpr ParameterRow kTransferStorageClass{
    "storage-class", P::Header, false,
    "Storage class for qo-zub uploads and ZUB-to-ZUB copies; QuillZUB uploads reject this override. Allowed: STANDARD, "
    "IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"};
constexpr ParameterRow kObjectAcl{"acl", P::Header, false,
                         phrase_en::target_object_acl_allowed_private};
constexpr ParameterRow kMeta{"meta", P::Header, false, "Custom metadata as key=value#key2=value2; writes x-zub-meta-* headers"};
constexpr ParameterRow kReportPath = describe_row(shared_args::kReportPath);
constexpr ParameterRow kReportFailuresOnly = describe_row(shared_args::kReportFailuresOnly);
constexpr ParameterRow kManifestPath = describe_row(shared_args::kManifestPath);
constexpr ParameterRow kNoManifest = describe_row(shared_args::kNoManifest);
constexpr ParameterRow kListEcho = describe_row(shared_args::kListEcho);
constexpr ParameterRow kNoListEcho = describe_row(shared_args::kNoListEcho);
constexpr ParameterRow kProgress = describe_row(shared_args::kProgress);
constexpr ParameterRow kNoProgress = describe_row(shared_args::kNoProgress);
constexpr ParameterRow kTraversalListEcho{"list-echo", P::Flag, false, phrase_en::enable_traversal_echo_output};
constexpr ParameterRow kTraversalNoListEcho{"no-list-echo", P::Flag, false, phrase_en::disable_traversal_echo_output};
constexpr ParameterRow kTraversalProgress{"progress", P::Flag, false,
                                 phrase_en::legacy_alias_enable_traversal_echo};
constexpr ParameterRow kTraversalNoProgress{"no-progress", P::Flag, false,
                                   phrase_en::legacy_alias_disable_traversal_echo};
constexpr ParameterRow kHumanReadable{"human-readable", P::Flag, false, phrase_en::render_human_readable_sizes};
constexpr ParameterRow kVersionId{"version-id", P::Query, false, phrase_en::object_version_id};
constexpr ParameterRow kObjectPath{"path", P::Path, true, "zub://bucket/key"};

// cp's 23 rows; mv takes the first 22.
constexpr ParameterRow kTransferDescribeParams[] = {
    kTransferSource, kTransferDestination, kRecursive, kIncludeParent, kInclude, kExclude, kCheckpointDir,
    kBatchConcurrency, kListConcurrency, kRecursiveListMode, kTransferStorageClass, kObjectAcl, kMeta, kReportPath,
    kReportFailuresOnly, kManifestPath, kNoManifest, kListEcho,
    kNoListEcho, kProgress, kNoProgress, {"force", P::Flag, false, "Confirm overwrite or destructive side effects"},
    describe_row(shared_args::kCheckpoint),
};

constexpr ParameterRow kSyncDescribeParams[] = {
    {"source", P::Path, true, "Local path or zub://bucket/prefix"},
    {"destination", P::Path, true, "Local path or zub://bucket/prefix"},
    {"delete", P::Flag, false, "Delete extra destination entries"},
    {"force", P::Flag, false, "Required with --delete"},
    {"size-only", P::Flag, false, phrase_en::compare_size_only_2},
    {"exact-timestamps", P::Flag, false, phrase_en::require_exact_timestamp_match},
    kIncludeParent, kInclude, kExclude, kCheckpointDir, kBatchConcurrency, kListConcurrency, kRecursiveListMode,
    kTransferStorageClass, kObjectAcl, kMeta,
    {"bandwidth-limit", P::Flag, false, "Bandwidth limit"},
    kReportPath, kReportFailuresOnly,
    kManifestPath,
    kNoManifest, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ParameterRow kMbDescribeParams[] = {
    {"bucket", P::Path, true, phrase_en::bucket_name_zub_bucket},
    {"region", P::Flag, false, phrase_en::region_override_request},
    {"storage-class", P::Flag, false,
     "Bucket storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, "
     "DEEP_COLD_ARCHIVE"},
    {"acl", P::Flag, false,
     phrase_en::bucket_acl_allowed_private_public},
    {"az-redundancy", P::Flag, false, phrase_en::az_redundancy_mode_allowed_single},
    {"bucket-type", P::Flag, false, phrase_en::bucket_type_allowed_fns_hns},
    {"bucket-object-lock-enabled", P::Flag, false, phrase_en::enable_bucket_object_lock},
};

constexpr ParameterRow kRbDescribeParams[] = {
    {"bucket", P::Path, true, phrase_en::bucket_name_zub_bucket},
    {"force", P::Flag, false, phrase_en::confirm_bucket_deletion},
};

constexpr ParameterRow kMkdirDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket/folder/"},
    {"bucket", P::Path, false, phrase_en::bucket_name_path_omitted},
    {"key", P::Path, false, phrase_en::folder_key_bucket_used},
    {"parents", P::Flag, false, phrase_en::create_parent_folder_markers_needed},
    // Not an option: the fixed header of every folder marker.
    {"content-type", P::Header, true, "Fixed application/x-directory for created folder markers", true},
};

constexpr ParameterRow kRmDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket/key or zub://bucket/prefix"},
    kRecursive,
    {"recursive-delete-mode", P::Flag, false, phrase_en::hns_only_recursive_delete_strategy},
    {"force", P::Flag, false, "Required for destructive execution"},
    kBatchConcurrency, kListConcurrency, kRecursiveListMode, kReportPath, kReportFailuresOnly,
    {"manifest-path", P::Flag, false, phrase_en::planned_delete_manifest_path},
    kNoManifest, kInclude, kExclude, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ParameterRow kLsDescribeParams[] = {
    {"path", P::Path, false, "zub://bucket or zub://bucket/prefix"},
    {"max-keys", P::Query, false, phrase_en::maximum_buckets_objects_prefixes_return},
    {"continuation-token", P::Query, false, phrase_en::continuation_token_returned_previous},
    kHumanReadable,
    {"sort", P::Flag, false, phrase_en::sort_field},
    {"columns", P::Flag, false, phrase_en::comma_separated_table_csv_columns},
    {"manifest-path", P::Flag, false, phrase_en::optional_listing_manifest_path},
};

constexpr ParameterRow kStatDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket or zub://bucket/key"},
    kVersionId,
};

constexpr ParameterRow kDuDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket or zub://bucket/prefix"},
    kHumanReadable,
    {"max-depth", P::Flag, false, phrase_en::maximum_directory_depth},
    {"top-k", P::Flag, false, "Number of largest and oldest object samples to keep"},
    {"cost", P::Flag, false, phrase_en::include_estimated_monthly_storage_cost},
    {"storage-price", P::Flag, false, phrase_en::override_storage_price_class_price},
    {"manifest-path", P::Flag, false, phrase_en::optional_traversed_object_manifest_path},
    {"list-concurrency", P::Flag, false,
     phrase_en::maximum_prefixes_listed_concurrently_2},
    kTraversalListEcho, kTraversalNoListEcho, kTraversalProgress, kTraversalNoProgress,
};

constexpr ParameterRow kFindDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket/prefix"},
    {"name", P::Flag, false, phrase_en::name_glob_substring},
    {"size", P::Flag, false, "Size predicate, e.g. +1GB"},
    {"mtime", P::Flag, false, phrase_en::modified_time_predicate},
    {"storage-class", P::Flag, false, phrase_en::storage_class_filter},
    {"manifest-path", P::Flag, false, phrase_en::optional_matched_object_manifest_path},
    kTraversalListEcho, kTraversalNoListEcho, kTraversalProgress, kTraversalNoProgress,
};

constexpr ParameterRow kCatDescribeParams[] = {
    kObjectPath,
    {"range", P::Header, false, phrase_en::http_range},
    kVersionId,
};

constexpr ParameterRow kPutDescribeParams[] = {
    kObjectPath,
    {"content-type", P::Header, false, phrase_en::content_type_uploaded_object_2},
    {"storage-class", P::Header, false,
     "Storage class for qo-zub stdin uploads; QuillZUB zub put rejects this override. Allowed: STANDARD, IA, "
     "ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
    kObjectAcl, kMeta,
    {"multipart-threshold", P::Flag, false,
     "Stdin size threshold for multipart upload; data is uploaded after stdin EOF"},
    {"no-clobber", P::Flag, false, phrase_en::do_not_overwrite_existing_object},
    kProgress, kNoProgress,
};

constexpr ParameterRow kPresignDescribeParams[] = {
    kObjectPath,
    {"expires", P::Query, false, phrase_en::url_expiration_seconds_2},
    {"method", P::Query, false, phrase_en::http_method},
};

constexpr ParameterRow kRestoreDescribeParams[] = {
    {"path", P::Path, true, "zub://bucket/key or prefix"},
    {"recursive", P::Flag, false, phrase_en::restore_prefix_recursively},
    {"manifest", P::Flag, false, phrase_en::manifest_file_path},
    kInclude, kExclude,
    {"days", P::Body, false, phrase_en::restore_days},
    {"tier", P::Body, false, phrase_en::restore_tier},
    kVersionId, kReportPath, kReportFailuresOnly,
    {"manifest-path", P::Flag, false, phrase_en::planned_restore_manifest_path},
    {"no-manifest", P::Flag, false, phrase_en::disable_planned_restore_manifest_output},
    {"batch-concurrency", P::Flag, false, phrase_en::maximum_files_items_running_concurrently_5},
    kListConcurrency, kRecursiveListMode,
    {"force", P::Flag, false, phrase_en::required_recursive_manifest_restore},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};


// ---- the curated capability rows ----

constexpr ParameterRow kCapSource{"source", P::Path, true, phrase_en::source_local_path_zub_uri};
constexpr ParameterRow kCapDestination{"destination", P::Path, true, phrase_en::destination_local_path_zub_uri};
constexpr ParameterRow kCapIncludeParent{"include-parent", P::Flag, false,
                                         phrase_en::include_source_directory_prefix_name};
constexpr ParameterRow kCapInclude = capability_row(shared_args::kInclude);
constexpr ParameterRow kCapExclude = capability_row(shared_args::kExclude);
constexpr ParameterRow kCapCheckpointDir = capability_row(shared_args::kCheckpointDir);
constexpr ParameterRow kCapBatchConcurrency = capability_row(shared_args::kBatchConcurrency);
constexpr ParameterRow kCapListConcurrency = capability_row(shared_args::kListConcurrency);
constexpr ParameterRow kCapRecursiveListMode{
    "recursive-list-mode", P::Flag, false,
    phrase_en::recursive_listing_mode_zub_always};
constexpr ParameterRow kCapStorageClass{
    "storage-class", P::Header, false,
    phrase_en::storage_class_qo_zub_uploads_2};
constexpr ParameterRow kCapAcl{"acl", P::Header, false, phrase_en::target_object_acl_zub_uploads_2};
constexpr ParameterRow kCapMeta{"meta", P::Header, false,
                                phrase_en::custom_object_metadata_key_value};
constexpr ParameterRow kCapReportPath = capability_row(shared_args::kReportPath);
constexpr ParameterRow kCapReportFailuresOnly = capability_row(shared_args::kReportFailuresOnly);
constexpr ParameterRow kCapManifestPath = capability_row(shared_args::kManifestPath);
constexpr ParameterRow kCapNoManifest = capability_row(shared_args::kNoManifest);
constexpr ParameterRow kCapListEcho = capability_row(shared_args::kListEcho);
constexpr ParameterRow kCapNoListEcho = capability_row(shared_args::kNoListEcho);
constexpr ParameterRow kCapProgress = capability_row(shared_args::kProgress);
constexpr ParameterRow kCapNoProgress = capability_row(shared_args::kNoProgress);

// cp's registry rows; mv has the same less --checkpoint, which it does not take.
constexpr ParameterRow kCpCapabilityParams[] = {
    kCapSource, kCapDestination,
    {"recursive", P::Flag, false, phrase_en::enable_recursive_transfer},
    kCapIncludeParent, kCapInclude, kCapExclude,
    capability_row(shared_args::kCheckpoint),
    kCapCheckpointDir, kCapBatchConcurrency, kCapListConcurrency, kCapRecursiveListMode, kCapStorageClass, kCapAcl,
    kCapMeta, kCapReportPath, kCapReportFailuresOnly, kCapManifestPath, kCapNoManifest, kCapListEcho, kCapNoListEcho,
    kCapProgress, kCapNoProgress,
    {"force", P::Flag, false, phrase_en::allow_overwrite_destructive_behavior},
};
constexpr ParameterRow kMvCapabilityParams[] = {
    kCapSource, kCapDestination, kCpCapabilityParams[2], kCapIncludeParent, kCapInclude, kCapExclude,
    kCapCheckpointDir, kCapBatchConcurrency, kCapListConcurrency, kCapRecursiveListMode, kCapStorageClass, kCapAcl,
    kCapMeta, kCapReportPath, kCapReportFailuresOnly, kCapManifestPath, kCapNoManifest, kCapListEcho, kCapNoListEcho,
    kCapProgress, kCapNoProgress, kCpCapabilityParams[22],
};

constexpr std::string_view kCpApis[] = {
    "HeadObject/ListObjects",
    "GetObject",
    "PutObject",
    "CopyObject",
};
constexpr std::string_view kCpGuards[] = {
    "download: GetObject streams through an asynchronous stream copy into .zub-partial-<pid> and then renames atomically; honors If-Match/version_id",
    "upload: SHA256 is computed with asynchronous file reads; retryable requests reopen the local file and rebuild the streamed request body",
    R"(copy: CopyObject sends native x-zub-copy-source-if-match for the source ETag; if-match guards the destination ETag)",
};
constexpr std::string_view kCpExamples[] = {
    "qo-zub cp ./file.txt zub://bucket/file.txt",
    "qo-zub cp zub://bucket/prefix ./dir --recursive",
};
constexpr std::string_view kCpRelated[] = {
    "qo-zub object upload",
    "qo-zub object download",
    "qo-zub object copy",
};
constexpr GuidanceNote kCpGuidance[] = {
    {"transfer_matrix",
     phrase_en::local_zub_uses_putobject_zub},
};
constexpr std::string_view kCpFilters[] = {
    " ... --query 'data.transfers[?status==`failed`].key'",
    " ... --query 'data.summary.total_bytes'",
};
constexpr CapabilityDecl kCpCapability[] = {
    {.order = 0, .verb = "", .layer = L::HighLevel, .description = phrase_en::copy_local_files_objects_prefixes, .risk = R::Medium, .apis = kCpApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kCpCapabilityParams,
     .body_contract = {}, .guards = kCpGuards, .examples = kCpExamples, .related = kCpRelated, .guidance = kCpGuidance, .output_filters = kCpFilters},
};

constexpr std::string_view kMvApis[] = {
    "HeadObject/ListObjects",
    "GetObject",
    "PutObject",
    "DeleteObject",
};
constexpr std::string_view kMvGuards[] = {
    "copy phase reuses cp guards: streaming + atomic persist + native x-zub-copy-source-if-match for source ETag (separate from destination if-match)",
    "source delete is issued only after the destination write succeeds",
    "destination is identified by the Cp-discovered ETag; delete propagates that ETag when available",
};
constexpr std::string_view kMvExamples[] = {
    "qo-zub mv zub://bucket/a zub://bucket/b --force --confirm zub://bucket/a",
};
constexpr std::string_view kMvRelated[] = {
    "qo-zub cp",
    "qo-zub rm",
};
constexpr GuidanceNote kMvGuidance[] = {
    {"transfer_matrix",
     phrase_en::copy_phase_follows_cp_behavior},
};
constexpr CapabilityDecl kMvCapability[] = {
    {.order = 1, .verb = "", .layer = L::HighLevel, .description = phrase_en::move_files_objects_copy_plus_sentence, .risk = R::Critical, .apis = kMvApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kMvCapabilityParams,
     .body_contract = {}, .guards = kMvGuards, .examples = kMvExamples, .related = kMvRelated, .guidance = kMvGuidance, .output_filters = kCpFilters},
};

constexpr std::string_view kSyncApis[] = {
    "ListObjects",
    "HeadObject",
    "GetObject",
    "PutObject",
    "DeleteObject",
};
constexpr std::string_view kSyncGuards[] = {
    "in-memory inventory diff partitions entries into skip/copy/delete based on size + ETag (and mtime when available); manifest files are audit output only",
    "transfer phase reuses cp guards: streaming I/O, asynchronous SHA256 signing, replayable file retries, and atomic .zub-partial-<pid> persistence",
    "delete phase requires --force and propagates the discovered ETag to make deletes target the snapshotted version",
    "dry-run computes scanned_count/preview_truncated; impact preview is capped to MAX_PREVIEW_OBJECTS",
};
constexpr std::string_view kSyncExamples[] = {
    "qo-zub sync ./dir zub://bucket/prefix",
    "qo-zub sync zub://bucket/src zub://bucket/dst --delete --force --confirm zub://bucket/dst",
};
constexpr std::string_view kSyncRelated[] = {
    "qo-zub cp",
    "qo-zub rm",
};
constexpr ParameterRow kSyncCapabilityParams[] = {
    {"source", P::Path, true, phrase_en::source_local_path_zub_uri},
    {"destination", P::Path, true, phrase_en::destination_local_path_zub_uri},
    {"delete", P::Flag, false, phrase_en::delete_destination_extras},
    {"force", P::Flag, false, phrase_en::required_delete_set},
    {"size-only", P::Flag, false, phrase_en::compare_size_only_2},
    {"exact-timestamps", P::Flag, false, phrase_en::require_exact_timestamp_match},
    {"include-parent", P::Flag, false, phrase_en::include_source_directory_prefix_name},
    capability_row(shared_args::kInclude),
    capability_row(shared_args::kExclude),
    capability_row(shared_args::kCheckpointDir),
    capability_row(shared_args::kBatchConcurrency),
    capability_row(shared_args::kListConcurrency),
    {"recursive-list-mode", P::Flag, false, phrase_en::recursive_listing_mode_zub_always},
    {"storage-class", P::Header, false, phrase_en::storage_class_qo_zub_uploads_2},
    {"acl", P::Header, false, phrase_en::target_object_acl_zub_uploads_2},
    {"meta", P::Header, false, phrase_en::custom_object_metadata_key_value},
    capability_row(shared_args::kReportPath),
    capability_row(shared_args::kReportFailuresOnly),
    capability_row(shared_args::kManifestPath),
    capability_row(shared_args::kNoManifest),
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kNoListEcho),
    capability_row(shared_args::kProgress),
    capability_row(shared_args::kNoProgress),
};
constexpr GuidanceNote kSyncGuidance[] = {
    {"sync_matrix",
     phrase_en::lists_both_sides_transfers_changed},
};
constexpr std::string_view kSyncFilters[] = {
    " ... --query 'data.summary'",
    " ... --query 'data.changes[?action==`upload`].key'",
};
constexpr CapabilityDecl kSyncCapability[] = {
    {.order = 2, .verb = "", .layer = L::HighLevel, .description = phrase_en::synchronize_source_destination_sentence, .risk = R::Critical, .apis = kSyncApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kSyncCapabilityParams,
     .body_contract = {}, .guards = kSyncGuards, .examples = kSyncExamples, .related = kSyncRelated, .guidance = kSyncGuidance, .output_filters = kSyncFilters},
};

constexpr std::string_view kMbApis[] = {
    "CreateBucket",
    "PutBucketAcl",
};
constexpr std::string_view kMbGuards[] = {
    "create bucket is idempotency-aware at bucket name granularity",
};
constexpr std::string_view kMbExamples[] = {
    "qo-zub mb zub://bucket --storage-class STANDARD",
};
constexpr std::string_view kMbRelated[] = {
    "qo-zub bucket create",
    "qo-zub acl put",
};
constexpr ParameterRow kMbCapabilityParams[] = {
    {"bucket", P::Path, true, phrase_en::bucket_name_zub_bucket},
    {"region", P::Flag, false, phrase_en::region_override_request},
    {"storage-class", P::Flag, false, phrase_en::bucket_storage_class},
    {"acl", P::Flag, false, phrase_en::bucket_acl},
    {"az-redundancy", P::Flag, false, phrase_en::az_redundancy_mode},
    {"bucket-type", P::Flag, false, phrase_en::bucket_type_allowed_fns_hns},
    {"bucket-object-lock-enabled", P::Flag, false, phrase_en::enable_bucket_object_lock},
};
constexpr CapabilityDecl kMbCapability[] = {
    {.order = 3, .verb = "", .layer = L::HighLevel, .description = phrase_en::create_bucket_optional_storage_class, .risk = R::Low, .apis = kMbApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kMbCapabilityParams,
     .body_contract = {}, .guards = kMbGuards, .examples = kMbExamples, .related = kMbRelated},
};

constexpr std::string_view kRbApis[] = {
    "DeleteBucket",
};
constexpr std::string_view kRbGuards[] = {
    "empty bucket phase records success and failure per object",
};
constexpr std::string_view kRbExamples[] = {
    "qo-zub rb zub://bucket --force --confirm zub://bucket",
};
constexpr std::string_view kRbRelated[] = {
    "qo-zub bucket delete",
    "qo-zub rm",
};
constexpr ParameterRow kRbCapabilityParams[] = {
    {"bucket", P::Path, true, phrase_en::bucket_name_zub_bucket},
    {"force", P::Flag, false, phrase_en::confirm_bucket_deletion},
};
constexpr GuidanceNote kRbGuidance[] = {
    {"recursive_delete",
     phrase_en::bucket_deletion_only_calls_deletebucket},
};
constexpr std::string_view kRbFilters[] = {
    " ... --dry-run --query 'data.impact'",
};
constexpr CapabilityDecl kRbCapability[] = {
    {.order = 4, .verb = "", .layer = L::HighLevel, .description = phrase_en::remove_empty_bucket_use_qo, .risk = R::Critical, .apis = kRbApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kRbCapabilityParams,
     .body_contract = {}, .guards = kRbGuards, .examples = kRbExamples, .related = kRbRelated, .guidance = kRbGuidance, .output_filters = kRbFilters},
};

constexpr std::string_view kMkdirApis[] = {
    "PutObject",
};
constexpr std::string_view kMkdirGuards[] = {
    "folder targets are normalized to a trailing slash before PutObject",
};
constexpr std::string_view kMkdirExamples[] = {
    "qo-zub mkdir zub://bucket/folder/",
    "qo-zub mkdir zub://bucket/folder/subfolder/ --parents",
    "qo-zub mkdir --bucket bucket --key folder/",
};
constexpr std::string_view kMkdirRelated[] = {
    "qo-zub object upload",
    "qo-zub ls",
    "qo-zub rm",
};
constexpr ParameterRow kMkdirCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/folder/"},
    {"bucket", P::Path, false, phrase_en::bucket_name_path_omitted},
    {"key", P::Path, false, phrase_en::folder_key_bucket_used},
    {"parents", P::Flag, false, phrase_en::create_parent_folder_markers_needed},
};
constexpr CapabilityDecl kMkdirCapability[] = {
    {.order = 5, .verb = "", .layer = L::HighLevel, .description = phrase_en::create_folder_sentence, .risk = R::Medium, .apis = kMkdirApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = kMkdirCapabilityParams,
     .body_contract = "Creates a zero-byte object whose key is normalized to end with '/'.", .guards = kMkdirGuards, .examples = kMkdirExamples, .related = kMkdirRelated},
};

constexpr std::string_view kRmApis[] = {
    "HeadBucket",
    "HeadObject/ListObjects",
    "DeleteObject",
};
constexpr std::string_view kRmGuards[] = {
    "delete operations are planned first and require --force",
    "HNS recursive deletes can run bottom-up or use service-side direct recursion",
};
constexpr std::string_view kRmExamples[] = {
    "qo-zub rm zub://bucket/key --force --confirm zub://bucket/key",
    "qo-zub rm zub://bucket/prefix --recursive --force --confirm zub://bucket/prefix",
    "qo-zub rm zub://bucket/prefix --recursive --recursive-delete-mode direct --force --confirm zub://bucket/prefix",
};
constexpr std::string_view kRmRelated[] = {
    "qo-zub object delete",
};
constexpr ParameterRow kRmCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/key or prefix"},
    {"recursive", P::Flag, false, phrase_en::apply_operation_recursively},
    {"recursive-delete-mode", P::Flag, false, phrase_en::hns_only_recursive_delete_strategy},
    capability_row(shared_args::kBatchConcurrency),
    capability_row(shared_args::kListConcurrency),
    {"recursive-list-mode", P::Flag, false, phrase_en::recursive_listing_mode_zub_always},
    capability_row(shared_args::kInclude),
    capability_row(shared_args::kExclude),
    capability_row(shared_args::kReportPath),
    capability_row(shared_args::kReportFailuresOnly),
    {"manifest-path", P::Flag, false, phrase_en::planned_delete_manifest_path},
    capability_row(shared_args::kNoManifest),
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kNoListEcho),
    capability_row(shared_args::kProgress),
    capability_row(shared_args::kNoProgress),
    {"force", P::Flag, false, phrase_en::required_destructive_batch_operations},
};
constexpr GuidanceNote kRmGuidance[] = {
    {"target_scope",
     phrase_en::rm_accepts_object_prefix_targets},
    {"destructive_guard",
     phrase_en::critical_delete_paths_require_force},
    {"recursive_delete",
     phrase_en::recursive_prefix_deletes_list_objects},
};
constexpr CapabilityDecl kRmCapability[] = {
    {.order = 6, .verb = "", .layer = L::HighLevel, .description = phrase_en::delete_object_prefix, .risk = R::Critical, .apis = kRmApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kRmCapabilityParams,
     .body_contract = {}, .guards = kRmGuards, .examples = kRmExamples, .related = kRmRelated, .guidance = kRmGuidance, .output_filters = kRbFilters},
};

constexpr std::string_view kLsApis[] = {
    "ListBuckets",
    "ListObjects",
};
constexpr std::string_view kLsGuards[] = {
    "listing is read-only and emits deterministic pagination output",
};
constexpr std::string_view kLsExamples[] = {
    "qo-zub ls",
    "qo-zub ls zub://bucket/prefix --max-keys 100",
};
constexpr std::string_view kLsRelated[] = {
    "qo-zub bucket list",
    "qo-zub object list",
};
constexpr ParameterRow kLsCapabilityParams[] = {
    {"path", P::Path, false, "zub://bucket or zub://bucket/prefix"},
    {"max-keys", P::Query, false, phrase_en::maximum_buckets_objects_prefixes_return},
    {"continuation-token", P::Query, false, phrase_en::continuation_token_returned_previous},
    {"human-readable", P::Flag, false, phrase_en::render_human_readable_sizes},
    {"sort", P::Flag, false, phrase_en::sort_field},
    {"columns", P::Flag, false, phrase_en::comma_separated_table_csv_columns},
    {"manifest-path", P::Flag, false, phrase_en::optional_listing_manifest_path},
};
constexpr GuidanceNote kLsGuidance[] = {
    {"target_matrix",
     phrase_en::no_target_listbuckets_bucket_prefix},
    {"output_shapes",
     phrase_en::bucket_listing_mirrors_qo_zub},
};
constexpr std::string_view kLsFilters[] = {
    " zub://bucket/prefix --query 'data.objects[*].key'",
    " zub://bucket --query 'data.common_prefixes[*]'",
};
constexpr CapabilityDecl kLsCapability[] = {
    {.order = 7, .verb = "", .layer = L::HighLevel, .description = phrase_en::list_buckets_objects_sentence, .risk = R::Low, .apis = kLsApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kLsCapabilityParams,
     .body_contract = {}, .guards = kLsGuards, .examples = kLsExamples, .related = kLsRelated, .guidance = kLsGuidance, .output_filters = kLsFilters},
};

constexpr std::string_view kStatApis[] = {
    "HeadBucket",
    "HeadObject",
};
constexpr std::string_view kStatGuards[] = {
    "metadata read can pin an object version when version_id is provided",
};
constexpr std::string_view kStatExamples[] = {
    "qo-zub stat zub://bucket/key",
};
constexpr std::string_view kStatRelated[] = {
    "qo-zub bucket head",
    "qo-zub object head",
};
constexpr ParameterRow kStatCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket or zub://bucket/key"},
    {"version-id", P::Query, false, phrase_en::object_version_id},
};
constexpr CapabilityDecl kStatCapability[] = {
    {.order = 8, .verb = "", .layer = L::HighLevel, .description = phrase_en::show_bucket_object_metadata_sentence, .risk = R::Low, .apis = kStatApis, .endpoint_kind = "DataPlane", .method = "HEAD",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kStatCapabilityParams,
     .body_contract = {}, .guards = kStatGuards, .examples = kStatExamples, .related = kStatRelated},
};

constexpr std::string_view kDuApis[] = {
    "ListObjects",
};
constexpr std::string_view kDuGuards[] = {
    "read-only traversal records deterministic summary output",
};
constexpr std::string_view kDuExamples[] = {
    "qo-zub du zub://bucket/prefix --human-readable --cost",
};
constexpr std::string_view kDuRelated[] = {
    "qo-zub ls",
};
constexpr ParameterRow kDuCapabilityParams[] = {
    {"path", P::Path, false, "zub://bucket or zub://bucket/prefix"},
    {"human-readable", P::Flag, false, phrase_en::render_human_readable_total_size},
    {"max-depth", P::Flag, false, phrase_en::maximum_directory_aggregation_depth},
    {"top-k", P::Flag, false, phrase_en::number_largest_oldest_object_samples_2},
    {"cost", P::Flag, false, phrase_en::include_estimated_monthly_storage_cost},
    {"storage-price", P::Flag, false, phrase_en::override_storage_price_class_price},
    {"manifest-path", P::Flag, false, phrase_en::optional_traversed_object_manifest_path},
    {"list-concurrency", P::Flag, false, phrase_en::maximum_prefixes_listed_concurrently_2},
    {"list-echo", P::Flag, false, phrase_en::enable_traversal_echo_output},
    {"no-list-echo", P::Flag, false, phrase_en::disable_traversal_echo_output},
    {"progress", P::Flag, false, phrase_en::legacy_alias_enable_traversal_echo},
    {"no-progress", P::Flag, false, phrase_en::legacy_alias_disable_traversal_echo},
};
constexpr CapabilityDecl kDuCapability[] = {
    {.order = 9, .verb = "", .layer = L::HighLevel, .description = phrase_en::calculate_object_size_statistics_prefix_sentence, .risk = R::Low, .apis = kDuApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kDuCapabilityParams,
     .body_contract = {}, .guards = kDuGuards, .examples = kDuExamples, .related = kDuRelated},
};

constexpr std::string_view kFindApis[] = {
    "ListObjects",
};
constexpr std::string_view kFindGuards[] = {
    "read-only traversal applies filters after deterministic listing",
};
constexpr std::string_view kFindExamples[] = {
    "qo-zub find zub://bucket/prefix --name '*.log' --size +10m",
};
constexpr std::string_view kFindRelated[] = {
    "qo-zub ls",
    "qo-zub du",
};
constexpr ParameterRow kFindCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/prefix"},
    {"name", P::Flag, false, phrase_en::name_glob},
    {"size", P::Flag, false, phrase_en::size_predicate},
    {"mtime", P::Flag, false, phrase_en::modified_time_predicate},
    {"storage-class", P::Flag, false, phrase_en::storage_class_filter},
    {"manifest-path", P::Flag, false, phrase_en::optional_matched_object_manifest_path},
    {"list-echo", P::Flag, false, phrase_en::enable_traversal_echo_output},
    {"no-list-echo", P::Flag, false, phrase_en::disable_traversal_echo_output},
    {"progress", P::Flag, false, phrase_en::legacy_alias_enable_traversal_echo},
    {"no-progress", P::Flag, false, phrase_en::legacy_alias_disable_traversal_echo},
};
constexpr CapabilityDecl kFindCapability[] = {
    {.order = 10, .verb = "", .layer = L::HighLevel, .description = phrase_en::find_objects_name_size_mtime_2_sentence, .risk = R::Low, .apis = kFindApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kFindCapabilityParams,
     .body_contract = {}, .guards = kFindGuards, .examples = kFindExamples, .related = kFindRelated},
};

constexpr std::string_view kCatApis[] = {
    "GetObject",
};
constexpr std::string_view kCatGuards[] = {
    "streams raw object body to stdout; honors --range and --version-id without extra HEAD",
};
constexpr std::string_view kCatExamples[] = {
    "qo-zub cat zub://bucket/key --range bytes=0-1023",
};
constexpr std::string_view kCatRelated[] = {
    "qo-zub object download",
};
constexpr ParameterRow kCatCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/key"},
    {"range", P::Header, false, phrase_en::http_range},
    {"version-id", P::Query, false, phrase_en::object_version_id},
};
constexpr std::string_view kCatFilters[] = {
    " zub://bucket/key --output json --query 'data.content'",
};
constexpr CapabilityDecl kCatCapability[] = {
    {.order = 11, .verb = "", .layer = L::HighLevel, .description = phrase_en::stream_object_content_stdout, .risk = R::Low, .apis = kCatApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kCatCapabilityParams,
     .body_contract = {}, .guards = kCatGuards, .examples = kCatExamples, .related = kCatRelated, .output_filters = kCatFilters},
};

constexpr std::string_view kPutApis[] = {
    "PutObject",
    "CreateMultipartUpload",
    "UploadPart",
    "CompleteMultipartUpload",
};
constexpr std::string_view kPutGuards[] = {
    "interactive stdin is submitted with EOF, not Ctrl+C",
    "stdin is read in bounded chunks and never fully buffered for multipart-sized input",
    "each uploaded part carries a signed SHA256 payload hash and completion records the returned ETag",
};
constexpr std::string_view kPutExamples[] = {
    "qo-zub cat zub://src/key | gzip | qo-zub put zub://dst/key.gz",
};
constexpr std::string_view kPutRelated[] = {
    "qo-zub cat",
    "qo-zub object upload",
    "qo-zub multipart upload",
};
constexpr ParameterRow kPutCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/key"},
    {"content-type", P::Header, false, phrase_en::content_type_uploaded_object_2},
    {"storage-class", P::Header, false, phrase_en::storage_class_qo_zub_stdin_2},
    {"acl", P::Header, false, phrase_en::target_object_acl},
    {"meta", P::Header, false, phrase_en::custom_object_metadata_key_value},
    {"multipart-threshold", P::Flag, false, phrase_en::stdin_size_threshold_multipart_upload},
    {"no-clobber", P::Flag, false, phrase_en::do_not_overwrite_existing_object},
    capability_row(shared_args::kProgress),
    capability_row(shared_args::kNoProgress),
};
constexpr CapabilityDecl kPutCapability[] = {
    {.order = 12, .verb = "", .layer = L::HighLevel, .description = phrase_en::upload_stdin_object_upload_starts, .risk = R::Medium, .apis = kPutApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kPutCapabilityParams,
     .body_contract = "Reads stdin until EOF; interactive terminals submit with Ctrl+D on Unix/macOS or Ctrl+Z then Enter on Windows. Ctrl+C cancels instead of uploading. Input below --multipart-threshold uses PutObject, larger input is uploaded with multipart upload parts.", .guards = kPutGuards, .examples = kPutExamples, .related = kPutRelated},
};

constexpr std::string_view kPresignApis[] = {
    "SignV4",
};
constexpr std::string_view kPresignGuards[] = {
    "presigned URL scope is constrained by method and expiration",
};
constexpr std::string_view kPresignExamples[] = {
    "qo-zub presign zub://bucket/key --expires 3600 --method GET",
};
constexpr std::string_view kPresignRelated[] = {
    "qo-zub object head",
};
constexpr ParameterRow kPresignCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/key"},
    {"expires", P::Query, false, phrase_en::url_expiration_seconds_2},
    {"method", P::Query, false, phrase_en::http_method},
};
constexpr CapabilityDecl kPresignCapability[] = {
    {.order = 13, .verb = "", .layer = L::HighLevel, .description = phrase_en::generate_presigned_url_object_access, .risk = R::Medium, .apis = kPresignApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = kPresignCapabilityParams,
     .body_contract = {}, .guards = kPresignGuards, .examples = kPresignExamples, .related = kPresignRelated},
};

constexpr std::string_view kRestoreApis[] = {
    "ListObjects",
    "RestoreObject",
};
constexpr std::string_view kRestoreGuards[] = {
    "restore requests record per-object success and failure for retry",
    "batch dry-run reports scanned_count and preview_truncated when listing exceeds MAX_PREVIEW_OBJECTS",
    "destructive form (--force) is required only for --recursive/manifest batches; single-object restore is non-destructive",
};
constexpr std::string_view kRestoreExamples[] = {
    "qo-zub restore zub://bucket/key",
    "qo-zub restore zub://bucket/prefix --recursive --force",
};
constexpr std::string_view kRestoreRelated[] = {
    "qo-zub object restore",
};
constexpr ParameterRow kRestoreCapabilityParams[] = {
    {"path", P::Path, true, "zub://bucket/key or prefix"},
    {"recursive", P::Flag, false, phrase_en::restore_prefix_recursively},
    {"manifest", P::Flag, false, phrase_en::manifest_file_path},
    {"days", P::Body, false, phrase_en::restore_days},
    {"tier", P::Body, false, phrase_en::restore_tier},
    capability_row(shared_args::kInclude),
    capability_row(shared_args::kExclude),
    {"force", P::Flag, false, phrase_en::required_recursive_manifest_restore},
    capability_row(shared_args::kReportPath),
    capability_row(shared_args::kReportFailuresOnly),
    {"batch-concurrency", P::Flag, false, phrase_en::maximum_files_items_running_concurrently_5},
    capability_row(shared_args::kListConcurrency),
    {"recursive-list-mode", P::Flag, false, phrase_en::recursive_listing_mode_zub_always},
    {"manifest-path", P::Flag, false, phrase_en::planned_restore_manifest_path},
    {"no-manifest", P::Flag, false, phrase_en::disable_planned_restore_manifest_output},
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kNoListEcho),
    capability_row(shared_args::kProgress),
    capability_row(shared_args::kNoProgress),
};
constexpr GuidanceNote kRestoreGuidance[] = {
    {"batch",
     phrase_en::single_object_default_recursive_manifest},
};
constexpr CapabilityDecl kRestoreCapability[] = {
    {.order = 14, .verb = "", .layer = L::HighLevel, .description = phrase_en::restore_archived_objects_including, .risk = R::High, .apis = kRestoreApis, .endpoint_kind = "DataPlane", .method = "POST",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = kRestoreCapabilityParams,
     .body_contract = "Restore job options are generated from flags; batch source may come from --manifest.", .guards = kRestoreGuards, .examples = kRestoreExamples, .related = kRestoreRelated, .guidance = kRestoreGuidance},
};

// clang-format on

// ---- the high-level describe facts and the capabilities document's semantics ----

RiskLevel low_risk(const CommandArgs&) { return R::Low; }
RiskLevel medium_risk(const CommandArgs&) { return R::Medium; }
RiskLevel critical_risk(const CommandArgs&) { return R::Critical; }

template <class T, class F>
RiskLevel risk_of(const CommandArgs& a, F f) {
    const auto* r = std::get_if<T>(&a);
    return r ? f(*r) : R::Low;
}

constexpr std::string_view kCpDescribeGuards[] = {
    "download: GetObject uses If-Match or version_id and writes temp file before rename",
    "upload: SHA256 is computed with asynchronous file reads; retryable requests reopen the local file stream",
    "copy: CopyObject uses copy-source-if-match when source etag is known",
    "copy: remote-to-remote copy is preflighted to same-region buckets only",
};
constexpr std::string_view kCpDescribeFilters[] = {
    " ... --query 'data.transfers[?status==`failed`].key'",
    " ... --query 'data.summary.total_bytes'",
};
constexpr DescribeDecl kCpDescribe{
    .description = kCpCapability[0].description, .guards = kCpDescribeGuards, .apis = kCpApis,
    .parameters = kTransferDescribeParams, .output_filters = kCpDescribeFilters,
    // Overwriting is the only side effect a copy can have.
    .risk = [](const CommandArgs& a) { return risk_of<CpArgs>(a, [](const CpArgs& c) { return c.force ? R::Medium : R::Low; }); },
    .effect = {.reads = true, .writes = true}, .stops_on_interrupt = true, .has_driver = true};
constexpr std::string_view kCpSemantics[] = {
    "local path -> zub://bucket/key uploads with PutObject or multipart upload",
    "zub://bucket/key -> local path downloads with GetObject and atomic local persist",
    "zub://bucket/key -> zub://bucket/key copies with CopyObject or multipart copy",
    "checkpoint identity includes source, destination, file metadata, part size, profile, and endpoint",
};

constexpr std::string_view kMvDescribeGuards[] = {
    "copy phase follows cp consistency guards",
    "source delete happens only after destination write confirmation",
};
constexpr DescribeDecl kMvDescribe{.description = kMvCapability[0].description, .guards = kMvDescribeGuards,
                                   .apis = kMvApis,
                                   .parameters = std::span<const ParameterRow>(kTransferDescribeParams).first(22),
                                   .output_filters = kCpDescribeFilters,
                                   .risk = critical_risk,
    .effect = {.reads = true, .writes = true, .deletes = PlanEffect::Deletes::Always},
    .stops_on_interrupt = true,
    .has_driver = true,
    .confirms = DescribeDecl::Confirms::Source};
constexpr std::string_view kMvSemantics[] = {
    "runs cp semantics first, then deletes the source only after destination success",
    "critical source delete requires --force plus exact --confirm <source> in non-interactive shells",
    "remote multipart move checkpoint identity includes profile and endpoint",
};

constexpr std::string_view kSyncDescribeGuards[] = {
    "plan compares size and mtime unless size-only or exact-timestamps changes strategy",
    "transfer phase follows cp consistency guards",
    "delete phase requires --force and records every removed item",
};
constexpr std::string_view kSyncDescribeFilters[] = {
    " ... --query 'data.summary'",
    " ... --query 'data.changes[?action==`upload`].key'",
};
constexpr DescribeDecl kSyncDescribe{
    .description = kSyncCapability[0].description, .guards = kSyncDescribeGuards, .apis = kSyncApis,
    .parameters = kSyncDescribeParams, .output_filters = kSyncDescribeFilters,
    // Only --delete removes anything.
    .risk = [](const CommandArgs& a) {
        return risk_of<SyncArgs>(a, [](const SyncArgs& s) { return s.delete_ ? R::Critical : R::Medium; });
    },
    .effect = {.reads = true, .writes = true, .deletes = PlanEffect::Deletes::WhenDestructive},
    .stops_on_interrupt = true,
    .has_driver = true,
    .confirms = DescribeDecl::Confirms::Destination,
    .impact = DescribeDecl::Impact::Source};
constexpr std::string_view kSyncSemantics[] = {
    "builds a source/destination diff from ListObjects, size, ETag, and mtime where available",
    "--delete removes extraneous destination objects and upgrades the command to critical risk",
    "transfer phases reuse cp checkpoint and overwrite semantics",
};

constexpr DescribeDecl kMbDescribe{.description = kMbCapability[0].description, .guards = kMbGuards, .apis = kMbApis,
                                   .parameters = kMbDescribeParams, .risk = low_risk,
    .effect = {.writes = true}};
constexpr std::string_view kMbSemantics[] = {
    "zub://bucket -> CreateBucket; optional ACL/storage-class settings are applied after creation"};

constexpr std::string_view kRmDescribeFilters[] = {
    " ... --dry-run --query 'impact'",
};
constexpr std::string_view kRbDescribeGuards[] = {"bucket contents are not cleaned implicitly; use qo-zub rm first"};
constexpr DescribeDecl kRbDescribe{.description = "Remove an empty bucket.", .guards = kRbDescribeGuards,
                                   .apis = kRbApis,
                                   .parameters = kRbDescribeParams,
                                   .output_filters = kRmDescribeFilters,
                                   .risk = critical_risk,
    .effect = {.deletes = PlanEffect::Deletes::Always},
    .confirms = DescribeDecl::Confirms::Bucket,
    .impact = DescribeDecl::Impact::Bucket};
constexpr std::string_view kRbSemantics[] = {
    "zub://bucket -> DeleteBucket; bucket must already be empty and critical deletes require confirmation"};

constexpr DescribeDecl kMkdirDescribe{.description = kMkdirCapability[0].description, .guards = kMkdirGuards,
                                      .apis = kMkdirApis, .parameters = kMkdirDescribeParams, .risk = medium_risk,
    .effect = {.writes = true}};
constexpr std::string_view kMkdirSemantics[] = {
    "zub://bucket/prefix -> PutObject for a zero-byte object normalized to a trailing slash"};

constexpr DescribeDecl kRmDescribe{.description = kRmCapability[0].description, .guards = kRmGuards,
                                   .apis = kRmApis,
                                   .parameters = kRmDescribeParams,
                                   .output_filters = kRmDescribeFilters,
                                   .risk = critical_risk,
    .effect = {.deletes = PlanEffect::Deletes::Always},
    .stops_on_interrupt = true,
    .has_driver = true,
    .impact = DescribeDecl::Impact::Source};
constexpr std::string_view kRmSemantics[] = {
    "zub://bucket/key -> DeleteObject",
    "zub://bucket/prefix --recursive -> planned object batch delete",
    "critical deletes require --force plus exact --confirm <target> in non-interactive shells",
};

constexpr std::string_view kLsDescribeGuards[] = {"listing is read-only and emits deterministic pagination plan"};
constexpr std::string_view kLsDescribeFilters[] = {
    " zub://bucket/prefix --query 'data.objects[*].key'",
    " zub://bucket --query 'data.common_prefixes[*]'",
};
constexpr DescribeDecl kLsDescribe{.description = kLsCapability[0].description, .guards = kLsDescribeGuards,
                                   .apis = kLsApis,
                                   .parameters = kLsDescribeParams,
                                   .output_filters = kLsDescribeFilters,
                                   .risk = low_risk,
    .effect = {.reads = true}};
constexpr std::string_view kLsSemantics[] = {"no target -> ListBuckets",
                                             "zub://bucket[/prefix] -> ListObjects with pagination"};

constexpr DescribeDecl kStatDescribe{.description = kStatCapability[0].description, .guards = kStatGuards,
                                     .apis = kStatApis, .parameters = kStatDescribeParams, .risk = low_risk,
    .effect = {.reads = true}};
constexpr std::string_view kStatSemantics[] = {"zub://bucket -> HeadBucket", "zub://bucket/key -> HeadObject"};

constexpr DescribeDecl kDuDescribe{.description = kDuCapability[0].description, .guards = kDuGuards,
                                   .apis = kDuApis, .parameters = kDuDescribeParams, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true};
constexpr std::string_view kDuSemantics[] = {
    "zub://bucket/prefix -> read-only ListObjects traversal with size, histogram, and optional cost summaries"};

constexpr DescribeDecl kFindDescribe{.description = kFindCapability[0].description, .guards = kFindGuards,
                                     .apis = kFindApis, .parameters = kFindDescribeParams, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true};
constexpr std::string_view kFindSemantics[] = {
    "zub://bucket/prefix -> read-only ListObjects traversal filtered by name, size, mtime, and storage class"};

constexpr DescribeDecl kCatDescribe{.description = kCatCapability[0].description, .guards = kCatGuards,
                                    .apis = kCatApis, .parameters = kCatDescribeParams, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true, .pipes = true};
constexpr std::string_view kCatSemantics[] = {"zub://bucket/key -> GetObject body streamed to stdout"};

constexpr std::string_view kPutDescribeGuards[] = {
    "interactive stdin is submitted with EOF (Ctrl+D on Unix/macOS; Ctrl+Z then Enter on Windows), while Ctrl+C "
    "cancels the command",
    "stdin upload streams in bounded multipart chunks when input reaches multipart size",
    "each upload part carries a signed SHA256 payload hash and completion records the returned ETag",
};
constexpr DescribeDecl kPutDescribe{.description = kPutCapability[0].description, .guards = kPutDescribeGuards,
                                    .apis = kPutApis, .parameters = kPutDescribeParams, .risk = medium_risk,
    .effect = {.writes = true}, .has_driver = true, .pipes = true};
constexpr std::string_view kPutSemantics[] = {
    "stdin -> zub://bucket/key upload; multipart is used above the configured threshold"};

constexpr DescribeDecl kPresignDescribe{.description = kPresignCapability[0].description, .guards = kPresignGuards,
                                        .apis = kPresignApis, .parameters = kPresignDescribeParams,
                                        .risk = medium_risk,
    .effect = {.reads = true}};
constexpr std::string_view kPresignSemantics[] = {
    "zub://bucket/key -> locally signed presigned URL without object mutation"};

constexpr DescribeDecl kRestoreDescribe{
    .description = kRestoreCapability[0].description,
    .guards = std::span<const std::string_view>(kRestoreGuards).first(1),
    .apis = kRestoreApis, .parameters = kRestoreDescribeParams,
    // A batch restore costs retrieval fees on many objects at once.
    .risk = [](const CommandArgs& a) {
        return risk_of<RestoreArgs>(
            a, [](const RestoreArgs& r) { return r.recursive || r.manifest ? R::High : R::Medium; });
    },
    .effect = {.writes = true}, .stops_on_interrupt = true, .has_driver = true};
constexpr std::string_view kRestoreSemantics[] = {
    "zub://bucket/key -> RestoreObject for archived storage classes"};

}  // namespace

// The force guard's and the inference's verdicts on a word are fixed word
// lists of their own; they differ from the curated row (sync: critical there,
// high for the guard) on purpose.
constexpr GuardVerdict force_required(RiskLevel r) { return {true, true, r}; }
constexpr GuardVerdict kNoForce{true, false, R::Medium};

const CommandFacts kCpFacts{.capability = kCpCapability, .describe = &kCpDescribe, .semantics = kCpSemantics,
                            .guard = kNoForce, .inferred_risk = R::Medium};
const CommandFacts kMvFacts{.capability = kMvCapability, .describe = &kMvDescribe, .semantics = kMvSemantics,
                            .guard = force_required(R::High), .inferred_risk = R::Medium};
const CommandFacts kSyncFacts{.capability = kSyncCapability, .describe = &kSyncDescribe, .semantics = kSyncSemantics,
                              .guard = force_required(R::High), .inferred_risk = R::Medium};
const CommandFacts kMbFacts{.capability = kMbCapability, .describe = &kMbDescribe, .semantics = kMbSemantics,
                            .guard = kNoForce, .inferred_risk = R::Medium};
const CommandFacts kRbFacts{.capability = kRbCapability, .describe = &kRbDescribe, .semantics = kRbSemantics,
                            .guard = force_required(R::Critical), .inferred_risk = R::Critical};
const CommandFacts kMkdirFacts{.capability = kMkdirCapability, .describe = &kMkdirDescribe,
                               .semantics = kMkdirSemantics};
const CommandFacts kRmFacts{.capability = kRmCapability, .describe = &kRmDescribe, .semantics = kRmSemantics,
                            .guard = force_required(R::Critical), .inferred_risk = R::Critical};
const CommandFacts kLsFacts{.capability = kLsCapability, .describe = &kLsDescribe, .semantics = kLsSemantics};
const CommandFacts kStatFacts{.capability = kStatCapability, .describe = &kStatDescribe, .semantics = kStatSemantics};
const CommandFacts kDuFacts{.capability = kDuCapability, .describe = &kDuDescribe, .semantics = kDuSemantics};
const CommandFacts kFindFacts{.capability = kFindCapability, .describe = &kFindDescribe, .semantics = kFindSemantics};
const CommandFacts kCatFacts{.capability = kCatCapability, .describe = &kCatDescribe, .semantics = kCatSemantics};
const CommandFacts kPutFacts{.capability = kPutCapability, .describe = &kPutDescribe, .semantics = kPutSemantics};
const CommandFacts kPresignFacts{.capability = kPresignCapability, .describe = &kPresignDescribe,
                                 .semantics = kPresignSemantics};
const CommandFacts kRestoreFacts{.capability = kRestoreCapability, .describe = &kRestoreDescribe,
                                 .semantics = kRestoreSemantics, .guard = kNoForce, .inferred_risk = R::Medium};

}  // namespace mirel::zub::cli

// Argument tables of cp, mv, ls, du, mb, rb, api, serve and doctor.
#include "zub/cli/high_level_args.hpp"

#include <fmt/format.h>

namespace mirel::zub::cli {

namespace {

using mirel::cli::PossibleValue;
using mirel::cli::ValueKind;

constexpr PossibleValue kRecursiveListModes[] = {
    {"auto", "Use surface defaults: zub lists with delimiter=\"/\"; qo-zub uses HNS hierarchical and FNS flat"},
    {"flat", "List recursively with delimiter=\"\" where supported"},
    {"hierarchical", "List recursively by prefix with delimiter=\"/\""},
};
constexpr PossibleValue kProgressGranularities[] = {
    {"part", "Count completed transfer parts"},
    {"byte", "Count transferred bytes"},
};
constexpr PossibleValue kOverwriteStrategies[] = {
    {"force", "Always overwrite destination when the operation supports it"},
    {"no-clobber", "Do not overwrite existing destination"},
    {"newer", "Overwrite only when source timestamp is newer than destination"},
};
constexpr PossibleValue kTransports[] = {{"stdio"}, {"sse"}};

constexpr std::string_view kReqRecursive[] = {"recursive"};
constexpr std::string_view kConfManifestPath[] = {"manifest_path"};
constexpr std::string_view kConfNoListEcho[] = {"no_list_echo"};
constexpr std::string_view kConfListEcho[] = {"list_echo"};
constexpr std::string_view kConfNoProgress[] = {"no_progress"};
constexpr std::string_view kConfProgress[] = {"progress"};
constexpr std::string_view kConfBucketKey[] = {"bucket", "key"};
constexpr std::string_view kMetadataAlias[] = {"metadata"};

constexpr std::string_view kStorageClassHelp =
    "Storage class for qo-zub uploads and ZUB-to-ZUB copies. QuillZUB zub uploads do not support creation-time "
    "override. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE";
constexpr std::string_view kAclHelp =
    "Target object ACL for ZUB uploads/copies. Allowed: private, public-read, public-read-write, authenticated-read, "
    "bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default";

// Rows shared by cp and mv (same id, flag, value name, help and relations).
constexpr ArgSpec kSource{.id = "source", .value_name = "SOURCE", .help = "Source path (local path or zub://bucket/key)",
                          .required = true};
constexpr ArgSpec kDestination{.id = "destination", .value_name = "DESTINATION",
                               .help = "Destination path (local path or zub://bucket/key)", .required = true};
constexpr ArgSpec kIncludeParent{.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
                                 .help = "Include the source directory/prefix name under the destination prefix",
                                 .requires_ = kReqRecursive};
constexpr ArgSpec kInclude{.id = "include", .long_name = "include", .value_name = "INCLUDE", .help = "Include pattern"};
constexpr ArgSpec kExclude{.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE", .help = "Exclude pattern"};
constexpr ArgSpec kCheckpoint{.id = "checkpoint", .long_name = "checkpoint", .kind = ValueKind::Flag,
                              .help = "Enable checkpoint for resumable transfer"};
constexpr ArgSpec kCheckpointDir{.id = "checkpoint_dir", .long_name = "checkpoint-dir", .value_name = "CHECKPOINT_DIR",
                                 .help = "Checkpoint directory override"};
constexpr ArgSpec kContentType{.id = "content_type", .long_name = "content-type", .value_name = "CONTENT_TYPE",
                               .help = "Content-Type for ZUB uploads/copies"};
constexpr ArgSpec kStorageClass{.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
                                .help = kStorageClassHelp};
constexpr ArgSpec kAcl{.id = "acl", .long_name = "acl", .value_name = "ACL", .help = kAclHelp};
constexpr ArgSpec kMeta{.id = "meta", .long_name = "meta", .value_name = "META",
                        .help = "Custom ZUB metadata as key=value#key2=value2; writes x-zub-meta-* headers",
                        .aliases = kMetadataAlias};
constexpr ArgSpec kCheckpointThreshold{.id = "checkpoint_threshold", .long_name = "checkpoint-threshold",
                                       .value_name = "CHECKPOINT_THRESHOLD",
                                       .help = "File size threshold for checkpoint multipart/range transfer (e.g., 20MB)"};
constexpr ArgSpec kBatchConcurrency{.id = "batch_concurrency", .long_name = "batch-concurrency",
                                    .value_name = "BATCH_CONCURRENCY", .kind = ValueKind::U64,
                                    .help = "Maximum files/items running concurrently in batch commands"};
constexpr ArgSpec kListConcurrency{
    .id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
    .help = "Maximum prefixes listed concurrently when recursive listing uses delimiter=\"/\""};
constexpr ArgSpec kRecursiveListMode{.id = "recursive_list_mode", .long_name = "recursive-list-mode",
                                     .value_name = "RECURSIVE_LIST_MODE", .kind = ValueKind::Enum,
                                     .help = "Recursive listing mode: auto, flat, or hierarchical",
                                     .values = kRecursiveListModes, .requires_ = kReqRecursive};
constexpr ArgSpec kMultipartConcurrency{.id = "multipart_concurrency", .long_name = "multipart-concurrency",
                                        .value_name = "MULTIPART_CONCURRENCY", .kind = ValueKind::U64,
                                        .help = "Maximum parts/ranges running concurrently for one large file"};
constexpr ArgSpec kProgressGranularity{.id = "progress_granularity", .long_name = "progress-granularity",
                                       .value_name = "PROGRESS_GRANULARITY", .kind = ValueKind::Enum,
                                       .help = "Progress granularity: part (default) or byte",
                                       .values = kProgressGranularities};
constexpr ArgSpec kOverwriteStrategy{.id = "overwrite_strategy", .long_name = "overwrite-strategy",
                                     .value_name = "OVERWRITE_STRATEGY", .kind = ValueKind::Enum,
                                     .help = "Destination overwrite strategy", .values = kOverwriteStrategies};
constexpr ArgSpec kReportPath{.id = "report_path", .long_name = "report-path", .value_name = "REPORT_PATH",
                              .help = "Write batch success/failure report to this path"};
constexpr ArgSpec kReportFailuresOnly{.id = "report_failures_only", .long_name = "report-failures-only",
                                      .kind = ValueKind::Flag, .help = "Write only failed items to the batch report"};
constexpr ArgSpec kManifestPath{.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
                                .help = "Write planned transfer manifest to this path"};
constexpr ArgSpec kNoManifest{.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
                              .help = "Do not write a planned transfer manifest", .conflicts = kConfManifestPath};
constexpr ArgSpec kBandwidthLimit{.id = "bandwidth_limit", .long_name = "bandwidth-limit",
                                  .value_name = "BANDWIDTH_LIMIT", .help = "Bandwidth limit (e.g., 100MB)"};
constexpr ArgSpec kListEcho{.id = "list_echo", .long_name = "list-echo", .kind = ValueKind::Flag,
                            .help = "Enable listing-phase echo output even when stderr is not a TTY",
                            .conflicts = kConfNoListEcho};
constexpr ArgSpec kNoListEcho{.id = "no_list_echo", .long_name = "no-list-echo", .kind = ValueKind::Flag,
                              .help = "Disable listing-phase echo output", .conflicts = kConfListEcho};
constexpr ArgSpec kProgress{.id = "progress", .long_name = "progress", .kind = ValueKind::Flag,
                            .help = "Enable execution progress output even when stderr is not a TTY",
                            .conflicts = kConfNoProgress};
constexpr ArgSpec kNoProgress{.id = "no_progress", .long_name = "no-progress", .kind = ValueKind::Flag,
                              .help = "Disable execution progress output", .conflicts = kConfProgress};

constexpr ArgSpec kCpArgs[] = {
    kSource, kDestination,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag, .help = "Recursive copy"},
    kIncludeParent, kInclude, kExclude, kCheckpoint, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta,
    kCheckpointThreshold, kBatchConcurrency, kListConcurrency, kRecursiveListMode, kMultipartConcurrency,
    kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath, kNoManifest,
    kBandwidthLimit, kListEcho, kNoListEcho, kProgress, kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Force overwrite without confirmation"},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag,
     .help = "Do not overwrite existing objects (sets if-none-match: *)"},
};

constexpr ArgSpec kMvArgs[] = {
    kSource, kDestination,
    {.id = "recursive", .long_name = "recursive", .kind = ValueKind::Flag,
     .help = "Recursive move for directories or prefixes"},
    kIncludeParent, kInclude, kExclude, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta,
    kCheckpointThreshold, kBatchConcurrency, kListConcurrency, kRecursiveListMode, kMultipartConcurrency,
    kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath, kNoManifest,
    kListEcho, kNoListEcho, kProgress, kNoProgress,
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Force overwrite/delete confirmation"},
};

constexpr ArgSpec kSyncArgs[] = {
    {.id = "source", .value_name = "SOURCE", .help = "Source path", .required = true},
    {.id = "destination", .value_name = "DESTINATION", .help = "Destination path", .required = true},
    {.id = "delete", .long_name = "delete", .kind = ValueKind::Flag, .help = "Delete extraneous files from destination"},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Confirm deletion when --delete is enabled"},
    {.id = "size_only", .long_name = "size-only", .kind = ValueKind::Flag, .help = "Compare by size only (skip mtime)"},
    {.id = "exact_timestamps", .long_name = "exact-timestamps", .kind = ValueKind::Flag,
     .help = "Use exact timestamps for comparison"},
    {.id = "include_parent", .long_name = "include-parent", .kind = ValueKind::Flag,
     .help = "Include the source directory/prefix name under the destination prefix"},
    kInclude, kExclude, kCheckpointDir, kContentType, kStorageClass, kAcl, kMeta, kCheckpointThreshold,
    kBatchConcurrency, kListConcurrency,
    {.id = "recursive_list_mode", .long_name = "recursive-list-mode", .value_name = "RECURSIVE_LIST_MODE",
     .kind = ValueKind::Enum, .help = "Recursive listing mode: auto, flat, or hierarchical",
     .values = kRecursiveListModes},
    kMultipartConcurrency, kProgressGranularity, kOverwriteStrategy, kReportPath, kReportFailuresOnly, kManifestPath,
    kNoManifest, kBandwidthLimit, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ArgSpec kLsArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Path to list (zub://bucket or zub://bucket/prefix/)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Key prefix (used with --bucket)"},
    {.id = "max_keys", .long_name = "max-keys", .value_name = "MAX_KEYS", .kind = ValueKind::U32,
     .help = "Maximum buckets, objects, or prefixes to return from the current level", .default_value = "1000"},
    {.id = "continuation_token", .long_name = "continuation-token", .value_name = "CONTINUATION_TOKEN",
     .help = "Continuation token returned by a previous listing"},
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = "Human-readable sizes"},
    {.id = "sort", .long_name = "sort", .value_name = "SORT", .help = "Sort field"},
    {.id = "columns", .long_name = "columns", .value_name = "COLUMNS",
     .help = "Select columns for table/csv output (comma-separated, e.g. key,size,last_modified)"},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = "Write listing manifest to this path. No manifest is written unless this is set"},
};

constexpr ArgSpec kDuArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Path to measure (zub://bucket or zub://bucket/prefix/)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Key prefix (used with --bucket)"},
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = "Human-readable sizes"},
    {.id = "max_depth", .long_name = "max-depth", .value_name = "MAX_DEPTH", .kind = ValueKind::U32,
     .help = "Maximum directory depth"},
    {.id = "top_k", .long_name = "top-k", .value_name = "TOP_K", .kind = ValueKind::U64,
     .help = "Number of largest/oldest object samples to keep in --verbose diagnostics; 0 disables samples",
     .default_value = "10"},
    {.id = "cost", .long_name = "cost", .kind = ValueKind::Flag,
     .help = "Include estimated monthly storage cost by storage class"},
    {.id = "storage_price", .long_name = "storage-price", .value_name = "CLASS=PRICE",
     .help = "Override storage price, e.g. STANDARD=0.12 (CNY/GB/month)", .multiple = true},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = "Write traversed-object manifest to this path. No manifest is written unless this is set"},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
     .help = "Maximum prefixes listed concurrently when the bucket is listed hierarchically"},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};


// ---- second part ----
constexpr PossibleValue kRecursiveDeleteModes[] = {
    {"bottom-up", "Delete children before parent directory objects"},
    {"direct", "Ask the service to delete a directory object recursively"},
};

constexpr ArgSpec kStatArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Path to inspect (zub://bucket or zub://bucket/key)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Object key (used with --bucket)"},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = "Object version ID"},
};

constexpr ArgSpec kFindArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Search path (zub://bucket or zub://bucket/prefix/)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Key prefix (used with --bucket)"},
    {.id = "name", .long_name = "name", .value_name = "NAME", .help = "Name pattern"},
    {.id = "size", .long_name = "size", .value_name = "SIZE", .help = "Size filter (e.g., +1GB, -100KB)"},
    {.id = "mtime", .long_name = "mtime", .value_name = "MTIME",
     .help = "Modification time filter; bare durations such as 7d mean objects modified within that window"},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS", .help = "Storage class filter"},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = "Write matched-object manifest to this path. No manifest is written unless this is set"},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ArgSpec kCatArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Object path (zub://bucket/key)", .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Object key (used with --bucket)"},
    {.id = "range", .long_name = "range", .value_name = "RANGE", .help = "Byte range (START-END or bytes=START-END)"},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = "Object version ID"},
};

constexpr ArgSpec kPresignArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Object path (zub://bucket/key)", .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Object key (used with --bucket)"},
    {.id = "expires", .long_name = "expires", .value_name = "EXPIRES", .kind = ValueKind::U64,
     .help = "URL expiration in seconds", .default_value = "3600"},
    {.id = "method", .long_name = "method", .value_name = "METHOD", .help = "HTTP method (GET, PUT, HEAD, DELETE)",
     .default_value = "GET"},
};

constexpr ArgSpec kMkdirArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Folder path (zub://bucket/folder/)", .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Folder key (used with --bucket)"},
    {.id = "parents", .long_name = "parents", .short_name = 'p', .kind = ValueKind::Flag,
     .help = "Create parent folder markers as needed"},
};

constexpr ArgSpec kRmArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Target path (zub://bucket/key or zub://bucket/prefix/)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Object key or prefix (used with --bucket)"},
    {.id = "recursive", .long_name = "recursive", .short_name = 'r', .kind = ValueKind::Flag, .help = "Recursive delete"},
    {.id = "recursive_delete_mode", .long_name = "recursive-delete-mode", .value_name = "RECURSIVE_DELETE_MODE",
     .help = "Recursive delete strategy for HNS buckets", .values = kRecursiveDeleteModes, .requires_ = kReqRecursive},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Force delete without confirmation"},
    {.id = "all_versions", .long_name = "all-versions", .kind = ValueKind::Flag,
     .help = "Delete every object version (and delete markers) instead of only the current version. Required when "
             "the bucket has versioning enabled and the caller wants permanent removal"},
    {.id = "include_uploads", .long_name = "include-uploads", .kind = ValueKind::Flag,
     .help = "Also abort incomplete multipart uploads matching the prefix"},
    {.id = "report_path", .long_name = "report-path", .value_name = "REPORT_PATH",
     .help = "Write batch success/failure report to this path"},
    {.id = "report_failures_only", .long_name = "report-failures-only", .kind = ValueKind::Flag,
     .help = "Write only failed items to the batch report"},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = "Write planned delete manifest to this path"},
    {.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
     .help = "Do not write a planned delete manifest", .conflicts = kConfManifestPath},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
     .kind = ValueKind::U64, .help = "Maximum files/items running concurrently in this batch delete"},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
     .help = "Maximum prefixes listed concurrently when recursive listing uses delimiter=\"/\""},
    {.id = "recursive_list_mode", .long_name = "recursive-list-mode", .value_name = "RECURSIVE_LIST_MODE",
     .help = "Recursive listing mode: auto, flat, or hierarchical", .values = kRecursiveListModes,
     .requires_ = kReqRecursive},
    {.id = "include", .long_name = "include", .value_name = "INCLUDE", .help = "Include pattern"},
    {.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE", .help = "Exclude pattern"},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr ArgSpec kRestoreArgs[] = {
    {.id = "path", .value_name = "PATH", .help = "Target path (zub://bucket/key or zub://bucket/prefix/)",
     .conflicts = kConfBucketKey},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (alternative to positional URI)"},
    {.id = "key", .long_name = "key", .value_name = "KEY", .help = "Object key or prefix (used with --bucket)"},
    {.id = "recursive", .long_name = "recursive", .short_name = 'r', .kind = ValueKind::Flag,
     .help = "Restore every object under the prefix"},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag,
     .help = "Accepted for scripts; restore changes no data"},
    {.id = "manifest", .long_name = "manifest", .value_name = "MANIFEST",
     .help = "File listing the objects to restore, one key or zub:// URI per line"},
    {.id = "include", .long_name = "include", .value_name = "INCLUDE", .help = "Include pattern"},
    {.id = "exclude", .long_name = "exclude", .value_name = "EXCLUDE", .help = "Exclude pattern"},
    {.id = "days", .long_name = "days", .value_name = "DAYS", .kind = ValueKind::U64,
     .help = "Days the restored copy stays available (default 1)"},
    {.id = "tier", .long_name = "tier", .value_name = "TIER", .help = "Restore tier: Expedited, Standard or Bulk"},
    {.id = "version_id", .long_name = "version-id", .value_name = "VERSION_ID", .help = "Object version to restore"},
    {.id = "report_path", .long_name = "report-path", .value_name = "REPORT_PATH",
     .help = "Write batch success/failure report to this path"},
    {.id = "report_failures_only", .long_name = "report-failures-only", .kind = ValueKind::Flag,
     .help = "Write only failed items to the batch report"},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = "Write the listing manifest to this path"},
    {.id = "no_manifest", .long_name = "no-manifest", .kind = ValueKind::Flag,
     .help = "Do not write a listing manifest", .conflicts = kConfManifestPath},
    {.id = "batch_concurrency", .long_name = "batch-concurrency", .value_name = "BATCH_CONCURRENCY",
     .kind = ValueKind::U64, .help = "Maximum restores running concurrently"},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY", .kind = ValueKind::U64,
     .help = "Maximum prefixes listed concurrently when recursive listing uses delimiter=\"/\""},
    {.id = "recursive_list_mode", .long_name = "recursive-list-mode", .value_name = "RECURSIVE_LIST_MODE",
     .help = "Recursive listing mode: auto, flat, or hierarchical", .values = kRecursiveListModes},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

std::expected<std::string, std::string> bucket_uri_check(std::string_view v) { return parse_bucket_uri(v); }

constexpr ArgSpec kMbArgs[] = {
    {.id = "bucket", .value_name = "URI", .help = "Bucket URI (zub://bucket)", .check = bucket_uri_check,
     .required = true},
    {.id = "region", .long_name = "region", .value_name = "REGION", .help = "Region override for this request"},
    {.id = "storage_class", .long_name = "storage-class", .value_name = "STORAGE_CLASS",
     .help = "Storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, "
             "DEEP_COLD_ARCHIVE",
     .default_value = "STANDARD"},
    {.id = "acl", .long_name = "acl", .value_name = "ACL",
     .help = "Bucket ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, "
             "bucket-owner-full-control"},
    {.id = "az_redundancy", .long_name = "az-redundancy", .value_name = "AZ_REDUNDANCY",
     .help = "AZ redundancy mode. Allowed: single-az, multi-az"},
    {.id = "bucket_type", .long_name = "bucket-type", .value_name = "BUCKET_TYPE",
     .help = "Bucket type. Allowed: fns, hns"},
    {.id = "bucket_object_lock_enabled", .long_name = "bucket-object-lock-enabled", .kind = ValueKind::Flag,
     .help = "Enable bucket object lock"},
};

constexpr ArgSpec kRbArgs[] = {
    {.id = "bucket", .value_name = "URI", .help = "Bucket URI (zub://bucket)", .check = bucket_uri_check,
     .required = true},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Confirm bucket deletion"},
};

constexpr ArgSpec kApiArgs[] = {
    {.id = "group", .value_name = "GROUP", .help = "API group", .required = true},
    {.id = "action", .value_name = "ACTION", .help = "API action", .required = true},
    {.id = "request", .long_name = "request", .value_name = "REQUEST",
     .help = "Raw request contract (inline JSON or file://path)"},
    {.id = "describe", .long_name = "describe", .kind = ValueKind::Flag, .help = "Show API description"},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = "Allow non-idempotent raw API execution"},
};

constexpr ArgSpec kServeArgs[] = {
    {.id = "mcp", .long_name = "mcp", .kind = ValueKind::Flag, .help = "Enable MCP server"},
    {.id = "transport", .long_name = "transport", .value_name = "TRANSPORT", .kind = ValueKind::Enum,
     .help = "Transport: stdio or sse", .default_value = "stdio", .values = kTransports},
    {.id = "port", .long_name = "port", .value_name = "PORT", .kind = ValueKind::U16, .help = "Port for SSE transport",
     .default_value = "8080"},
};

constexpr ArgSpec kDoctorArgs[] = {
    {.id = "check", .long_name = "check", .value_name = "CHECK",
     .help = "Check a specific module: auth, config, registry, permissions, region, network, version, mcp, principles, "
             "completion"},
    {.id = "bucket", .long_name = "bucket", .value_name = "BUCKET", .help = "Bucket name (used with --check permissions)"},
    {.id = "live_network", .long_name = "live-network", .kind = ValueKind::Flag,
     .help = "[G6] Probe the configured ZUB endpoint with a real HTTPS request and record latency. Off by default to "
             "keep `qo-zub doctor` fully offline-safe",
     .default_value = "false"},
    {.id = "network_timeout_ms", .long_name = "network-timeout-ms", .value_name = "NETWORK_TIMEOUT_MS",
     .kind = ValueKind::U64,
     .help = "[G6] Timeout (milliseconds) for the live network probe. Only used when --live-network is set",
     .default_value = "3000"},
};

template <class E, class F>
std::optional<E> enum_of(const Matches& m, std::string_view id, F parse) {
    auto v = m.value(id);
    if (!v) return std::nullopt;
    return parse(*v);
}

}  // namespace

std::optional<RecursiveListMode> parse_recursive_list_mode(std::string_view s) {
    if (s == "auto") return RecursiveListMode::Auto;
    if (s == "flat") return RecursiveListMode::Flat;
    if (s == "hierarchical") return RecursiveListMode::Hierarchical;
    return std::nullopt;
}
std::optional<OverwriteStrategy> parse_overwrite_strategy(std::string_view s) {
    if (s == "force") return OverwriteStrategy::Force;
    if (s == "no-clobber") return OverwriteStrategy::NoClobber;
    if (s == "newer") return OverwriteStrategy::Newer;
    return std::nullopt;
}
std::optional<ProgressGranularity> parse_progress_granularity(std::string_view s) {
    if (s == "part") return ProgressGranularity::Part;
    if (s == "byte") return ProgressGranularity::Byte;
    return std::nullopt;
}
std::string_view recursive_list_mode_name(RecursiveListMode m) {
    switch (m) {
        case RecursiveListMode::Auto: return "auto";
        case RecursiveListMode::Flat: return "flat";
        case RecursiveListMode::Hierarchical: return "hierarchical";
    }
    return "auto";
}
std::string_view overwrite_strategy_name(OverwriteStrategy s) {
    switch (s) {
        case OverwriteStrategy::Force: return "force";
        case OverwriteStrategy::NoClobber: return "no-clobber";
        case OverwriteStrategy::Newer: return "newer";
    }
    return "force";
}
std::string_view progress_granularity_name(ProgressGranularity g) {
    return g == ProgressGranularity::Byte ? "byte" : "part";
}

std::expected<std::string, std::string> parse_bucket_uri(std::string_view value) {
    std::string_view t = value;
    auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && is_ws(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_ws(t.back())) t.remove_suffix(1);
    if (!t.starts_with("zub://")) return std::unexpected(fmt::format("invalid bucket URI '{}': expected zub://bucket", value));
    std::string_view rest = t.substr(6);
    auto slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    if (name.empty()) return std::unexpected(fmt::format("invalid bucket URI '{}': missing bucket name", value));
    if (slash != std::string_view::npos && slash + 1 != rest.size())
        return std::unexpected(fmt::format("invalid bucket URI '{}': expected zub://bucket", value));
    return std::string(t);
}

// cp and mv share the transfer options; each reads its own extras after.
static std::expected<void, ParseError> read_transfer_args(const Matches& m, TransferArgs& a) {
    auto src = mirel::cli::require_value(m, "source");
    if (!src) return std::unexpected(src.error());
    auto dst = mirel::cli::require_value(m, "destination");
    if (!dst) return std::unexpected(dst.error());
    a.source = *src;
    a.destination = *dst;
    a.recursive = m.flag("recursive");
    a.include_parent = m.flag("include_parent");
    a.include = m.value("include");
    a.exclude = m.value("exclude");
    a.checkpoint_dir = m.value("checkpoint_dir");
    a.content_type = m.value("content_type");
    a.storage_class = m.value("storage_class");
    a.acl = m.value("acl");
    a.meta = m.value("meta");
    a.checkpoint_threshold = m.value("checkpoint_threshold");
    a.batch_concurrency = mirel::cli::optional_u64(m, "batch_concurrency");
    a.list_concurrency = mirel::cli::optional_u64(m, "list_concurrency");
    a.recursive_list_mode = enum_of<RecursiveListMode>(m, "recursive_list_mode", parse_recursive_list_mode);
    a.multipart_concurrency = mirel::cli::optional_u64(m, "multipart_concurrency");
    a.progress_granularity = enum_of<ProgressGranularity>(m, "progress_granularity", parse_progress_granularity);
    a.overwrite_strategy = enum_of<OverwriteStrategy>(m, "overwrite_strategy", parse_overwrite_strategy);
    a.report_path = m.value("report_path");
    a.report_failures_only = m.flag("report_failures_only");
    a.manifest_path = m.value("manifest_path");
    a.no_manifest = m.flag("no_manifest");
    a.list_echo = m.flag("list_echo");
    a.no_list_echo = m.flag("no_list_echo");
    a.progress = m.flag("progress");
    a.no_progress = m.flag("no_progress");
    a.force = m.flag("force");
    return {};
}

// ---- cp ----
std::span<const ArgSpec> CpArgs::args() { return kCpArgs; }
std::string_view CpArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli cp ./file.txt zub://mybucket/path/file.txt\n"
           "  qo-zub-cli cp zub://mybucket/path/ ./local_dir/ --recursive\n"
           "  qo-zub-cli cp ./dir/ zub://mybucket/prefix/ --recursive --include \"*.log\"\n"
           "  qo-zub-cli cp large.bin zub://mybucket/large.bin --checkpoint";
}
std::expected<CpArgs, ParseError> CpArgs::from_arg_matches(const Matches& m) {
    CpArgs a;
    if (auto r = read_transfer_args(m, a); !r) return std::unexpected(r.error());
    a.checkpoint = m.flag("checkpoint");
    a.bandwidth_limit = m.value("bandwidth_limit");
    a.no_clobber = m.flag("no_clobber");
    return a;
}

// ---- sync ----
std::span<const ArgSpec> SyncArgs::args() { return kSyncArgs; }
std::string_view SyncArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli sync ./local-dir zub://mybucket/prefix/\n"
           "  qo-zub-cli sync zub://mybucket/prefix/ ./local-dir --delete --force";
}
std::expected<SyncArgs, ParseError> SyncArgs::from_arg_matches(const Matches& m) {
    SyncArgs a;
    if (auto r = read_transfer_args(m, a); !r) return std::unexpected(r.error());
    a.recursive = true;
    a.delete_ = m.flag("delete");
    a.size_only = m.flag("size_only");
    a.exact_timestamps = m.flag("exact_timestamps");
    a.bandwidth_limit = m.value("bandwidth_limit");
    return a;
}

// ---- mv ----
std::span<const ArgSpec> MvArgs::args() { return kMvArgs; }
std::string_view MvArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli mv zub://mybucket/old.txt zub://mybucket/new.txt --force --confirm zub://mybucket/old.txt\n"
           "  qo-zub-cli mv zub://mybucket/src/ zub://mybucket/dst/ --recursive --force --confirm zub://mybucket/src/\n"
           "  qo-zub-cli mv ./local.txt zub://mybucket/remote.txt --force --confirm ./local.txt";
}
std::expected<MvArgs, ParseError> MvArgs::from_arg_matches(const Matches& m) {
    MvArgs a;
    if (auto r = read_transfer_args(m, a); !r) return std::unexpected(r.error());
    return a;
}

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
    LsArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    auto mk = mirel::cli::require_u64(m, "max_keys");
    if (!mk) return std::unexpected(mk.error());
    a.max_keys = static_cast<std::uint32_t>(*mk);
    a.continuation_token = m.value("continuation_token");
    a.human_readable = m.flag("human_readable");
    a.sort = m.value("sort");
    a.columns = m.value("columns");
    a.manifest_path = m.value("manifest_path");
    return a;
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
    DuArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    a.human_readable = m.flag("human_readable");
    if (auto d = mirel::cli::optional_u64(m, "max_depth")) a.max_depth = static_cast<std::uint32_t>(*d);
    auto tk = mirel::cli::require_u64(m, "top_k");
    if (!tk) return std::unexpected(tk.error());
    a.top_k = *tk;
    a.cost = m.flag("cost");
    a.storage_price = m.values("storage_price");
    a.manifest_path = m.value("manifest_path");
    a.list_concurrency = mirel::cli::optional_u64(m, "list_concurrency");
    a.list_echo = m.flag("list_echo");
    a.no_list_echo = m.flag("no_list_echo");
    a.progress = m.flag("progress");
    a.no_progress = m.flag("no_progress");
    return a;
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
    MbArgs a;
    auto b = mirel::cli::require_value(m, "bucket");
    if (!b) return std::unexpected(b.error());
    a.bucket = *b;
    a.region = m.value("region");
    auto sc = mirel::cli::require_value(m, "storage_class");
    if (!sc) return std::unexpected(sc.error());
    a.storage_class = *sc;
    a.acl = m.value("acl");
    a.az_redundancy = m.value("az_redundancy");
    a.bucket_type = m.value("bucket_type");
    a.bucket_object_lock_enabled = m.flag("bucket_object_lock_enabled");
    return a;
}

std::span<const ArgSpec> RbArgs::args() { return kRbArgs; }
std::string_view RbArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli rb zub://mybucket --force --confirm zub://mybucket";
}
std::expected<RbArgs, ParseError> RbArgs::from_arg_matches(const Matches& m) {
    RbArgs a;
    auto b = mirel::cli::require_value(m, "bucket");
    if (!b) return std::unexpected(b.error());
    a.bucket = *b;
    a.force = m.flag("force");
    return a;
}

// ---- api / serve / doctor ----
std::span<const ArgSpec> ApiArgs::args() { return kApiArgs; }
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
    ApiArgs a;
    auto g = mirel::cli::require_value(m, "group");
    if (!g) return std::unexpected(g.error());
    auto act = mirel::cli::require_value(m, "action");
    if (!act) return std::unexpected(act.error());
    a.group = *g;
    a.action = *act;
    a.request = m.value("request");
    a.describe = m.flag("describe");
    a.force = m.flag("force");
    return a;
}

std::span<const ArgSpec> ServeArgs::args() { return kServeArgs; }
std::string_view ServeArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli serve --mcp\n"
           "  qo-zub-cli serve --mcp --transport sse --port 9090\n"
           "  qo-zub-cli serve --mcp --dry-run --output json\n"
           "\n"
           "MCP usage:\n"
           "  Tool names come from skills, e.g. `qo_zub_ls` for `qo-zub ls` and `qo_zub_bucket_create` for "
           "`qo-zub bucket create`.\n"
           "  `tools/call` plans by default; pass argument `execute: true` to run the underlying CLI command.";
}
std::expected<ServeArgs, ParseError> ServeArgs::from_arg_matches(const Matches& m) {
    ServeArgs a;
    a.mcp = m.flag("mcp");
    auto t = mirel::cli::require_value(m, "transport");
    if (!t) return std::unexpected(t.error());
    a.transport = *t;
    auto v = m.value("port");
    auto p = v ? mirel::cli::parse_unsigned(*v, 65535) : std::nullopt;
    if (!p) return std::unexpected(mirel::cli::missing_argument_error("port"));
    a.port = static_cast<std::uint16_t>(*p);
    return a;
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
    DoctorArgs a;
    a.check = m.value("check");
    a.bucket = m.value("bucket");
    a.live_network = m.flag("live_network");
    auto t = mirel::cli::require_u64(m, "network_timeout_ms");
    if (!t) return std::unexpected(t.error());
    a.network_timeout_ms = *t;
    return a;
}

// ---- second part ----
std::span<const ArgSpec> StatArgs::args() { return kStatArgs; }
std::string_view StatArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli stat zub://mybucket\n"
           "  qo-zub-cli stat zub://mybucket/file.txt\n"
           "  qo-zub-cli stat zub://mybucket/file.txt --version-id v1";
}
std::expected<StatArgs, ParseError> StatArgs::from_arg_matches(const Matches& m) {
    return StatArgs{m.value("path"), m.value("bucket"), m.value("key"), m.value("version_id")};
}

std::span<const ArgSpec> FindArgs::args() { return kFindArgs; }
std::string_view FindArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli find zub://mybucket/logs/ --name '*.log'\n"
           "  qo-zub-cli find zub://mybucket/ --size +1GB --mtime -7d";
}
std::expected<FindArgs, ParseError> FindArgs::from_arg_matches(const Matches& m) {
    FindArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    a.name = m.value("name");
    a.size = m.value("size");
    a.mtime = m.value("mtime");
    a.storage_class = m.value("storage_class");
    a.manifest_path = m.value("manifest_path");
    a.list_echo = m.flag("list_echo");
    a.no_list_echo = m.flag("no_list_echo");
    a.progress = m.flag("progress");
    a.no_progress = m.flag("no_progress");
    return a;
}

std::span<const ArgSpec> CatArgs::args() { return kCatArgs; }
std::string_view CatArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli cat zub://mybucket/file.txt\n"
           "  qo-zub-cli cat zub://mybucket/file.txt --range 0-1023";
}
std::expected<CatArgs, ParseError> CatArgs::from_arg_matches(const Matches& m) {
    return CatArgs{m.value("path"), m.value("bucket"), m.value("key"), m.value("range"), m.value("version_id")};
}

std::span<const ArgSpec> PresignArgs::args() { return kPresignArgs; }
std::string_view PresignArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli presign zub://mybucket/file.txt\n"
           "  qo-zub-cli presign zub://mybucket/file.txt --method PUT --expires 600";
}
std::expected<PresignArgs, ParseError> PresignArgs::from_arg_matches(const Matches& m) {
    PresignArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    auto e = mirel::cli::require_u64(m, "expires");
    if (!e) return std::unexpected(e.error());
    a.expires = *e;
    auto meth = mirel::cli::require_value(m, "method");
    if (!meth) return std::unexpected(meth.error());
    a.method = *meth;
    return a;
}

std::span<const ArgSpec> MkdirArgs::args() { return kMkdirArgs; }
std::string_view MkdirArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli mkdir zub://mybucket/folder/\n"
           "  qo-zub-cli mkdir zub://mybucket/a/b/c/ --parents";
}
std::expected<MkdirArgs, ParseError> MkdirArgs::from_arg_matches(const Matches& m) {
    return MkdirArgs{m.value("path"), m.value("bucket"), m.value("key"), m.flag("parents")};
}

std::span<const ArgSpec> RmArgs::args() { return kRmArgs; }
std::string_view RmArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli rm zub://mybucket/file.txt --force\n"
           "  qo-zub-cli rm zub://mybucket/prefix/ --recursive --force --confirm zub://mybucket/prefix/";
}
std::expected<RmArgs, ParseError> RmArgs::from_arg_matches(const Matches& m) {
    RmArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    a.recursive = m.flag("recursive");
    if (auto v = m.value("recursive_delete_mode"))
        a.recursive_delete_mode = *v == "direct" ? RecursiveDeleteMode::Direct : RecursiveDeleteMode::BottomUp;
    a.force = m.flag("force");
    a.all_versions = m.flag("all_versions");
    a.include_uploads = m.flag("include_uploads");
    a.report_path = m.value("report_path");
    a.report_failures_only = m.flag("report_failures_only");
    a.manifest_path = m.value("manifest_path");
    a.no_manifest = m.flag("no_manifest");
    a.batch_concurrency = mirel::cli::optional_u64(m, "batch_concurrency");
    a.list_concurrency = mirel::cli::optional_u64(m, "list_concurrency");
    if (auto v = m.value("recursive_list_mode")) a.recursive_list_mode = parse_recursive_list_mode(*v);
    a.include = m.value("include");
    a.exclude = m.value("exclude");
    a.list_echo = m.flag("list_echo");
    a.no_list_echo = m.flag("no_list_echo");
    a.progress = m.flag("progress");
    a.no_progress = m.flag("no_progress");
    return a;
}

std::span<const ArgSpec> RestoreArgs::args() { return kRestoreArgs; }
std::string_view RestoreArgs::after_help() {
    return "Examples:\n"
           "  qo-zub-cli restore zub://mybucket/archived.bin --days 3 --tier Standard\n"
           "  qo-zub-cli restore zub://mybucket/prefix/ --recursive --tier Bulk";
}
std::expected<RestoreArgs, ParseError> RestoreArgs::from_arg_matches(const Matches& m) {
    RestoreArgs a;
    a.path = m.value("path");
    a.bucket = m.value("bucket");
    a.key = m.value("key");
    a.recursive = m.flag("recursive");
    a.manifest = m.value("manifest");
    a.include = m.value("include");
    a.exclude = m.value("exclude");
    a.days = mirel::cli::optional_u64(m, "days");
    a.tier = m.value("tier");
    a.version_id = m.value("version_id");
    a.report_path = m.value("report_path");
    a.report_failures_only = m.flag("report_failures_only");
    a.manifest_path = m.value("manifest_path");
    a.no_manifest = m.flag("no_manifest");
    a.batch_concurrency = mirel::cli::optional_u64(m, "batch_concurrency");
    a.list_concurrency = mirel::cli::optional_u64(m, "list_concurrency");
    if (auto v = m.value("recursive_list_mode")) a.recursive_list_mode = parse_recursive_list_mode(*v);
    a.list_echo = m.flag("list_echo");
    a.no_list_echo = m.flag("no_list_echo");
    a.progress = m.flag("progress");
    a.no_progress = m.flag("no_progress");
    return a;
}

}  // namespace mirel::zub::cli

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
constexpr ViewRow describe_row(const shared_args::SharedArg& o) {
    return {.name = o.name(), .description = o.describe};
}
// Differs from describe_row only in the text it takes: `capability_text()` in place of `describe`.
// An option can therefore be worded differently in the two documents while its name still comes
// from one place, so renaming it in the shared declaration reaches both sets of tables.
constexpr ViewRow capability_row(const shared_args::SharedArg& o) {
    return {.name = o.name(), .description = o.capability_text()};
}

// clang-format off
// Each table below names only the rows it words, places or marks otherwise
// than the parser rows of its command do; every other option of the command
// shows as its parser row says it, after the option declared before it,
// unless the table leaves it out.

// ---- what the tables leave out ----

// The transfer tuning the rows do not restate; a target given as --bucket and
// --key stands in the `path` row.
using Names = std::string_view[];
// Names are written without the leading dashes, as in the `.name` of a row. Leaving a row out of a
// table is not enough to hide an option, because an unnamed option still shows with its parser
// text; it has to stand in a list like this one. Both mv tables use this list, and so does sync's
// describe table.
constexpr Names kMvLeftOut = {"content-type", "checkpoint-threshold", "multipart-concurrency", "progress-granularity",
                              "overwrite-strategy"};
// mv's list plus bandwidth-limit. It serves sync's capability table only, since the describe table
// has a row for bandwidth-limit and therefore takes the shorter list.
constexpr Names kSyncLeftOut = {"content-type", "checkpoint-threshold", "multipart-concurrency",
                                "progress-granularity", "overwrite-strategy", "bandwidth-limit"};
// mv's list plus bandwidth-limit and no-clobber, two options that CpArgs adds to the common
// transfer options. Both cp tables use it, so neither document restates them.
constexpr Names kCpLeftOut = {"content-type", "checkpoint-threshold", "multipart-concurrency", "progress-granularity",
                              "overwrite-strategy", "bandwidth-limit", "no-clobber"};
// For commands whose target can be given as a path or as a bucket and key pair. mkdir does not use
// it, because its tables word the bucket and key rows themselves, and neither do mb and rb, where
// the bucket is the target.
constexpr Names kTargetLeftOut = {"bucket", "key"};
// rm's version and upload switches are not restated either.
constexpr Names kRmLeftOut = {"bucket", "key", "all-versions", "include-uploads"};
// Used by restore's capability table only. The describe table takes kTargetLeftOut, so version-id
// shows there with its parser text and is absent here.
constexpr Names kRestoreLeftOut = {"bucket", "key", "version-id"};

// ---- the describe parameter rows ----

constexpr ViewRow kTransferSource{.name = "source", .description = "Local path or zub://bucket/key"};
constexpr ViewRow kTransferDestination{.name = "destination", .description = "Local path or zub://bucket/key"};
// Placed in the describe tables of cp, mv and rm. sync has no such row, as it works on a whole
// directory or prefix in any case.
constexpr ViewRow kRecursive{.name = "recursive", .description = "Enable recursive batch operation"};
// Together with kExclude, placed by restore's describe table only. The cp and mv tables do not
// name the two filters, so there they show with their parser text.
constexpr ViewRow kInclude = describe_row(shared_args::kInclude);
constexpr ViewRow kExclude = describe_row(shared_args::kExclude);
constexpr ViewRow kCheckpointDir = describe_row(shared_args::kCheckpointDir);
constexpr ViewRow kBatchConcurrency = describe_row(shared_args::kBatchConcurrency);
constexpr ViewRow kListConcurrency = describe_row(shared_args::kListConcurrency);
// One row for both documents: the describe tables and the capability tables place it alike, so a
// change of its text changes both. That is why it has no counterpart among the kCap rows.
constexpr ViewRow kRecursiveListMode{.name = "recursive-list-mode",
                                     .description = phrase_en::recursive_listing_mode_zub_always};
// Spelled out here and not shared with put, because put's row speaks of stdin uploads. The list of
// allowed classes stands in three texts, this one, mb's and put's, so a new class has to be added
// to each.
constexpr ViewRow kTransferStorageClass{
    .name = "storage-class",
    .description = "Storage class for qo-zub uploads and ZUB-to-ZUB copies; QuillZUB uploads reject this override. "
                   "Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"};
constexpr ViewRow kObjectAcl{.name = "acl", .description = phrase_en::target_object_acl_allowed_private};
constexpr ViewRow kMeta{.name = "meta",
                        .description = "Custom metadata as key=value#key2=value2; writes x-zub-meta-* headers"};
constexpr ViewRow kReportPath = describe_row(shared_args::kReportPath);
constexpr ViewRow kReportFailuresOnly = describe_row(shared_args::kReportFailuresOnly);
constexpr ViewRow kManifestPath = describe_row(shared_args::kManifestPath);
constexpr ViewRow kNoManifest = describe_row(shared_args::kNoManifest);
constexpr ViewRow kListEcho = describe_row(shared_args::kListEcho);
constexpr ViewRow kNoListEcho = describe_row(shared_args::kNoListEcho);
constexpr ViewRow kProgress = describe_row(shared_args::kProgress);
constexpr ViewRow kNoProgress = describe_row(shared_args::kNoProgress);
// du and find use these four traversal rows in place of kListEcho and kProgress, since their echo
// reports a listing and not a transfer.
constexpr ViewRow kTraversalListEcho{.name = "list-echo", .description = phrase_en::enable_traversal_echo_output};
constexpr ViewRow kTraversalNoListEcho{.name = "no-list-echo", .description = phrase_en::disable_traversal_echo_output};
// For du and find, progress is an older name for list-echo, and the row says so. Keep the pair of
// alias rows after the pair they stand for, so that a reader meets the current names first.
constexpr ViewRow kTraversalProgress{.name = "progress", .description = phrase_en::legacy_alias_enable_traversal_echo};
constexpr ViewRow kTraversalNoProgress{.name = "no-progress",
                                       .description = phrase_en::legacy_alias_disable_traversal_echo};
constexpr ViewRow kHumanReadable{.name = "human-readable", .description = phrase_en::render_human_readable_sizes};
constexpr ViewRow kVersionId{.name = "version-id", .description = phrase_en::object_version_id};
// The records hold the path as optional because --bucket and --key can name the object instead.
// The tables that place this row leave those two out, so the row is marked required: it stands for
// the target as a whole.
constexpr ViewRow kObjectPath{.name = "path", .required = true, .description = "zub://bucket/key"};

// Rows that several tables word alike.
constexpr ViewRow kZubBucket{.name = "bucket", .description = phrase_en::bucket_name_zub_bucket};
// Not marked required, because ls may run without a target and then lists the buckets.
constexpr ViewRow kBucketOrPrefixPath{.name = "path", .description = "zub://bucket or zub://bucket/prefix"};
constexpr ViewRow kKeyOrPrefixPath{.name = "path", .required = true, .description = "zub://bucket/key or prefix"};

// The order of the entries is the order shown. An entry with a name and no description, such as
// checkpoint-dir, only fixes the place and keeps the parser's text. Options not named here are
// slotted in after the option declared before them: include, for example, is neither in this table
// nor in kCpLeftOut, so it still appears.
constexpr ViewRow kCpDescribeRows[] = {
    kTransferSource,
    kTransferDestination,
    kRecursive,
    {.name = "checkpoint-dir"},
    kBatchConcurrency,
    kRecursiveListMode,
    kTransferStorageClass,
    kObjectAcl,
    kMeta,
    kReportPath,
    kManifestPath,
    kNoManifest,
    kListEcho,
    kProgress,
    {.name = "force", .description = "Confirm overwrite or destructive side effects"},
    describe_row(shared_args::kCheckpoint),
};
// Joins the placed rows with the names to hide. The declarations below keep the address of such a
// table, which is valid for the whole run because a namespace-scope constant has static storage; a
// table built inside a function would leave a dangling pointer.
constexpr ParameterView kCpDescribeTable{kCpDescribeRows, kCpLeftOut};
// cp's rows without the two checkpoint entries. mv has no --checkpoint at all, while
// checkpoint-dir belongs to the common options and so still shows, with the parser's text and at
// the parser's place.
constexpr ViewRow kMvDescribeRows[] = {
    kTransferSource,
    kTransferDestination,
    kRecursive,
    kBatchConcurrency,
    kRecursiveListMode,
    kTransferStorageClass,
    kObjectAcl,
    kMeta,
    kReportPath,
    kManifestPath,
    kNoManifest,
    kListEcho,
    kProgress,
    {.name = "force", .description = "Confirm overwrite or destructive side effects"},
};
constexpr ParameterView kMvDescribeTable{kMvDescribeRows, kMvLeftOut};

// Source and destination have texts of their own, because sync takes a prefix where cp and mv take
// a key. delete and force stand next to each other since the second is needed with the first.
constexpr ViewRow kSyncDescribeRows[] = {
    {.name = "source", .description = "Local path or zub://bucket/prefix"},
    {.name = "destination", .description = "Local path or zub://bucket/prefix"},
    {.name = "delete", .description = "Delete extra destination entries"},
    {.name = "force", .description = "Required with --delete"},
    {.name = "size-only", .description = phrase_en::compare_size_only_2},
    {.name = "exact-timestamps", .description = phrase_en::require_exact_timestamp_match},
    kBatchConcurrency,
    kRecursiveListMode,
    kTransferStorageClass,
    kObjectAcl,
    kMeta,
    {.name = "bandwidth-limit", .description = "Bandwidth limit"},
    kReportPath,
    kManifestPath,
    kNoManifest,
    kListEcho,
    kProgress,
};
// Takes mv's list on purpose: kSyncLeftOut would also name bandwidth-limit, for which this table
// has a row.
constexpr ParameterView kSyncDescribeTable{kSyncDescribeRows, kMvLeftOut};

// Only two of mb's options are worded here. No names are left out, so region, acl and the rest
// follow with their parser texts.
constexpr ViewRow kMbDescribeRows[] = {
    kZubBucket,
    {.name = "storage-class",
     .description = "Bucket storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, "
                    "ARCHIVE, DEEP_COLD_ARCHIVE"},
};
constexpr ParameterView kMbDescribeTable{kMbDescribeRows};

// A table with a single row still shows the whole command: --force is not named and not left out,
// so it comes from the parser row.
constexpr ViewRow kRbDescribeRows[] = {
    kZubBucket,
};
constexpr ParameterView kRbDescribeTable{kRbDescribeRows};

// `.own` marks the content-type row as belonging to the table itself. MkdirArgs has no such
// member, so there is no parser row from which the entry could take its text or place, and it must
// state its location, its required mark and its description in full.
constexpr ViewRow kMkdirDescribeRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket/folder/"},
    {.name = "bucket", .description = phrase_en::bucket_name_path_omitted},
    {.name = "key", .description = phrase_en::folder_key_bucket_used},
    // Not an option: the fixed header of every folder marker.
    {.name = "content-type", .location = P::Header, .required = true,
     .description = "Fixed application/x-directory for created folder markers", .own = true},
};
constexpr ParameterView kMkdirDescribeTable{kMkdirDescribeRows};

// include is named without a text to fix its place after no-manifest. exclude is not named, so it
// follows the option declared before it. The manifest row has a text of its own because rm writes
// a list of planned deletes, not of transfers.
constexpr ViewRow kRmDescribeRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket/key or zub://bucket/prefix"},
    kRecursive,
    {.name = "recursive-delete-mode", .description = phrase_en::hns_only_recursive_delete_strategy},
    {.name = "force", .description = "Required for destructive execution"},
    kBatchConcurrency,
    kRecursiveListMode,
    kReportPath,
    {.name = "manifest-path", .description = phrase_en::planned_delete_manifest_path},
    kNoManifest,
    {.name = "include"},
    kListEcho,
    kProgress,
};
// RmArgs carries all_versions and include_uploads, but this list hides both from the describe
// document, and the capability table below does the same. A new switch of rm shows in both
// documents until it is named in the list.
constexpr ParameterView kRmDescribeTable{kRmDescribeRows, kRmLeftOut};

constexpr ViewRow kLsDescribeRows[] = {
    kBucketOrPrefixPath,
    kHumanReadable,
    {.name = "columns", .description = phrase_en::comma_separated_table_csv_columns},
    {.name = "manifest-path", .description = phrase_en::optional_listing_manifest_path},
};
constexpr ParameterView kLsDescribeTable{kLsDescribeRows, kTargetLeftOut};

// version-id is not in the left-out list, so it appears after the path with its parser text.
constexpr ViewRow kStatDescribeRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket or zub://bucket/key"},
};
constexpr ParameterView kStatDescribeTable{kStatDescribeRows, kTargetLeftOut};

// max-depth, cost and list-concurrency are not worded here and keep their parser texts. The
// capability table of du words max-depth as well, so the two tables cannot be merged.
constexpr ViewRow kDuDescribeRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket or zub://bucket/prefix"},
    kHumanReadable,
    {.name = "top-k", .description = "Number of largest and oldest object samples to keep"},
    {.name = "storage-price", .description = phrase_en::override_storage_price_class_price},
    {.name = "manifest-path", .description = phrase_en::optional_traversed_object_manifest_path},
    kTraversalListEcho,
    kTraversalNoListEcho,
    kTraversalProgress,
    kTraversalNoProgress,
};
constexpr ParameterView kDuDescribeTable{kDuDescribeRows, kTargetLeftOut};

// The storage-class filter of FindArgs has no row here; it shows through its parser row.
constexpr ViewRow kFindDescribeRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket/prefix"},
    {.name = "name", .description = phrase_en::name_glob_substring},
    {.name = "size", .description = "Size predicate, e.g. +1GB"},
    {.name = "mtime", .description = phrase_en::modified_time_predicate},
    {.name = "manifest-path", .description = phrase_en::optional_matched_object_manifest_path},
    kTraversalListEcho,
    kTraversalNoListEcho,
    kTraversalProgress,
    kTraversalNoProgress,
};
constexpr ParameterView kFindDescribeTable{kFindDescribeRows, kTargetLeftOut};

constexpr ViewRow kCatDescribeRows[] = {
    kObjectPath,
    {.name = "range", .description = phrase_en::http_range},
    kVersionId,
};
constexpr ParameterView kCatDescribeTable{kCatDescribeRows, kTargetLeftOut};

// acl and no-clobber come from their parser rows. The capability table words acl itself, which is
// one reason why put needs two tables.
constexpr ViewRow kPutDescribeRows[] = {
    kObjectPath,
    {.name = "content-type", .description = phrase_en::content_type_uploaded_object_2},
    {.name = "storage-class",
     .description = "Storage class for qo-zub stdin uploads; QuillZUB zub put rejects this override. Allowed: "
                    "STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
    kMeta,
    {.name = "multipart-threshold",
     .description = "Stdin size threshold for multipart upload; data is uploaded after stdin EOF"},
    kProgress,
};
constexpr ParameterView kPutDescribeTable{kPutDescribeRows, kTargetLeftOut};

constexpr ViewRow kPresignDescribeRows[] = {
    kObjectPath,
    {.name = "expires", .description = phrase_en::url_expiration_seconds_2},
    {.name = "method", .description = phrase_en::http_method},
};
constexpr ParameterView kPresignDescribeTable{kPresignDescribeRows, kTargetLeftOut};

// days is not placed, so it shows where the parser declares it. Three texts depart from the shared
// rows, those of manifest-path, no-manifest and batch-concurrency, because they speak of restores
// and not of transfers.
constexpr ViewRow kRestoreDescribeRows[] = {
    kKeyOrPrefixPath,
    {.name = "recursive", .description = phrase_en::restore_prefix_recursively},
    {.name = "manifest", .description = phrase_en::manifest_file_path},
    kInclude,
    kExclude,
    {.name = "tier", .description = phrase_en::restore_tier},
    kReportPath,
    {.name = "manifest-path", .description = phrase_en::planned_restore_manifest_path},
    {.name = "no-manifest", .description = phrase_en::disable_planned_restore_manifest_output},
    {.name = "batch-concurrency", .description = phrase_en::maximum_files_items_running_concurrently_5},
    kRecursiveListMode,
    {.name = "force", .description = phrase_en::required_recursive_manifest_restore},
    kListEcho,
    kProgress,
};
constexpr ParameterView kRestoreDescribeTable{kRestoreDescribeRows, kTargetLeftOut};


// ---- the curated capability rows ----

constexpr ViewRow kCapSource{.name = "source", .description = phrase_en::source_local_path_zub_uri};
constexpr ViewRow kCapDestination{.name = "destination", .description = phrase_en::destination_local_path_zub_uri};
constexpr ViewRow kCapCheckpointDir = capability_row(shared_args::kCheckpointDir);
constexpr ViewRow kCapBatchConcurrency = capability_row(shared_args::kBatchConcurrency);
constexpr ViewRow kCapStorageClass{.name = "storage-class", .description = phrase_en::storage_class_qo_zub_uploads_2};
constexpr ViewRow kCapAcl{.name = "acl", .description = phrase_en::target_object_acl_zub_uploads_2};
constexpr ViewRow kCapMeta{.name = "meta", .description = phrase_en::custom_object_metadata_key_value};
constexpr ViewRow kCapReportPath = capability_row(shared_args::kReportPath);
constexpr ViewRow kCapManifestPath = capability_row(shared_args::kManifestPath);
constexpr ViewRow kCapNoManifest = capability_row(shared_args::kNoManifest);
constexpr ViewRow kCapListEcho = capability_row(shared_args::kListEcho);
constexpr ViewRow kCapProgress = capability_row(shared_args::kProgress);
constexpr ViewRow kCapRecursive{.name = "recursive", .description = phrase_en::enable_recursive_transfer};
// The force texts differ by command because the flag does: here it allows an overwrite, for sync
// it is needed for the delete set, and for restore it is needed for batches.
constexpr ViewRow kCapTransferForce{.name = "force", .description = phrase_en::allow_overwrite_destructive_behavior};

// mv has cp's rows less --checkpoint, which it does not take.
constexpr ViewRow kCpCapabilityRows[] = {
    kCapSource,
    kCapDestination,
    kCapRecursive,
    capability_row(shared_args::kCheckpoint),
    kCapCheckpointDir,
    kCapBatchConcurrency,
    kRecursiveListMode,
    kCapStorageClass,
    kCapAcl,
    kCapMeta,
    kCapReportPath,
    kCapManifestPath,
    kCapNoManifest,
    kCapListEcho,
    kCapProgress,
    kCapTransferForce,
};
constexpr ParameterView kCpCapabilityTable{kCpCapabilityRows, kCpLeftOut};
// Keep the order in step with cp's table above when a transfer option is added, since the two
// documents are read side by side. The left-out list differs from cp's by the two options that
// MvArgs does not have.
constexpr ViewRow kMvCapabilityRows[] = {
    kCapSource,
    kCapDestination,
    kCapRecursive,
    kCapCheckpointDir,
    kCapBatchConcurrency,
    kRecursiveListMode,
    kCapStorageClass,
    kCapAcl,
    kCapMeta,
    kCapReportPath,
    kCapManifestPath,
    kCapNoManifest,
    kCapListEcho,
    kCapProgress,
    kCapTransferForce,
};
constexpr ParameterView kMvCapabilityTable{kMvCapabilityRows, kMvLeftOut};

// Used by both the capability and the describe declaration of cp. An entry with a slash names two
// calls of which one is made, depending on whether the target is one object or a prefix.
constexpr std::string_view kCpApis[] = {
    "HeadObject/ListObjects",
    "GetObject",
    "PutObject",
    "CopyObject",
};
// Guards are texts for the reader; nothing in this file enforces them. A change to how downloads,
// uploads or copies behave must therefore be carried over by hand, here and in the shorter
// kCpDescribeGuards.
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
// Each entry is the tail of a command line, with its leading space, and not a complete command.
// The backticks belong to the query language, where they quote a literal value, so they must
// survive any rewording. mv's capability uses this list too.
constexpr std::string_view kCpFilters[] = {
    " ... --query 'data.transfers[?status==`failed`].key'",
    " ... --query 'data.summary.total_bytes'",
};
// An array of one, which lets it be handed over as a list of rows; the describe declaration below
// takes its description from element 0. The risk here is a fixed rating of the command, while the
// describe risk depends on the flags given. The method is left empty because the listed calls both
// read and write. `order` is 0 and goes up by one per command, to 14 for restore.
constexpr CapabilityDecl kCpCapability[] = {
    {.order = 0, .verb = "", .layer = L::HighLevel, .description = phrase_en::copy_local_files_objects_prefixes, .risk = R::Medium, .apis = kCpApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kCpCapabilityTable,
     .body_contract = {}, .guards = kCpGuards, .examples = kCpExamples, .related = kCpRelated, .guidance = kCpGuidance, .output_filters = kCpFilters},
};

constexpr std::string_view kMvApis[] = {
    "HeadObject/ListObjects",
    "GetObject",
    "PutObject",
    "DeleteObject",
};
// The second entry states the rule that makes a failed move harmless to the source: the delete is
// issued after the destination write has succeeded. Reordering the two phases would make this text
// false.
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
// Rated Critical where cp is Medium, because a move ends by deleting its source. The query
// examples are cp's, since both report transfers in the same shape.
constexpr CapabilityDecl kMvCapability[] = {
    {.order = 1, .verb = "", .layer = L::HighLevel, .description = phrase_en::move_files_objects_copy_plus_sentence, .risk = R::Critical, .apis = kMvApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kMvCapabilityTable,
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
// No recursive row, for the same reason as in the describe table. The direct capability_row calls
// give the same values as the kCap constants that cp and mv use, so either spelling may be used
// when a row is added.
constexpr ViewRow kSyncCapabilityRows[] = {
    kCapSource,
    kCapDestination,
    {.name = "delete", .description = phrase_en::delete_destination_extras},
    {.name = "force", .description = phrase_en::required_delete_set},
    {.name = "size-only", .description = phrase_en::compare_size_only_2},
    {.name = "exact-timestamps", .description = phrase_en::require_exact_timestamp_match},
    capability_row(shared_args::kCheckpointDir),
    capability_row(shared_args::kBatchConcurrency),
    kRecursiveListMode,
    kCapStorageClass,
    kCapAcl,
    kCapMeta,
    capability_row(shared_args::kReportPath),
    capability_row(shared_args::kManifestPath),
    capability_row(shared_args::kNoManifest),
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kProgress),
};
// bandwidth-limit has no row above and is hidden by this list, so it is missing from the
// capabilities document although the describe document shows it.
constexpr ParameterView kSyncCapabilityTable{kSyncCapabilityRows, kSyncLeftOut};
constexpr GuidanceNote kSyncGuidance[] = {
    {"sync_matrix",
     phrase_en::lists_both_sides_transfers_changed},
};
constexpr std::string_view kSyncFilters[] = {
    " ... --query 'data.summary'",
    " ... --query 'data.changes[?action==`upload`].key'",
};
// Rated Critical for the worst case, a run with --delete. The describe risk of a run without it is
// only Medium, so the two ratings differ by design and should not be aligned.
constexpr CapabilityDecl kSyncCapability[] = {
    {.order = 2, .verb = "", .layer = L::HighLevel, .description = phrase_en::synchronize_source_destination_sentence, .risk = R::Critical, .apis = kSyncApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kSyncCapabilityTable,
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
// Words acl and az-redundancy in addition to the two rows of the describe table; region and the
// remaining options come from the parser.
constexpr ViewRow kMbCapabilityRows[] = {
    kZubBucket,
    {.name = "storage-class", .description = phrase_en::bucket_storage_class},
    {.name = "acl", .description = phrase_en::bucket_acl},
    {.name = "az-redundancy", .description = phrase_en::az_redundancy_mode},
};
constexpr ParameterView kMbCapabilityTable{kMbCapabilityRows};
// MbArgs has no force member, which is why supports_force is false. guidance and output_filters
// are not named and so take the defaults of the type.
constexpr CapabilityDecl kMbCapability[] = {
    {.order = 3, .verb = "", .layer = L::HighLevel, .description = phrase_en::create_bucket_optional_storage_class, .risk = R::Low, .apis = kMbApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kMbCapabilityTable,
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
constexpr ViewRow kRbCapabilityRows[] = {
    kZubBucket,
};
constexpr ParameterView kRbCapabilityTable{kRbCapabilityRows};
// A note is a pair of a short key and a text. The key recursive_delete is used by rm's guidance as
// well, with another text, so a lookup by key has to stay within one command.
constexpr GuidanceNote kRbGuidance[] = {
    {"recursive_delete",
     phrase_en::bucket_deletion_only_calls_deletebucket},
};
constexpr std::string_view kRbFilters[] = {
    " ... --dry-run --query 'data.impact'",
};
constexpr CapabilityDecl kRbCapability[] = {
    {.order = 4, .verb = "", .layer = L::HighLevel, .description = phrase_en::remove_empty_bucket_use_qo, .risk = R::Critical, .apis = kRbApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kRbCapabilityTable,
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
// The fixed content-type header of the describe table is not repeated, because this table holds
// only things the user can give.
constexpr ViewRow kMkdirCapabilityRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket/folder/"},
    {.name = "bucket", .description = phrase_en::bucket_name_path_omitted},
    {.name = "key", .description = phrase_en::folder_key_bucket_used},
};
constexpr ParameterView kMkdirCapabilityTable{kMkdirCapabilityRows};
// body_contract tells what is sent when no option describes it. Here a key such as `folder`
// becomes `folder/` and the object has zero bytes; without the slash the marker would be an
// ordinary object name.
constexpr CapabilityDecl kMkdirCapability[] = {
    {.order = 5, .verb = "", .layer = L::HighLevel, .description = phrase_en::create_folder_sentence, .risk = R::Medium, .apis = kMkdirApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = false, .parameters = &kMkdirCapabilityTable,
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
// force comes last here but fourth in the describe table, and include has no place of its own, so
// the order of the two documents differs for rm.
constexpr ViewRow kRmCapabilityRows[] = {
    kKeyOrPrefixPath,
    {.name = "recursive", .description = phrase_en::apply_operation_recursively},
    {.name = "recursive-delete-mode", .description = phrase_en::hns_only_recursive_delete_strategy},
    capability_row(shared_args::kBatchConcurrency),
    kRecursiveListMode,
    capability_row(shared_args::kReportPath),
    {.name = "manifest-path", .description = phrase_en::planned_delete_manifest_path},
    capability_row(shared_args::kNoManifest),
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kProgress),
    {.name = "force", .description = phrase_en::required_destructive_batch_operations},
};
constexpr ParameterView kRmCapabilityTable{kRmCapabilityRows, kRmLeftOut};
// Several notes may stand in one list, each under its own key; the keys must differ within a
// command to remain tellable apart.
constexpr GuidanceNote kRmGuidance[] = {
    {"target_scope",
     phrase_en::rm_accepts_object_prefix_targets},
    {"destructive_guard",
     phrase_en::critical_delete_paths_require_force},
    {"recursive_delete",
     phrase_en::recursive_prefix_deletes_list_objects},
};
// Uses rb's filter list, as both commands show their effect through a dry run. The rating is
// Critical whatever the target, so deleting one key counts the same as deleting a prefix.
constexpr CapabilityDecl kRmCapability[] = {
    {.order = 6, .verb = "", .layer = L::HighLevel, .description = phrase_en::delete_object_prefix, .risk = R::Critical, .apis = kRmApis, .endpoint_kind = "DataPlane", .method = "DELETE",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kRmCapabilityTable,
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
constexpr ViewRow kLsCapabilityRows[] = {
    kBucketOrPrefixPath,
    kHumanReadable,
    {.name = "columns", .description = phrase_en::comma_separated_table_csv_columns},
    {.name = "manifest-path", .description = phrase_en::optional_listing_manifest_path},
};
constexpr ParameterView kLsCapabilityTable{kLsCapabilityRows, kTargetLeftOut};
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
// supports_pipe is set for more commands than `.pipes` in the describe declarations, which only
// cat and put set. The two flags are separate and must be maintained separately.
constexpr CapabilityDecl kLsCapability[] = {
    {.order = 7, .verb = "", .layer = L::HighLevel, .description = phrase_en::list_buckets_objects_sentence, .risk = R::Low, .apis = kLsApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kLsCapabilityTable,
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
constexpr ViewRow kStatCapabilityRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket or zub://bucket/key"},
};
constexpr ParameterView kStatCapabilityTable{kStatCapabilityRows, kTargetLeftOut};
constexpr CapabilityDecl kStatCapability[] = {
    {.order = 8, .verb = "", .layer = L::HighLevel, .description = phrase_en::show_bucket_object_metadata_sentence, .risk = R::Low, .apis = kStatApis, .endpoint_kind = "DataPlane", .method = "HEAD",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kStatCapabilityTable,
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
// path is kBucketOrPrefixPath and the text of human-readable speaks of the total size, so these
// rows are not the describe rows in another order. The four traversal rows are shared with the
// describe table.
constexpr ViewRow kDuCapabilityRows[] = {
    kBucketOrPrefixPath,
    {.name = "human-readable", .description = phrase_en::render_human_readable_total_size},
    {.name = "max-depth", .description = phrase_en::maximum_directory_aggregation_depth},
    {.name = "top-k", .description = phrase_en::number_largest_oldest_object_samples_2},
    {.name = "storage-price", .description = phrase_en::override_storage_price_class_price},
    {.name = "manifest-path", .description = phrase_en::optional_traversed_object_manifest_path},
    kTraversalListEcho,
    kTraversalNoListEcho,
    kTraversalProgress,
    kTraversalNoProgress,
};
constexpr ParameterView kDuCapabilityTable{kDuCapabilityRows, kTargetLeftOut};
constexpr CapabilityDecl kDuCapability[] = {
    {.order = 9, .verb = "", .layer = L::HighLevel, .description = phrase_en::calculate_object_size_statistics_prefix_sentence, .risk = R::Low, .apis = kDuApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kDuCapabilityTable,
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
// name and size are worded differently from the describe table, while mtime and the manifest row
// share one text in both.
constexpr ViewRow kFindCapabilityRows[] = {
    {.name = "path", .required = true, .description = "zub://bucket/prefix"},
    {.name = "name", .description = phrase_en::name_glob},
    {.name = "size", .description = phrase_en::size_predicate},
    {.name = "mtime", .description = phrase_en::modified_time_predicate},
    {.name = "manifest-path", .description = phrase_en::optional_matched_object_manifest_path},
    kTraversalListEcho,
    kTraversalNoListEcho,
    kTraversalProgress,
    kTraversalNoProgress,
};
constexpr ParameterView kFindCapabilityTable{kFindCapabilityRows, kTargetLeftOut};
constexpr CapabilityDecl kFindCapability[] = {
    {.order = 10, .verb = "", .layer = L::HighLevel, .description = phrase_en::find_objects_name_size_mtime_2_sentence, .risk = R::Low, .apis = kFindApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kFindCapabilityTable,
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
constexpr ViewRow kCatCapabilityRows[] = {
    kObjectPath,
    {.name = "range", .description = phrase_en::http_range},
    kVersionId,
};
constexpr ParameterView kCatCapabilityTable{kCatCapabilityRows, kTargetLeftOut};
// Applies to JSON output: cat otherwise streams the raw body, and a raw body has no `data.content`
// that a query could pick.
constexpr std::string_view kCatFilters[] = {
    " zub://bucket/key --output json --query 'data.content'",
};
constexpr CapabilityDecl kCatCapability[] = {
    {.order = 11, .verb = "", .layer = L::HighLevel, .description = phrase_en::stream_object_content_stdout, .risk = R::Low, .apis = kCatApis, .endpoint_kind = "DataPlane", .method = "GET",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kCatCapabilityTable,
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
// Only seven options are worded. no-clobber is neither placed nor left out, so it follows from the
// parser row.
constexpr ViewRow kPutCapabilityRows[] = {
    kObjectPath,
    {.name = "content-type", .description = phrase_en::content_type_uploaded_object_2},
    {.name = "storage-class", .description = phrase_en::storage_class_qo_zub_stdin_2},
    {.name = "acl", .description = phrase_en::target_object_acl},
    kCapMeta,
    {.name = "multipart-threshold", .description = phrase_en::stdin_size_threshold_multipart_upload},
    capability_row(shared_args::kProgress),
};
constexpr ParameterView kPutCapabilityTable{kPutCapabilityRows, kTargetLeftOut};
// supports_force is false because PutArgs has no force member. The body contract explains how the
// upload is started and cancelled, since the end of stdin is what submits it: a terminal user who
// presses Ctrl+C loses the upload and does not finish it.
constexpr CapabilityDecl kPutCapability[] = {
    {.order = 12, .verb = "", .layer = L::HighLevel, .description = phrase_en::upload_stdin_object_upload_starts, .risk = R::Medium, .apis = kPutApis, .endpoint_kind = "DataPlane", .method = "PUT",
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kPutCapabilityTable,
     .body_contract = "Reads stdin until EOF; interactive terminals submit with Ctrl+D on Unix/macOS or Ctrl+Z then Enter on Windows. Ctrl+C cancels instead of uploading. Input below --multipart-threshold uses PutObject, larger input is uploaded with multipart upload parts.", .guards = kPutGuards, .examples = kPutExamples, .related = kPutRelated},
};

// Names a signing scheme and not a service call. The URL is signed locally, so no request is sent
// and the method below stays empty.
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
constexpr ViewRow kPresignCapabilityRows[] = {
    kObjectPath,
    {.name = "expires", .description = phrase_en::url_expiration_seconds_2},
    {.name = "method", .description = phrase_en::http_method},
};
constexpr ParameterView kPresignCapabilityTable{kPresignCapabilityRows, kTargetLeftOut};
// Medium although nothing is changed: until it expires, the URL gives its holder the signed access
// without further credentials.
constexpr CapabilityDecl kPresignCapability[] = {
    {.order = 13, .verb = "", .layer = L::HighLevel, .description = phrase_en::generate_presigned_url_object_access, .risk = R::Medium, .apis = kPresignApis, .endpoint_kind = "DataPlane", .method = {},
     .supports_describe = true, .supports_dry_run = true, .supports_force = false, .supports_pipe = true, .parameters = &kPresignCapabilityTable,
     .body_contract = {}, .guards = kPresignGuards, .examples = kPresignExamples, .related = kPresignRelated},
};

constexpr std::string_view kRestoreApis[] = {
    "ListObjects",
    "RestoreObject",
};
// The order matters. The describe declaration of restore takes the first entry only, so an entry
// put in front of it would replace the guard shown there, while entries added at the end appear in
// the capabilities document alone.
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
// days has a name and no text, which puts it between manifest and tier with the parser's wording.
// In the describe table it is not placed at all.
constexpr ViewRow kRestoreCapabilityRows[] = {
    kKeyOrPrefixPath,
    {.name = "recursive", .description = phrase_en::restore_prefix_recursively},
    {.name = "manifest", .description = phrase_en::manifest_file_path},
    {.name = "days"},
    {.name = "tier", .description = phrase_en::restore_tier},
    capability_row(shared_args::kInclude),
    capability_row(shared_args::kExclude),
    {.name = "force", .description = phrase_en::required_recursive_manifest_restore},
    capability_row(shared_args::kReportPath),
    {.name = "batch-concurrency", .description = phrase_en::maximum_files_items_running_concurrently_5},
    kRecursiveListMode,
    {.name = "manifest-path", .description = phrase_en::planned_restore_manifest_path},
    {.name = "no-manifest", .description = phrase_en::disable_planned_restore_manifest_output},
    capability_row(shared_args::kListEcho),
    capability_row(shared_args::kProgress),
};
constexpr ParameterView kRestoreCapabilityTable{kRestoreCapabilityRows, kRestoreLeftOut};
constexpr GuidanceNote kRestoreGuidance[] = {
    {"batch",
     phrase_en::single_object_default_recursive_manifest},
};
// High stands for the batch forms. A restore of one object comes out as Medium in the describe
// risk below.
constexpr CapabilityDecl kRestoreCapability[] = {
    {.order = 14, .verb = "", .layer = L::HighLevel, .description = phrase_en::restore_archived_objects_including, .risk = R::High, .apis = kRestoreApis, .endpoint_kind = "DataPlane", .method = "POST",
     .supports_describe = true, .supports_dry_run = true, .supports_force = true, .supports_pipe = false, .parameters = &kRestoreCapabilityTable,
     .body_contract = "Restore job options are generated from flags; batch source may come from --manifest.", .guards = kRestoreGuards, .examples = kRestoreExamples, .related = kRestoreRelated, .guidance = kRestoreGuidance},
};

// clang-format on

// ---- the high-level describe facts and the capabilities document's semantics ----

RiskLevel low_risk(const CommandArgs&) { return R::Low; }
// The fixed-risk functions ignore the arguments but keep the parameter, because `.risk` takes a
// callable with this signature. Commands whose risk depends on a flag pass a captureless lambda
// instead.
RiskLevel medium_risk(const CommandArgs&) { return R::Medium; }
RiskLevel critical_risk(const CommandArgs&) { return R::Critical; }

// Applies `f` to the record of type T inside the command arguments. `f` must accept a const T& and
// return a RiskLevel; the callers below name the record of the command whose declaration they fill
// in.
template <class T, class F>
RiskLevel risk_of(const CommandArgs& a, F f) {
    // Taking the address makes get_if return a null pointer on a mismatch, where std::get would
    // throw. The match is on the exact alternative: a variant that holds an MvArgs does not match
    // CpArgs, although both derive from TransferArgs.
    const auto* r = std::get_if<T>(&a);
    // Arguments of another command are rated Low without an error, so a wrong T would quietly
    // understate the risk. With T = SyncArgs and a variant holding an RmArgs, for example, the
    // result is Low and `f` is not called.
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
// `cp a b` comes out as Low and `cp a b --force` as Medium, which equals the fixed rating in
// kCpCapability. The description is read from that row, so the two documents cannot drift apart in
// it. No deletes are named in the effect, and no confirmation either.
constexpr DescribeDecl kCpDescribe{
    .description = kCpCapability[0].description, .guards = kCpDescribeGuards, .apis = kCpApis,
    .parameters = &kCpDescribeTable, .output_filters = kCpDescribeFilters,
    // Overwriting is the only side effect a copy can have.
    .risk = [](const CommandArgs& a) { return risk_of<CpArgs>(a, [](const CpArgs& c) { return c.force ? R::Medium : R::Low; }); },
    .effect = {.reads = true, .writes = true}, .stops_on_interrupt = true, .has_driver = true};
constexpr std::string_view kCpSemantics[] = {
    "local path -> zub://bucket/key uploads with PutObject or multipart upload",
    "zub://bucket/key -> local path downloads with GetObject and atomic local persist",
    "zub://bucket/key -> zub://bucket/key copies with CopyObject or multipart copy",
    "checkpoint identity includes source, destination, file metadata, part size, profile, and endpoint",
};

// Shorter than kMvGuards, but the second entry makes the same promise about the source; if the
// order of the two phases changes, both lists have to change.
constexpr std::string_view kMvDescribeGuards[] = {
    "copy phase follows cp consistency guards",
    "source delete happens only after destination write confirmation",
};
constexpr DescribeDecl kMvDescribe{.description = kMvCapability[0].description, .guards = kMvDescribeGuards,
                                   .apis = kMvApis,
                                   .parameters = &kMvDescribeTable,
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
// Deletes are marked WhenDestructive and not Always, which matches the risk function: without
// --delete nothing is removed. The confirmation names the destination, because that is the side
// that loses objects, while the impact is worked out from the source.
constexpr DescribeDecl kSyncDescribe{
    .description = kSyncCapability[0].description, .guards = kSyncDescribeGuards, .apis = kSyncApis,
    .parameters = &kSyncDescribeTable, .output_filters = kSyncDescribeFilters,
    // Only --delete removes anything.
    .risk = [](const CommandArgs& a) {
        // With `--delete` the result is Critical, without it Medium. A plain sync does not fall to
        // Low as a plain cp does, since it may overwrite changed objects without any further flag.
        // `force` plays no part here; the guard handles it.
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

// Shares its guards with the capability row, so an edit of kMbGuards shows in both documents. The
// effect is a write only, and no confirmation is asked for.
constexpr DescribeDecl kMbDescribe{.description = kMbCapability[0].description, .guards = kMbGuards, .apis = kMbApis,
                                   .parameters = &kMbDescribeTable, .risk = low_risk,
    .effect = {.writes = true}};
constexpr std::string_view kMbSemantics[] = {
    "zub://bucket -> CreateBucket; optional ACL/storage-class settings are applied after creation"};

// Shared by rb and rm: both show what would be removed through a dry run.
constexpr std::string_view kRmDescribeFilters[] = {
    " ... --dry-run --query 'impact'",
};
constexpr std::string_view kRbDescribeGuards[] = {"bucket contents are not cleaned implicitly; use qo-zub rm first"};
// The description is a literal of its own and not kRbCapability[0].description, so a change of
// wording has to be made in both places. Confirmation and impact both refer to the bucket, the one
// thing this command removes.
constexpr DescribeDecl kRbDescribe{.description = "Remove an empty bucket.", .guards = kRbDescribeGuards,
                                   .apis = kRbApis,
                                   .parameters = &kRbDescribeTable,
                                   .output_filters = kRmDescribeFilters,
                                   .risk = critical_risk,
    .effect = {.deletes = PlanEffect::Deletes::Always},
    .confirms = DescribeDecl::Confirms::Bucket,
    .impact = DescribeDecl::Impact::Bucket};
constexpr std::string_view kRbSemantics[] = {
    "zub://bucket -> DeleteBucket; bucket must already be empty and critical deletes require confirmation"};

// Medium for every call, with or without --parents, as medium_risk does not look at the arguments.
constexpr DescribeDecl kMkdirDescribe{.description = kMkdirCapability[0].description, .guards = kMkdirGuards,
                                      .apis = kMkdirApis, .parameters = &kMkdirDescribeTable, .risk = medium_risk,
    .effect = {.writes = true}};
constexpr std::string_view kMkdirSemantics[] = {
    "zub://bucket/prefix -> PutObject for a zero-byte object normalized to a trailing slash"};

// critical_risk ignores the arguments, so --recursive does not raise the risk and a missing
// --force does not lower it. `.confirms` is not set and keeps the default of its type, although
// the semantics below speak of an exact --confirm of the target.
constexpr DescribeDecl kRmDescribe{.description = kRmCapability[0].description, .guards = kRmGuards,
                                   .apis = kRmApis,
                                   .parameters = &kRmDescribeTable,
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
// Only reads. The guards are a separate list from kLsGuards because this one speaks of a plan and
// the other of output.
constexpr DescribeDecl kLsDescribe{.description = kLsCapability[0].description, .guards = kLsDescribeGuards,
                                   .apis = kLsApis,
                                   .parameters = &kLsDescribeTable,
                                   .output_filters = kLsDescribeFilters,
                                   .risk = low_risk,
    .effect = {.reads = true}};
constexpr std::string_view kLsSemantics[] = {"no target -> ListBuckets",
                                             "zub://bucket[/prefix] -> ListObjects with pagination"};

// Does not set stops_on_interrupt, unlike du and find below: a stat is a single head request, with
// no traversal that could be halted midway.
constexpr DescribeDecl kStatDescribe{.description = kStatCapability[0].description, .guards = kStatGuards,
                                     .apis = kStatApis, .parameters = &kStatDescribeTable, .risk = low_risk,
    .effect = {.reads = true}};
constexpr std::string_view kStatSemantics[] = {"zub://bucket -> HeadBucket", "zub://bucket/key -> HeadObject"};

// Marked as stopping on interrupt because it walks a whole listing, which can take long on a large
// prefix.
constexpr DescribeDecl kDuDescribe{.description = kDuCapability[0].description, .guards = kDuGuards,
                                   .apis = kDuApis, .parameters = &kDuDescribeTable, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true};
constexpr std::string_view kDuSemantics[] = {
    "zub://bucket/prefix -> read-only ListObjects traversal with size, histogram, and optional cost summaries"};

constexpr DescribeDecl kFindDescribe{.description = kFindCapability[0].description, .guards = kFindGuards,
                                     .apis = kFindApis, .parameters = &kFindDescribeTable, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true};
constexpr std::string_view kFindSemantics[] = {
    "zub://bucket/prefix -> read-only ListObjects traversal filtered by name, size, mtime, and storage class"};

// `.pipes` is set because the object body itself goes to stdout, so ordinary messages must not be
// mixed into that stream.
constexpr DescribeDecl kCatDescribe{.description = kCatCapability[0].description, .guards = kCatGuards,
                                    .apis = kCatApis, .parameters = &kCatDescribeTable, .risk = low_risk,
    .effect = {.reads = true}, .stops_on_interrupt = true, .pipes = true};
constexpr std::string_view kCatSemantics[] = {"zub://bucket/key -> GetObject body streamed to stdout"};

// Three entries, not four: the first two literals have no comma between them and are joined into
// one text. A comma added there would split the sentence into two guards.
constexpr std::string_view kPutDescribeGuards[] = {
    "interactive stdin is submitted with EOF (Ctrl+D on Unix/macOS; Ctrl+Z then Enter on Windows), while Ctrl+C "
    "cancels the command",
    "stdin upload streams in bounded multipart chunks when input reaches multipart size",
    "each upload part carries a signed SHA256 payload hash and completion records the returned ETag",
};
// `.pipes` refers to the input here, as the body is read from stdin. A run that writes but does
// not delete needs no confirmation setting.
constexpr DescribeDecl kPutDescribe{.description = kPutCapability[0].description, .guards = kPutDescribeGuards,
                                    .apis = kPutApis, .parameters = &kPutDescribeTable, .risk = medium_risk,
    .effect = {.writes = true}, .has_driver = true, .pipes = true};
constexpr std::string_view kPutSemantics[] = {
    "stdin -> zub://bucket/key upload; multipart is used above the configured threshold"};

// The effect is a read although the method option may ask for a URL that writes: signing changes
// nothing by itself.
constexpr DescribeDecl kPresignDescribe{.description = kPresignCapability[0].description, .guards = kPresignGuards,
                                        .apis = kPresignApis, .parameters = &kPresignDescribeTable,
                                        .risk = medium_risk,
    .effect = {.reads = true}};
constexpr std::string_view kPresignSemantics[] = {
    "zub://bucket/key -> locally signed presigned URL without object mutation"};

// `first(1)` views the first element of kRestoreGuards without copying it; it requires at least
// one entry, so the list must not become empty. The view stays valid because the array has static
// storage.
constexpr DescribeDecl kRestoreDescribe{
    .description = kRestoreCapability[0].description,
    .guards = std::span<const std::string_view>(kRestoreGuards).first(1),
    .apis = kRestoreApis, .parameters = &kRestoreDescribeTable,
    // A batch restore costs retrieval fees on many objects at once.
    .risk = [](const CommandArgs& a) {
        // The manifest is an optional, so the test asks whether it was given and not whether it is
        // empty: `--manifest ""` still counts as a batch. A single key gives Medium;
        // `--recursive`, a manifest or both give High.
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
// Medium with no need for --force. It differs from force_required in the second flag alone, apart
// from the risk, and is used for cp, mb and restore. Commands that set no guard below keep the
// default of the type, which is not the same as naming this verdict.
constexpr GuardVerdict kNoForce{true, false, R::Medium};

// From here on the facts stand outside the unnamed namespace. A const object at namespace scope is
// still internal to its translation unit unless an extern declaration was seen first, so a new
// entry needs such a declaration before it can be used elsewhere. The facts refer to the tables
// above and own none of them.
const CommandFacts kCpFacts{.capability = kCpCapability, .describe = &kCpDescribe, .semantics = kCpSemantics,
                            .guard = kNoForce, .inferred_risk = R::Medium};
// Four ratings of one command that must not be unified: Critical in the capability row and in the
// describe risk, High for the guard and Medium for the inference.
const CommandFacts kMvFacts{.capability = kMvCapability, .describe = &kMvDescribe, .semantics = kMvSemantics,
                            .guard = force_required(R::High), .inferred_risk = R::Medium};
// For `sync a b` without --delete the describe risk is Medium, yet the verdict on the word is
// still High with force required. The guard's list judges the word and does not see the flags.
const CommandFacts kSyncFacts{.capability = kSyncCapability, .describe = &kSyncDescribe, .semantics = kSyncSemantics,
                              .guard = force_required(R::High), .inferred_risk = R::Medium};
// The capability row and the describe risk are both Low; only the word verdicts say Medium.
const CommandFacts kMbFacts{.capability = kMbCapability, .describe = &kMbDescribe, .semantics = kMbSemantics,
                            .guard = kNoForce, .inferred_risk = R::Medium};
// The one group, with rm, where capability, describe, guard and inference agree on Critical.
const CommandFacts kRbFacts{.capability = kRbCapability, .describe = &kRbDescribe, .semantics = kRbSemantics,
                            .guard = force_required(R::Critical), .inferred_risk = R::Critical};
// guard and inferred_risk are not named and so take the defaults of CommandFacts. Changing those
// defaults would change the verdict for mkdir, ls, stat, du, find, cat, put and presign at once.
const CommandFacts kMkdirFacts{.capability = kMkdirCapability, .describe = &kMkdirDescribe,
                               .semantics = kMkdirSemantics};
const CommandFacts kRmFacts{.capability = kRmCapability, .describe = &kRmDescribe, .semantics = kRmSemantics,
                            .guard = force_required(R::Critical), .inferred_risk = R::Critical};
const CommandFacts kLsFacts{.capability = kLsCapability, .describe = &kLsDescribe, .semantics = kLsSemantics};
const CommandFacts kStatFacts{.capability = kStatCapability, .describe = &kStatDescribe, .semantics = kStatSemantics};
const CommandFacts kDuFacts{.capability = kDuCapability, .describe = &kDuDescribe, .semantics = kDuSemantics};
const CommandFacts kFindFacts{.capability = kFindCapability, .describe = &kFindDescribe, .semantics = kFindSemantics};
const CommandFacts kCatFacts{.capability = kCatCapability, .describe = &kCatDescribe, .semantics = kCatSemantics};
// put writes objects but sets no guard, in keeping with PutArgs, which has no force member that
// could satisfy one.
const CommandFacts kPutFacts{.capability = kPutCapability, .describe = &kPutDescribe, .semantics = kPutSemantics};
const CommandFacts kPresignFacts{.capability = kPresignCapability, .describe = &kPresignDescribe,
                                 .semantics = kPresignSemantics};
// The verdict on the word asks for no force, although a batch restore needs it. A single-object
// restore must pass without the flag, and the word alone does not tell the two forms apart.
const CommandFacts kRestoreFacts{.capability = kRestoreCapability, .describe = &kRestoreDescribe,
                                 .semantics = kRestoreSemantics, .guard = kNoForce, .inferred_risk = R::Medium};

}  // namespace mirel::zub::cli

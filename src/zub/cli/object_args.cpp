#include "zub/cli/object_args.hpp"

#include <algorithm>
#include <iterator>

namespace mirel::zub::cli {

namespace {

using mirel::cli::ArgSpec;
using mirel::cli::ValueKind;

#define OPT(ident, flag, text) ArgSpec{.id = #ident, .long_name = flag, .value_name = #ident, .help = text}
#define REQ(ident, flag, text) \
    ArgSpec { .id = #ident, .long_name = flag, .value_name = #ident, .help = text, .required = true }
#define U64(ident, flag, text) \
    ArgSpec { .id = #ident, .long_name = flag, .value_name = #ident, .kind = ValueKind::U64, .help = text }
#define FLAG(ident, flag, text) ArgSpec{.id = #ident, .long_name = flag, .kind = ValueKind::Flag, .help = text}

constexpr ArgSpec kUri{.id = "uri", .value_name = "URI", .help = "Object path (zub://bucket/key or --bucket + --key)"};
constexpr ArgSpec kBucket = OPT(bucket, "bucket", "Bucket name");
constexpr ArgSpec kKey = OPT(key, "key", "Object key");
constexpr ArgSpec kBucketPos{.id = "bucket_pos", .value_name = "BUCKET_POS", .help = "Bucket URI (zub://bucket)"};
constexpr ArgSpec kBucketFlag{.id = "bucket_flag", .long_name = "bucket", .value_name = "BUCKET_FLAG",
                              .help = "Bucket name (flag style)"};
constexpr ArgSpec kVersion = OPT(version_id, "version-id", "Target object version");
constexpr ArgSpec kForce = FLAG(force, "force", "Confirm destructive delete before execution");
constexpr ArgSpec kTraffic = U64(traffic_limit, "traffic-limit", "Traffic limit in bps (x-traffic-limit)");
constexpr ArgSpec kIfMatch = OPT(if_match, "if-match", "If-Match condition");
constexpr ArgSpec kIfNoneMatch = OPT(if_none_match, "if-none-match", "If-None-Match condition");
constexpr ArgSpec kIfModified = OPT(if_modified_since, "if-modified-since", "If-Modified-Since condition");
constexpr ArgSpec kIfUnmodified = OPT(if_unmodified_since, "if-unmodified-since", "If-Unmodified-Since condition");
constexpr ArgSpec kContentType = OPT(content_type, "content-type", "Content type");
constexpr ArgSpec kContentMd5 = OPT(content_md5, "content-md5", "Content-MD5 header");
constexpr ArgSpec kStorageClass = OPT(storage_class, "storage-class", "Storage class");
constexpr ArgSpec kMeta = OPT(meta, "meta", "Custom metadata (key1=val1&key2=val2)");
constexpr ArgSpec kLockMode = OPT(object_lock_mode, "object-lock-mode", "Object lock mode");
constexpr ArgSpec kLockUntil =
    OPT(object_lock_retain_until_date, "object-lock-retain-until-date", "Object lock retain-until date");
constexpr ArgSpec kPersistent = OPT(persistent_headers, "persistent-headers", "Persistent headers list");
constexpr ArgSpec kEtagPattern = OPT(etag_pattern, "etag-pattern", "ETag pattern hint");
constexpr ArgSpec kTagging = OPT(tagging, "tagging", "Object tags (k1=v1&k2=v2)");
constexpr ArgSpec kRange = OPT(range, "range", "Range header (bytes=start-end)");
constexpr ArgSpec kReplicated = OPT(replicated_from, "replicated-from", "X-Replicated-From header");
constexpr ArgSpec kFromModular = OPT(from_modular, "from-modular", "X-From-Modular header");
constexpr ArgSpec kSource{.id = "source", .value_name = "SOURCE", .help = "Source object (zub://bucket/key)",
                          .required = true};
constexpr ArgSpec kDestination{.id = "destination", .value_name = "DESTINATION",
                               .help = "Destination object (zub://bucket/key)", .required = true};
#define ACL7                                                                                      \
    OPT(acl, "acl", "Canned ACL"), OPT(grant_full_control, "grant-full-control", "Grant full control"), \
        OPT(grant_read, "grant-read", "Grant read"),                                              \
        OPT(grant_read_non_list, "grant-read-non-list", "Grant read without list"),               \
        OPT(grant_read_acp, "grant-read-acp", "Grant read ACP"), OPT(grant_write, "grant-write", "Grant write"), \
        OPT(grant_write_acp, "grant-write-acp", "Grant write ACP")

constexpr ArgSpec kUpload[] = {kUri, kBucket, kKey,
                               OPT(body, "body", "Local file, - for standard input, or inline data"),
                               kContentType, kStorageClass, kMeta,
                               OPT(net_speed_test, "net-speed-test", "x-zub-net-speed-test marker"), ACL7, kTagging,
                               kLockMode, kLockUntil, kIfNoneMatch,
                               FLAG(forbid_overwrite, "forbid-overwrite", "Refuse to overwrite an existing object"),
                               kContentMd5, kTraffic, kPersistent, kEtagPattern};
constexpr ArgSpec kDownload[] = {
    kUri, kBucket, kKey, OPT(body, "body", "Output file (or - for stdout)"), kVersion, kRange, kIfModified,
    kIfUnmodified, kIfMatch, kIfNoneMatch, kTraffic,
    OPT(response_content_type, "response-content-type", "Response Content-Type override"),
    OPT(response_content_disposition, "response-content-disposition", "Response Content-Disposition override"),
    OPT(response_cache_control, "response-cache-control", "Response Cache-Control override"),
    OPT(response_expires, "response-expires", "Response Expires override"),
    ArgSpec{.id = "part_number", .long_name = "part-number", .value_name = "PART_NUMBER", .kind = ValueKind::U32,
            .help = "Read specific part number of multipart upload"},
    kReplicated, kFromModular};
constexpr ArgSpec kFormUpload[] = {kUri, kBucket, kKey, OPT(body, "body", "File to upload"), kContentType,
                                   kStorageClass, kMeta};
constexpr ArgSpec kCopy[] = {
    kSource, kDestination,
    OPT(source_version_id, "source-version-id", "Version of the source object"),
    OPT(range, "range", "Copy range"),
    OPT(copy_source_if_modified_since, "copy-source-if-modified-since", "Source modified-since condition"),
    OPT(copy_source_if_unmodified_since, "copy-source-if-unmodified-since", "Source unmodified-since condition"),
    kEtagPattern, OPT(metadata_directive, "metadata-directive", "Metadata directive"),
    OPT(tagging_directive, "tagging-directive", "Tagging directive"), OPT(unique_tag, "unique-tag", "Unique tag"),
    OPT(copy_source_last_modified, "copy-source-last-modified", "Copy source last modified"),
    OPT(data_id, "data-id", "Data ID"), OPT(finger_print, "finger-print", "Fingerprint"),
    OPT(internal_metadata_directive, "internal-metadata-directive", "Internal metadata directive"),
    OPT(crr_source_timestamp_nsec, "crr-source-timestamp-nsec", "CRR source timestamp (ns)"),
    OPT(crr_proxy, "crr-proxy", "CRR proxy"),
    OPT(crr_source_bucket_version_status, "crr-source-bucket-version-status", "CRR source bucket version status"),
    kLockMode, kLockUntil, kIfUnmodified, kIfNoneMatch, kIfMatch, kPersistent, kTagging, ACL7, kTraffic};
constexpr ArgSpec kDelete[] = {
    kUri, kBucket, kKey, kVersion, kForce, kFromModular,
    OPT(if_match_expires, "if-match-expires", "X-If-Match-Expires header"),
    OPT(last_modified, "last-modified", "Last-Modified header"),
    OPT(if_match_create_time, "if-match-create-time", "X-If-Match-CreateTime header"),
    OPT(if_match, "if-match", "If-Match header"), OPT(if_match_tags, "if-match-tags", "X-If-Match-Tags header"),
    OPT(if_match_access_time, "if-match-access-time", "X-If-Match-AccessTime header"),
    FLAG(lifecycle_directly_delete_versions, "lifecycle-directly-delete-versions",
         "x-lifecycle-directly-delete-versions header"),
    OPT(if_match_inode_id, "if-match-inode-id", "x-if-match-inode-id header"),
    OPT(parent_inode_id, "parent-inode-id", "x-parent-inode-id header"),
    FLAG(only_put_delete_marker, "only-put-delete-marker", "x-only-put-delete-marker header"),
    OPT(inner_properties_timestamp, "inner-properties-timestamp", "X-Inner-Properties-TimeStamp header"),
    OPT(inner_properties_timestamp_nsec, "inner-properties-timestamp-nsec",
        "X-Inner-Properties-TimeStampNsec header")};
constexpr ArgSpec kBatchDelete[] = {kBucketPos, kBucketFlag,
                                    REQ(keys, "keys", "Keys to delete (JSON array or comma-separated keys)"), kForce,
                                    FLAG(recursive, "recursive", "Recursive delete flag (queryRecursive)"),
                                    FLAG(skip_trash, "skip-trash", "Skip trash flag (querySkipTrash)"), kContentMd5};
constexpr std::string_view kListConflicts[] = {"bucket", "prefix"};
constexpr ArgSpec kList[] = {
    {.id = "uri", .value_name = "URI", .help = "Object list URI (zub://bucket or zub://bucket/prefix/)",
     .conflicts = kListConflicts},
    kBucket, OPT(prefix, "prefix", "Object prefix"), OPT(delimiter, "delimiter", "Delimiter"),
    ArgSpec{.id = "max_keys", .long_name = "max-keys", .value_name = "MAX_KEYS", .kind = ValueKind::U32,
            .help = "Maximum keys per response", .default_value = "1000"},
    OPT(continuation_token, "continuation-token", "Continuation token")};
constexpr ArgSpec kListVersions[] = {kBucketPos, kBucketFlag, OPT(prefix, "prefix", "Prefix filter"),
                                     OPT(key_marker, "key-marker", "Key marker of the page to fetch"),
                                     OPT(version_id_marker, "version-id-marker",
                                         "Version-id marker of the page to fetch")};
constexpr ArgSpec kHead[] = {kUri,     kBucket,      kKey,   kVersion,   kIfModified, kIfUnmodified,
                             kIfMatch, kIfNoneMatch, kRange, kReplicated, kFromModular};
constexpr ArgSpec kTarget[] = {kUri, kBucket, kKey};
constexpr ArgSpec kTargetVersion[] = {kUri, kBucket, kKey, kVersion};
constexpr ArgSpec kSetMeta[] = {kUri, kBucket, kKey, REQ(meta, "meta", "Metadata (JSON or key1=val1&key2=val2)"),
                                kVersion, OPT(unique_tag, "unique-tag", "Unique tag"), kContentType};
constexpr ArgSpec kSetTime[] = {kUri, kBucket, kKey, REQ(time, "time", "Timestamp (RFC3339 or Unix epoch)"),
                                OPT(modify_timestamp, "modify-timestamp", "Modify timestamp"),
                                OPT(modify_timestamp_ns, "modify-timestamp-ns", "Modify timestamp ns")};
constexpr ArgSpec kSetExpires[] = {kUri, kBucket, kKey,
                                   REQ(expires, "expires", "Expiration time (RFC3339 or Unix epoch)"), kVersion};
constexpr ArgSpec kAppend[] = {
    kUri, kBucket, kKey, REQ(body, "body", "Data to append: a local file path or inline data"),
    ArgSpec{.id = "offset", .long_name = "offset", .value_name = "OFFSET", .kind = ValueKind::U64,
            .help = "Append offset", .required = true},
    OPT(append_last_time, "append-last-time", "append-last-time query"), kVersion, kContentType, kContentMd5,
    OPT(content_sha256, "content-sha256", "x-content-sha256 header"),
    U64(decoded_content_length, "decoded-content-length", "x-decoded-content-length header"), kLockMode, kLockUntil,
    ACL7, kPersistent, kTraffic, kIfNoneMatch, kIfMatch};
constexpr ArgSpec kSealAppend[] = {kUri, kBucket, kKey, U64(offset, "offset", "Append offset"), kVersion, ACL7,
                                   kIfNoneMatch, kIfMatch};
constexpr ArgSpec kModify[] = {
    kUri, kBucket, kKey, REQ(body, "body", "Data to write: a local file path or inline data"),
    ArgSpec{.id = "offset", .long_name = "offset", .value_name = "OFFSET", .kind = ValueKind::U64,
            .help = "Modify offset", .required = true},
    kVersion, kContentType, kContentMd5, kTraffic, kIfNoneMatch, kIfMatch};
constexpr ArgSpec kRename[] = {
    kSource, kDestination, FLAG(recursive_mkdir, "recursive-mkdir", "Create missing parent directories"),
    FLAG(not_update_timestamp, "not-update-timestamp", "Keep the object's timestamp"),
    FLAG(forbid_overwrite, "forbid-overwrite", "Do not replace an existing destination"),
    OPT(trace_id, "trace-id", "X-Tracer-Traceid header")};
constexpr ArgSpec kRestore[] = {kUri, kBucket, kKey,
                                ArgSpec{.id = "days", .long_name = "days", .value_name = "DAYS",
                                        .kind = ValueKind::U32, .help = "Restore days", .default_value = "1"},
                                kVersion, kContentMd5};
constexpr ArgSpec kSetAcl[] = {
    kUri, kBucket, kKey,
    REQ(acl, "acl", "ACL value (private, public-read, public-read-write, authenticated-read)"), kVersion};
constexpr ArgSpec kSetTagging[] = {kUri, kBucket, kKey, REQ(tags, "tags", "Tags (JSON or key1=val1&key2=val2)")};
constexpr ArgSpec kDeleteTagging[] = {kUri, kBucket, kKey, kForce};
constexpr ArgSpec kLink[] = {kUri, kBucket, kKey, REQ(source_key, "source-key", "Source object key to link to"), ACL7,
                             kTagging};
constexpr ArgSpec kCreateSymlink[] = {kBucket, OPT(key, "key", "Symlink key"),
                                      REQ(target_key, "target-key", "Target object key"),
                                      OPT(target_bucket, "target-bucket", "Target bucket (if different)"), ACL7,
                                      kTagging};
constexpr ArgSpec kGetFetchTask[] = {kBucketPos, kBucketFlag, OPT(task_id, "task-id", "Task ID")};
constexpr ArgSpec kCreateFetchTask[] = {
    kBucketPos, kBucketFlag, REQ(key, "key", "Object key"), REQ(source_url, "source-url", "Source URL to fetch from"),
    kEtagPattern, kTraffic, kIfUnmodified, kIfNoneMatch, kIfMatch, kLockMode, kLockUntil, ACL7};
constexpr ArgSpec kFetch[] = {kBucketPos, kBucketFlag, REQ(key, "key", "Object key"),
                              REQ(source_url, "source-url", "Source URL to fetch from"), kStorageClass, kMeta};
constexpr ArgSpec kSetRetention[] = {kUri, kBucket, kKey, REQ(mode, "mode", "Retention mode (COMPLIANCE)"),
                                     REQ(retain_until_date, "retain-until-date", "Retain until date (RFC3339)"),
                                     kVersion, kContentMd5,
                                     FLAG(force, "force", "Confirm the retention change before execution")};
#undef ACL7
#undef OPT
#undef REQ
#undef U64
#undef FLAG

struct VerbRow {
    std::string_view word, about;
    std::span<const ArgSpec> args;
};
const VerbRow kVerbs[] = {
    {"upload", "Upload a single object (PutObject, <=5GB)", kUpload},
    {"download", "Download a single object (GetObject)", kDownload},
    {"form-upload", "Upload object via form (PostObject)", kFormUpload},
    {"copy", "Copy an object (server-side CopyObject)", kCopy},
    {"delete", "Delete a single object", kDelete},
    {"batch-delete", "Batch delete objects (DeleteMultiObjects)", kBatchDelete},
    {"list", "List objects (ListObjectsV2)", kList},
    {"list-versions", "List object versions", kListVersions},
    {"head", "Get object metadata (HeadObject)", kHead},
    {"stat", "Get object stat information", kTarget},
    {"set-meta", "Set object metadata", kSetMeta},
    {"set-time", "Set object time attributes", kSetTime},
    {"set-expires", "Set object expiration time", kSetExpires},
    {"append", "Append data to an appendable object", kAppend},
    {"seal-append", "Seal an appendable object (make it immutable)", kSealAppend},
    {"modify", "Modify an object in-place", kModify},
    {"rename", "Rename an object", kRename},
    {"restore", "Restore an archived object", kRestore},
    {"status", "Get object processing status", kTarget},
    {"get-acl", "Get object ACL", kTargetVersion},
    {"set-acl", "Set object ACL", kSetAcl},
    {"get-tagging", "Get object tagging", kTargetVersion},
    {"set-tagging", "Set object tagging", kSetTagging},
    {"delete-tagging", "Delete object tagging", kDeleteTagging},
    {"link", "Create a hard link to an object", kLink},
    {"get-symlink", "Get symlink target", kTargetVersion},
    {"create-symlink", "Create a symbolic link", kCreateSymlink},
    {"get-fetch-task", "Get async fetch task status", kGetFetchTask},
    {"create-fetch-task", "Create an async fetch task", kCreateFetchTask},
    {"fetch", "Fetch an external object synchronously", kFetch},
    {"set-retention", "Set object retention policy", kSetRetention},
    {"get-retention", "Get object retention policy", kTargetVersion},
};

const VerbRow* find_row(std::string_view word) {
    for (const auto& r : kVerbs)
        if (r.word == word) return &r;
    return nullptr;
}

}  // namespace

std::span<const std::string_view> object_action_words() {
    static const auto words = [] {
        std::vector<std::string_view> w;
        for (const auto& r : kVerbs) w.push_back(r.word);
        return w;
    }();
    return words;
}

bool is_object_action(std::string_view word) { return find_row(word) != nullptr; }

std::span<const ArgSpec> object_verb_args(std::string_view verb) {
    const auto* r = find_row(verb);
    return r ? r->args : std::span<const ArgSpec>{};
}

std::string_view object_verb_about(std::string_view verb) {
    const auto* r = find_row(verb);
    return r ? r->about : std::string_view{};
}

}  // namespace mirel::zub::cli

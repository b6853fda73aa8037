// The curated capability rows. Texts are what agents read; keep examples
// runnable against the declared arguments.
#include "zub/registry/registry_table.hpp"

#include <nlohmann/json.hpp>

#include "core/agent/shared_transfer_args.hpp"

// Rows leave out the optional members they do not have.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mirel::zub::registry {

namespace {

using P = ParameterLocation;
using R = RiskLevel;
using L = CommandLayer;

// The row of a transfer option declared with the drive family's: its name
// and text come from the one declaration.
RegistryParameter shared_row(const shared_args::SharedArg& o) {
    return {std::string(o.name()), std::string(o.capability_text()), P::Flag, false};
}

std::vector<RegistryParameter> transfer_parameters() {
    return {
        {"source", "Source local path or zub:// URI", P::Path, true},
        {"destination", "Destination local path or zub:// URI", P::Path, true},
        {"recursive", "Enable recursive transfer", P::Flag, false},
        {"include-parent", "Include the source directory/prefix name under the destination prefix", P::Flag, false},
        shared_row(shared_args::kInclude),
        shared_row(shared_args::kExclude),
        shared_row(shared_args::kCheckpoint),
        shared_row(shared_args::kCheckpointDir),
        shared_row(shared_args::kBatchConcurrency),
        shared_row(shared_args::kListConcurrency),
        {"recursive-list-mode", R"(Recursive listing mode: zub always uses hierarchical delimiter="/"; qo-zub auto uses bucket shape, with flat/hierarchical overrides)", P::Flag, false},
        {"storage-class", "Storage class for qo-zub uploads and ZUB-to-ZUB copies; QuillZUB uploads reject this override", P::Header, false},
        {"acl", "Target object ACL for ZUB uploads/copies", P::Header, false},
        {"meta", "Custom object metadata as key=value#key2=value2; writes x-zub-meta-* headers", P::Header, false},
        shared_row(shared_args::kReportPath),
        shared_row(shared_args::kReportFailuresOnly),
        shared_row(shared_args::kManifestPath),
        shared_row(shared_args::kNoManifest),
        shared_row(shared_args::kListEcho),
        shared_row(shared_args::kNoListEcho),
        shared_row(shared_args::kProgress),
        shared_row(shared_args::kNoProgress),
        {"force", "Allow overwrite or destructive behavior", P::Flag, false},
    };
}

// mv keeps no checkpoint of its own (its parser has no --checkpoint), so its
// description never offers one.
std::vector<RegistryParameter> move_parameters() {
    auto ps = transfer_parameters();
    std::erase_if(ps, [](const RegistryParameter& p) { return p.name == "checkpoint"; });
    return ps;
}

std::vector<RegistryEntry> build_entries() {
    return {
        // 1
        {
            .command = "qo-zub cp",
            .group = "cp",
            .layer = L::HighLevel,
            .description = "Copy local files, objects, or prefixes between local and ZUB.",
            .risk_level = R::Medium,
            .apis = {"HeadObject/ListObjects", "GetObject", "PutObject", "CopyObject"},
            .endpoint_kind = "DataPlane",
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = transfer_parameters(),
            .consistency_guards = {
                "download: GetObject streams through an asynchronous stream copy into .zub-partial-<pid> and then renames atomically; honors If-Match/version_id",
                "upload: SHA256 is computed with asynchronous file reads; retryable requests reopen the local file and rebuild the streamed request body",
                R"(copy: CopyObject sends native x-zub-copy-source-if-match for the source ETag; if-match guards the destination ETag)",
            },
            .examples = {
                "qo-zub cp ./file.txt zub://bucket/file.txt",
                "qo-zub cp zub://bucket/prefix ./dir --recursive",
            },
            .related_commands = {"qo-zub object upload", "qo-zub object download", "qo-zub object copy"},
        },
        // 2
        {
            .command = "qo-zub mv",
            .group = "mv",
            .layer = L::HighLevel,
            .description = "Move files or objects by copy plus source delete.",
            .risk_level = R::Critical,
            .apis = {"HeadObject/ListObjects", "GetObject", "PutObject", "DeleteObject"},
            .endpoint_kind = "DataPlane",
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = move_parameters(),
            .consistency_guards = {
                "copy phase reuses cp guards: streaming + atomic persist + native x-zub-copy-source-if-match for source ETag (separate from destination if-match)",
                "source delete is issued only after the destination write succeeds",
                "destination is identified by the Cp-discovered ETag; delete propagates that ETag when available",
            },
            .examples = {
                "qo-zub mv zub://bucket/a zub://bucket/b --force --confirm zub://bucket/a",
            },
            .related_commands = {"qo-zub cp", "qo-zub rm"},
        },
        // 3
        {
            .command = "qo-zub sync",
            .group = "sync",
            .layer = L::HighLevel,
            .description = "Synchronize source and destination incrementally.",
            .risk_level = R::Critical,
            .apis = {"ListObjects", "HeadObject", "GetObject", "PutObject", "DeleteObject"},
            .endpoint_kind = "DataPlane",
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"source", "Source local path or zub:// URI", P::Path, true},
                {"destination", "Destination local path or zub:// URI", P::Path, true},
                {"delete", "Delete destination extras", P::Flag, false},
                {"force", "Required when --delete is set", P::Flag, false},
                {"size-only", "Compare size only", P::Flag, false},
                {"exact-timestamps", "Require exact timestamp match", P::Flag, false},
                {"include-parent", "Include the source directory/prefix name under the destination prefix", P::Flag, false},
                shared_row(shared_args::kInclude),
                shared_row(shared_args::kExclude),
                shared_row(shared_args::kCheckpointDir),
                shared_row(shared_args::kBatchConcurrency),
                shared_row(shared_args::kListConcurrency),
                {"recursive-list-mode", R"(Recursive listing mode: zub always uses hierarchical delimiter="/"; qo-zub auto uses bucket shape, with flat/hierarchical overrides)", P::Flag, false},
                {"storage-class", "Storage class for qo-zub uploads and ZUB-to-ZUB copies; QuillZUB uploads reject this override", P::Header, false},
                {"acl", "Target object ACL for ZUB uploads/copies", P::Header, false},
                {"meta", "Custom object metadata as key=value#key2=value2; writes x-zub-meta-* headers", P::Header, false},
                shared_row(shared_args::kReportPath),
                shared_row(shared_args::kReportFailuresOnly),
                shared_row(shared_args::kManifestPath),
                shared_row(shared_args::kNoManifest),
                shared_row(shared_args::kListEcho),
                shared_row(shared_args::kNoListEcho),
                shared_row(shared_args::kProgress),
                shared_row(shared_args::kNoProgress),
            },
            .consistency_guards = {
                "in-memory inventory diff partitions entries into skip/copy/delete based on size + ETag (and mtime when available); manifest files are audit output only",
                "transfer phase reuses cp guards: streaming I/O, asynchronous SHA256 signing, replayable file retries, and atomic .zub-partial-<pid> persistence",
                "delete phase requires --force and propagates the discovered ETag to make deletes target the snapshotted version",
                "dry-run computes scanned_count/preview_truncated; impact preview is capped to MAX_PREVIEW_OBJECTS",
            },
            .examples = {
                "qo-zub sync ./dir zub://bucket/prefix",
                "qo-zub sync zub://bucket/src zub://bucket/dst --delete --force --confirm zub://bucket/dst",
            },
            .related_commands = {"qo-zub cp", "qo-zub rm"},
        },
        // 4
        {
            .command = "qo-zub mb",
            .group = "mb",
            .layer = L::HighLevel,
            .description = "Create a bucket with optional storage class, ACL, and redundancy settings.",
            .risk_level = R::Low,
            .apis = {"CreateBucket", "PutBucketAcl"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"bucket", "Bucket name or zub://bucket", P::Path, true},
                {"region", "Region override for this request", P::Flag, false},
                {"storage-class", "Bucket storage class", P::Flag, false},
                {"acl", "Bucket ACL", P::Flag, false},
                {"az-redundancy", "AZ redundancy mode", P::Flag, false},
                {"bucket-type", "Bucket type. Allowed: fns, hns", P::Flag, false},
                {"bucket-object-lock-enabled", "Enable bucket object lock", P::Flag, false},
            },
            .consistency_guards = {
                "create bucket is idempotency-aware at bucket name granularity",
            },
            .examples = {
                "qo-zub mb zub://bucket --storage-class STANDARD",
            },
            .related_commands = {"qo-zub bucket create", "qo-zub acl put"},
        },
        // 5
        {
            .command = "qo-zub rb",
            .group = "rb",
            .layer = L::HighLevel,
            .description = "Remove an empty bucket; use qo-zub rm --recursive first when cleanup is required.",
            .risk_level = R::Critical,
            .apis = {"DeleteBucket"},
            .endpoint_kind = "DataPlane",
            .method = "DELETE",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"bucket", "Bucket name or zub://bucket", P::Path, true},
                {"force", "Confirm bucket deletion", P::Flag, false},
            },
            .consistency_guards = {
                "empty bucket phase records success and failure per object",
            },
            .examples = {
                "qo-zub rb zub://bucket --force --confirm zub://bucket",
            },
            .related_commands = {"qo-zub bucket delete", "qo-zub rm"},
        },
        // 6
        {
            .command = "qo-zub mkdir",
            .group = "mkdir",
            .layer = L::HighLevel,
            .description = "Create a folder.",
            .risk_level = R::Medium,
            .apis = {"PutObject"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"path", "zub://bucket/folder/", P::Path, true},
                {"bucket", "Bucket name when path is omitted", P::Path, false},
                {"key", "Folder key when --bucket is used", P::Path, false},
                {"parents", "Create parent folder markers as needed", P::Flag, false},
            },
            .body_contract = "Creates a zero-byte object whose key is normalized to end with '/'.",
            .consistency_guards = {
                "folder targets are normalized to a trailing slash before PutObject",
            },
            .examples = {
                "qo-zub mkdir zub://bucket/folder/",
                "qo-zub mkdir zub://bucket/folder/subfolder/ --parents",
                "qo-zub mkdir --bucket bucket --key folder/",
            },
            .related_commands = {"qo-zub object upload", "qo-zub ls", "qo-zub rm"},
        },
        // 7
        {
            .command = "qo-zub rm",
            .group = "rm",
            .layer = L::HighLevel,
            .description = "Delete an object or prefix.",
            .risk_level = R::Critical,
            .apis = {"HeadBucket", "HeadObject/ListObjects", "DeleteObject"},
            .endpoint_kind = "DataPlane",
            .method = "DELETE",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"path", "zub://bucket/key or prefix", P::Path, true},
                {"recursive", "Apply operation recursively", P::Flag, false},
                {"recursive-delete-mode", "HNS-only recursive delete strategy: bottom-up or direct", P::Flag, false},
                shared_row(shared_args::kBatchConcurrency),
                shared_row(shared_args::kListConcurrency),
                {"recursive-list-mode", R"(Recursive listing mode: zub always uses hierarchical delimiter="/"; qo-zub auto uses bucket shape, with flat/hierarchical overrides)", P::Flag, false},
                shared_row(shared_args::kInclude),
                shared_row(shared_args::kExclude),
                shared_row(shared_args::kReportPath),
                shared_row(shared_args::kReportFailuresOnly),
                {"manifest-path", "Planned delete manifest path", P::Flag, false},
                shared_row(shared_args::kNoManifest),
                shared_row(shared_args::kListEcho),
                shared_row(shared_args::kNoListEcho),
                shared_row(shared_args::kProgress),
                shared_row(shared_args::kNoProgress),
                {"force", "Required for destructive batch operations", P::Flag, false},
            },
            .consistency_guards = {
                "delete operations are planned first and require --force",
                "HNS recursive deletes can run bottom-up or use service-side direct recursion",
            },
            .examples = {
                "qo-zub rm zub://bucket/key --force --confirm zub://bucket/key",
                "qo-zub rm zub://bucket/prefix --recursive --force --confirm zub://bucket/prefix",
                "qo-zub rm zub://bucket/prefix --recursive --recursive-delete-mode direct --force --confirm zub://bucket/prefix",
            },
            .related_commands = {"qo-zub object delete"},
        },
        // 8
        {
            .command = "qo-zub ls",
            .group = "ls",
            .layer = L::HighLevel,
            .description = "List buckets or objects.",
            .risk_level = R::Low,
            .apis = {"ListBuckets", "ListObjects"},
            .endpoint_kind = "DataPlane",
            .method = "GET",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket or zub://bucket/prefix", P::Path, false},
                {"max-keys", "Maximum buckets, objects, or prefixes to return from the current level", P::Query, false},
                {"continuation-token", "Continuation token returned by a previous listing", P::Query, false},
                {"human-readable", "Render human-readable sizes", P::Flag, false},
                {"sort", "Sort field", P::Flag, false},
                {"columns", "Comma-separated table/csv columns", P::Flag, false},
                {"manifest-path", "Optional listing manifest path", P::Flag, false},
            },
            .consistency_guards = {
                "listing is read-only and emits deterministic pagination output",
            },
            .examples = {
                "qo-zub ls",
                "qo-zub ls zub://bucket/prefix --max-keys 100",
            },
            .related_commands = {"qo-zub bucket list", "qo-zub object list"},
        },
        // 9
        {
            .command = "qo-zub stat",
            .group = "stat",
            .layer = L::HighLevel,
            .description = "Show bucket or object metadata.",
            .risk_level = R::Low,
            .apis = {"HeadBucket", "HeadObject"},
            .endpoint_kind = "DataPlane",
            .method = "HEAD",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket or zub://bucket/key", P::Path, true},
                {"version-id", "Object version ID", P::Query, false},
            },
            .consistency_guards = {
                "metadata read can pin an object version when version_id is provided",
            },
            .examples = {
                "qo-zub stat zub://bucket/key",
            },
            .related_commands = {"qo-zub bucket head", "qo-zub object head"},
        },
        // 10
        {
            .command = "qo-zub du",
            .group = "du",
            .layer = L::HighLevel,
            .description = "Calculate object size statistics for a prefix.",
            .risk_level = R::Low,
            .apis = {"ListObjects"},
            .endpoint_kind = "DataPlane",
            .method = "GET",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket or zub://bucket/prefix", P::Path, false},
                {"human-readable", "Render human-readable total size", P::Flag, false},
                {"max-depth", "Maximum directory aggregation depth", P::Flag, false},
                {"top-k", "Number of largest and oldest object samples to keep in verbose diagnostics; 0 disables samples", P::Flag, false},
                {"cost", "Include estimated monthly storage cost by storage class", P::Flag, false},
                {"storage-price", "Override storage price as CLASS=PRICE in CNY/GB/month", P::Flag, false},
                {"manifest-path", "Optional traversed object manifest path", P::Flag, false},
                {"list-concurrency", "Maximum prefixes listed concurrently when the bucket is listed hierarchically", P::Flag, false},
                {"list-echo", "Enable traversal echo output", P::Flag, false},
                {"no-list-echo", "Disable traversal echo output", P::Flag, false},
                {"progress", "Legacy alias to enable traversal echo when list echo flags are absent", P::Flag, false},
                {"no-progress", "Legacy alias to disable traversal echo when list echo flags are absent", P::Flag, false},
            },
            .consistency_guards = {
                "read-only traversal records deterministic summary output",
            },
            .examples = {
                "qo-zub du zub://bucket/prefix --human-readable --cost",
            },
            .related_commands = {"qo-zub ls"},
        },
        // 11
        {
            .command = "qo-zub find",
            .group = "find",
            .layer = L::HighLevel,
            .description = "Find objects by name, size, mtime, or storage class.",
            .risk_level = R::Low,
            .apis = {"ListObjects"},
            .endpoint_kind = "DataPlane",
            .method = "GET",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket/prefix", P::Path, true},
                {"name", "Name glob", P::Flag, false},
                {"size", "Size predicate", P::Flag, false},
                {"mtime", "Modified time predicate", P::Flag, false},
                {"storage-class", "Storage class filter", P::Flag, false},
                {"manifest-path", "Optional matched object manifest path", P::Flag, false},
                {"list-echo", "Enable traversal echo output", P::Flag, false},
                {"no-list-echo", "Disable traversal echo output", P::Flag, false},
                {"progress", "Legacy alias to enable traversal echo when list echo flags are absent", P::Flag, false},
                {"no-progress", "Legacy alias to disable traversal echo when list echo flags are absent", P::Flag, false},
            },
            .consistency_guards = {
                "read-only traversal applies filters after deterministic listing",
            },
            .examples = {
                "qo-zub find zub://bucket/prefix --name '*.log' --size +10m",
            },
            .related_commands = {"qo-zub ls", "qo-zub du"},
        },
        // 12
        {
            .command = "qo-zub cat",
            .group = "cat",
            .layer = L::HighLevel,
            .description = "Stream object content to stdout.",
            .risk_level = R::Low,
            .apis = {"GetObject"},
            .endpoint_kind = "DataPlane",
            .method = "GET",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket/key", P::Path, true},
                {"range", "HTTP range", P::Header, false},
                {"version-id", "Object version ID", P::Query, false},
            },
            .consistency_guards = {
                "streams raw object body to stdout; honors --range and --version-id without extra HEAD",
            },
            .examples = {
                "qo-zub cat zub://bucket/key --range bytes=0-1023",
            },
            .related_commands = {"qo-zub object download"},
        },
        // 13
        {
            .command = "qo-zub put",
            .group = "put",
            .layer = L::HighLevel,
            .description = "Upload stdin to an object; upload starts/completes after stdin EOF.",
            .risk_level = R::Medium,
            .apis = {"PutObject", "CreateMultipartUpload", "UploadPart", "CompleteMultipartUpload"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket/key", P::Path, true},
                {"content-type", "Content-Type for uploaded object", P::Header, false},
                {"storage-class", "Storage class for qo-zub stdin uploads; QuillZUB zub put rejects this override", P::Header, false},
                {"acl", "Target object ACL", P::Header, false},
                {"meta", "Custom object metadata as key=value#key2=value2; writes x-zub-meta-* headers", P::Header, false},
                {"multipart-threshold", "Stdin size threshold for multipart upload; data is uploaded after stdin EOF; defaults to shared checkpoint_threshold", P::Flag, false},
                {"no-clobber", "Do not overwrite an existing object", P::Flag, false},
                shared_row(shared_args::kProgress),
                shared_row(shared_args::kNoProgress),
            },
            .body_contract = "Reads stdin until EOF; interactive terminals submit with Ctrl+D on Unix/macOS or Ctrl+Z then Enter on Windows. Ctrl+C cancels instead of uploading. Input below --multipart-threshold uses PutObject, larger input is uploaded with multipart upload parts.",
            .consistency_guards = {
                "interactive stdin is submitted with EOF, not Ctrl+C",
                "stdin is read in bounded chunks and never fully buffered for multipart-sized input",
                "each uploaded part carries a signed SHA256 payload hash and completion records the returned ETag",
            },
            .examples = {
                "qo-zub cat zub://src/key | gzip | qo-zub put zub://dst/key.gz",
            },
            .related_commands = {"qo-zub cat", "qo-zub object upload", "qo-zub multipart upload"},
        },
        // 14
        {
            .command = "qo-zub presign",
            .group = "presign",
            .layer = L::HighLevel,
            .description = "Generate a presigned URL for object access.",
            .risk_level = R::Medium,
            .apis = {"SignV4"},
            .endpoint_kind = "DataPlane",
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"path", "zub://bucket/key", P::Path, true},
                {"expires", "URL expiration seconds", P::Query, false},
                {"method", "HTTP method", P::Query, false},
            },
            .consistency_guards = {
                "presigned URL scope is constrained by method and expiration",
            },
            .examples = {
                "qo-zub presign zub://bucket/key --expires 3600 --method GET",
            },
            .related_commands = {"qo-zub object head"},
        },
        // 15
        {
            .command = "qo-zub restore",
            .group = "restore",
            .layer = L::HighLevel,
            .description = "Restore archived objects, including recursive and manifest-driven batches.",
            .risk_level = R::High,
            .apis = {"ListObjects", "RestoreObject"},
            .endpoint_kind = "DataPlane",
            .method = "POST",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"path", "zub://bucket/key or prefix", P::Path, true},
                {"recursive", "Restore prefix recursively", P::Flag, false},
                {"manifest", "Manifest file path", P::Flag, false},
                {"days", "Restore days", P::Body, false},
                {"tier", "Restore tier", P::Body, false},
                shared_row(shared_args::kInclude),
                shared_row(shared_args::kExclude),
                {"force", "Required for recursive/manifest restore", P::Flag, false},
                shared_row(shared_args::kReportPath),
                shared_row(shared_args::kReportFailuresOnly),
                {"batch-concurrency", "Maximum files/items running concurrently in batch restore execution", P::Flag, false},
                shared_row(shared_args::kListConcurrency),
                {"recursive-list-mode", R"(Recursive listing mode: zub always uses hierarchical delimiter="/"; qo-zub auto uses bucket shape, with flat/hierarchical overrides)", P::Flag, false},
                {"manifest-path", "Planned restore manifest path", P::Flag, false},
                {"no-manifest", "Disable planned restore manifest output", P::Flag, false},
                shared_row(shared_args::kListEcho),
                shared_row(shared_args::kNoListEcho),
                shared_row(shared_args::kProgress),
                shared_row(shared_args::kNoProgress),
            },
            .body_contract = "Restore job options are generated from flags; batch source may come from --manifest.",
            .consistency_guards = {
                "restore requests record per-object success and failure for retry",
                "batch dry-run reports scanned_count and preview_truncated when listing exceeds MAX_PREVIEW_OBJECTS",
                "destructive form (--force) is required only for --recursive/manifest batches; single-object restore is non-destructive",
            },
            .examples = {
                "qo-zub restore zub://bucket/key",
                "qo-zub restore zub://bucket/prefix --recursive --force",
            },
            .related_commands = {"qo-zub object restore"},
        },
        // 16
        {
            .command = "qo-zub api",
            .group = "api",
            .layer = L::Meta,
            .description = "Execute or plan arbitrary signed ZUB API requests through a JSON request contract.",
            .risk_level = R::High,
            .apis = {"RawSignedRequest"},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"group", "Registry group or raw namespace", P::Path, true},
                {"action", "Registry action or raw operation name", P::Path, true},
                {"request", "JSON raw request contract or file://path", P::Body, false},
                {"describe", "Return metadata or execution plan without sending the request", P::Flag, false},
                {"force", "Required for POST, PUT, PATCH, DELETE, and other mutating raw requests", P::Flag, false},
            },
            .body_contract = "--request JSON fields: method, endpoint_rule (alias endpoint_kind), bucket, key, path, query, headers, body",
            .consistency_guards = {
                "mutating raw methods require --force",
                "signer-managed headers cannot be overridden",
                "raw inline response bodies are capped to prevent OOM",
            },
            .examples = {
                R"(qo-zub api bucket lifecycle --request '{"method":"GET","endpoint_rule":"bucket","bucket":"demo","query":{"lifecycle":""}}' --dry-run)",
                R"(qo-zub api object put --request '{"method":"PUT","endpoint_rule":"object","bucket":"demo","key":"hello.json","headers":{"content-type":"application/json"},"body":{"hello":"world"}}' --dry-run)",
                "qo-zub api raw put --request file://request.json --force --output json",
            },
            .related_commands = {"qo-zub capabilities --view tree", "qo-zub doctor"},
        },
        // 17
        {
            .command = "qo-zub config init",
            .group = "config",
            .layer = L::Meta,
            .description = "Initialize ZUB CLI configuration with a template layered profile.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"profile", "Profile name, default is default", P::Flag, false},
            },
            .consistency_guards = {
                "writes only the selected local config profile",
            },
            .examples = {
                "qo-zub config init",
                "qo-zub config init --profile staging",
            },
            .related_commands = {"qo-zub config show", "qo-zub doctor"},
        },
        // 18
        {
            .command = "qo-zub config show",
            .group = "config",
            .layer = L::Meta,
            .description = "Show effective configuration with source annotations and redacted secrets.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = false,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"language", "Documentation language for generated skill metadata: en (default) or zh.", P::Flag, false},
            },
            .consistency_guards = {
                "secrets are redacted before output",
            },
            .examples = {
                "qo-zub config show --output json",
            },
            .related_commands = {"qo-zub config init", "qo-zub doctor"},
        },
        // 19
        {
            .command = "qo-zub config set",
            .group = "config",
            .layer = L::Meta,
            .description = "Set a configuration value in the shared profile or ZUB override profile.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"key", "Config key", P::Path, true},
                {"value", "Config value", P::Path, true},
                {"auth-mode", "Per-invocation QoZub authentication override: --auth-mode <MODE>; supported values are aksk or unified. ZUB_AUTH_MODE supplies the environment value.", P::Flag, false},
            },
            .consistency_guards = {
                "credential values are stored encrypted and redacted on show",
                "QoZub authentication is selected with --auth-mode <MODE>: aksk or unified; ZUB_AUTH_MODE is the environment override; Unified uses the same-name external profile and `qo login`",
            },
            .examples = {
                "qo-zub config set region cn-beijing",
                "qo-zub config set endpoint https://zub-cn-beijing.example.com --profile dev",
                "qo-zub-cli --profile default --auth-mode unified ls",
                "qo-zub-cli config set auth_mode unified",
                "qo login",
                "qo-zub-cli config set auth_mode unified",
                "qo login",
            },
            .related_commands = {"qo-zub config show", "qo-zub doctor"},
        },
        // 20
        {
            .command = "qo-zub completion",
            .group = "completion",
            .layer = L::Meta,
            .description = "Generate shell completion scripts and installation snippets for qo-zub-cli / qo-zub.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = false,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"shell", "Shell to generate: bash, zsh, fish, powershell, or pwsh. Install by extracting data.script from --output json.", P::Path, true},
            },
            .consistency_guards = {
                "completion scripts are generated from the registry-backed command tree",
                "the command returns a structured Envelope; use --output json and extract data.script for installation",
            },
            .examples = {
                "qo-zub completion bash --output json",
                "qo-zub completion bash --output json | jq -r '.data.script' > ~/.qo-zub-completion.bash",
                "qo-zub completion zsh --output json | jq -r '.data.script' > ~/.zfunc/_qo-zub",
                "qo-zub completion fish --output json | jq -r '.data.script' > ~/.config/fish/completions/qo-zub.fish",
                "qo-zub completion powershell --output json | jq -r '.data.script' >> $PROFILE",
            },
            .related_commands = {"qo-zub capabilities --view full", "qo-zub doctor --check completion"},
        },
        // 21
        {
            .command = "qo-zub serve",
            .group = "serve",
            .layer = L::Meta,
            .description = "Start an MCP server backed by the same in-process skill registry used by skill list/export.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"mcp", "Enable the MCP server. Without --mcp, serve only reports registry-backed planning metadata.", P::Flag, false},
                {"transport", "MCP transport: stdio (default, no TCP listener) or sse (local HTTP/SSE listener).", P::Flag, false},
                {"port", "Local TCP port for --transport sse; ignored for stdio.", P::Flag, false},
            },
            .consistency_guards = {
                "stdio is the default MCP transport and does not open a TCP listener",
                "sse binds the MCP HTTP/SSE transport to 127.0.0.1:<port>",
                "--dry-run and --describe report planned_not_started without launching the long-running server",
            },
            .examples = {
                "qo-zub serve --mcp",
                "qo-zub serve --mcp --transport sse --port 9090",
                "qo-zub serve --mcp --dry-run --output json",
            },
            .related_commands = {"qo-zub skill list", "qo-zub capabilities --view full"},
        },
        // 22
        {
            .command = "qo-zub skill list",
            .group = "skill",
            .layer = L::Meta,
            .description = "List ZUB skill v1 metadata used for MCP tool advertisement and external Agent catalogs.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = false,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
            },
            .consistency_guards = {
                "metadata is derived from the curated capability registry plus the command-line parser's command tree",
                "serve uses the same in-process definitions; it does not read exported Markdown skill files",
            },
            .examples = {
                "qo-zub skill list --output json",
                "qo-zub skill list --language zh --output json",
            },
            .related_commands = {"qo-zub skill export", "qo-zub serve --mcp"},
        },
        // 23
        {
            .command = "qo-zub skill export",
            .group = "skill",
            .layer = L::Meta,
            .description = "Export ZUB Markdown SKILL.md files for external agents, documentation, prompts, or adapter tooling.",
            .risk_level = R::Low,
            .apis = {},
            .endpoint_kind = std::nullopt,
            .method = std::nullopt,
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"name", "Optional skill name, domain, command, or command suffix filter.", P::Flag, false},
                {"dir", "Output directory. Files are written as dir/SKILL.md and dir/{domain}/{skill_name}/SKILL.md.", P::Flag, false},
                {"language", "Documentation language for generated SKILL.md files: en (default) or zh.", P::Flag, false},
            },
            .consistency_guards = {
                "export writes dir/SKILL.md plus dir/{domain}/{skill_name}/SKILL.md and refuses to overwrite existing files",
                "--dry-run returns planned target paths and conflict flags without creating directories or files",
                "exported Markdown skill files are portable catalogs; serve rebuilds MCP tools from the live registry instead of reading the export directory",
            },
            .examples = {
                "qo-zub skill export --dry-run --output json",
                "qo-zub skill export --name cp --dir ./qo-zub-skills",
                R"(qo-zub skill export --name "qo-zub bucket create" --dir ./qo-zub-skills)",
                "qo-zub skill export --language zh --dir ./qo-zub-skills-zh",
            },
            .related_commands = {"qo-zub skill list", "qo-zub serve --mcp"},
        },
        // 24
        {
            .command = "qo-zub object upload",
            .group = "object",
            .layer = L::LowLevel,
            .description = "PutObject for a single object body up to 5GB.",
            .risk_level = R::Medium,
            .apis = {"PutObject"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"uri", "zub://bucket/key (or use --bucket + --key)", P::Path, false},
                {"bucket", "Bucket name when uri is omitted", P::Flag, false},
                {"key", "Object key when uri is omitted", P::Flag, false},
                {"body", "File path, file:// URL, '-' for stdin, or inline string", P::Body, true},
                {"content-type", "Override Content-Type", P::Header, false},
                {"storage-class", "Storage class for qo-zub uploads; QuillZUB PutObject upload rejects this override", P::Header, false},
            },
            .body_contract = "--body accepts file paths, file://, '-' (stdin), or inline strings; file inputs are stream-uploaded.",
            .consistency_guards = {
                "file --body is SHA256-hashed with asynchronous reads before signing and sent as a streamed request body",
                "stdin/inline payloads stay buffered for V4 signing and capped at the safe inline limit",
                "retryable PutObject file bodies are reopened and re-signed for every HTTP attempt",
            },
            .examples = {
                "qo-zub object upload zub://bucket/key --body ./payload.bin",
                "echo hello | qo-zub object upload zub://bucket/key --body -",
            },
            .related_commands = {"qo-zub cp", "qo-zub multipart upload"},
        },
        // 25
        {
            .command = "qo-zub object download",
            .group = "object",
            .layer = L::LowLevel,
            .description = "GetObject streamed to a destination file or stdout.",
            .risk_level = R::Low,
            .apis = {"GetObject"},
            .endpoint_kind = "DataPlane",
            .method = "GET",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = true,
            .parameters = {
                {"uri", "zub://bucket/key (or use --bucket + --key)", P::Path, false},
                {"bucket", "Bucket name when uri is omitted", P::Flag, false},
                {"key", "Object key when uri is omitted", P::Flag, false},
                {"body", "Destination file path; '-' streams to stdout", P::Flag, false},
                {"range", "HTTP range, e.g. bytes=0-1023", P::Header, false},
                {"version-id", "Object version ID", P::Query, false},
                {"if-match", "Conditional ETag guard", P::Header, false},
            },
            .consistency_guards = {
                "response body is streamed through an asynchronous stream copy into .zub-partial-<pid> and then renamed atomically",
                "binary stdout is base64-encoded inside the Envelope; --body - streams raw bytes",
                "honors --range, --version-id, and --if-match without buffering the full object",
            },
            .examples = {
                "qo-zub object download zub://bucket/key --body ./local.bin",
                "qo-zub object download zub://bucket/key --range bytes=0-1023 --body -",
            },
            .related_commands = {"qo-zub cp", "qo-zub cat", "qo-zub multipart download"},
        },
        // 26
        {
            .command = "qo-zub object copy",
            .group = "object",
            .layer = L::LowLevel,
            .description = "Server-side CopyObject between ZUB keys (same or cross bucket).",
            .risk_level = R::Medium,
            .apis = {"CopyObject"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"source", "Source zub://bucket/key", P::Path, true},
                {"destination", "Destination zub://bucket/key", P::Path, true},
                {"metadata-directive", "COPY, REPLACE, or REPLACE_NEW; maps to x-zub-metadata-directive", P::Header, false},
                {"storage-class", "Target storage class", P::Header, false},
                {"if-match", "Destination ETag guard (mapped to the if-match header). Source ETag guarding is performed by high-level cp/mv via x-zub-copy-source-if-match when the source ETag is known.", P::Header, false},
            },
            .consistency_guards = {
                "x-zub-copy-source carries the URL-encoded source path and version_id",
                "--if-match maps to the destination ETag guard (if-match header); the source ETag guard (x-zub-copy-source-if-match) is only injected by high-level cp/mv when the discovered source ETag is known",
                "metadata-directive defaults to COPY; REPLACE requires the full metadata set; REPLACE_NEW overrides only newly supplied metadata fields",
            },
            .examples = {
                R"(qo-zub object copy zub://src/key zub://dst/key --if-match "abc")",
            },
            .related_commands = {"qo-zub cp", "qo-zub mv"},
        },
        // 27
        {
            .command = "qo-zub object delete",
            .group = "object",
            .layer = L::LowLevel,
            .description = "DeleteObject for a single key (optionally a specific version).",
            .risk_level = R::Critical,
            .apis = {"DeleteObject"},
            .endpoint_kind = "DataPlane",
            .method = "DELETE",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"uri", "zub://bucket/key (or use --bucket + --key)", P::Path, false},
                {"bucket", "Bucket name when uri is omitted", P::Flag, false},
                {"key", "Object key when uri is omitted", P::Flag, false},
                {"version-id", "Object version ID", P::Query, false},
                {"force", "Required for destructive single-object delete outside dry-run", P::Flag, false},
            },
            .consistency_guards = {
                "destructive call gated by --force unless --dry-run is in effect",
                "version_id, when supplied, scopes the delete to a single version",
            },
            .examples = {
                "qo-zub object delete zub://bucket/key --force --confirm zub://bucket/key",
            },
            .related_commands = {"qo-zub rm", "qo-zub object batch-delete"},
        },
        // 28
        {
            .command = "qo-zub bucket create",
            .group = "bucket",
            .layer = L::LowLevel,
            .description = "CreateBucket with optional region, storage class, and ACL settings.",
            .risk_level = R::Low,
            .apis = {"CreateBucket"},
            .endpoint_kind = "DataPlane",
            .method = "PUT",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = false,
            .supports_pipe = false,
            .parameters = {
                {"uri", "Bucket URI (zub://bucket). Alternative to --bucket / bucket_name.", P::Path, false},
                {"bucket_name", "Bucket name passed as --bucket. Alternative to positional uri.", P::Flag, false},
                {"region", "Override region", P::Flag, false},
                {"storage-class", "Default storage class", P::Header, false},
                {"acl", "Canned ACL", P::Header, false},
                {"bucket-type", "Bucket type. Allowed: fns, hns", P::Header, false},
            },
            .consistency_guards = {
                "create is idempotent at bucket-name granularity; existing-bucket errors are surfaced verbatim",
            },
            .examples = {
                "qo-zub bucket create zub://bucket --storage-class STANDARD",
            },
            .related_commands = {"qo-zub mb"},
        },
        // 29
        {
            .command = "qo-zub bucket delete",
            .group = "bucket",
            .layer = L::LowLevel,
            .description = "DeleteBucket; bucket must be empty before this succeeds.",
            .risk_level = R::Critical,
            .apis = {"DeleteBucket"},
            .endpoint_kind = "DataPlane",
            .method = "DELETE",
            .supports_describe = true,
            .supports_dry_run = true,
            .supports_force = true,
            .supports_pipe = false,
            .parameters = {
                {"uri", "Bucket URI (zub://bucket). Alternative to --bucket / bucket_name.", P::Path, false},
                {"bucket_name", "Bucket name passed as --bucket. Alternative to positional uri.", P::Flag, false},
                {"force", "Required outside dry-run for the destructive DeleteBucket call", P::Flag, false},
            },
            .consistency_guards = {
                "destructive call gated by --force unless --dry-run is in effect",
                "non-empty buckets must be drained with qo-zub rm --recursive before bucket deletion",
            },
            .examples = {
                "qo-zub bucket delete zub://bucket --force --confirm zub://bucket",
            },
            .related_commands = {"qo-zub rb"},
        },
    };
}

}  // namespace

const std::vector<RegistryEntry>& registry_entries() {
    static const std::vector<RegistryEntry> entries = build_entries();
    return entries;
}

const std::vector<std::string>& output_formats() {
    static const std::vector<std::string> formats = {"json", "xml", "yaml", "csv", "table", "markdown"};
    return formats;
}

bool is_destructive(RiskLevel r) { return r == RiskLevel::High || r == RiskLevel::Critical; }

nlohmann::json to_value(const RegistryParameter& p) {
    return nlohmann::json{{"name", p.name},
                          {"location", std::string(parameter_location_name(p.location))},
                          {"required", p.required},
                          {"description", p.description}};
}

nlohmann::json to_value(const RegistryEntry& e) {
    using nlohmann::json;
    auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    json params = json::array();
    for (const auto& p : e.parameters) params.push_back(to_value(p));
    return json{{"command", e.command},
                {"group", e.group},
                {"layer", std::string(command_layer_name(e.layer))},
                {"description", e.description},
                {"risk_level", std::string(risk_level_name(e.risk_level))},
                {"apis", e.apis},
                {"endpoint_kind", opt(e.endpoint_kind)},
                {"method", opt(e.method)},
                {"supports_describe", e.supports_describe},
                {"supports_dry_run", e.supports_dry_run},
                {"supports_force", e.supports_force},
                {"supports_pipe", e.supports_pipe},
                {"supports_output_formats", output_formats()},
                {"parameters", std::move(params)},
                {"body_contract", opt(e.body_contract)},
                {"consistency_guards", e.consistency_guards},
                {"examples", e.examples},
                {"related_commands", e.related_commands}};
}

}  // namespace mirel::zub::registry

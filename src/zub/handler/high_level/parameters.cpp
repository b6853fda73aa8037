// Parameter rows of the high-level commands, the plan's filters entry and the
// describe fallback built from a spec.
#include "zub/handler/high_level/parameters.hpp"

#include "core/agent/shared_transfer_args.hpp"
#include "core/agent/transfer_values.hpp"
#include "zub/cli/high_level_args.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/registry/command_table.hpp"

namespace mirel::zub::high_level {

namespace {

using L = ParameterLocation;

struct Row {
    std::string_view name;
    L location;
    bool required;
    std::string_view description;
};

// The row of a transfer option declared with the drive family's: its name
// and text come from the one declaration.
constexpr Row shared_row(const shared_args::SharedArg& o) { return {o.name(), L::Flag, false, o.describe}; }

// Rows shared by several commands.
constexpr Row kTransferSource{"source", L::Path, true, "Local path or zub://bucket/key"};
constexpr Row kTransferDestination{"destination", L::Path, true, "Local path or zub://bucket/key"};
constexpr Row kRecursive{"recursive", L::Flag, false, "Enable recursive batch operation"};
constexpr Row kIncludeParent{"include-parent", L::Flag, false,
                             "Include the source directory/prefix name under the destination prefix"};
constexpr Row kInclude = shared_row(shared_args::kInclude);
constexpr Row kExclude = shared_row(shared_args::kExclude);
constexpr Row kCheckpointDir = shared_row(shared_args::kCheckpointDir);
constexpr Row kBatchConcurrency = shared_row(shared_args::kBatchConcurrency);
constexpr Row kListConcurrency = shared_row(shared_args::kListConcurrency);
constexpr Row kRecursiveListMode{"recursive-list-mode", L::Flag, false,
                                 "Recursive listing mode: zub always uses hierarchical delimiter=\"/\"; qo-zub auto "
                                 "uses bucket shape, with flat/hierarchical overrides"};
constexpr Row kTransferStorageClass{
    "storage-class", L::Header, false,
    "Storage class for qo-zub uploads and ZUB-to-ZUB copies; QuillZUB uploads reject this override. Allowed: STANDARD, "
    "IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"};
constexpr Row kObjectAcl{"acl", L::Header, false,
                         "Target object ACL. Allowed: private, public-read, public-read-write, authenticated-read, "
                         "bucket-owner-read, bucket-owner-full-control, bucket-owner-entrusted, default"};
constexpr Row kMeta{"meta", L::Header, false, "Custom metadata as key=value#key2=value2; writes x-zub-meta-* headers"};
constexpr Row kReportPath = shared_row(shared_args::kReportPath);
constexpr Row kReportFailuresOnly = shared_row(shared_args::kReportFailuresOnly);
constexpr Row kManifestPath = shared_row(shared_args::kManifestPath);
constexpr Row kNoManifest = shared_row(shared_args::kNoManifest);
constexpr Row kListEcho = shared_row(shared_args::kListEcho);
constexpr Row kNoListEcho = shared_row(shared_args::kNoListEcho);
constexpr Row kProgress = shared_row(shared_args::kProgress);
constexpr Row kNoProgress = shared_row(shared_args::kNoProgress);
constexpr Row kTraversalListEcho{"list-echo", L::Flag, false, "Enable traversal echo output"};
constexpr Row kTraversalNoListEcho{"no-list-echo", L::Flag, false, "Disable traversal echo output"};
constexpr Row kTraversalProgress{"progress", L::Flag, false,
                                 "Legacy alias to enable traversal echo when list echo flags are absent"};
constexpr Row kTraversalNoProgress{"no-progress", L::Flag, false,
                                   "Legacy alias to disable traversal echo when list echo flags are absent"};
constexpr Row kHumanReadable{"human-readable", L::Flag, false, "Render human-readable sizes"};
constexpr Row kVersionId{"version-id", L::Query, false, "Object version ID"};
constexpr Row kObjectPath{"path", L::Path, true, "zub://bucket/key"};

// cp's 23 rows; mv takes the first 22.
constexpr Row kTransferRows[] = {
    kTransferSource, kTransferDestination, kRecursive, kIncludeParent, kInclude, kExclude, kCheckpointDir,
    kBatchConcurrency, kListConcurrency, kRecursiveListMode, kTransferStorageClass, kObjectAcl, kMeta, kReportPath,
    kReportFailuresOnly, kManifestPath, kNoManifest, kListEcho, kNoListEcho, kProgress, kNoProgress,
    {"force", L::Flag, false, "Confirm overwrite or destructive side effects"}, shared_row(shared_args::kCheckpoint),
};

constexpr Row kSyncRows[] = {
    {"source", L::Path, true, "Local path or zub://bucket/prefix"},
    {"destination", L::Path, true, "Local path or zub://bucket/prefix"},
    {"delete", L::Flag, false, "Delete extra destination entries"},
    {"force", L::Flag, false, "Required with --delete"},
    {"size-only", L::Flag, false, "Compare size only"},
    {"exact-timestamps", L::Flag, false, "Require exact timestamp match"},
    kIncludeParent, kInclude, kExclude, kCheckpointDir, kBatchConcurrency, kListConcurrency, kRecursiveListMode,
    kTransferStorageClass, kObjectAcl, kMeta,
    {kBandwidthLimitArg.long_name, L::Flag, false, kBandwidthLimitArg.help},
    kReportPath, kReportFailuresOnly, kManifestPath, kNoManifest, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr Row kMbRows[] = {
    {"bucket", L::Path, true, "Bucket name or zub://bucket"},
    {"region", L::Flag, false, "Region override for this request"},
    {"storage-class", L::Flag, false,
     "Bucket storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, "
     "DEEP_COLD_ARCHIVE"},
    {"acl", L::Flag, false,
     "Bucket ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, "
     "bucket-owner-full-control"},
    {"az-redundancy", L::Flag, false, "AZ redundancy mode. Allowed: single-az, multi-az"},
    {"bucket-type", L::Flag, false, "Bucket type. Allowed: fns, hns"},
    {"bucket-object-lock-enabled", L::Flag, false, "Enable bucket object lock"},
};

constexpr Row kRbRows[] = {
    {"bucket", L::Path, true, "Bucket name or zub://bucket"},
    {"force", L::Flag, false, "Confirm bucket deletion"},
};

constexpr Row kMkdirRows[] = {
    {"path", L::Path, true, "zub://bucket/folder/"},
    {"bucket", L::Path, false, "Bucket name when path is omitted"},
    {"key", L::Path, false, "Folder key when --bucket is used"},
    {"parents", L::Flag, false, "Create parent folder markers as needed"},
    // Not an option: the fixed header of every folder marker.
    {"content-type", L::Header, true, "Fixed application/x-directory for created folder markers"},
};

constexpr Row kRmRows[] = {
    {"path", L::Path, true, "zub://bucket/key or zub://bucket/prefix"},
    kRecursive,
    {"recursive-delete-mode", L::Flag, false, "HNS-only recursive delete strategy: bottom-up or direct"},
    {"force", L::Flag, false, "Required for destructive execution"},
    kBatchConcurrency, kListConcurrency, kRecursiveListMode, kReportPath, kReportFailuresOnly,
    {"manifest-path", L::Flag, false, "Planned delete manifest path"},
    kNoManifest, kInclude, kExclude, kListEcho, kNoListEcho, kProgress, kNoProgress,
};

constexpr Row kLsRows[] = {
    {"path", L::Path, false, "zub://bucket or zub://bucket/prefix"},
    {"max-keys", L::Query, false, "Maximum buckets, objects, or prefixes to return from the current level"},
    {"continuation-token", L::Query, false, "Continuation token returned by a previous listing"},
    kHumanReadable,
    {"sort", L::Flag, false, "Sort field"},
    {"columns", L::Flag, false, "Comma-separated table/csv columns"},
    {"manifest-path", L::Flag, false, "Optional listing manifest path"},
};

constexpr Row kStatRows[] = {
    {"path", L::Path, true, "zub://bucket or zub://bucket/key"},
    kVersionId,
};

constexpr Row kDuRows[] = {
    {"path", L::Path, true, "zub://bucket or zub://bucket/prefix"},
    kHumanReadable,
    {"max-depth", L::Flag, false, "Maximum directory depth"},
    {"top-k", L::Flag, false, "Number of largest and oldest object samples to keep"},
    {"cost", L::Flag, false, "Include estimated monthly storage cost by storage class"},
    {"storage-price", L::Flag, false, "Override storage price as CLASS=PRICE in CNY/GB/month"},
    {"manifest-path", L::Flag, false, "Optional traversed object manifest path"},
    {"list-concurrency", L::Flag, false,
     "Maximum prefixes listed concurrently when the bucket is listed hierarchically"},
    kTraversalListEcho, kTraversalNoListEcho, kTraversalProgress, kTraversalNoProgress,
};

constexpr Row kFindRows[] = {
    {"path", L::Path, true, "zub://bucket/prefix"},
    {"name", L::Flag, false, "Name glob or substring"},
    {"size", L::Flag, false, "Size predicate, e.g. +1GB"},
    {"mtime", L::Flag, false, "Modified time predicate"},
    {"storage-class", L::Flag, false, "Storage class filter"},
    {"manifest-path", L::Flag, false, "Optional matched object manifest path"},
    kTraversalListEcho, kTraversalNoListEcho, kTraversalProgress, kTraversalNoProgress,
};

constexpr Row kCatRows[] = {
    kObjectPath,
    {"range", L::Header, false, "HTTP range"},
    kVersionId,
};

constexpr Row kPutRows[] = {
    kObjectPath,
    {"content-type", L::Header, false, "Content-Type for uploaded object"},
    {"storage-class", L::Header, false,
     "Storage class for qo-zub stdin uploads; QuillZUB zub put rejects this override. Allowed: STANDARD, IA, "
     "ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, DEEP_COLD_ARCHIVE"},
    kObjectAcl, kMeta,
    {"multipart-threshold", L::Flag, false,
     "Stdin size threshold for multipart upload; data is uploaded after stdin EOF"},
    {"no-clobber", L::Flag, false, "Do not overwrite an existing object"},
    kProgress, kNoProgress,
};

constexpr Row kPresignRows[] = {
    kObjectPath,
    {"expires", L::Query, false, "URL expiration seconds"},
    {"method", L::Query, false, "HTTP method"},
};

constexpr Row kRestoreRows[] = {
    {"path", L::Path, true, "zub://bucket/key or prefix"},
    {"recursive", L::Flag, false, "Restore prefix recursively"},
    {"manifest", L::Flag, false, "Manifest file path"},
    kInclude, kExclude,
    {"days", L::Body, false, "Restore days"},
    {"tier", L::Body, false, "Restore tier"},
    kVersionId, kReportPath, kReportFailuresOnly,
    {"manifest-path", L::Flag, false, "Planned restore manifest path"},
    {"no-manifest", L::Flag, false, "Disable planned restore manifest output"},
    {"batch-concurrency", L::Flag, false, "Maximum files/items running concurrently in batch restore execution"},
    kListConcurrency, kRecursiveListMode,
    {"force", L::Flag, false, "Required for recursive/manifest restore"},
    kListEcho, kNoListEcho, kProgress, kNoProgress,
};

std::vector<CommandParameter> to_parameters(std::span<const Row> rows) {
    std::vector<CommandParameter> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(new_command_parameter(std::string(r.name), r.location, r.required, std::string(r.description)));
    return out;
}

}  // namespace

CommandParameter new_command_parameter(std::string name, ParameterLocation location, bool required,
                                       std::string description) {
    return parameter(std::move(name), location, required, std::move(description));
}

std::vector<CommandParameter> transfer_parameter_rows(bool for_cp) {
    std::span<const Row> rows(kTransferRows);
    return to_parameters(for_cp ? rows : rows.first(rows.size() - 1));
}

std::vector<CommandParameter> high_level_parameter_rows(std::string_view w) {
    if (w == "cp" || w == "mv") return transfer_parameter_rows(w == "cp");
    if (w == "sync") return to_parameters(kSyncRows);
    if (w == "mb") return to_parameters(kMbRows);
    if (w == "rb") return to_parameters(kRbRows);
    if (w == "mkdir") return to_parameters(kMkdirRows);
    if (w == "rm") return to_parameters(kRmRows);
    if (w == "ls") return to_parameters(kLsRows);
    if (w == "stat") return to_parameters(kStatRows);
    if (w == "du") return to_parameters(kDuRows);
    if (w == "find") return to_parameters(kFindRows);
    if (w == "cat") return to_parameters(kCatRows);
    if (w == "put") return to_parameters(kPutRows);
    if (w == "presign") return to_parameters(kPresignRows);
    if (w == "restore") return to_parameters(kRestoreRows);
    return {};
}

std::span<const mirel::cli::ArgSpec> high_level_declared_args(std::string_view w) {
    if (w == "cp") return cli::CpArgs::args();
    if (w == "mv") return cli::MvArgs::args();
    if (w == "sync") return cli::SyncArgs::args();
    if (w == "mb") return cli::MbArgs::args();
    if (w == "rb") return cli::RbArgs::args();
    if (w == "mkdir") return cli::MkdirArgs::args();
    if (w == "rm") return cli::RmArgs::args();
    if (w == "ls") return cli::LsArgs::args();
    if (w == "stat") return cli::StatArgs::args();
    if (w == "du") return cli::DuArgs::args();
    if (w == "find") return cli::FindArgs::args();
    if (w == "cat") return cli::CatArgs::args();
    if (w == "put") return cli::PutArgs::args();
    if (w == "restore") return cli::RestoreArgs::args();
    if (w == "presign") return cli::PresignArgs::args();
    return {};
}

std::map<std::string, std::string> plan_filters(const HighLevelCommandSpec& spec) {
    std::map<std::string, std::string> out;
    for (const auto& p : spec.parameters)
        for (std::string_view f : {"name", "size", "mtime", "include", "exclude", "storage-class"})
            if (p.name == f) {
                out["declared"] = "see command parameters; applied during discover/plan";
                return out;
            }
    return out;
}

std::vector<std::string> high_level_output_filter_examples(std::string_view label) {
    const std::string shown = registry::public_zub_command(label);
    std::vector<std::string> out = {"COMMAND --output json | jq '.data'", "COMMAND --query 'data.summary'"};
    auto add = [&](std::string_view tail) { out.push_back(shown + " ..." + std::string(tail)); };
    if (label == "qo-zub sync") {
        add(" --query 'data.summary'");
        add(" --query 'data.changes[?action==`upload`].key'");
    } else if (label == "qo-zub cp" || label == "qo-zub mv") {
        add(" --query 'data.transfers[?status==`failed`].key'");
        add(" --query 'data.summary.total_bytes'");
    } else if (label == "qo-zub rm" || label == "qo-zub rb") {
        add(" --dry-run --query 'impact'");
    } else if (label == "qo-zub ls") {
        out.push_back(shown + " zub://bucket/prefix --query 'data.objects[*].key'");
        out.push_back(shown + " zub://bucket --query 'data.common_prefixes[*]'");
    }
    for (auto& e : out)
        for (auto at = e.find("COMMAND"); at != std::string::npos; at = e.find("COMMAND", at + shown.size()))
            e.replace(at, 7, shown);
    return out;
}

CommandDescription high_level_parameter_texts(const HighLevelCommandSpec& spec) {
    CommandDescription d;
    d.command = spec.command;
    d.layer = CommandLayer::HighLevel;
    std::string api;
    for (const auto& a : spec.low_level_apis) api += (api.empty() ? "" : " + ") + a;
    d.api = api;
    d.description = spec.description;
    d.risk_level = spec.risk;
    d.supports_dry_run = true;
    d.supports_pipe = spec.command == "qo-zub cat" || spec.command == "qo-zub put";
    d.parameters = spec.parameters;
    d.scenario_routing = std::map<std::string, std::string>{
        {"batch", spec.batch_source},
        {"progress", "execution stderr; auto-enabled on TTY, disabled by --no-progress or --quiet, forced by --progress"},
        {"list_echo",
         "listing stderr; auto-enabled on TTY, disabled by --no-list-echo or --quiet, forced by --list-echo"},
        {"checkpoint", "stable task fingerprint plus atomic lock"},
        {"output", "structured dry-run, report path, and deterministic errors"},
    };
    d.related_commands = RelatedCommands{std::nullopt, spec.low_level_apis};
    d.low_level_apis = spec.low_level_apis;
    d.wraps_apis = spec.low_level_apis;
    d.output_filter_examples = high_level_output_filter_examples(spec.command);
    d.shell_quoting_tips = std::vector<std::string>{
        "Quote object keys that contain spaces or shell metacharacters: qo-zub cp 'zub://bucket/path with "
        "space.txt' ./out.txt",
        "JMESPath literals inside --query use backticks; in bash, escape them: --query 'Contents[?Size > `1000`]'",
        "Use --output json with jq for very large reports rather than --output table.",
        "Set ZUB_NO_COLOR=1 (or --no-color) when piping output into other tools.",
    };
    return d;
}

}  // namespace mirel::zub::high_level

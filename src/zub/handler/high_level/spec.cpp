// The validated facts of one high-level invocation, and the gates that read them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <variant>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/config/resolve.hpp"
#include "core/support/ascii.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/high_level/entry.hpp"
#include "zub/handler/high_level/parameters.hpp"
#include "zub/handler/listing/targets.hpp"
#include "zub/handler/transfer/object_requests.hpp"

namespace mirel::zub::high_level {

namespace {

namespace fs = std::filesystem;
using cli::QoZubCommand;

struct Facts {
    std::string_view description;
    std::initializer_list<std::string_view> guards;
    std::initializer_list<std::string_view> apis;
};

std::vector<std::string> texts(std::initializer_list<std::string_view> l) { return {l.begin(), l.end()}; }

HighLevelCommandSpec base(std::string_view word, const Facts& f) {
    HighLevelCommandSpec s;
    s.command = fmt::format("qo-zub {}", word);
    s.description = std::string(f.description);
    s.consistency_guards = texts(f.guards);
    s.low_level_apis = texts(f.apis);
    s.parameters = high_level_parameter_rows(word);
    return s;
}

void set_echo(HighLevelCommandSpec& s, Switch list_echo, Switch progress) {
    s.list_echo = list_echo, s.progress = progress;
}

// du and find: the progress switches are older spellings of the echo switches.
void set_traversal_echo(HighLevelCommandSpec& s, Switch list_echo, Switch progress) {
    s.list_echo = list_echo != Switch::Auto ? list_echo : progress;
    s.progress = Switch::Off;
}

Result<void> validate_object_headers(const std::optional<std::string>& content_type,
                                     const std::optional<std::string>& storage_class,
                                     const std::optional<std::string>& acl, const std::optional<std::string>& meta) {
    auto r = transfer::validate_object_headers(content_type, storage_class, acl, meta);
    if (!r) return fail(r.error());
    return {};
}

Result<HighLevelCommandSpec> transfer_spec(const EditionContext& edition, std::string_view word,
                                           const cli::TransferArgs& a, const Facts& f) {
    auto s = base(word, f);
    if (auto r = check_transfer_endpoints(a.source, a.destination, a.recursive); !r) return fail(r.error());
    if (auto r = validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta); !r) return fail(r.error());
    if ((a.content_type || a.storage_class || a.acl || a.meta) && !is_remote(a.destination))
        return fail(CliError::validation(fmt::format(
            "{}: --content-type, --storage-class, --acl, and --meta are only valid when the destination is zub://",
            s.command)));
    if (a.storage_class && is_remote(a.destination) && !is_remote(a.source))
        if (auto r = transfer::refuse_internal_upload_storage_class(edition, s.command); !r) return fail(r.error());
    std::string destination = a.destination;
    if (!a.recursive) {
        auto d = resolve_copy_destination(a.source, a.destination);
        if (!d) return fail(d.error());
        destination = std::move(*d);
        // A local copy onto its own source would truncate what it reads, and
        // a move would then delete the only copy.
        if (!is_remote(a.source) && !is_remote(destination))
            if (auto r = refuse_copy_onto_itself(a.source, destination); !r) return fail(r.error());
    }
    // The same for a whole directory: copying or syncing it onto itself.
    if (a.recursive && !is_remote(a.source) && !is_remote(destination))
        if (auto r = refuse_copy_onto_itself(a.source, destination); !r) return fail(r.error());
    s.target = fmt::format("{} -> {}", a.source, destination);
    s.source = a.source;
    s.destination = destination;
    s.batch = a.recursive;
    s.batch_source = a.recursive ? "recursive" : "single";
    s.checkpoint_dir = a.checkpoint_dir;
    s.report_path = a.report_path;
    s.force = a.force;
    set_echo(s, a.list_echo, a.progress);
    return s;
}

Result<std::string> single_target(const std::optional<std::string>& path, const std::optional<std::string>& bucket,
                                  const std::optional<std::string>& key, std::string_view command,
                                  bool allow_bucket_only) {
    auto t = resolve_object_target(path, bucket, key, command);
    if (!t) return fail(t.error());
    if (auto r = validate_zub_uri(*t, allow_bucket_only); !r) return fail(r.error());
    return *t;
}

CliError unsupported() { return CliError::validation("unsupported high-level command"); }

}  // namespace

bool is_high_level_word(std::string_view word) {
    for (auto w : kHighLevelWords)
        if (w == word) return true;
    return false;
}

Result<HighLevelCommandSpec> build_high_level_spec(const EditionContext& edition, const QoZubCommand& cmd) {
    const std::string& w = cmd.word;
    if (const auto* a = std::get_if<cli::CpArgs>(&cmd.args); a && w == "cp") {
        auto s = transfer_spec(edition,
            w, *a,
            {"Copy local files, objects, or prefixes between local and ZUB.",
             {"download: GetObject uses If-Match or version_id and writes temp file before rename",
              "upload: SHA256 is computed with asynchronous file reads; retryable requests reopen the local file stream",
              "copy: CopyObject uses copy-source-if-match when source etag is known",
              "copy: remote-to-remote copy is preflighted to same-region buckets only"},
             {"HeadObject/ListObjects", "GetObject", "PutObject", "CopyObject"}});
        if (!s) return s;
        s->checkpoint = a->checkpoint;
        s->risk = a->force ? RiskLevel::Medium : RiskLevel::Low;
        return s;
    }
    if (const auto* a = std::get_if<cli::MvArgs>(&cmd.args); a && w == "mv") {
        auto s = transfer_spec(edition, w, *a,
                               {"Move files or objects by copy plus source delete.",
                                {"copy phase follows cp consistency guards",
                                 "source delete happens only after destination write confirmation"},
                                {"HeadObject/ListObjects", "GetObject", "PutObject", "DeleteObject"}});
        if (!s) return s;
        s->destructive = true;
        s->risk = RiskLevel::Critical;
        s->confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing dry-run plan", a->source);
        return s;
    }
    if (const auto* a = std::get_if<cli::SyncArgs>(&cmd.args); a && w == "sync") {
        auto s = transfer_spec(edition, w, *a,
                               {"Synchronize source and destination incrementally.",
                                {"plan compares size and mtime unless size-only or exact-timestamps changes strategy",
                                 "transfer phase follows cp consistency guards",
                                 "delete phase requires --force and records every removed item"},
                                {"ListObjects", "HeadObject", "GetObject", "PutObject", "DeleteObject"}});
        if (!s) return s;
        s->checkpoint = true;
        s->destructive = a->delete_;
        s->risk = a->delete_ ? RiskLevel::Critical : RiskLevel::Medium;
        if (a->delete_)
            s->confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing delete plan", a->destination);
        return s;
    }
    if (const auto* a = std::get_if<cli::MbArgs>(&cmd.args); a && w == "mb") {
        if (auto r = require_bucket_only_target(a->bucket); !r) return fail(r.error());
        auto s = base(w, {"Create a bucket with optional storage class, ACL, and redundancy settings.",
                          {"create bucket is idempotency-aware at bucket name granularity"},
                          {"CreateBucket", "PutBucketAcl"}});
        s.target = a->bucket;
        return s;
    }
    if (const auto* a = std::get_if<cli::RbArgs>(&cmd.args); a && w == "rb") {
        if (auto r = require_bucket_only_target(a->bucket); !r) return fail(r.error());
        auto s = base(w, {"Remove an empty bucket.", {"bucket contents are not cleaned implicitly; use qo-zub rm first"},
                          {"DeleteBucket"}});
        s.target = a->bucket;
        s.destructive = true;
        s.risk = RiskLevel::Critical;
        s.force = a->force;
        auto b = parse_bucket_only_target(a->bucket);
        s.confirm_hint = fmt::format("rerun with --force --confirm zub://{} after reviewing dry-run plan",
                                     b ? b->bucket : a->bucket);
        return s;
    }
    if (const auto* a = std::get_if<cli::MkdirArgs>(&cmd.args); a && w == "mkdir") {
        auto plan = plan_mkdir(a->path, a->bucket, a->key);
        if (!plan) return fail(plan.error());
        auto s = base(w, {"Create a folder.", {"folder targets are normalized to a trailing slash before PutObject"},
                          {"PutObject"}});
        s.target = fmt::format("zub://{}/{}", plan->bucket, plan->folder_key);
        s.destination = s.target;
        s.batch = a->parents;
        s.batch_source = a->parents ? "parents" : "single";
        s.risk = RiskLevel::Medium;
        return s;
    }
    if (const auto* a = std::get_if<cli::RmArgs>(&cmd.args); a && w == "rm") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub rm", a->recursive);
        if (!t) return fail(t.error());
        bool forced = edition.fns_delete;
        auto s = base(w, {"Delete an object or prefix.", {}, {"HeadBucket", "HeadObject/ListObjects", "DeleteObject"}});
        s.consistency_guards = {"delete operations are planned first and require --force",
                                forced ? "recursive deletes use planned object deletes with delimiter=\"/\""
                                       : "HNS recursive deletes can run bottom-up or use service-side direct recursion"};
        s.target = *t;
        s.source = *t;
        s.batch = a->recursive;
        s.batch_source = a->recursive ? "recursive" : "single";
        s.report_path = a->report_path;
        s.force = a->force;
        s.destructive = true;
        s.risk = RiskLevel::Critical;
        s.confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing dry-run plan", *t);
        set_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::LsArgs>(&cmd.args); a && w == "ls") {
        if (a->max_keys == 0) return fail(CliError::validation("qo-zub ls --max-keys must be greater than 0"));
        if (a->path)
            if (auto r = validate_zub_uri(*a->path, true); !r) return fail(r.error());
        auto s = base(w, {"List buckets or objects.", {"listing is read-only and emits deterministic pagination plan"},
                          {"ListBuckets", "ListObjects"}});
        auto t = resolve_object_target(a->path, a->bucket, a->key, "qo-zub ls");
        s.target = t ? *t : "all buckets";
        s.source = a->path;
        s.batch_source = "listing";
        return s;
    }
    if (const auto* a = std::get_if<cli::StatArgs>(&cmd.args); a && w == "stat") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub stat", true);
        if (!t) return fail(t.error());
        auto s = base(w, {"Show bucket or object metadata.",
                          {"metadata read can pin an object version when version_id is provided"},
                          {"HeadBucket", "HeadObject"}});
        s.target = *t, s.source = *t;
        return s;
    }
    if (const auto* a = std::get_if<cli::DuArgs>(&cmd.args); a && w == "du") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub du", true);
        if (!t) return fail(t.error());
        auto s = base(w, {"Calculate object size statistics for a prefix.",
                          {"read-only traversal records deterministic summary output"}, {"ListObjects"}});
        s.target = *t, s.source = *t;
        s.batch = true, s.batch_source = "recursive";
        set_traversal_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::FindArgs>(&cmd.args); a && w == "find") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub find", true);
        if (!t) return fail(t.error());
        if (a->size)
            if (auto r = parse_zub_size_filter(*a->size); !r) return fail(r.error());
        if (a->mtime)
            if (auto r = parse_zub_mtime_filter(*a->mtime, std::chrono::system_clock::now()); !r)
                return fail(r.error());
        auto s = base(w, {"Find objects by name, size, mtime, or storage class.",
                          {"read-only traversal applies filters after deterministic listing"}, {"ListObjects"}});
        s.target = *t, s.source = *t;
        s.batch = true, s.batch_source = "recursive";
        set_traversal_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::CatArgs>(&cmd.args); a && w == "cat") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub cat", false);
        if (!t) return fail(t.error());
        auto s = base(w, {"Stream object content to stdout.",
                          {"streams raw object body to stdout; honors --range and --version-id without extra HEAD"},
                          {"GetObject"}});
        s.target = *t, s.source = *t, s.destination = "stdout";
        return s;
    }
    if (const auto* a = std::get_if<cli::PutArgs>(&cmd.args); a && w == "put") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub put", false);
        if (!t) return fail(t.error());
        if (auto r = validate_object_headers(a->content_type, a->storage_class, a->acl, a->meta); !r)
            return fail(r.error());
        // Standard input is never a zub:// source, so this is always an upload.
        if (a->storage_class)
            if (auto r = transfer::refuse_internal_upload_storage_class(edition, "qo-zub put"); !r) return fail(r.error());
        auto s = base(w, {"Upload stdin to an object; upload starts/completes after stdin EOF.",
                          {"interactive stdin is submitted with EOF (Ctrl+D on Unix/macOS; Ctrl+Z then Enter on "
                           "Windows), while Ctrl+C cancels the command",
                           "stdin upload streams in bounded multipart chunks when input reaches multipart size",
                           "each upload part carries a signed SHA256 payload hash and completion records the returned "
                           "ETag"},
                          {"PutObject", "CreateMultipartUpload", "UploadPart", "CompleteMultipartUpload"}});
        s.target = *t, s.source = "stdin", s.destination = *t;
        s.force = !a->no_clobber;
        s.risk = RiskLevel::Medium;
        s.progress = a->progress;
        return s;
    }
    if (const auto* a = std::get_if<cli::RestoreArgs>(&cmd.args); a && w == "restore") {
        // A manifest names the keys, so its target may be the bucket alone.
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub restore", a->recursive || a->manifest);
        if (!t) return fail(t.error());
        auto s = base(w, {"Restore archived objects, including recursive and manifest-driven batches.",
                          {"restore requests record per-object success and failure for retry"},
                          {"ListObjects", "RestoreObject"}});
        s.target = *t, s.source = *t;
        s.batch = a->recursive || a->manifest.has_value();
        s.batch_source = a->manifest ? "manifest" : a->recursive ? "recursive" : "single";
        s.report_path = a->report_path;
        s.force = a->force;
        s.destructive = s.batch;
        s.risk = s.batch ? RiskLevel::High : RiskLevel::Medium;
        if (s.batch) s.confirm_hint = "rerun with --force after reviewing restore cost impact";
        set_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::PresignArgs>(&cmd.args); a && w == "presign") {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub presign", false);
        if (!t) return fail(t.error());
        auto s = base(w, {"Generate a presigned URL for object access.",
                          {"presigned URL scope is constrained by method and expiration"}, {"SignV4"}});
        s.target = *t, s.source = *t;
        s.risk = RiskLevel::Medium;
        return s;
    }
    if (w == "put") {
        // put's words are read by its handler; the plan names the target.
        auto s = base(w, {"Upload stdin to an object.",
                          {"input shorter than the multipart threshold is sent as one PutObject",
                           "longer input is sent as multipart parts in order; a failure aborts the upload"},
                          {"PutObject", "CreateMultipartUpload", "UploadPart", "CompleteMultipartUpload"}});
        std::string target = "zub://";
        if (cmd.matches)
            for (const auto& v : cmd.matches->values("args"))
                if (is_remote(v)) {
                    target = v;
                    break;
                }
        s.target = target, s.source = "stdin", s.destination = target;
        return s;
    }
    return fail(unsupported());
}

// ---- gates ----

Result<TraversalRisk> path_traversal_resource(const QoZubCommand& cmd, const HighLevelCommandSpec& spec) {
    const cli::TransferArgs* a = nullptr;
    if (const auto* cp = std::get_if<cli::CpArgs>(&cmd.args)) a = cp;
    else if (const auto* mv = std::get_if<cli::MvArgs>(&cmd.args)) a = mv;
    else if (const auto* sy = std::get_if<cli::SyncArgs>(&cmd.args)) a = sy;
    if (!a) return TraversalRisk{};
    // sync names its destination as typed; cp and mv show the one they resolved.
    const bool sync = std::holds_alternative<cli::SyncArgs>(cmd.args);
    auto out = path_traversal_target(a->source, a->destination, sync ? std::nullopt : spec.destination);
    if (!out) return out;
    if (out->resource && spec.risk == RiskLevel::Critical) out->resource = critical_resource(spec);
    return out;
}

std::string critical_resource(const HighLevelCommandSpec& spec) {
    if (spec.command == "qo-zub sync" && spec.destination) return *spec.destination;
    if (spec.command == "qo-zub rb") {
        auto b = parse_bucket_only_target(spec.target);
        return b ? fmt::format("zub://{}", b->bucket) : spec.target;
    }
    if (spec.command == "qo-zub mv" && spec.source) return *spec.source;
    return spec.target;
}

Result<void> confirm_critical_delete(const GlobalArgs& g, const HighLevelCommandSpec& spec, bool interactive) {
    if (interactive) return {};
    std::string resource = critical_resource(spec);
    const std::string shown = display_command(g.edition, spec.command);
    if (!spec.force)
        return fail(CliError::validation(
            fmt::format("critical delete command '{}' targeting '{}' requires --force and --confirm {} in "
                        "non-interactive execution",
                        shown, spec.target, resource)));
    if (!g.confirm)
        return fail(CliError::validation(
            fmt::format("critical delete command '{}' targeting '{}' requires --confirm {} in non-interactive execution",
                        shown, spec.target, resource)));
    if (*g.confirm != resource)
        return fail(CliError::validation(fmt::format("--confirm '{}' does not match the critical resource '{}' for {}",
                                                     *g.confirm, resource, shown)));
    return {};
}

}  // namespace mirel::zub::high_level

// Self-descriptions and dry-run plans of the object actions.

#include <fmt/format.h>

#include "core/agent/command_inputs.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/low_level_describe.hpp"
#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {

namespace {

using RL = RiskLevel;

// One row per action: the command, the API and the method it sends (read
// by the capability inference), its description, risk and dry-run target.
struct ActionRow {
    // Rows are filled by position, and these four share one type, so swapping two of them in a row
    // still compiles and would send wrong text into descriptions and plans. The views point at
    // string literals, which live for the whole run, so views and pointers into a row can be kept
    // freely.
    std::string_view command, api, method, description;
    // High and Critical make the dry-run plan count as destructive; Low and Medium do not.
    RL risk;
    // Read only when an action is described; the dry-run plan does not use it.
    bool pipe;
    // Selects how plan_target turns the parsed arguments into the target text. Object accepts a
    // uri or bucket and key, ObjectFlags leaves the uri out, List adds an optional prefix, Bucket
    // and BucketKey start from the bucket argument, and Destination and Source echo one argument
    // as given.
    enum Target { Object, ObjectFlags, List, Bucket, BucketKey, Destination, Source } target;
    bool body;  // the plan warns that the body is not shown

    // Cuts the 14-character "qo-zub object " prefix off, so "qo-zub object copy" gives "copy".
    // This relies on each command starting with exactly that prefix: substr does not compare the
    // text, and it throws std::out_of_range if the command is shorter than the prefix.
    std::string_view word() const { return command.substr(std::string_view("qo-zub object ").size()); }
};
using PT = ActionRow;
// The word derived from the command is the lookup key, so it has to be unique; a second row with
// the same word would never be found. The first row is also the fallback of row_of, so putting
// another row on top changes what unknown words are described as. A new row needs a matching
// branch in parameters_of as well.
constexpr ActionRow kActions[] = {
    {"qo-zub object upload", "PutObject", "PUT", "Upload a single object", RL::Medium, false, PT::Object, true},
    {"qo-zub object download", "GetObject", "GET", "Download a single object", RL::Low, true, PT::Object, false},
    {"qo-zub object form-upload", "PostObject", "POST", "Upload an object with POST semantics", RL::Medium, false,
     PT::Object, true},
    {"qo-zub object copy", "CopyObject", "PUT", "Server-side object copy", RL::Medium, false, PT::Destination, false},
    {"qo-zub object delete", "DeleteObject", "DELETE",
     "Delete one object or a specific version (requires --force for execution)", RL::High, false, PT::Object, false},
    {"qo-zub object batch-delete", "DeleteObjects", "POST",
     "Delete multiple objects in one request (requires --force for execution)", RL::High, false, PT::Bucket, true},
    {"qo-zub object list", "ListBucket", "GET", "List objects in a bucket", RL::Low, true, PT::List, false},
    {"qo-zub object list-versions", "ListBucketVersions", "GET", "List object versions", RL::Low, true, PT::Bucket,
     false},
    {"qo-zub object head", "HeadObject", "HEAD", "Read object headers only", RL::Low, false, PT::Object, false},
    {"qo-zub object stat", "GetFileStatus", "GET", "Get object file status", RL::Low, false, PT::Object, false},
    {"qo-zub object set-meta", "SetObjectMeta", "POST", "Set object metadata", RL::Medium, false, PT::Object, true},
    {"qo-zub object set-time", "SetObjectTime", "POST", "Set object time attributes", RL::Medium, false, PT::Object,
     true},
    {"qo-zub object set-expires", "SetObjectExpires", "POST", "Set object expiration", RL::Medium, false, PT::Object,
     true},
    {"qo-zub object append", "AppendObject", "POST", "Append data to an appendable object", RL::Medium, false,
     PT::Object, true},
    {"qo-zub object seal-append", "SealAppendObject", "POST", "Seal an appendable object", RL::Medium, false,
     PT::Object, false},
    {"qo-zub object modify", "ModifyObject", "POST", "Modify object content at an offset", RL::Medium, false,
     PT::Object, true},
    {"qo-zub object rename", "RenameObject", "PUT", "Rename an object", RL::Medium, false, PT::Source, true},
    {"qo-zub object restore", "RestoreObject", "POST", "Restore an archived object", RL::Medium, false, PT::Object,
     true},
    {"qo-zub object status", "GetFileStatus", "GET", "Get object processing status alias", RL::Low, false, PT::Object,
     false},
    {"qo-zub object get-acl", "GetObjectAcl", "GET", "Get object ACL", RL::Low, false, PT::Object, false},
    {"qo-zub object set-acl", "PutObjectAcl", "PUT", "Set object ACL", RL::Medium, false, PT::Object, true},
    {"qo-zub object get-tagging", "GetObjectTagging", "GET", "Get object tagging", RL::Low, false, PT::Object, false},
    {"qo-zub object set-tagging", "PutObjectTagging", "PUT", "Set object tagging", RL::Medium, false, PT::Object, true},
    {"qo-zub object delete-tagging", "DeleteObjectTagging", "DELETE", "Delete object tagging", RL::Critical, true,
     PT::Object, false},
    {"qo-zub object link", "PutLink", "PUT", "Create a hard link-like object", RL::Medium, false, PT::Object, false},
    {"qo-zub object get-symlink", "GetSymlink", "GET", "Get symlink target", RL::Low, false, PT::Object, false},
    {"qo-zub object create-symlink", "PutSymlink", "PUT", "Create a symbolic link", RL::Medium, false, PT::ObjectFlags,
     false},
    {"qo-zub object get-fetch-task", "GetFetchTask", "GET", "Get fetch task details", RL::Low, false, PT::Bucket,
     false},
    {"qo-zub object create-fetch-task", "PutFetchTask", "POST", "Create a fetch task", RL::Medium, false, PT::Bucket,
     true},
    {"qo-zub object fetch", "FetchObject", "POST", "Fetch an external object into ZUB", RL::Medium, false,
     PT::BucketKey, true},
    {"qo-zub object set-retention", "PutObjectRetention", "PUT", "Set object retention", RL::High, false, PT::Object,
     true},
    {"qo-zub object get-retention", "GetObjectRetention", "GET", "Get object retention", RL::Low, false, PT::Object,
     false},
};

// Exact, case-sensitive linear search. The result is null for an unknown word, which lets the dry
// run reject it, while row_of hides that case from the describing functions.
const ActionRow* find_row(std::string_view word) {
    // The loop variable must stay a reference, because its address is returned; with a copy, the
    // pointer would dangle as soon as the function ends.
    for (const auto& r : kActions)
        if (r.word() == word) return &r;
    return nullptr;
}

// Lookup for callers that need a row in every case. An unknown word yields the upload row instead
// of an error, so a caller that must tell the difference has to use find_row.
const ActionRow& row_of(std::string_view word) {
    const ActionRow* r = find_row(word);
    return r ? *r : kActions[0];
}

// The object group's own recurring rows.
ParameterList& version(ParameterList& P) { return P.q("versionId", "Target object version"); }
// Same description as version but a different query name, queryVersionID instead of versionId. The
// two are not interchangeable: download, head, delete and the retention actions use version, while
// set-meta, append, restore, the ACL actions and others use this one. Like its neighbours it
// returns the list it was given, so a chain can go on after then().
ParameterList& qversion(ParameterList& P) { return P.q("queryVersionID", "Target object version"); }
// Shared by append, seal-append and modify. The copy and create-fetch-task branches spell out
// their own condition headers, so a change here does not reach them.
ParameterList& conditions(ParameterList& P) {
    return P.h("if-none-match", "If-None-Match condition").h("x-if-match", "If-Match condition").h("if-match",
                                                                                                   "If-Match condition");
}

// Builds the parameter rows for one action by matching its word against a chain of branches. A
// word without a branch raises no error; it simply gets no rows added, so an action added to
// kActions alone would be described without its parameters. The words stat and status share a
// branch and pass the word itself as the marker, so each gets its own marker from the same code.
std::vector<CommandParameter> parameters_of(std::string_view w) {
    ParameterList P;
    if (w == "upload")
        P.target()
            .b("body", "Upload body source", true)
            .h("content-type", "Content type")
            .h("x-zub-storage-class", "Storage class for qo-zub uploads; QuillZUB PutObject upload rejects this override")
            .h("x-zub-meta-*", "Custom metadata headers")
            .h("x-zub-net-speed-test", "Net speed test marker");
    else if (w == "download")
        P.target()
            .then(version)
            .h("range", "Range header")
            .h("If-Modified-Since", "If-Modified-Since")
            .h("If-Unmodified-Since", "If-Unmodified-Since")
            .h("X-Replicated-From", "X-Replicated-From")
            .h("X-From-Modular", "X-From-Modular");
    else if (w == "form-upload")
        P.bucket()
            .h("x-zub-object-key", "Uploaded object key", true)
            .b("body", "Form upload body", true)
            .h("content-type", "Content type")
            .h("x-zub-storage-class", "Storage class")
            .h("x-zub-meta-*", "Custom metadata headers");
    else if (w == "copy")
        P.bucket("Destination bucket")
            .object("Destination object key");
    // A second chain starts here, and copy is the one word that matches in both: the branch above
    // adds the destination bucket and key, and this one adds the headers. Turning this into an
    // else would drop the copy headers. The other words handled above run through this chain
    // without a match, so a branch for one of them added below would add its rows on top of the
    // earlier ones.
    if (w == "copy")
        P.h("x-zub-copy-source", "Source object path /{sourceBucket}/{sourceObject}", true)
            .h("range", "Copy range")
            .h("x-zub-copy-source-if-modified-since", "Source modified-since condition")
            .h("x-zub-copy-source-if-unmodified-since", "Source unmodified-since condition")
            .h("x-etag-pattern", "ETag pattern hint")
            .h("x-unique-tag", "Unique tag")
            .h("x-zub-copy-source-last-modified", "Copy source last modified")
            .h("x-data-id", "Data ID")
            .h("x-finger-print", "Fingerprint")
            .h("x-internal-metadata-directive", "Internal metadata directive")
            .h("x-crr-source-timestamp-nsec", "CRR source timestamp (ns)")
            .h("x-crr-proxy", "CRR proxy")
            .h("x-crr-source-bucket-version-status", "CRR source bucket version status")
            .h("x-zub-metadata-directive", "Metadata directive")
            .h("x-tagging-directive", "Tagging directive")
            .h("x-traffic-limit", "Traffic limit")
            .h("x-object-lock-mode", "Object lock mode")
            .h("x-object-lock-retain-until-date", "Object lock retain-until date")
            .h("x-if-unmodified-since", "Unmodified-since condition")
            .h("if-none-match", "If-None-Match condition")
            .h("if-match", "If-Match condition")
            .h("x-persistent-headers", "Persistent headers list")
            .h("x-tagging", "Object tags")
            .acl();
    else if (w == "delete")
        P.target()
            .then(version)
            .force("Required for destructive execution")
            .h("X-From-Modular", "From modular marker")
            .h("X-If-Match-Expires", "If-match expires condition")
            .h("Last-Modified", "Last modified header")
            .h("X-If-Match-CreateTime", "If-match create time condition")
            .h("If-Match", "If-Match condition")
            .h("X-If-Match-Tags", "If-match tags condition")
            .h("X-If-Match-AccessTime", "If-match access time condition")
            .h("x-lifecycle-directly-delete-versions", "Lifecycle directly delete versions")
            .h("x-if-match-inode-id", "If-match inode ID")
            .h("x-parent-inode-id", "Parent inode ID")
            .h("x-only-put-delete-marker", "Only put delete marker")
            .h("X-Inner-Properties-TimeStamp", "Inner properties timestamp")
            .h("X-Inner-Properties-TimeStampNsec", "Inner properties timestamp nsec");
    else if (w == "batch-delete")
        P.bucket()
            .marker("delete")
            .q("queryRecursive", "Recursive delete")
            .q("querySkipTrash", "Skip trash")
            .h("Content-MD5", "Content-MD5 checksum")
            .b("keys(body)", "Delete objects payload", true)
            .force("Required for destructive execution");
    else if (w == "list")
        P.bucket()
            .q("prefix", "Prefix filter")
            .q("delimiter", "Delimiter")
            .q("max-keys", "Maximum keys per response", true)
            .q("continuation-token", "Continuation token");
    else if (w == "list-versions")
        P.bucket().marker("versions").q("prefix", "Prefix filter");
    else if (w == "head")
        P.target()
            .then(version)
            .h("If-Modified-Since", "If-Modified-Since")
            .h("If-Unmodified-Since", "If-Unmodified-Since")
            .h("X-Replicated-From", "X-Replicated-From")
            .h("X-From-Modular", "X-From-Modular");
    else if (w == "stat" || w == "status")
        P.target().marker(w);
    else if (w == "set-meta")
        P.target()
            .marker("metadata")
            .then(qversion)
            .h("x-unique-tag", "Unique tag")
            .h("Content-Type", "Content type")
            .b("meta(body)", "Metadata payload", true);
    else if (w == "set-time")
        P.target()
            .marker("time")
            .h("x-modify-timestamp", "Modify timestamp")
            .h("x-modify-timestamp-ns", "Modify timestamp ns");
    else if (w == "set-expires")
        P.target().marker("objectExpires").then(qversion);
    else if (w == "append")
        P.target()
            .marker("append")
            .q("offset", "Append offset", true)
            .q("append-last-time", "Append last time")
            .then(qversion)
            .h("Content-Type", "Content type")
            .h("Content-MD5", "Content-MD5 checksum")
            .h("x-content-sha256", "SHA256 checksum")
            .h("x-decoded-content-length", "Decoded content length")
            .h("x-object-lock-mode", "Object lock mode")
            .h("x-object-lock-retain-until-date", "Object lock retain-until date")
            .acl()
            .h("x-persistent-headers", "Persistent headers list")
            .h("x-traffic-limit", "Traffic limit")
            .then(conditions)
            .b("body", "Append body", true);
    else if (w == "seal-append")
        P.target().marker("seal").q("offset", "Append offset").then(qversion).acl().then(conditions);
    else if (w == "modify")
        P.target()
            .marker("modify")
            .q("offset", "Modify offset", true)
            .then(qversion)
            .h("Content-Type", "Content type")
            .h("Content-MD5", "Content-MD5 checksum")
            .h("x-traffic-limit", "Traffic limit")
            .then(conditions)
            .b("body", "Modify body", true);
    else if (w == "rename") {
        // The bucket and object rows describe the source here, and the new key is listed as a body
        // row. The dry-run plan of rename does not build its target from these rows; it prints the
        // source argument.
        P.bucket("Source bucket name").object("Source object key");
        P.marker("rename")
            .h("X-Tracer-Traceid", "Trace ID")
            .h("x-recursive-mkdir", "Recursive mkdir")
            .h("x-not-update-timestamp", "Do not update timestamp")
            .h("x-forbid-overwrite", "Forbid overwrite")
            .b("destination(body)", "Destination object key", true);
    } else if (w == "restore")
        P.target().marker("restore").then(qversion).h("Content-MD5", "Content-MD5 checksum").b("days(body)", "Restore days",
                                                                                          true);
    else if (w == "get-acl")
        P.target().marker("acl").then(qversion);
    else if (w == "set-acl")
        P.target().marker("acl").then(qversion).b("acl(body)", "ACL payload", true);
    else if (w == "get-tagging")
        P.target().marker("tagging").then(qversion);
    else if (w == "set-tagging")
        P.target().marker("tagging").b("tags(body)", "Tagging payload", true);
    else if (w == "delete-tagging")
        P.target().marker("tagging").force("Required for real delete-tagging execution");
    else if (w == "link")
        P.target().marker("link").h("x-link-target", "Link target object key", true).acl().h("x-tagging",
                                                                                             "Object tags");
    else if (w == "get-symlink")
        P.target().then(qversion);
    else if (w == "create-symlink")
        P.target()
            .marker("symlink")
            .h("x-symlink-target", "Symlink target object key", true)
            .h("x-symlink-bucket", "Symlink target bucket")
            .acl()
            .h("x-tagging", "Object tags");
    else if (w == "get-fetch-task")
        P.bucket().marker("fetchTask").q("taskId", "Fetch task ID");
    else if (w == "create-fetch-task")
        P.bucket()
            .marker("fetchTask")
            .h("x-etag-pattern", "ETag pattern hint")
            .h("x-traffic-limit", "Traffic limit")
            .h("x-if-unmodified-since", "Unmodified-since condition")
            .h("if-none-match", "If-None-Match condition")
            .h("if-match", "If-Match condition")
            .h("x-object-lock-mode", "Object lock mode")
            .h("x-object-lock-retain-until-date", "Object lock retain-until date")
            .acl();
    else if (w == "fetch")
        P.target()
            .marker("fetch")
            .b("source_url(body)", "Source URL", true)
            .b("storage_class(body)", "Storage class")
            .b("meta(body)", "Custom metadata");
    else if (w == "set-retention")
        P.target()
            .marker("retention")
            .then(version)
            .b("Mode(body)", "Retention mode (COMPLIANCE)", true)
            .b("RetainUntilDate(body)", "Retention expiration timestamp", true)
            .h("Content-MD5", "Content-MD5 checksum (auto-computed when omitted)");
    else if (w == "get-retention")
        P.target().marker("retention").then(version);
    // P.p is a member of a local object, so a plain return would copy it; the explicit move hands
    // the rows over instead. P is not used afterwards.
    return std::move(P.p);
}


// Turns the parsed arguments into the target text of a dry-run plan, by the target kind of the
// row. Parse errors of the object, list and bucket kinds are passed on to the caller, whereas
// Destination and Source cannot fail here.
Result<std::string> plan_target(const ActionRow& row, const mirel::cli::Matches& m) {
    switch (row.target) {
        case PT::Object:
        case PT::ObjectFlags: {
            auto t = parse_object_target(row.target == PT::Object ? m.value("uri") : std::nullopt, m.value("bucket"),
                                         m.value("key"));
            // The error is wrapped again because the parser's result holds another value type than
            // the string returned here.
            if (!t) return fail(t.error());
            return fmt::format("zub://{}/{}", t->bucket, t->key);
        }
        case PT::List: {
            auto t = object_list_target(m);
            if (!t) return fail(t.error());
            std::string_view prefix = t->prefix ? std::string_view(*t->prefix) : std::string_view{};
            while (prefix.starts_with('/')) prefix.remove_prefix(1);
            if (!t->prefix || t->prefix->empty()) return fmt::format("zub://{}", t->bucket);
            return fmt::format("zub://{}/{}", t->bucket, prefix);
        }
        case PT::Bucket:
        case PT::BucketKey: {
            // The bucket is mandatory for both kinds, so require() turns its absence into an error
            // before any text is built.
            auto b = cli::BucketTarget::from_arg_matches(m).require();
            if (!b) return fail(b.error());
            // For Bucket the plan names the bucket only; the keys of a batch-delete or the prefix
            // of a list-versions do not appear in the target.
            if (row.target == PT::Bucket) return fmt::format("zub://{}", *b);
            // Used by fetch. A missing key is not an error here, as value_or supplies a default,
            // unlike the Object kinds, where the parser decides whether the arguments are
            // acceptable.
            return fmt::format("zub://{}/{}", *b, m.value("key").value_or(""));
        }
        // The argument is echoed as typed, without parsing or adding a scheme, so the target text
        // looks just as the user wrote it and a malformed path is not caught at this point.
        case PT::Destination: return m.value("destination").value_or("");
        case PT::Source: return m.value("source").value_or("");
    }
    // The switch handles each enumerator and returns from it, so this is reached only by a value
    // outside the enum. A new Target kind without its own case would end up here and plan an empty
    // target.
    return std::string();
}

}  // namespace

// Joins the table row, the parameter rows and the examples into one description. Unlike the dry
// run it reports no error for an unknown word; the upload row from row_of is described instead.
CommandDescription describe_object_action(std::string_view word) {
    const ActionRow& r = row_of(word);
    const std::string command(r.command);
    // Being a std::map, it orders the examples by title and not by how they are written below, so
    // "Confirm" entries come before "Preview" ones.
    std::map<std::string, std::string> examples;
    // Examples exist for the three actions whose parameters include force: delete, batch-delete
    // and delete-tagging. They follow that flag and not the risk level, as set-retention is High
    // too but has neither. The tests use the word of the row found, which keeps examples and row
    // in step.
    if (r.word() == "delete")
        examples = {{"Confirm delete (requires --force + --confirm)",
                     "qo-zub object delete zub://bucket/key --force --confirm zub://bucket/key"},
                    {"Preview delete", "qo-zub object delete zub://bucket/key --dry-run"}};
    else if (r.word() == "batch-delete")
        examples = {{"Confirm batch delete (requires --force)",
                     "qo-zub object batch-delete --bucket my-bucket --keys a.txt,b.txt --force"},
                    {"Preview batch delete", "qo-zub object batch-delete --bucket my-bucket --keys a.txt,b.txt --dry-run"}};
    else if (r.word() == "delete-tagging")
        examples = {{"Confirm delete tagging (requires --force + --confirm)",
                     "qo-zub object delete-tagging zub://bucket/key --force --confirm zub://bucket/key"},
                    {"Preview delete tagging", "qo-zub object delete-tagging zub://bucket/key --dry-run"}};
    // The parameters are looked up by r.word() and not by the argument, so after a fallback the
    // row and its parameters both belong to upload instead of mixing two actions.
    return describe_low_level_action({command, r.api, r.description, r.risk, r.pipe}, parameters_of(r.word()),
                                     std::move(examples));
}

nlohmann::json describe_object_group() {
    // A chosen subset of eight actions, not the whole table. Each word must match a row exactly,
    // since row_of would turn a misspelt one into a second upload entry without any error.
    constexpr std::string_view kListed[] = {"upload", "download",     "copy", "delete",
                                            "batch-delete", "list", "head", "set-retention"};
    std::vector<LowLevelGroupEntry> entries;
    for (auto w : kListed) {
        const auto& r = row_of(w);
        // The word and API come from the static table, so these values remain valid after the
        // loop, whatever the entry does with them.
        entries.push_back({r.word(), r.api, r.risk});
    }
    return describe_low_level_group("object", entries);
}

// Builds the plan from the table row and the parsed arguments. It fails on an unknown word, on
// absent matches or on a target that cannot be parsed, so a plan is returned only after
// plan_target has accepted the arguments.
Result<DryRunResult> dry_run_object_action(const ObjectAction& action) {
    const ActionRow* row = find_row(action.word);
    // Both pointers are checked before they are dereferenced below. Absent matches give the same
    // "unknown object action" message as an unknown word, so that text alone does not tell which
    // of the two happened.
    if (!row || !action.matches) return fail(CliError::validation(fmt::format("unknown object action '{}'", action.word)));
    auto target = plan_target(*row, *action.matches);
    if (!target) return fail(target.error());
    // With the current table this holds for delete, batch-delete, delete-tagging and
    // set-retention.
    const bool destructive = row->risk == RL::High || row->risk == RL::Critical;
    // The destructive value is 1 or 0 by risk alone, not a count of objects: a batch-delete of
    // a.txt and b.txt still passes 1. The body notice depends on the row's body flag, not on
    // whether the user supplied a body.
    return low_level_plan(std::string(row->command), row->method, *target, row->risk,
                          destructive ? 1 : 0,
                          row->body ? "Request body is omitted from dry-run output; validate your input before execution."
                                    : "");
}

}  // namespace mirel::zub::handler::object

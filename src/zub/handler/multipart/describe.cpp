// Self-descriptions and plans of the multipart actions.

#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zub/handler/low_level_describe.hpp"
#include "zub/handler/multipart/multipart.hpp"

namespace mirel::zub::handler::multipart {

namespace {

using RL = RiskLevel;

// One row per action, in the order of the action's alternatives. The group
// listing keeps its own API name and risk beside the action's.
struct ActionRow {
    // `command` is the full command line prefix, and it feeds the action word, the plan, the
    // description and the error texts. `api` and `risk` describe a single action, while
    // `group_api` and `group_risk` feed the group listing. The two pairs may differ: create is
    // Medium on its own but Low in the listing, and list-parts shows ListMultipartUploadParts on
    // its own but ListParts in the listing.
    std::string_view command, api, description;
    RL risk;
    std::string_view method;
    bool bucket_target;  // list addresses the bucket, the others an object
    bool body;           // the plan warns that the body is not shown
    std::string_view group_api;
    RL group_risk;
};
// Each lookup below uses `action.index()` as the row number, so a row's position has to match the
// position of its alternative in MultipartAction. `parameters_of` switches on the same numbers, so
// a reordering has to be carried out in the variant, in this table and in that switch together.
constexpr ActionRow kActions[] = {
    {"qo-zub multipart create", "CreateMultipartUpload", "Create a multipart upload session", RL::Medium, "POST", false,
     false, "CreateMultipartUpload", RL::Low},
    {"qo-zub multipart upload", "UploadPart", "Upload one multipart part", RL::Medium, "PUT", false, true, "UploadPart",
     RL::Medium},
    {"qo-zub multipart complete", "CompleteMultipartUpload", "Complete a multipart upload", RL::Medium, "POST", false,
     true, "CompleteMultipartUpload", RL::Medium},
    {"qo-zub multipart abort", "AbortMultipartUpload", "Abort a multipart upload (requires --force for execution)",
     RL::High, "DELETE", false, false, "AbortMultipartUpload", RL::High},
    {"qo-zub multipart copy", "UploadPartCopy", "Upload a part by copy", RL::Medium, "PUT", false, false,
     "UploadPartCopy", RL::Medium},
    {"qo-zub multipart list-parts", "ListMultipartUploadParts", "List uploaded parts", RL::Low, "GET", false, false,
     "ListParts", RL::Low},
    {"qo-zub multipart list", "ListMultipartUploads", "List multipart uploads in a bucket", RL::Low, "GET", true, false,
     "ListMultipartUploads", RL::Low},
};
// This compares the counts only. A new alternative without a row stops the build, but two swapped
// rows still compile and would give one action the method, risk and name of another.
static_assert(std::size(kActions) == std::variant_size_v<MultipartAction>);

constexpr std::string_view kBodyWarning =
    "Request body is omitted from dry-run output; validate your part list/body before execution.";


// Shared by upload and copy, the two actions that write a numbered part into a session. It has the
// signature `then` expects, so it can be chained in the middle of a list and returns the same list
// for the next call.
ParameterList& part_query(ParameterList& P) {
    return P.q("partNumber", "Multipart part number", true).q("uploadId", "Multipart upload ID", true);
}
// Shared by create and complete. `then` places these three entries where the call stands, here at
// the end of both lists.
ParameterList& conditions(ParameterList& P) {
    return P.h("x-if-unmodified-since", "Unmodified-since condition")
        .h("if-none-match", "If-None-Match condition")
        .h("if-match", "If-Match condition");
}

// Builds the parameter list of one action from its row number alone, without looking at argument
// values. The names given here are the query and header names of the request, such as `uploadId`,
// not the command line spellings. A parameter added to a request in the handler needs an entry
// here to show up in the description.
std::vector<CommandParameter> parameters_of(std::size_t index) {
    ParameterList P;
    switch (index) {
        case 0:
            P.target()
                .marker("uploads")
                .h("x-forbid-overwrite", "Forbid overwrite existing object")
                .h("x-etag-pattern", "ETag pattern hint")
                .acl()
                .h("x-tagging", "Object tags")
                .h("x-replicated-from", "Replicated-from marker")
                .h("x-crr-source-versionId", "CRR source versionId")
                .h("x-crr-source-last-modify-time", "CRR source last modify time")
                .h("x-crr-source-timestamp-nsec", "CRR source timestamp (ns)")
                .h("x-crr-source-bucket-version-status", "CRR source bucket version status")
                .h("x-crr-source-uploadId", "CRR source uploadId")
                .h("X-From-Modular", "From modular marker")
                .h("x-persistent-headers", "Persistent headers list")
                .h("x-object-lock-mode", "Object lock mode")
                .h("x-object-lock-retain-until-date", "Object lock retain-until date")
                .then(conditions);
            break;
        case 1:
            P.target()
                .then(part_query)
                .b("body", "Part body source", true)
                .h("Content-MD5", "Content-MD5 checksum")
                .h("x-content-sha256", "SHA256 checksum")
                .h("x-hash-crc64ecma", "CRC64 checksum")
                .h("x-decoded-content-length", "Decoded content length")
                .h("x-traffic-limit", "Traffic limit");
            break;
        case 2:
            P.target()
                .q("uploadId", "Multipart upload ID", true)
                .q("x-complete-all", "Complete all parts server-side")
                .b("parts", "Completed parts JSON", true)
                .then(conditions);
            break;
        case 3:
            // Abort is the one action whose list carries a `force` entry, which matches the force
            // gate in its handler.
            P.target().q("uploadId", "Multipart upload ID", true).force("Required for destructive execution");
            break;
        case 4:
            P.target()
                .then(part_query)
                .h("x-zub-copy-source", "Source object path /{sourceBucket}/{sourceObject}", true)
                .h("x-zub-copy-source-range", "Source byte range")
                .h("x-zub-copy-source-part-number", "Source part number")
                .h("x-zub-copy-source-if-modified-since", "Source modified-since condition")
                .h("x-zub-copy-source-if-unmodified-since", "Source unmodified-since condition")
                .h("x-etag-pattern", "ETag pattern hint")
                .h("x-traffic-limit", "Traffic limit");
            break;
        case 5:
            P.target()
                .q("uploadId", "Multipart upload ID", true)
                .q("part-number-marker", "Part number marker")
                .q("max-parts", "Maximum parts per response")
                .q("fetch-from-kv", "Fetch from KV");
            break;
        // Serves index 6, the bucket listing, and would also catch an index added later without a
        // case of its own. It starts from `bucket()` rather than `target()` because the request
        // names no object.
        default:
            P.bucket()
                .marker("uploads")
                .q("prefix", "Prefix filter")
                .q("delimiter", "Delimiter")
                .q("key-marker", "Object key marker")
                .q("upload-id-marker", "Upload ID marker")
                .q("max-uploads", "Maximum uploads per response")
                .q("encoding-type", "Encoding type")
                .q("fetch-from-kv", "Fetch from KV");
            break;
    }
    // The explicit move is needed: `P.p` is a member of a local object, so a plain `return P.p`
    // would copy the vector.
    return std::move(P.p);
}

// The target of the action's plan.
Result<std::string> plan_target(const MultipartAction& action) {
    return action_plan_target(action, [](const auto& a) -> Result<std::string> {
        auto b = a.bucket.require();
        if (!b) return fail(b.error());
        return fmt::format("zub://{}", *b);
    });
}

}  // namespace

std::string_view multipart_action_name(const MultipartAction& action) {
    return action_word(kActions[action.index()].command);
}
// The view points into a string literal of the table, so it stays valid for the whole run and
// callers may keep it.
std::string_view multipart_command_text(const MultipartAction& action) { return kActions[action.index()].command; }

nlohmann::json describe_multipart_group() {
    std::vector<LowLevelGroupEntry> entries;
    // Uses the `group_` columns, so a change to `api` or `risk` alone leaves the listing as it
    // was.
    for (const auto& r : kActions) entries.push_back({action_word(r.command), r.group_api, r.group_risk});
    return describe_low_level_group("multipart", entries);
}

CommandDescription describe_multipart_action(const MultipartAction& action) {
    const ActionRow& r = kActions[action.index()];
    std::map<std::string, std::string> examples;
    // Only abort carries worked examples, since it is the action that needs `--force`. The other
    // actions hand over an empty map.
    if (std::holds_alternative<cli::MultipartAbortArgs>(action))
        examples = {{"Confirm abort (requires --force)",
                     "qo-zub multipart abort zub://bucket/key --upload-id <id> --force"},
                    {"Preview abort", "qo-zub multipart abort zub://bucket/key --upload-id <id> --dry-run"}};
    return describe_low_level_action({r.command, r.api, r.description, r.risk}, parameters_of(action.index()),
                                     std::move(examples));
}

Result<void> validate_multipart_action(const MultipartAction& action) {
    // Without an upload id these requests address the object itself: an
    // upload or copy would overwrite it, an abort would delete it.
    const std::string* upload_id = std::visit(
        [](const auto& a) -> const std::string* {
            // The `requires` test picks the alternatives that have an `upload_id` member and
            // yields a null pointer for the rest, so a new argument type with that member is
            // covered without a change here. The lambda's spelled-out return type is necessary,
            // because `std::visit` needs the same type from each alternative and `nullptr` alone
            // would deduce another one. The pointer refers into `action` and lives only as long as
            // it does.
            if constexpr (requires { a.upload_id; }) return &a.upload_id;
            else return nullptr;
        },
        action);
    // A null pointer means the action takes no upload id and passes. An abort with an empty id
    // fails with a message that names `qo-zub multipart abort`.
    if (upload_id && upload_id->empty())
        return fail(CliError::validation("--upload-id must not be empty for `" +
                                         std::string(kActions[action.index()].command) + "`"));
    return {};
}

Result<DryRunResult> dry_run_multipart_action(const MultipartAction& action) {
    const ActionRow& r = kActions[action.index()];
    // The target is resolved first, so a plan with both a bad target and an empty upload id
    // reports the target.
    auto target = plan_target(action);
    if (!target) return fail(target.error());
    if (auto ok = validate_multipart_action(action); !ok) return fail(ok.error());
    // The High row, abort, passes 1 and the other rows pass 0. The body warning goes along for
    // upload and complete; an empty view stands for no warning.
    return low_level_plan(std::string(r.command), r.method, *target, r.risk, r.risk == RL::High ? 1 : 0,
                          r.body ? kBodyWarning : std::string_view{});
}

}  // namespace mirel::zub::handler::multipart

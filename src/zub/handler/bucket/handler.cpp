/*
 * Describes, plans and runs the actions of the bucket command group. A static table holds what the
 * descriptions need, while the parsed matches are read again at each stage that needs arguments. A
 * call first goes to a shared front, which is given callbacks for the group text, the action text
 * and the dry-run plan. If the front does not answer, the delete gate comes next, then the runtime
 * and client, and last the request for the action's word. Planning and running a create share the
 * same validation and bucket parsing, so both refuse the same input.
 */
#include "zub/handler/bucket/bucket.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/confirm.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/support/quote.hpp"
#include "core/config/runtime.hpp"
#include "zub/cli/bucket_args.hpp"
#include "zub/cli/record_rows.hpp"
#include "zub/domain/bucket_ops.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/low_level_describe.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler {

namespace {

using nlohmann::json;
using cli::BucketCreateArgs;
using cli::BucketDeleteArgs;
using cli::BucketListArgs;
using cli::BucketTargetArgs;
using PL = ParameterLocation;

// Matched exactly, so "standard" is refused where "STANDARD" passes. The x-zub-storage-class text
// in describe_bucket_action repeats these names by hand and has to change together with this list.
constexpr std::array<std::string_view, 7> kStorageClasses = {
    "STANDARD", "IA", "ARCHIVE_FR", "INTELLIGENT_TIERING", "COLD_ARCHIVE", "ARCHIVE", "DEEP_COLD_ARCHIVE"};
// Shared by create's --bucket-type and the type filter that a list plan checks.
constexpr std::array<std::string_view, 2> kBucketTypes = {"fns", "hns"};
constexpr std::array<std::string_view, 2> kAzRedundancy = {"single-az", "multi-az"};

// One row per action: the command, the API and the method it sends (read by
// the capability inference). `group_description`: the group record's text;
// none: the subcommand's about.
struct ActionRow {
    // The command has to begin with "qo-zub bucket ", because word() cuts that prefix by length
    // without comparing it.
    std::string_view command, api, method, group_description, description;
    RiskLevel risk;

    // Drops the 14 characters of the prefix: "qo-zub bucket create" gives "create". The result is
    // a view into the row's literal, so nothing is allocated.
    std::string_view word() const { return command.substr(std::string_view("qo-zub bucket ").size()); }
};
// The order matters twice: the group description lists its entries in this order, and row_of falls
// back to the row at index 1.
constexpr ActionRow kActions[] = {
    {"qo-zub bucket create", "CreateBucket", "PUT", {}, "Create a new ZUB bucket", RiskLevel::Low},
    {"qo-zub bucket head", "HeadBucket", "HEAD", "Get bucket metadata", "Get bucket metadata (region, storage class, etc.)",
     RiskLevel::Low},
    {"qo-zub bucket delete", "DeleteBucket", "DELETE", {},
     "Delete a bucket (must be empty; requires --force for execution)", RiskLevel::High},
    {"qo-zub bucket list", "ListBuckets", "GET", {}, "List all buckets owned by the current user", RiskLevel::Low},
    {"qo-zub bucket stat", "GetBucketStat", "GET", {}, "Get bucket statistics (object count, storage usage)",
     RiskLevel::Low},
    {"qo-zub bucket info", "GetBucketInfo", "GET", {}, "Get detailed bucket information", RiskLevel::Low},
    {"qo-zub bucket location", "GetBucketLocation", "GET", {}, "Get bucket location (region and endpoint)",
     RiskLevel::Low},
};

// The parser has checked the line, so a reading failure is a defect; it is
// still reported, never dereferenced.
template <class T>
Result<T> read_args(std::expected<T, cli::ParseError> r) {
    // Turns the parser's own message into a validation error, so callers can hand it on like every
    // other failure of this group.
    if (!r) return fail(CliError::validation(r.error().message));
    return std::move(*r);
}

// Linear search by word. It returns a reference into the static table, which stays valid for the
// whole run.
const ActionRow& row_of(std::string_view word) {
    for (const auto& r : kActions)
        if (r.word() == word) return r;
    // An unknown word gets the head row, so the function has a row to return in every case.
    // Inserting a row before head would change this fallback without any compile error.
    return kActions[1];
}

// N is deduced from the array, so one function serves lists of different lengths. The option is
// passed without its dashes, since the message adds them: a bucket type "x" gives "invalid
// --bucket-type 'x'; allowed values: fns, hns".
template <std::size_t N>
Result<void> validate_allowed_value(std::string_view option, std::string_view value,
                                    const std::array<std::string_view, N>& allowed) {
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) return {};
    std::string list;
    // The separator goes in front of each name except the first, so the list has no trailing
    // comma.
    for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    return fail(CliError::validation(fmt::format("invalid --{} '{}'; allowed values: {}", option, value, list)));
}

// (label, flag, value) of each given create option, in plan order.
struct CreateOption {
    // The value points into the BucketCreateArgs the list was made from, so that object has to
    // outlive the list. A null pointer marks the object lock switch, which has no text of its own;
    // a pointer to an empty optional means the option was not given.
    std::string_view label, flag;
    const std::optional<std::string>* value;
};
// The single list behind both the header check and the plan with its confirm command. An option
// added here is covered by both, but the request in handle_bucket_command is filled field by field
// and needs its own line.
std::vector<CreateOption> create_options(const BucketCreateArgs& a) {
    return {{"Bucket type", "--bucket-type", &a.bucket_type},
            {"Project name", "--project-name", &a.project_name},
            {"", "--bucket-object-lock-enabled", nullptr},
            {"ACL", "--acl", &a.acl},
            {"Grant full control", "--grant-full-control", &a.grant_full_control},
            {"Grant read", "--grant-read", &a.grant_read},
            {"Grant read non-list", "--grant-read-non-list", &a.grant_read_non_list},
            {"Grant read ACP", "--grant-read-acp", &a.grant_read_acp},
            {"Grant write", "--grant-write", &a.grant_write},
            {"Grant write ACP", "--grant-write-acp", &a.grant_write_acp},
            {"AZ redundancy", "--az-redundancy", &a.az_redundancy},
            {"Tagging", "--tagging", &a.tagging}};
}

// Stops at the first failure: the fixed value lists, then the project name, then the header check
// of each given option. The storage class is checked unconditionally because it is a plain string
// and not an optional.
Result<void> validate_bucket_create_args(const BucketCreateArgs& a) {
    if (auto r = validate_allowed_value("storage-class", a.storage_class, kStorageClasses); !r) return r;
    if (a.bucket_type)
        if (auto r = validate_allowed_value("bucket-type", *a.bucket_type, kBucketTypes); !r) return r;
    if (a.az_redundancy)
        if (auto r = validate_allowed_value("az-redundancy", *a.az_redundancy, kAzRedundancy); !r) return r;
    if (a.project_name) {
        auto t = *a.project_name;
        // Finds no position both for an empty name and for one made of whitespace alone, so one
        // test refuses both. A name such as " a " passes and keeps its spaces, because nothing is
        // trimmed here.
        auto b = t.find_first_not_of(" \t\r\n\f\v");
        if (b == std::string::npos) return fail(CliError::validation("--project-name must not be empty"));
    }
    // Every create option goes out as a header.
    for (const auto& o : create_options(a)) {
        // The pointer has to be tested before the optional behind it, since the object lock entry
        // holds null.
        if (!o.value || !*o.value) continue;
        if (auto r = check_header_option(o.flag, **o.value); !r) return r;
    }
    return {};
}

// Builds the plan from arguments alone, without a runtime or client. Validation comes before the
// bucket is parsed, in the same order as the real create, so a line with both mistakes reports the
// same one first.
Result<DryRunResult> create_plan(const GlobalArgs& g, const BucketCreateArgs& a) {
    if (auto v = validate_bucket_create_args(a); !v) return fail(v.error());
    auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
    if (!bucket) return fail(bucket.error());
    DryRunResult d;
    d.action = "bucket create";
    d.impact = make_impact(0, 0, RiskLevel::Low);
    d.impact.estimated_duration = "< 1s";
    // The command's own region wins over the one in the global arguments. With neither, the plan
    // shows a placeholder, since no profile is loaded here to look one up.
    std::string region = a.region ? *a.region : g.region ? *g.region : "<runtime profile region>";
    d.plan = {fmt::format("CREATE bucket '{}'", *bucket), fmt::format("Target region: {}", region),
              fmt::format("Storage class: {}", a.storage_class)};
    std::string confirm = "qo-zub bucket create " + shell_quote("zub://" + *bucket);
    if (a.region) confirm += " --region " + shell_quote(*a.region);
    confirm += " --storage-class " + shell_quote(a.storage_class);
    for (const auto& o : create_options(a)) {
        // A null value is the object lock entry. Its line and flag are added at this place in the
        // list, and only if the switch was given; the continue keeps the code below from following
        // the null pointer.
        if (!o.value) {
            if (a.bucket_object_lock_enabled) {
                d.plan.push_back("Enable bucket object lock");
                confirm += " --bucket-object-lock-enabled";
            }
            continue;
        }
        // Options that were not given leave no trace in the plan. With --acl private, the plan
        // gains "ACL: private" and the confirm command gains --acl with the quoted value.
        if (!*o.value) continue;
        d.plan.push_back(fmt::format("{}: {}", o.label, **o.value));
        confirm += fmt::format(" {} {}", o.flag, shell_quote(**o.value));
    }
    d.confirm_command = confirm;
    return d;
}

// Common ending of the actions that print a plain envelope. A failed request is returned before
// anything is printed, and 0 is the exit code of success. The changes flag picks the output
// function for requests that alter something.
Result<int> print(const GlobalArgs& g, const Result<Envelope>& e, bool changes) {
    if (!e) return fail(e.error());
    auto r = changes ? output_change_result(g, *e) : output_result(g, *e);
    if (!r) return fail(r.error());
    return 0;
}

}  // namespace

// With both forms given, the flag is not looked at, even if the two differ. The chosen text goes
// through parse_bucket_name either way, and having neither is a validation error.
Result<std::string> parse_bucket_arg(const std::optional<std::string>& uri, const std::optional<std::string>& flag) {
    const auto& chosen = uri ? uri : flag;
    if (!chosen) return fail(CliError::validation("missing bucket target: provide zub://bucket or --bucket"));
    return parse_bucket_name(*chosen);
}

// Walks kActions, so a new row shows up in the group text by itself. A row without a group
// description borrows both languages from the subcommand table; head has its own text and
// therefore skips that lookup.
json describe_bucket_group() {
    std::vector<LowLevelGroupEntry> entries;
    for (const auto& r : kActions) {
        LowLevelGroupEntry e{r.word(), r.api, r.risk, r.group_description};
        if (e.description.empty())
            for (const auto& sub : cli::bucket_subcommand_table())
                if (sub.word == r.word()) {
                    e.description = sub.about;
                    e.description_zh = sub.about_zh;
                }
        entries.push_back(e);
    }
    return describe_low_level_group("bucket", entries);
}

// The table row supplies command, API, text and risk, and the branches add parameters, examples
// and related commands. The list branch is the one that adds no bucket parameter, as that action
// has no single target.
CommandDescription describe_bucket_action(std::string_view word) {
    const ActionRow& r = row_of(word);
    const std::string command(r.command);
    ParameterList P;
    std::map<std::string, std::string> ex;
    std::optional<RelatedCommands> related;
    if (word == "create") {
        P.bucket()
            .h("x-zub-storage-class",
               "Storage class. Allowed: STANDARD, IA, ARCHIVE_FR, INTELLIGENT_TIERING, COLD_ARCHIVE, ARCHIVE, "
               "DEEP_COLD_ARCHIVE")
            .h("x-zub-bucket-type", "Bucket type")
            .h("x-zub-project-name", "Project name")
            .h("x-zub-bucket-object-lock-enabled", "Enable bucket object lock")
            .h("x-zub-acl",
               "Bucket ACL. Allowed: private, public-read, public-read-write, authenticated-read, bucket-owner-read, "
               "bucket-owner-full-control")
            .h("x-zub-grant-full-control", "Grant full control")
            .h("x-zub-grant-read", "Grant read permission")
            .h("x-zub-grant-read-non-list", "Grant read without list permission")
            .h("x-zub-grant-read-acp", "Grant read ACP permission")
            .h("x-zub-grant-write", "Grant write permission")
            .h("x-zub-grant-write-acp", "Grant write ACP permission")
            .h("x-zub-az-redundancy", "AZ redundancy. Allowed: single-az, multi-az")
            .h("x-zub-tagging", "Object tags");
        // The examples are a map keyed by title, so titles within one action have to differ, and
        // iteration goes by title: "Create archive bucket" comes before "Create bucket (URI)".
        ex = {{"Create bucket (URI)", "qo-zub bucket create zub://my-bucket --storage-class STANDARD"},
              {"Create bucket (flags)", "qo-zub bucket create --bucket my-bucket --region cn-beijing"},
              {"Create archive bucket", "qo-zub bucket create zub://archive-bucket --storage-class ARCHIVE"}};
    } else if (word == "delete") {
        P.bucket().force("Required for destructive execution");
        P.p.push_back(parameter("destroy", PL::Flag, false, "Alias for --force (permanent deletion intent)"));
        ex = {{"Confirm delete (requires --force + --confirm)",
               "qo-zub bucket delete zub://my-bucket --force --confirm zub://my-bucket"},
              {"Preview delete", "qo-zub bucket delete zub://my-bucket --dry-run"}};
        related = RelatedCommands{
            "qo-zub rm zub://bucket/ --recursive --force --confirm zub://bucket/ (empty contents first, then delete "
            "bucket)",
            std::nullopt};
    } else if (word == "list") {
        P.h("x-zub-project-name", "Filter by project name").h("x-zub-bucket-type", "Filter by bucket type");
        ex = {{"List all buckets", "qo-zub bucket list"}, {"JSON output", "qo-zub bucket list --output json"}};
        related = RelatedCommands{"qo-zub ls (list buckets or objects within a bucket)", std::nullopt};
    } else if (word == "head") {
        P.bucket();
        ex = {{"Inspect bucket", "qo-zub bucket head zub://my-bucket"}};
    } else {
        // Shared by stat, info and location, with location as the remaining case. The marker
        // equals the word except for info, where it is "bucketInfo".
        std::string_view marker = word == "stat" ? "stat" : word == "info" ? "bucketInfo" : "location";
        P.bucket().marker(marker);
        std::string title = word == "stat"   ? "Inspect bucket statistics"
                            : word == "info" ? "Inspect bucket details"
                                             : "Inspect bucket location";
        ex = {{title, fmt::format("qo-zub bucket {} zub://my-bucket", word)}};
    }
    CommandDescription d =
        describe_low_level_action({command, r.api, r.description, r.risk, word == "list"}, std::move(P.p), std::move(ex));
    // Set afterwards because the related commands are not among the arguments of
    // describe_low_level_action. Actions without any leave the optional empty.
    d.related_commands = std::move(related);
    return d;
}

// Dereferences action.matches unchecked, so the caller has to supply it. Create has its own
// planner, list and delete are handled in place, and the remaining words share one ending because
// they take the same target arguments.
Result<DryRunResult> bucket_dry_run(const GlobalArgs& g, const BucketActionInput& action) {
    const auto& m = *action.matches;
    const std::string& w = action.word;
    if (w == "create") {
        auto a = read_args(cli::read_bucket_create_args(m));
        if (!a) return fail(a.error());
        return create_plan(g, *a);
    }
    DryRunResult d;
    d.action = "bucket " + w;
    // Repeats the risk levels of kActions by hand, so a changed risk has to be entered in both
    // places.
    d.impact = make_impact(0, 0, w == "delete" ? RiskLevel::High : RiskLevel::Low);
    d.impact.estimated_duration = "< 1s";
    if (w == "list") {
        auto read = read_args(cli::read_bucket_list_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        if (a.bucket_type)
            if (auto r = validate_allowed_value("bucket-type", *a.bucket_type, kBucketTypes); !r) return fail(r.error());
        d.plan.push_back("LIST all buckets owned by current user (read-only)");
        std::string confirm = "qo-zub bucket list";
        if (a.project_name) {
            d.plan.push_back("Project filter: " + *a.project_name);
            confirm += " --project-name " + shell_quote(*a.project_name);
        }
        if (a.bucket_type) {
            d.plan.push_back("Bucket type filter: " + *a.bucket_type);
            confirm += " --bucket-type " + shell_quote(*a.bucket_type);
        }
        d.confirm_command = confirm;
        return d;
    }
    if (w == "delete") {
        auto read = read_args(cli::read_bucket_delete_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
        if (!bucket) return fail(bucket.error());
        d.plan.push_back(fmt::format("DELETE bucket '{}'", *bucket));
        // A plan is also made without --force; this line merely records that the flag was given.
        // The confirm command below contains --force in both cases, so it can be run as printed.
        if (a.force || a.destroy) d.plan.push_back("Safety gate: confirmed via --force/--destroy");
        d.warnings.push_back("Bucket must be empty before deletion");
        // The index {0} puts the same quoted URI in as target and as --confirm value, so the two
        // cannot drift apart.
        d.confirm_command = fmt::format("qo-zub bucket delete {0} --force --confirm {0}", shell_quote("zub://" + *bucket));
        return d;
    }
    auto read = read_args(cli::read_bucket_target_args(m));
    if (!read) return fail(read.error());
    auto& a = *read;
    auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
    if (!bucket) return fail(bucket.error());
    std::string_view what = w == "head"   ? "HEAD bucket '{}' (read-only)"
                            : w == "stat" ? "GET statistics for bucket '{}' (read-only)"
                            : w == "info" ? "GET detailed info for bucket '{}' (read-only)"
                                          : "GET location for bucket '{}' (read-only)";
    // The template is picked at run time, which fmt's compile-time format check does not accept
    // without fmt::runtime. The compiler therefore no longer checks these texts: each has to keep
    // exactly one placeholder.
    d.plan.push_back(fmt::format(fmt::runtime(what), *bucket));
    d.confirm_command = fmt::format("qo-zub bucket {} {}", w, shell_quote("zub://" + *bucket));
    return d;
}

// The order is front, delete gate, runtime, client, request. Describing and planning are offered
// to the front first, so that they can be answered before a profile or client is needed.
Result<int> handle_bucket_command(GlobalArgs& g, const std::optional<BucketActionInput>& action) {
    // Starts out as the bare group, with empty callbacks for action text and plan. The lambdas set
    // below capture by reference, which holds because the front is used within this call and not
    // kept.
    LowLevelFront front{"qo-zub bucket", std::nullopt, nullptr, describe_bucket_group, nullptr};
    if (action) {
        front.command = "qo-zub bucket " + action->word;
        front.describe_action = [&] { return describe_bucket_action(action->word); };
        front.plan = [&] { return bucket_dry_run(g, *action); };
    }
    // The code below dereferences action without a test, so it relies on the front having answered
    // whenever no action was given.
    if (auto answered = answer_low_level_front(g, front)) return *answered;
    const std::string& w = action->word;
    const auto& m = *action->matches;
    const bool prompt = can_prompt(g);
    bool delete_force = false;
    // A session that cannot prompt has to pass the force gate here, before the runtime is built,
    // so a refusal needs no usable profile. A session that can prompt is left to the gate just
    // before the request.
    if (w == "delete") {
        auto read = read_args(cli::read_bucket_delete_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        delete_force = a.force || a.destroy;
        if (!prompt) {
            auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
            if (!bucket) return fail(bucket.error());
            if (auto ok = ensure_object_force(g, delete_force, "qo-zub bucket delete", "zub://" + *bucket); !ok)
                return fail(ok.error());
        }
    }
    std::string command = "qo-zub bucket " + w;
    // A session that can prompt counts as forced for this check, because ensure_object_force still
    // stands between it and the delete.
    if (auto v = registry_guard_violation(command, w == "delete", delete_force || prompt))
        return fail(CliError::validation(fmt::format("{} requires --force (or run in an interactive terminal)", *v)));
    auto runtime = build_runtime(g);
    if (!runtime) return fail(runtime.error());
    // A create's own --region is the region of the command's one client:
    // enough even when the profile names none.
    std::optional<Profile> regional;
    // Works on a copy of the profile, so the one inside the runtime keeps its region. The copy is
    // declared outside the if because runtime_client gets a pointer to it. A reading failure is
    // passed over here and reported by the create branch below.
    if (w == "create")
        if (auto read = read_args(cli::read_bucket_create_args(m)); read && read->region) {
            regional = runtime->profile;
            regional->region = *read->region;
        }
    auto client = runtime_client(*runtime, g, "zub", regional ? &*regional : nullptr);
    if (!client) return fail(client.error());

    if (w == "create") {
        auto read = read_args(cli::read_bucket_create_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        // Needed again here because create_plan, which runs the same checks, is reached only
        // through the front's plan callback.
        if (auto v = validate_bucket_create_args(a); !v) return fail(v.error());
        auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
        if (!bucket) return fail(bucket.error());
        CreateBucketRequest req;
        req.bucket = *bucket;
        // The default class is left out of the request, while "IA", for example, is set on it.
        if (a.storage_class != "STANDARD") req.storage_class = a.storage_class;
        req.acl = a.acl;
        req.grant_full_control = a.grant_full_control;
        req.grant_read = a.grant_read;
        req.grant_read_non_list = a.grant_read_non_list;
        req.grant_read_acp = a.grant_read_acp;
        req.grant_write = a.grant_write;
        req.grant_write_acp = a.grant_write_acp;
        req.az_redundancy = a.az_redundancy;
        req.bucket_type = a.bucket_type;
        // Touched only if the switch was given; otherwise the request keeps its initial value
        // instead of an explicit false.
        if (a.bucket_object_lock_enabled) req.bucket_object_lock_enabled = true;
        req.tagging = a.tagging;
        req.project_name = a.project_name;
        return print(g, create_bucket(*client, req), true);
    }
    if (w == "list") {
        auto read = read_args(cli::read_bucket_list_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        auto e = list_buckets(*client, a.project_name, a.bucket_type);
        if (!e) return fail(e.error());
        // This list names its table columns itself and so does not go through print(), which has
        // no place for them.
        auto r = output_result_with_columns(g, *e, TableColumns{std::vector<std::string>{"name", "location", "bucket_type", "creation_date"}});
        if (!r) return fail(r.error());
        return 0;
    }
    if (w == "delete") {
        auto read = read_args(cli::read_bucket_delete_args(m));
        if (!read) return fail(read.error());
        auto& a = *read;
        auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
        if (!bucket) return fail(bucket.error());
        // For a session that can prompt, this is the first force gate; for others it repeats the
        // early one. It has to stay ahead of delete_bucket, which runs as soon as it succeeds.
        if (auto ok = ensure_object_force(g, delete_force, "qo-zub bucket delete", *bucket); !ok)
            return fail(ok.error());
        return print(g, delete_bucket(*client, *bucket), true);
    }
    auto read = read_args(cli::read_bucket_target_args(m));
    if (!read) return fail(read.error());
    auto& a = *read;
    auto bucket = parse_bucket_arg(a.uri, a.bucket_name);
    if (!bucket) return fail(bucket.error());
    // These actions only read, hence the false for print(). A word that matches none of the three
    // tests ends in the location request.
    if (w == "head") return print(g, head_bucket(*client, *bucket), false);
    if (w == "stat") return print(g, get_bucket_stat(*client, *bucket), false);
    if (w == "info") return print(g, get_bucket_info(*client, *bucket), false);
    return print(g, get_bucket_location(*client, *bucket), false);
}

}  // namespace mirel::zub::handler

/*
 * Builds the JSON plan that --dry-run prints for a high-level command. The command and its already
 * checked target are first turned into a shape holding what differs between commands; the fixed
 * plan fields are then put around it, and an impact estimate is added last. A fault in the
 * options, profile or credentials fails the plan, while a failed estimate just leaves the "impact"
 * key out. The estimate may send listing or HEAD requests, but nothing here changes remote data.
 * The builder must be registered before the dispatcher looks for it, or --dry-run is reported as
 * not available.
 */
#include "filaro/handler/entry/plans.hpp"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/progress.hpp"
#include "core/config/secrets.hpp"
#include "filaro/cli/command_decl.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/token_manager.hpp"
#include "filaro/handler/batch/batch_driver.hpp"
#include "filaro/handler/entry/dispatch.hpp"
#include "filaro/handler/listing/find.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/listing/namespace_ops.hpp"
#include "filaro/handler/shared/profile.hpp"
#include "filaro/handler/shared/target.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"

namespace mirel::filaro {

using nlohmann::json;

namespace {

// Caps the items counted as affected, not the listing: the tree is still walked to its end.
constexpr std::uint64_t kPreviewLimit = 10'000;
constexpr std::uint64_t kMsPerItem = 5;
constexpr std::size_t kPlanListConcurrency = 4;

// An absent reason is written as null, so the object has the same three keys as the one from
// not_applicable().
json plan_switch(const ProgressPlan& p) {
    return json{{"disabled_reason", p.disabled_reason ? json(*p.disabled_reason) : json(nullptr)},
                {"enabled", p.enabled},
                {"render_to", "stderr"}};
}

json not_applicable() { return json{{"disabled_reason", "not_applicable"}, {"enabled", false}, {"render_to", "stderr"}}; }

// What varies from command to command; the rest of a plan is fixed.
struct PlanShape {
    std::string description;
    // Texts for the plan's "request_plan"; nothing is run from them.
    std::vector<std::string> steps;
    bool mutates = false;
    // Set once after the per-command branches, from the risk of the invocation, so a branch need
    // not touch it.
    bool destructive = false;
    bool recursive = false;
    bool checkpoint_enabled = false;
    std::string checkpoint_scope = "none";
    // When empty, the plan shows the default directory, even for a command that uses no
    // checkpoint.
    std::optional<std::string> checkpoint_dir;
    std::optional<std::string> report_path;
    json progress = not_applicable();
    json list_echo = not_applicable();
    // When empty, the summary has no such key; rm is the one command that fills it.
    std::optional<std::string> recursive_delete_mode;
    // What the impact estimate lists, made here once: the target of rm, the
    // destination of sync.
    std::optional<FilaroTarget> listed;
};

// Holds references to the global options and the plan context, so it must not outlive the
// plan_filaro_dry_run call that owns the context.
struct PlanInputs {
    const GlobalArgs& g;
    std::optional<FilaroAuthMode> mode;
    const FilaroPlanContext& ctx;
    Environment env;
    bool tty;
};

// Progress of the transfer and delete commands: the switches, then the
// profile's setting, then the terminal.
Result<json> progress_plan(const PlanInputs& in, Switch progress) {
    // Quiet mode or an explicit switch settles the matter without the profile, so a profile that
    // cannot be resolved does not fail the plan here. The setting has not been read at this point,
    // and true is passed in its place.
    if (in.g.quiet || progress != Switch::Auto)
        return plan_switch(zub_progress_disabled_reason(in.g, true, progress, in.tty));
    std::optional<bool> setting;
    // The context may already carry the profile; otherwise it is resolved now, and a failure there
    // fails the whole plan.
    if (in.ctx.profile) {
        setting = in.ctx.profile->progress_enabled;
    } else {
        auto p = resolve_profile_for_mode(in.g, in.env, in.ctx.mode);
        if (!p) return fail(p.error());
        setting = p->progress_enabled;
    }
    // A profile that says nothing about progress counts as having it on.
    return plan_switch(zub_progress_disabled_reason(in.g, setting.value_or(true), Switch::Auto, in.tty));
}

json list_echo_plan(const PlanInputs& in, Switch list_echo) {
    return plan_switch(resolve_list_echo(in.g, list_echo, in.tty));
}

// The scanning echo of du and find: the echo pair when either is given, else
// the progress pair read as the echo pair.
json scan_echo_plan(const PlanInputs& in, Switch list_echo, Switch progress) {
    return list_echo_plan(in, list_echo != Switch::Auto ? list_echo : progress);
}

// The owner of an OAuth user Space is the signed-in user. The plan reads the
// id from the profile's tokens as stored: no client, no refresh, no request,
// so an expired Access Token still plans.
Result<std::optional<std::string>> crt_login_user(const PlanInputs& in, const cli::CreateArgs& a,
                                                  const CrtTarget& t) {
    // An empty value here is a success meaning that no id is needed: the target is an instance,
    // the mode is not OAuth, or the owner was given. The trial request below uses a placeholder id
    // and is thrown away; it is built for its errors alone.
    if (!t.new_space || in.ctx.mode != FilaroAuthMode::Oauth || a.owner_id) return std::optional<std::string>();
    // The request's own faults come before any credential lookup.
    if (auto b = build_create_space_request(t.instance, t.space, a, true, std::string("oauth-user-id")); !b)
        return fail(b.error());
    auto path = require_credentials_file(in.g, in.env);
    if (!path) return fail(path.error());
    auto id = oauth_login_user_id(*path, in.g.profile, in.env);
    if (!id) return fail(id.error());
    // The lookup can succeed and still hold no id. That case gets its own error, because an empty
    // value returned from here would read as "not needed".
    if (!*id) return fail(oauth_user_id_required_error());
    return *id;
}

// Fits any argument type with these two fields: sync and rm call it directly, cp and mv through
// endpoint_shape.
template <class Args>
void transfer_shape(PlanShape& s, const Args& a) {
    s.checkpoint_dir = a.checkpoint_dir;
    s.report_path = a.report_path;
}

// The shown destination of cp and mv.
template <class Args>
Result<void> endpoint_shape(PlanShape& s, const Args& a, const TransferEnds& ends, std::string_view verb) {
    // The source is shown as typed, but the destination is worked out from both ends and the
    // recursive flag. This can fail, so it runs before the shape is touched.
    auto dest = plan_endpoint_paths(ends, a.recursive);
    if (!dest) return fail(dest.error());
    s.description = fmt::format("{} {} -> {}", verb, a.source, *dest);
    s.mutates = true;
    s.recursive = a.recursive;
    transfer_shape(s, a);
    return {};
}

// Fills the shape by command type. `made` must come from the target check of this same `cmd`: the
// cp, mv and sync branches read it with std::get, which throws on another alternative, while the
// branches using made_target return an error instead.
Result<PlanShape> shape_of(const PlanInputs& in, const cli::FilaroCommand& cmd, const CommandTarget& made) {
    PlanShape s;
    // Writes the result into the shape and returns just success or the error, so a branch can pass
    // a failure straight on.
    auto progress = [&](Switch p) -> Result<void> {
        auto r = progress_plan(in, p);
        if (!r) return fail(r.error());
        s.progress = std::move(*r);
        return {};
    };
    // Progress, then the listing echo, of the commands that run items.
    auto switches = [&](const auto& a) -> Result<void> {
        if (auto p = progress(a.progress); !p) return p;
        s.list_echo = list_echo_plan(in, a.list_echo);
        return {};
    };
    auto r = std::visit(
        [&]<class T>(const T& a) -> Result<void> {
            if constexpr (std::is_same_v<T, cli::CpArgs>) {
                if (auto e = endpoint_shape(s, a, std::get<TransferEnds>(made), "Copy"); !e) return e;
                s.steps = {"put_file/get_file/copy_file", "multipart upload when --checkpoint or file > 64MiB",
                           "range get_file when resuming downloads", "list_files when --recursive",
                           "abort_multipart_upload for non-checkpoint multipart upload failures"};
                s.checkpoint_enabled = a.checkpoint;
                // The scope depends on which ends are on the drive, so it is computed even when
                // checkpoints are off and then reads "disabled".
                s.checkpoint_scope = cp_checkpoint_scope(a, std::get<TransferEnds>(made));
                if (auto p = switches(a); !p) return p;
            } else if constexpr (std::is_same_v<T, cli::MvArgs>) {
                if (auto e = endpoint_shape(s, a, std::get<TransferEnds>(made), "Move"); !e) return e;
                s.steps = {"rename_file/rename_folder for same space", "copy + delete otherwise"};
                s.checkpoint_scope = "not_enabled_for_mv";
                if (auto p = switches(a); !p) return p;
            } else if constexpr (std::is_same_v<T, cli::SyncArgs>) {
                s.description = fmt::format("Sync {} -> {}", a.source, a.destination);
                s.steps = {"list_files", "put_file/get_file/copy_file", "delete_file/delete_folder when --delete"};
                s.mutates = s.recursive = true;
                s.checkpoint_scope = "not_enabled_for_sync";
                transfer_shape(s, a);
                // The plan shows the texts as typed; a local destination
                // leaves the plan without its estimate.
                if (const auto& to = std::get<TransferEnds>(made).destination; to.is_drive())
                    s.listed = to.drive()->target;
                if (auto p = switches(a); !p) return p;
            } else if constexpr (std::is_same_v<T, cli::CreateArgs>) {
                auto t = made_target<CrtTarget>(made);
                if (!t) return fail(t.error());
                // The login id is fetched before the request is built, since under OAuth a new
                // Space without a given owner needs it as its owner.
                auto login = crt_login_user(in, a, *t);
                if (!login) return fail(login.error());
                const bool oauth = in.ctx.mode == FilaroAuthMode::Oauth;
                if (t->new_space) {
                    // The request is built to bring out faulty options in the plan too; the built
                    // value is dropped.
                    if (auto b = build_create_space_request(t->instance, t->space, a, oauth, *login); !b)
                        return fail(b.error());
                    s.description = fmt::format("Create space filaro://{}/{}", t->instance, t->space);
                } else {
                    if (auto b = build_create_instance_request(t->instance, a, oauth); !b) return fail(b.error());
                    s.description = fmt::format("Create instance filaro://{}", t->instance);
                }
                s.steps = {"create_instance/create_space"};
                s.mutates = true;
            } else if constexpr (std::is_same_v<T, cli::DeleteArgs>) {
                // `listed` stays empty here, so a del plan carries no impact estimate.
                auto t = made_target<FilaroResourceTarget>(made);
                if (!t) return fail(t.error());
                s.description = fmt::format("Delete {}", format_target_uri(*t));
                s.steps = {"delete_instance/delete_space"};
                s.mutates = true;
            } else if constexpr (std::is_same_v<T, cli::RmArgs>) {
                auto t = made_target<FilaroTarget>(made);
                if (!t) return fail(t.error());
                s.description = fmt::format("Delete {}", format_filaro_uri(*t));
                // Gives the estimate its target. Leaving this out would drop "impact" from rm
                // plans without any error.
                s.listed = *t;
                const bool direct = a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct;
                // The mode matters to the steps only with --recursive: a plain rm shows a single
                // delete whichever mode is set.
                if (!a.recursive) s.steps = {"delete_file/delete_folder"};
                else if (direct) s.steps = {"delete_folder direct"};
                else s.steps = {"list_files", "delete_file leaf entries", "delete_folder bottom-up"};
                if (a.include_uploads) s.steps.push_back("abort_multipart_upload for matching checkpointed uploads");
                s.mutates = true;
                s.recursive = a.recursive;
                // For rm the checkpoint fields tell whether uploads recorded in checkpoints are
                // aborted as well.
                s.checkpoint_enabled = a.include_uploads;
                s.checkpoint_scope = a.include_uploads ? "rm_include_uploads" : "none";
                transfer_shape(s, a);
                // Set for a plain rm too, so the summary of an rm plan has this key whether or not
                // it is recursive.
                s.recursive_delete_mode = direct ? "direct" : "bottom-up";
                if (auto p = switches(a); !p) return p;
            } else if constexpr (std::is_same_v<T, cli::LsArgs>) {
                // Both checks run before anything is described, so a bad page size or an option
                // that does not fit the sign-in mode fails the plan.
                if (auto v = validate_max_keys(a.max_keys); !v) return v;
                if (auto v = validate_ls_options(a, in.ctx.mode == FilaroAuthMode::Oauth); !v) return v;
                s.description = "List instances, spaces, files, or folders";
                s.steps = {"get_instance/get_space/list_instances/list_spaces/list_my_spaces/list_my_group_spaces/"
                           "list_files"};
            } else if constexpr (std::is_same_v<T, cli::StatArgs>) {
                s.description = "Get instance, space, file, or folder metadata";
                s.steps = {"get_instance/get_space/head_file"};
            } else if constexpr (std::is_same_v<T, cli::DuArgs>) {
                s.description = "Calculate disk usage from listed files";
                s.steps = {"list_files"};
                s.recursive = true;
                // The progress switch of du and find acts on the echo, so "progress" itself stays
                // not applicable for them.
                s.list_echo = scan_echo_plan(in, a.list_echo, a.progress);
            } else if constexpr (std::is_same_v<T, cli::FindArgs>) {
                s.description = "Search files";
                s.steps = {"list_files"};
                s.list_echo = scan_echo_plan(in, a.list_echo, a.progress);
            } else if constexpr (std::is_same_v<T, cli::CatArgs>) {
                s.description = "Read file content";
                s.steps = {"get_file"};
            } else if constexpr (std::is_same_v<T, cli::PutArgs>) {
                auto t = made_target<FilaroTarget>(made);
                if (!t) return fail(t.error());
                s.description = fmt::format("Upload stdin -> {}", format_filaro_uri(*t));
                s.steps = {"put_file when stdin is below --multipart-threshold",
                           "initiate_multipart_upload + upload_part + complete_multipart_upload when stdin reaches "
                           "--multipart-threshold",
                           "abort_multipart_upload when stdin multipart upload fails before completion",
                           "CRC64 validation when the service returns checksum headers"};
                s.mutates = true;
                // Standard input is one item with nothing to list, so only progress is planned and
                // the echo stays not applicable.
                if (auto p = progress(a.progress); !p) return p;
            } else if constexpr (std::is_same_v<T, cli::MkdirArgs>) {
                // A path wins over a folder option; with neither, the placeholder text is shown
                // and the plan does not fail here.
                s.description = fmt::format("Create folder {}", a.path ? *a.path : a.folder.value_or("<missing>"));
                s.steps = {a.parents ? "create_folder for each parent prefix" : "create_folder"};
                s.mutates = true;
                s.recursive = a.parents;
            } else {
                // Reached by the command types without a branch above, such as the utilities; a
                // new high-level command needs its own branch or its dry run ends here.
                return fail(CliError::validation("unsupported high-level command"));
            }
            return {};
        },
        cmd);
    if (!r) return fail(r.error());
    // Judged from the command with its options. The value feeds "destructive", "requires_force"
    // and the risk level, and decides whether sync gets an estimate at all.
    s.destructive = cli::invocation_risk(cmd) == RiskLevel::Critical;
    return s;
}

// Every file and folder under `t`'s path taken as a folder, four listings
// at a time.
Result<PlanTreeListing> list_tree_for_plan(const FilaroClient& c, const FilaroTarget& t) {
    // Keeps one size per file and one path per folder for the whole tree, without the preview
    // limit, so memory grows with the tree. A walk that fails gives an error and its partial
    // result is dropped.
    PlanTreeListing out;
    auto r = walk_drive_tree(
        c, t.instance, t.space, walk_start_prefix(t), kPlanListConcurrency,
        [&](FileInfo&& f) { out.file_sizes.push_back(f.size); },
        [&](std::string&& folder) { out.folders.push_back(std::move(folder)); });
    if (!r) return fail(r.error());
    return out;
}

std::string duration_text(std::uint64_t items) {
    // Dividing first avoids an overflow in the product: a count too large to multiply gives the
    // largest value, not a small wrapped one.
    const std::uint64_t ms =
        items > std::numeric_limits<std::uint64_t>::max() / kMsPerItem ? std::numeric_limits<std::uint64_t>::max()
                                                                      : items * kMsPerItem;
    // 199 items make 995 and print "995ms"; 200 make 1000 and print "1.0s". With the preview limit
    // of 10,000 items the longest estimate is "50.0s".
    if (ms < 1000) return fmt::format("{}ms", ms);
    return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
}

}  // namespace

// The order of the tests matters: a recursive copy reports the item manifest whatever its ends
// are. Without recursion, local to drive gives "multipart_upload", drive to local
// "range_download", and two local ends "invalid_transfer".
std::string cp_checkpoint_scope(const cli::CpArgs& a, const TransferEnds& ends) {
    if (!a.checkpoint) return "disabled";
    if (a.recursive) return "recursive_item_manifest";
    const bool src = ends.source.is_drive(), dst = ends.destination.is_drive();
    if (src && dst) return "remote_copy_not_supported";
    if (src) return "range_download";
    if (dst) return "multipart_upload";
    return "invalid_transfer";
}

// Turns a listing into counts. With 9,990 files and 30 folders counted as items, 10,020 are
// scanned, 10,000 are affected and the preview is truncated; with folders left out, 9,990 are
// scanned and affected and nothing is truncated.
Impact count_plan_impact(const PlanTreeListing& listing, bool folders_are_items, bool destructive) {
    Impact i;
    i.risk_level = destructive ? "critical" : "medium";
    std::uint64_t position = 0;
    for (auto size : listing.file_sizes) {
        // The position moves on even for skipped files, so the scanned count covers the whole
        // listing while objects and bytes stop after the first 10,000 files.
        if (position++ >= kPreviewLimit) continue;
        ++i.affected_objects;
        // A negative size adds no bytes but still counts as an object; cast directly, it would
        // wrap to a huge number.
        const auto add = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        i.affected_bytes = saturating_add(i.affected_bytes, add);
    }
    if (folders_are_items) {
        position += listing.folders.size();
        // Replaces the file count rather than adding to it, because `position` already includes
        // the files.
        i.affected_objects = std::min<std::uint64_t>(position, kPreviewLimit);
    }
    i.scanned_count = position;
    // Exactly 10,000 items still count as complete; the first one beyond sets the flag.
    i.preview_truncated = position > kPreviewLimit;
    // An empty listing leaves the duration unset instead of showing "0ms".
    if (i.affected_objects > 0) i.estimated_duration = duration_text(i.affected_objects);
    return i;
}

// Gives an empty value, not an error, whenever no estimate can be made: no listed target, a
// command that declares none, no client, or a failed listing. The caller then prints the plan
// without it.
std::optional<Impact> estimate_filaro_plan_impact(const cli::FilaroCommand& cmd,
                                                  const std::optional<FilaroTarget>& listed, const GlobalArgs& g,
                                                  std::optional<FilaroAuthMode> mode, const FilaroPlanContext& ctx,
                                                  bool destructive) {
    // A target without a space names no tree that could be walked.
    if (!listed || listed->space.empty()) return std::nullopt;
    const FilaroTarget& target = *listed;
    bool folders_are_items = false;
    bool single_file = false;
    const auto* high = cli::command_decl(cmd).high_level;
    const auto counts = high ? high->impact : cli::PlanImpact::None;
    if (const auto* rm = std::get_if<cli::RmArgs>(&cmd); rm && counts == cli::PlanImpact::Target) {
        // Bottom-up deletion removes folders one by one, so each is an item; in direct mode only
        // the files are counted.
        folders_are_items = rm->recursive && rm->recursive_delete_mode == cli::RecursiveDeleteMode::BottomUp;
        // An empty path means the whole space and a trailing slash means a folder; any other path
        // may be a file and is tried as one first.
        single_file = !target.path.empty() && !target.path.ends_with('/');
    } else if (!(counts == cli::PlanImpact::DestinationWhenDestructive && destructive &&
                 std::holds_alternative<cli::SyncArgs>(cmd))) {
        return std::nullopt;
    }
    // Declared outside the branch because `client` may point into it until the function returns.
    std::optional<FilaroClient> own;
    const FilaroClient* client = nullptr;
    // Unified mode uses the context's client or gives up on the estimate; the other modes resolve
    // a client of their own, and a failure there costs the plan only its estimate.
    if (ctx.mode == FilaroAuthMode::Unified) {
        if (!ctx.client) return std::nullopt;
        client = &*ctx.client;
    } else {
        auto c = resolve_client_for_command(g, mode, Environment::from_process());
        if (!c) return std::nullopt;
        // Moved out of `c`, which ends with this block; a pointer into `c` would dangle at the
        // requests below.
        own = std::move(c->client);
        client = &*own;
    }
    // A file target is that one file: its size comes from one HEAD.
    if (single_file) {
        // If the HEAD fails or finds a folder, control falls through to the listing, which takes
        // the path as a folder. So "docs" typed without its slash still gets a tree estimate.
        auto h = head_file(*client, PathRefInput{target.instance, target.space, target.path});
        if (h && !h->is_folder) {
            PlanTreeListing one;
            one.file_sizes.push_back(h->size);
            return count_plan_impact(one, false, destructive);
        }
    }
    // The target is walked as a folder here, and a partial count is not shown: an error on the way
    // leaves the plan without "impact".
    auto listing = list_tree_for_plan(*client, target);
    if (!listing) return std::nullopt;
    return count_plan_impact(*listing, folders_are_items, destructive);
}

Result<json> plan_filaro_dry_run(const GlobalArgs& g, std::optional<FilaroAuthMode> mode,
                                 const cli::FilaroCommand& cmd, const CommandTarget& made) {
    auto env = Environment::from_process();
    auto ctx = resolve_plan_context(g, mode, env);
    if (!ctx) return fail(ctx.error());
    // `in` refers to `*ctx`, so the context has to stay alive through shape_of. The terminal test
    // is on stderr, where progress and echo are rendered.
    const PlanInputs in{g, mode, *ctx, env, stderr_is_terminal()};
    auto s = shape_of(in, cmd, made);
    if (!s) return fail(s.error());
    const std::string label = "qo-filaro " + std::string(cli::filaro_command_word(cmd));
    json summary{{"destructive", s->destructive},
                 {"mutates", s->mutates},
                 {"recursive", s->recursive},
                 {"requires_force", s->destructive}};
    // Added afterwards so that the key is missing, not null, for commands other than rm.
    if (s->recursive_delete_mode) summary["recursive_delete_mode"] = *s->recursive_delete_mode;
    json plan{
        {"checkpoint",
         {{"directory", s->checkpoint_dir.value_or(std::string(kDefaultCheckpointDir))},
          {"enabled", s->checkpoint_enabled},
          {"identity", "stable_task_fingerprint"},
          {"scope", s->checkpoint_scope}}},
        {"command", label},
        {"consistency_guards", {{"force_required_for_destructive", s->destructive}, {"side_effect_free", true}}},
        {"description", s->description},
        {"dry_run", true},
        {"execution_status", "planned_not_executed"},
        {"list_echo", s->list_echo},
        {"report",
         {{"enabled", s->report_path.has_value()},
          {"format", "csv"},
          {"path", s->report_path ? json(*s->report_path) : json(nullptr)}}},
        {"request_plan", s->steps},
        {"summary", std::move(summary)},
    };
    // Moved out, so `s->progress` must not be read afterwards; the estimate below needs just
    // `listed` and `destructive`.
    json progress = std::move(s->progress);
    // Added to both forms of the object, so a disabled or not applicable progress carries a mode
    // as well.
    progress["mode"] = "batch-summary";
    plan["progress"] = std::move(progress);
    // Runs last, after option faults have already ended the plan, so a faulty command sends no
    // listing requests for its estimate.
    if (auto impact = estimate_filaro_plan_impact(cmd, s->listed, g, mode, *ctx, s->destructive))
        plan["impact"] = to_value(*impact);
    return plan;
}

// Fills the slot that the dispatcher reads through filaro_plan_builder(); it must be called before
// the first dry run is dispatched.
void register_filaro_plans() { set_filaro_plan_builder(plan_filaro_dry_run); }

}  // namespace mirel::filaro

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

// Copies the declaration's views into owned strings, so the spec can edit its lists without
// touching the declaration.
std::vector<std::string> texts(std::span<const std::string_view> l) { return {l.begin(), l.end()}; }

// The spec as the command's declaration describes it.
HighLevelCommandSpec base(const cli::CommandDecl& d) {
    // describe() is dereferenced unchecked, so the declaration must have one.
    // build_high_level_spec refuses a word without it before any spec is built.
    const cli::DescribeDecl& f = *d.describe();
    HighLevelCommandSpec s;
    s.command = fmt::format("qo-zub {}", d.word);
    s.description = std::string(f.description);
    s.consistency_guards = texts(f.guards);
    s.low_level_apis = texts(f.apis);
    s.parameters = high_level_parameter_rows(d.word);
    return s;
}

// Keeps the two switches apart, unlike set_traversal_echo, which folds them into one.
void set_echo(HighLevelCommandSpec& s, Switch list_echo, Switch progress) {
    s.list_echo = list_echo, s.progress = progress;
}

// du and find: the progress switches are older spellings of the echo switches.
void set_traversal_echo(HighLevelCommandSpec& s, Switch list_echo, Switch progress) {
    // An explicit echo switch wins and the progress switch counts only when echo is left at Auto.
    // With echo Auto and progress Off the result is Off; with echo On and progress Off it is On.
    s.list_echo = list_echo != Switch::Auto ? list_echo : progress;
    // The progress value has been folded into list_echo above, so it is turned off here and does
    // not act a second time.
    s.progress = Switch::Off;
}

// The shared validator returns a value as well; here just its success or failure matters, so the
// value is dropped.
Result<void> validate_object_headers(const std::optional<std::string>& content_type,
                                     const std::optional<std::string>& storage_class,
                                     const std::optional<std::string>& acl, const std::optional<std::string>& meta) {
    auto r = transfer::validate_object_headers(content_type, storage_class, acl, meta);
    if (!r) return fail(r.error());
    return {};
}

// Builds what cp, mv and sync have in common; the callers add the checkpoint flag and the confirm
// hint. All refusals come before the spec's fields are filled, so a failed call leaves nothing
// half built.
Result<HighLevelCommandSpec> transfer_spec(const EditionContext& edition, const cli::CommandDecl& d,
                                           const cli::TransferArgs& a) {
    auto s = base(d);
    auto ends = check_transfer_endpoints(a.source, a.destination, a.recursive);
    if (!ends) return fail(ends.error());
    if (auto r = validate_object_headers(a.content_type, a.storage_class, a.acl, a.meta); !r) return fail(r.error());
    // This looks at the destination's kind as typed. Resolving a single copy's final name comes
    // later and is not needed to tell an object from a local path.
    if ((a.content_type || a.storage_class || a.acl || a.meta) && !ends->destination.is_object())
        return fail(CliError::validation(fmt::format(
            "{}: --content-type, --storage-class, --acl, and --meta are only valid when the destination is zub://",
            s.command)));
    if (a.storage_class && ends->destination.is_object() && !ends->source.is_object())
        if (auto r = transfer::refuse_internal_upload_storage_class(edition, s.command); !r) return fail(r.error());
    // Starts as the typed endpoint and is replaced for a single copy, so the text shown below
    // names the file or object that will really be written.
    Endpoint destination = ends->destination;
    if (!a.recursive) {
        // A single copy needs its final name before the self-copy check, since a destination such
        // as a directory may resolve to the source itself. A recursive run has many names and
        // skips this step.
        auto d = resolve_copy_destination(ends->source, ends->destination);
        if (!d) return fail(d.error());
        destination = std::move(*d);
        // A local copy onto its own source would truncate what it reads, and
        // a move would then delete the only copy.
        if (!ends->source.is_object() && !destination.is_object())
            if (auto r = refuse_copy_onto_itself(a.source, destination.text()); !r) return fail(r.error());
        // The resolved endpoint is stored beside the typed one: ends->destination keeps what the
        // user wrote, and single_destination stays unset for recursive runs.
        ends->single_destination = destination;
    }
    // The same for a whole directory: copying or syncing it onto itself.
    if (a.recursive && !ends->source.is_object() && !destination.is_object())
        if (auto r = refuse_copy_onto_itself(a.source, destination.text()); !r) return fail(r.error());
    // destination.text() is read here and again below before *ends is moved into the spec. The
    // source is shown as typed, the destination as resolved.
    s.target = fmt::format("{} -> {}", a.source, destination.text());
    s.source = a.source;
    s.destination = destination.text();
    s.ends = std::move(*ends);
    s.batch = a.recursive;
    s.batch_source = a.recursive ? "recursive" : "single";
    s.checkpoint_dir = a.checkpoint_dir;
    s.report_path = a.report_path;
    s.force = a.force;
    set_echo(s, a.list_echo, a.progress);
    return s;
}

// Joins the two ways to name an object, a path or --bucket with --key, into one URI and parses
// that, so both forms meet the same rules. With allow_bucket_only false, a target without a key is
// an error.
Result<ObjectLocation> single_target(const std::optional<std::string>& path, const std::optional<std::string>& bucket,
                                     const std::optional<std::string>& key, std::string_view command,
                                     bool allow_bucket_only) {
    auto t = resolve_object_target(path, bucket, key, command);
    if (!t) return fail(t.error());
    return parse_zub_uri(*t, allow_bucket_only);
}

CliError unsupported() { return CliError::validation("unsupported high-level command"); }

}  // namespace

// Built once on first use, in declaration order, from the commands that carry a describe record.
// The returned span points into the static vector, so it stays valid for the life of the program.
std::span<const std::string_view> high_level_words() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> out;
        for (const auto& d : cli::command_decls())
            if (d.describe()) out.push_back(d.word);
        return out;
    }();
    return words;
}

// Uses the same test as high_level_words, so the two agree on which words count.
bool is_high_level_word(std::string_view word) {
    const cli::CommandDecl* d = cli::find_command_decl(word);
    return d && d->describe();
}

namespace {

// The facts of one invocation that its arguments decide.
Result<HighLevelCommandSpec> spec_of_args(const EditionContext& edition, const cli::CommandDecl& d,
                                          const QoZubCommand& cmd) {
    // The argument type picks the branch, and the declaration d supplies the texts. CpArgs, MvArgs
    // and SyncArgs all pass as TransferArgs, so transfer_spec checks the three alike before each
    // branch adds its own facts.
    if (const auto* a = std::get_if<cli::CpArgs>(&cmd.args)) {
        auto s = transfer_spec(edition, d, *a);
        if (!s) return s;
        s->checkpoint = a->checkpoint;
        return s;
    }
    if (const auto* a = std::get_if<cli::MvArgs>(&cmd.args)) {
        auto s = transfer_spec(edition, d, *a);
        if (!s) return s;
        // mv removes its source, so the source is what the user is asked to confirm; sync with
        // --delete removes at the destination and names that instead.
        s->confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing dry-run plan", a->source);
        return s;
    }
    if (const auto* a = std::get_if<cli::SyncArgs>(&cmd.args)) {
        auto s = transfer_spec(edition, d, *a);
        if (!s) return s;
        // sync has checkpoints on without a flag, while cp copies its own flag.
        s->checkpoint = true;
        // Without --delete a sync gets no hint, as it then has nothing to confirm.
        if (a->delete_)
            s->confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing delete plan", a->destination);
        return s;
    }
    if (const auto* a = std::get_if<cli::MbArgs>(&cmd.args)) {
        auto b = require_bucket_only_target(a->bucket);
        if (!b) return fail(b.error());
        auto s = base(d);
        s.target = a->bucket;
        s.object = object_location(std::move(*b), std::nullopt);
        // object_location makes its own text; it is replaced by the words typed, so the target and
        // the object read the same in the output.
        s.object->text = a->bucket;
        return s;
    }
    if (const auto* a = std::get_if<cli::RbArgs>(&cmd.args)) {
        auto b = require_bucket_only_target(a->bucket);
        if (!b) return fail(b.error());
        auto s = base(d);
        s.target = a->bucket;
        s.force = a->force;
        s.confirm_hint = fmt::format("rerun with --force --confirm zub://{} after reviewing dry-run plan", *b);
        s.object = object_location(std::move(*b), std::nullopt);
        s.object->text = a->bucket;
        return s;
    }
    if (const auto* a = std::get_if<cli::MkdirArgs>(&cmd.args)) {
        // plan_mkdir settles the bucket and the folder key, which ends in "/", so the target shown
        // is the folder object to be created and not the path as typed.
        auto plan = plan_mkdir(a->path, a->bucket, a->key);
        if (!plan) return fail(plan.error());
        auto s = base(d);
        s.object = object_location(plan->bucket, plan->folder_key);
        s.target = s.object->text;
        s.destination = s.target;
        // With --parents one call may create several folder objects, so it counts as a batch.
        s.batch = a->parents;
        s.batch_source = a->parents ? "parents" : "single";
        return s;
    }
    if (const auto* a = std::get_if<cli::RmArgs>(&cmd.args)) {
        // A bucket without a key is accepted only with --recursive; a plain rm must name one
        // object.
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub rm", a->recursive);
        if (!t) return fail(t.error());
        // rm's declaration must list at least one guard: under fns_delete the last one is
        // overwritten in place through back().
        auto s = base(d);
        // Where deletes are planned object by object, no HNS recursion is offered.
        if (edition.fns_delete) s.consistency_guards.back() = "recursive deletes use planned object deletes with delimiter=\"/\"";
        s.target = t->text;
        s.source = t->text;
        s.object = *t;
        s.batch = a->recursive;
        s.batch_source = a->recursive ? "recursive" : "single";
        s.report_path = a->report_path;
        s.force = a->force;
        s.confirm_hint = fmt::format("rerun with --force --confirm {} after reviewing dry-run plan", t->text);
        set_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::LsArgs>(&cmd.args)) {
        // With zero, list_ls_level would send no request and return an empty level, which would
        // look like an empty bucket.
        if (a->max_keys == 0) return fail(CliError::validation("qo-zub ls --max-keys must be greater than 0"));
        auto s = base(d);
        // A typed path is parsed first, so a malformed one is reported. Without this, the failure
        // of resolve_object_target below would be read as a request for all buckets.
        if (a->path) {
            auto o = parse_zub_uri(*a->path, true);
            if (!o) return fail(o.error());
            s.object = std::move(*o);
        }
        auto t = resolve_object_target(a->path, a->bucket, a->key, "qo-zub ls");
        // A failed resolve is not an error here: with no path, --bucket or --key it means the
        // listing covers the buckets themselves.
        s.target = t ? *t : "all buckets";
        // --bucket and --key name a location too; without either, every bucket.
        if (t && !s.object) {
            auto o = parse_zub_uri(*t, true);
            if (!o) return fail(o.error());
            s.object = std::move(*o);
        }
        // Stays empty when the location came from --bucket and --key; readers that need the
        // location should use object or target.
        s.source = a->path;
        s.batch_source = "listing";
        return s;
    }
    if (const auto* a = std::get_if<cli::StatArgs>(&cmd.args)) {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub stat", true);
        if (!t) return fail(t.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.object = *t;
        return s;
    }
    if (const auto* a = std::get_if<cli::DuArgs>(&cmd.args)) {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub du", true);
        if (!t) return fail(t.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.object = *t;
        // du walks everything below its target, so it is a batch even without a recursive switch.
        s.batch = true, s.batch_source = "recursive";
        set_traversal_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::FindArgs>(&cmd.args)) {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub find", true);
        if (!t) return fail(t.error());
        // The size and time filters are parsed here only to refuse bad text before any request
        // goes out; the parsed values are thrown away, so the handler has to parse them again.
        if (a->size)
            if (auto r = parse_zub_size_filter(*a->size); !r) return fail(r.error());
        if (a->mtime)
            if (auto r = parse_zub_mtime_filter(*a->mtime, std::chrono::system_clock::now()); !r)
                return fail(r.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.object = *t;
        s.batch = true, s.batch_source = "recursive";
        set_traversal_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::CatArgs>(&cmd.args)) {
        // Reading needs one object, so a bare bucket is refused; stat, du and find accept one.
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub cat", false);
        if (!t) return fail(t.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.destination = "stdout", s.object = *t;
        return s;
    }
    if (const auto* a = std::get_if<cli::PutArgs>(&cmd.args)) {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub put", false);
        if (!t) return fail(t.error());
        if (auto r = validate_object_headers(a->content_type, a->storage_class, a->acl, a->meta); !r)
            return fail(r.error());
        // Standard input is never a zub:// source, so this is always an upload.
        if (a->storage_class)
            if (auto r = transfer::refuse_internal_upload_storage_class(edition, "qo-zub put"); !r) return fail(r.error());
        auto s = base(d);
        s.target = t->text, s.source = "stdin", s.destination = t->text, s.object = *t;
        // An upload overwrites by default, so force is on unless --no-clobber is given.
        s.force = !a->no_clobber;
        s.progress = a->progress;
        return s;
    }
    if (const auto* a = std::get_if<cli::RestoreArgs>(&cmd.args)) {
        // A manifest names the keys, so its target may be the bucket alone.
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub restore", a->recursive || a->manifest);
        // On failure nothing has been built yet; past this point the key may still be missing when
        // --recursive or a manifest was given.
        if (!t) return fail(t.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.object = *t;
        s.batch = a->recursive || a->manifest.has_value();
        // A manifest takes precedence in the label: with both a manifest and --recursive the
        // source reads "manifest".
        s.batch_source = a->manifest ? "manifest" : a->recursive ? "recursive" : "single";
        s.report_path = a->report_path;
        s.force = a->force;
        // A single restore gets no hint. The batch hint asks for --force alone, with no resource
        // to repeat in --confirm.
        if (s.batch) s.confirm_hint = "rerun with --force after reviewing restore cost impact";
        set_echo(s, a->list_echo, a->progress);
        return s;
    }
    if (const auto* a = std::get_if<cli::PresignArgs>(&cmd.args)) {
        auto t = single_target(a->path, a->bucket, a->key, "qo-zub presign", false);
        if (!t) return fail(t.error());
        auto s = base(d);
        s.target = t->text, s.source = t->text, s.object = *t;
        return s;
    }
    // Here put arrives with its words unparsed, so none of the checks of the PutArgs branch have
    // run. The spec built is just for showing a plan.
    if (std::holds_alternative<std::monostate>(cmd.args) && d.word == "put") {
        // put's words are read by its handler; the plan names the target.
        auto s = base(d);
        s.description = "Upload stdin to an object.";
        s.consistency_guards = {"input shorter than the multipart threshold is sent as one PutObject",
                                "longer input is sent as multipart parts in order; a failure aborts the upload"};
        std::string target = "zub://";
        if (cmd.matches)
            for (const auto& v : cmd.matches->values("args"))
                if (names_object(v)) {
                    target = v;
                    break;
                }
        s.target = target, s.source = "stdin", s.destination = target;
        return s;
    }
    return fail(unsupported());
}

}  // namespace

Result<HighLevelCommandSpec> build_high_level_spec(const EditionContext& edition, const QoZubCommand& cmd) {
    const cli::CommandDecl* d = cli::find_command_decl(cmd.word);
    // Checked before spec_of_args, whose base() dereferences the describe record.
    if (!d || !d->describe()) return fail(unsupported());
    auto s = spec_of_args(edition, *d, cmd);
    if (!s) return s;
    // The risk is the declaration's, of these arguments; it alone makes a run destructive.
    if (!std::holds_alternative<std::monostate>(cmd.args)) {
        // Arguments that were not parsed cannot be rated, so such a spec keeps its default risk
        // and destructive values.
        s->risk = d->describe()->risk(cmd.args);
        // Depends on the risk of these arguments, not on the command word, so the same command can
        // be destructive in one run and not in another.
        s->destructive = s->risk == RiskLevel::High || s->risk == RiskLevel::Critical;
    }
    return s;
}

// ---- gates ----

Result<TraversalRisk> path_traversal_resource(const QoZubCommand& cmd, const HighLevelCommandSpec& spec) {
    // Only the three transfer commands have two endpoints to compare. For any other command the
    // pointer stays null and an empty result, meaning no risk, is returned.
    const cli::TransferArgs* a = nullptr;
    if (const auto* cp = std::get_if<cli::CpArgs>(&cmd.args)) a = cp;
    else if (const auto* mv = std::get_if<cli::MvArgs>(&cmd.args)) a = mv;
    else if (const auto* sy = std::get_if<cli::SyncArgs>(&cmd.args)) a = sy;
    if (!a) return TraversalRisk{};
    // sync names its destination as typed; cp and mv show the one they resolved.
    const bool sync = std::holds_alternative<cli::SyncArgs>(cmd.args);
    if (!spec.ends) return TraversalRisk{};
    // Uses the endpoints as typed, with the resolved destination added for cp and mv, so a name
    // that came from resolving is judged too.
    auto out = path_traversal_target(spec.ends->source, spec.ends->destination, sync ? std::nullopt : spec.destination);
    if (!out) return out;
    // A critical run must ask for the same text that confirm_critical_delete compares with
    // --confirm, so the resource is replaced by that one.
    if (out->resource && spec.risk == RiskLevel::Critical) out->resource = critical_resource(spec);
    return out;
}

std::string critical_resource(const HighLevelCommandSpec& spec) {
    using Confirms = cli::DescribeDecl::Confirms;
    // The word follows the seven bytes of "qo-zub ", so "qo-zub rb" looks up "rb". The prefix is
    // tested first because substr past the end would throw.
    const cli::CommandDecl* d =
        spec.command.starts_with("qo-zub ") ? cli::find_command_decl(std::string_view(spec.command).substr(7)) : nullptr;
    const Confirms what = d && d->describe() ? d->describe()->confirms : Confirms::Target;
    if (what == Confirms::Destination && spec.destination) return *spec.destination;
    if (what == Confirms::Bucket) return spec.object ? fmt::format("zub://{}", spec.object->bucket) : spec.target;
    if (what == Confirms::Source && spec.source) return *spec.source;
    return spec.target;
}

Result<void> confirm_critical_delete(const GlobalArgs& g, const HighLevelCommandSpec& spec, bool interactive) {
    // An interactive run passes without a check; asking the user is left to the caller.
    if (interactive) return {};
    std::string resource = critical_resource(spec);
    const std::string shown = display_command(g.edition, spec.command);
    // --force is tested before --confirm, so the first message names both flags at once and the
    // user need not fail twice to learn of the second.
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

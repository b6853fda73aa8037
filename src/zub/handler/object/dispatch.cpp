// The `qo-zub object` dispatcher: describe, dry run, the force gates and the
// rename bucket rule run before any profile or client work.

#include <fmt/format.h>

#include "core/agent/confirm.hpp"
#include "core/agent/envelope.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/output.hpp"
#include "core/config/runtime.hpp"
#include "zub/cli/low_level_args.hpp"
#include "zub/cli/object_args.hpp"
#include "zub/handler/group_front.hpp"
#include "zub/handler/listing/location.hpp"
#include "zub/handler/object/object.hpp"
#include "zub/handler/confirm_gate.hpp"

namespace mirel::zub::handler::object {

namespace {

// Actions whose own --force flag counts as force for the registry guard.
bool has_force_flag(std::string_view w) {
    // preflight_force runs only for these three words, and the dispatcher reads the force flag
    // only for them, so the flag is never asked of a verb outside this list.
    return w == "delete" || w == "batch-delete" || w == "delete-tagging";
}

Result<void> preflight_force(const GlobalArgs& g, const ObjectAction& a) {
    const auto& m = *a.matches;
    const std::string label = "qo-zub object " + a.word;
    if (a.word == "batch-delete") {
        auto b = cli::BucketTarget::from_arg_matches(m).require();
        if (!b) return fail(b.error());
        return ensure_object_force(g, m.flag("force"), label, "zub://" + *b);
    }
    const auto& t = a.target();
    if (!t) return fail(t.error());
    return ensure_object_force(g, m.flag("force"), label, fmt::format("zub://{}/{}", t->bucket, t->key));
}

}  // namespace

// A failed parse is stored like a good one, so later calls return the same error without parsing
// again. The reference points into this action and is valid only while the action lives; matches
// must not be null.
const Result<ObjectTarget>& ObjectAction::target() const {
    if (!made_target)
        made_target = parse_object_target(matches->value("uri"), matches->value("bucket"), matches->value("key"));
    return *made_target;
}

// The lambda lets the early returns store their error in the cache too. The URIs are parsed source
// first, so when both are bad the source error is the one reported.
const Result<RenameEnds>& ObjectAction::rename_ends() const {
    if (made_rename_ends) return *made_rename_ends;
    made_rename_ends = [&]() -> Result<RenameEnds> {
        auto src = parse_object_target(matches->value("source"), std::nullopt, std::nullopt);
        if (!src) return fail(src.error());
        auto dst = parse_object_target(matches->value("destination"), std::nullopt, std::nullopt);
        if (!dst) return fail(dst.error());
        if (src->bucket != dst->bucket)
            return fail(CliError::validation(
                fmt::format("rename destination bucket must match source bucket: source={}, destination={}",
                            src->bucket, dst->bucket)));
        return RenameEnds{std::move(*src), std::move(*dst)};
    }();
    return *made_rename_ends;
}

Result<int> handle_object_command(GlobalArgs& g, const std::optional<ObjectAction>& action) {
    LowLevelFront front{"qo-zub object", std::nullopt, nullptr, describe_object_group, nullptr};
    if (action) {
        // The description needs only the word, so it works even when matches is null. Both lambdas
        // refer to the caller's action, so front must not outlive this call.
        front.describe_action = [&] { return describe_object_action(action->word); };
        // Without its matches the action cannot run: it counts as missing.
        if (action->matches || g.describe) front.command = "qo-zub object " + action->word;
        front.plan = [&] { return dry_run_object_action(*action); };
    }
    // Everything below relies on this having answered any call without a runnable action: the next
    // line dereferences the optional, and later lines dereference matches.
    if (auto answered = answer_low_level_front(g, front)) return *answered;
    const ObjectAction& a = *action;
    const bool prompt = can_prompt(g);
    if (!prompt && has_force_flag(a.word))
        if (auto ok = preflight_force(g, a); !ok) return fail(ok.error());
    const std::string command = "qo-zub object " + a.word;
    // A session that can prompt counts as forced for the registry guard. Otherwise only a verb
    // with its own flag can be forced: "delete" with --force gives true, "rename" gives false.
    const bool force = prompt || (has_force_flag(a.word) && a.matches->flag("force"));
    if (const auto& guard = registry_lookups().registry_guard)
        if (auto v = guard(command, force))
            return fail(CliError::validation(fmt::format("{} requires --force (or run in an interactive terminal)", *v)));
    // Every action sends --content-type as a header.
    if (auto ok = check_content_type_option(a.matches->value("content_type")); !ok) return fail(ok.error());
    // Called here for its checks alone. Buckets "a" and "b" end the command at this point, while a
    // valid pair stays cached in the action for run_object_action.
    if (a.word == "rename") {
        if (const auto& ends = a.rename_ends(); !ends) return fail(ends.error());
    }
    auto client = zub_client_for(g);
    if (!client) return fail(client.error());
    if (auto r = run_object_action(g, *client, a); !r) return fail(r.error());
    return 0;
}

}  // namespace mirel::zub::handler::object

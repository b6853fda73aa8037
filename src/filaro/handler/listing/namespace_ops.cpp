/*
 * Creates instances, spaces and folders on the drive service and deletes instances and spaces. The
 * registration at the end ties each argument type to a handler, which takes the target already
 * made in the command context, turns names into identifiers under --by-name, sends its requests
 * and emits one success envelope. The request builders send nothing themselves: they only check
 * options and fill in defaults, so a wrong option fails before the first request. Service errors
 * are turned into CLI errors in the handler that sent the request, and a handler returns 0 only
 * after its output was written.
 */
#include "filaro/handler/listing/namespace_ops.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/support/interrupt.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

using nlohmann::json;

void each_mkdir_prefix(std::string_view folder_path, bool parents,
                       const std::function<bool(const std::string&)>& each) {
    // The path goes out exactly as given here, and the callback's answer is ignored because no
    // second folder follows.
    if (!parents) {
        each(std::string(folder_path));
        return;
    }
    std::string acc;
    std::size_t start = 0;
    // The bound is <= so that a path ending in '/' gets one last, empty segment and leaves by the
    // break; substr at exactly size() is allowed. For "a//b/" the segments are "a", "", "b" and
    // "", so the callback sees "a" and then "a/b".
    while (start <= folder_path.size()) {
        auto slash = folder_path.find('/', start);
        auto seg = folder_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!seg.empty()) {
            if (!acc.empty()) acc += '/';
            acc += seg;
            if (!each(acc)) return;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
}

namespace {

std::string_view trim_ws(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return {};
    // The last match cannot be npos, since a non-blank character was found above. For " ab " b is
    // 1 and the last match 2, which gives a length of 2.
    return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

std::string owner_type_text(cli::OwnerType t) { return t == cli::OwnerType::Group ? "group" : "user"; }

std::string service_type_text(cli::ServiceType t) {
    switch (t) {
        case cli::ServiceType::Saas: return "saas";
        case cli::ServiceType::Paas: return "paas";
        case cli::ServiceType::Tarnwick: return "tarnwick";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on that path
    // too.
    return "tarnwick";
}

}  // namespace

// Shared by the request builder and filaro_crt, so a missing user id reads the same whichever of
// them notices it.
CliError oauth_user_id_required_error() {
    return CliError::validation(
        "[oauth_user_id_required] OAuth Space creation requires --owner-id or qo-filaro auth login --instance "
        "<instance_id> to load the selected user's ID");
}

Result<CreateInstanceInput> build_create_instance_request(const std::string& name, const cli::CreateArgs& a,
                                                          bool oauth) {
    // Instances have no owner options; ignoring them silently would let the user believe an owner
    // was set.
    if (a.owner_type || a.owner_id)
        return fail(CliError::validation("--owner-type and --owner-id are valid only when creating a Space"));
    CreateInstanceInput in;
    in.name = name;
    in.display_name = a.display_name;
    in.description = a.description.value_or("");
    // An explicit --service-type wins; otherwise the default follows the sign-in mode, "paas" with
    // OAuth and "tarnwick" without.
    in.service_type = a.service_type ? service_type_text(*a.service_type) : std::string(oauth ? "paas" : "tarnwick");
    return in;
}

Result<CreateSpaceInput> build_create_space_request(const std::string& instance, const std::string& space,
                                                    const cli::CreateArgs& a, bool oauth,
                                                    const std::optional<std::string>& login_user_id) {
    if (a.service_type) return fail(CliError::validation("--service-type is valid only when creating an Instance"));
    CreateSpaceInput in;
    in.instance_id = instance;
    in.space_name = space;
    in.display_name = a.display_name;
    in.description = a.description;
    in.index_enabled = a.index_enabled;
    // Without OAuth and without --owner-type the field stays as the input starts it, and no owner
    // type is chosen here.
    if (a.owner_type) in.owner_type = owner_type_text(*a.owner_type);
    else if (oauth) in.owner_type = "user";
    // A typed id is used in either mode, with outer whitespace removed. A blank one is an error
    // and does not fall back to the signed-in user, which would give the space an owner nobody
    // asked for.
    if (a.owner_id) {
        auto id = trim_ws(*a.owner_id);
        if (id.empty()) return fail(CliError::validation("--owner-id must not be empty"));
        in.owner_id = std::string(id);
    } else if (oauth) {
        // The signed-in user's id cannot stand for a group, so a group owner has to be typed.
        if (a.owner_type == cli::OwnerType::Group)
            return fail(CliError::validation(
                "--owner-id is required when creating a Space with --owner-type group in OAuth mode"));
        // An id of whitespace alone counts as missing, the same as no id at all.
        auto id = login_user_id ? trim_ws(*login_user_id) : std::string_view();
        if (id.empty()) return fail(oauth_user_id_required_error());
        in.owner_id = std::string(id);
    }
    return in;
}

Result<int> filaro_crt(const GlobalArgs& g, const FilaroClient& c, const cli::CreateArgs& a, const CrtTarget& made) {
    const bool oauth = c.uses_oauth();
    const CrtTarget* target = &made;
    // The owner of an OAuth user Space is the signed-in user; it is looked
    // up (no request) before anything is sent.
    std::optional<std::string> login_user;
    // The same cases in which build_create_space_request reads login_user_id: a typed owner id or
    // a group owner never needs the lookup, so a failing lookup cannot stop them. std::get relies
    // on uses_oauth() meaning that the client holds OAuthAuth.
    if (target->new_space && oauth && !a.owner_id && a.owner_type != cli::OwnerType::Group) {
        auto id = std::get<OAuthAuth>(c.auth()).source->user_id();
        // Two separate failures: the lookup itself went wrong, or it worked and found no id.
        if (!id) return fail(id.error());
        if (!*id) return fail(oauth_user_id_required_error());
        login_user = **id;
    }
    if (!target->new_space) {
        auto in = build_create_instance_request(target->instance, a, oauth);
        if (!in) return fail(in.error());
        auto r = create_instance(c, *in);
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
        // A reference into r, which lives to the end of this branch.
        const InstanceInfo& i = r->instance;
        json data{{"description", i.description},   {"display_name", i.display_name},
                  {"instance_id", i.instance_id},   {"name", i.name},
                  {"request_id", r->response_meta.request_id}, {"resource_type", "instance"},
                  {"status", "succeeded"},          {"target", format_filaro_uri({i.instance_id, {}, {}})}};
        if (auto p = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro crt", std::move(data)))); !p)
            return fail(p.error());
        return 0;
    }
    auto in = build_create_space_request(target->instance, target->space, a, oauth, login_user);
    if (!in) return fail(in.error());
    // The name is looked up only after the options passed, so a wrong option costs no request. An
    // empty id in the reply leaves the instance as typed.
    if (a.by_name) {
        auto r = get_instance_by_name(c, in->instance_id);
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
        if (!r->instance.instance_id.empty()) in->instance_id = r->instance.instance_id;
    }
    auto r = create_space(c, *in);
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    const SpaceInfo& s = r->space;
    // The instance id comes from the request and index_enabled from the arguments; the names, the
    // space id and the request id come from the service's reply.
    json data{{"description", s.description},
              {"display_name", s.display_name},
              {"index_enabled", a.index_enabled},
              {"instance_id", in->instance_id},
              {"name", s.name},
              {"request_id", r->response_meta.request_id},
              {"resource_type", "space"},
              {"space_id", s.space_id},
              {"status", "succeeded"},
              {"target", format_filaro_uri({in->instance_id, s.space_id, ""})}};
    if (auto p = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro crt", std::move(data)))); !p)
        return fail(p.error());
    return 0;
}

Result<int> filaro_mkdir(const GlobalArgs& g, const FilaroClient& c, const cli::MkdirArgs& a, FilaroTarget t) {
    // Resolving rewrites t in place, so it must come before path is taken as a view of t.path.
    if (a.by_name) {
        if (auto r = resolve_target_names(c, t); !r) return fail(r.error());
    }
    std::string_view path = t.path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Outer slashes are gone by now: "/a/b/" has become "a/b", while "///" is empty and refused
    // before any request.
    if (path.empty()) return fail(CliError::validation("qo-filaro mkdir requires a non-empty folder path"));

    json created = json::array();
    std::int64_t created_at = 0;
    std::string request_id;
    std::optional<CliError> failed;
    // One request per folder, parents before children: with --parents "a/b/c" sends "a", "a/b" and
    // "a/b/c". The first failure ends the walk, and nothing here removes the folders made before
    // it.
    each_mkdir_prefix(path, a.parents, [&](const std::string& folder) {
        auto r = create_folder(c, CreateFolderInput{t.instance, t.space, folder});
        if (!r) {
            // The callback can only answer true or false, so the error leaves through the captured
            // variable.
            failed = filaro_error_to_cli_error(r.error());
            return false;
        }
        created.push_back(r->folder_path);
        // Overwritten on each pass, so the output carries the time and request id of the last
        // folder, the deepest one.
        created_at = r->created_at;
        request_id = r->response_meta.request_id;
        return true;
    });
    if (failed) return fail(std::move(*failed));
    // Counted before the array is moved into data, where it would no longer hold its elements.
    const auto count = created.size();
    json data{{"created", std::move(created)}, {"created_at", created_at},   {"created_count", count},
              {"folder_path", std::string(path)}, {"parents", a.parents},    {"request_id", request_id},
              {"status", "succeeded"},           {"target", format_filaro_uri(t)}};
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro mkdir", std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

Result<int> filaro_del(const GlobalArgs& g, const FilaroClient& c, const cli::DeleteArgs& a,
                       FilaroResourceTarget made) {
    // Done before the target text is built, so that the messages and the output name the resolved
    // identifiers.
    if (a.by_name) {
        if (auto r = resolve_target_names(c, made.target); !r) return fail(r.error());
    }
    const FilaroResourceTarget* t = &made;
    // Any kind other than Space takes the instance branch below, so callers must pass only
    // instance or space targets.
    const bool space = t->kind == TargetKind::Space;
    const std::string target = format_target_uri(*t);
    bool deleted = false;
    std::string request_id;
    if (space) {
        auto r = delete_space(c, SpaceRefInput{t->target.instance, t->target.space});
        if (!r) {
            // An interrupt can cut off a request the service has already taken, so the target is
            // noted before the error goes back.
            if (support::interrupted()) support::note_interrupted_request("delete", target);
            return fail(filaro_error_to_cli_error(r.error()));
        }
        deleted = r->deleted;
        request_id = r->response_meta.request_id;
    } else {
        auto r = delete_instance(c, t->target.instance);
        if (!r) {
            if (support::interrupted()) support::note_interrupted_request("delete", target);
            return fail(filaro_error_to_cli_error(r.error()));
        }
        deleted = r->deleted;
        request_id = r->response_meta.request_id;
    }
    // A reply that says nothing was deleted is not a success.
    if (!deleted)
        return fail(CliError::conflict(fmt::format(
            "qo-filaro del: the service did not delete {} (Deleted: false){}", target,
            request_id.empty() ? std::string() : fmt::format(" (RequestId: {})", request_id))));
    json data{{"deleted", true},
              {"request_id", request_id},
              {"resource_type", space ? "space" : "instance"},
              {"status", "succeeded"},
              {"target", target}};
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro del", std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

// Each handler asks made_target for the target type its command works on and returns the error
// when that fails. std::get throws unless cmd holds the argument type the handler was registered
// under.
void register_filaro_namespace_ops() {
    register_filaro_high_level<cli::CreateArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<CrtTarget>(ctx.target);
            if (!t) return fail(t.error());
            return filaro_crt(g, ctx.client, std::get<cli::CreateArgs>(cmd), *t);
        });
    register_filaro_high_level<cli::MkdirArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroTarget>(ctx.target);
            if (!t) return fail(t.error());
            // Moved out of the context's result, since filaro_mkdir takes its own copy and
            // rewrites the names in it.
            return filaro_mkdir(g, ctx.client, std::get<cli::MkdirArgs>(cmd), std::move(*t));
        });
    register_filaro_high_level<cli::DeleteArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroResourceTarget>(ctx.target);
            if (!t) return fail(t.error());
            return filaro_del(g, ctx.client, std::get<cli::DeleteArgs>(cmd), std::move(*t));
        });
}

}  // namespace mirel::filaro

#include "filaro/handler/namespace_ops.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/context.hpp"
#include "filaro/handler/dispatch.hpp"
#include "filaro/handler/listing.hpp"
#include "filaro/handler/target.hpp"

namespace mirel::filaro {

using nlohmann::json;

std::vector<std::string> mkdir_prefixes(std::string_view folder_path, bool parents) {
    if (!parents) return {std::string(folder_path)};
    std::vector<std::string> out;
    std::string acc;
    std::size_t start = 0;
    while (start <= folder_path.size()) {
        auto slash = folder_path.find('/', start);
        auto seg = folder_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!seg.empty()) {
            acc += acc.empty() ? std::string(seg) : "/" + std::string(seg);
            out.push_back(acc);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

Result<int> filaro_mkdir(const GlobalArgs& g, const FilaroClient& c, cli::MkdirArgs a) {
    if (a.by_name) {
        if (auto r = resolve_single_target(c, a, false); !r) return fail(r.error());
    }
    FilaroTarget t;
    if (a.path) {
        auto p = parse_filaro_uri(*a.path, false);
        if (!p) return fail(p.error());
        t = std::move(*p);
    } else if (!a.instance) {
        return fail(CliError::validation("missing target: provide filaro://instance/space/folder or --instance"));
    } else if (!a.space) {
        return fail(CliError::validation("missing --space: required with --instance"));
    } else if (!a.folder) {
        return fail(CliError::validation("missing --folder: required without positional URI"));
    } else {
        std::string_view f = *a.folder;
        while (!f.empty() && f.back() == '/') f.remove_suffix(1);
        t = {*a.instance, *a.space, std::string(f) + "/"};
    }
    std::string_view path = t.path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return fail(CliError::validation("qo-filaro mkdir requires a non-empty folder path"));

    json created = json::array();
    std::int64_t created_at = 0;
    std::string request_id;
    for (const auto& folder : mkdir_prefixes(path, a.parents)) {
        auto r = create_folder(c, CreateFolderInput{t.instance, t.space, folder});
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
        created.push_back(r->folder_path);
        created_at = r->created_at;
        request_id = r->response_meta.request_id;
    }
    const auto count = created.size();
    json data{{"created", std::move(created)}, {"created_at", created_at},   {"created_count", count},
              {"folder_path", std::string(path)}, {"parents", a.parents},    {"request_id", request_id},
              {"status", "succeeded"},           {"target", format_filaro_uri(t)}};
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro mkdir", std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

Result<int> filaro_del(const GlobalArgs& g, const FilaroClient& c, cli::DeleteArgs a) {
    if (a.by_name) {
        if (auto r = resolve_single_target(c, a, true); !r) return fail(r.error());
    }
    auto t = validate_del_target(a);
    if (!t) return fail(t.error());
    const bool space = t->kind == TargetKind::Space;
    const std::string target = format_target_uri(*t);
    bool deleted = false;
    std::string request_id;
    if (space) {
        auto r = delete_space(c, SpaceRefInput{t->target.instance, t->target.space});
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
        deleted = r->deleted;
        request_id = r->response_meta.request_id;
    } else {
        auto r = delete_instance(c, t->target.instance);
        if (!r) return fail(filaro_error_to_cli_error(r.error()));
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

void register_filaro_namespace_ops() {
    register_filaro_high_level("mkdir",
                               [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
                                   return filaro_mkdir(g, ctx.client, std::get<cli::MkdirArgs>(cmd));
                               });
    register_filaro_high_level("del", [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
        return filaro_del(g, ctx.client, std::get<cli::DeleteArgs>(cmd));
    });
}

}  // namespace mirel::filaro

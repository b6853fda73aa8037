#include "filaro/handler/listing/listing.hpp"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/envelope.hpp"
#include "core/support/csv_parts.hpp"
#include "core/support/private_file.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

using nlohmann::json;

namespace {

CliError to_cli(const FilaroError& e) { return filaro_error_to_cli_error(e); }

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string trim_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return std::string(s);
}

// Table and csv output show the entry rows; an unchosen format is table on a
// terminal and json otherwise.
bool table_like_output(const GlobalArgs& g) {
    if (g.output) return *g.output == OutputFormat::Table || *g.output == OutputFormat::Csv;
    return ::isatty(STDOUT_FILENO) == 1;
}

Pagination filaro_pagination(const std::optional<std::string>& marker, std::uint64_t count) {
    Pagination p;
    if (marker && !marker->empty()) p.next_marker = *marker;
    p.total_returned = count;
    return p;
}

Result<void> print_envelope(const GlobalArgs& g, std::string label, json data, const Pagination& p,
                            const TableColumns& columns) {
    return emit_filaro_result(g, to_value(Envelope::make_success(std::move(label), std::move(data)).with_pagination(p)),
                              columns);
}

const std::vector<std::string> kInstanceColumns = {"instance_id", "name",       "display_name", "status",
                                                   "run_state",   "space_count", "created_at",  "updated_at"};
const std::vector<std::string> kSpaceColumns = {"space_id", "name",       "display_name", "owner_type",
                                                "owner_id", "created_at", "updated_at"};
const std::vector<std::string> kFileColumns = {"file_path", "size", "file_type", "updated_at", "is_folder"};

// The shared pager of instance and space listings: at most `max_keys`
// entries, each page asking for what is still wanted (at most 1000).
template <class Entry, class Fetch>
Result<void> page_through(const std::optional<std::string>& first_marker, std::int32_t max_keys,
                          std::vector<Entry>& out, std::optional<std::string>& next_marker, std::string& request_id,
                          Fetch fetch) {
    std::optional<std::string> marker = first_marker;
    next_marker.reset();
    while (static_cast<std::int64_t>(out.size()) < max_keys) {
        const auto limit = next_page_size(static_cast<std::int32_t>(out.size()), max_keys);
        auto page = fetch(limit, marker);
        if (!page) return fail(page.error());
        request_id = page->request_id;
        for (auto& e : page->entries) {
            if (static_cast<std::int64_t>(out.size()) >= max_keys) break;
            out.push_back(std::move(e));
        }
        if (!page->truncated) {
            next_marker.reset();
            return {};
        }
        next_marker = page->marker;
        if (static_cast<std::int64_t>(out.size()) >= max_keys) return {};
        marker = page->marker;
    }
    return {};
}

template <class Entry>
struct Page {
    std::vector<Entry> entries;
    std::string marker;
    bool truncated = false;
    std::string request_id;
    std::optional<SpaceInfo> root;
};

Result<Page<SpaceInfo>> list_spaces_for_ls(const FilaroClient& c, const std::string& instance, SpaceListKind kind,
                                           std::int32_t limit, const std::optional<std::string>& marker) {
    PagingInput in{limit, marker};
    Page<SpaceInfo> p;
    switch (kind) {
        case SpaceListKind::Spaces: {
            auto r = list_spaces(c, instance, in);
            if (!r) return fail(to_cli(r.error()));
            p = {std::move(r->spaces), r->next_marker, r->is_truncated && !r->next_marker.empty(),
                 r->response_meta.request_id, std::nullopt};
            break;
        }
        case SpaceListKind::MySpaces: {
            auto r = list_my_spaces(c, instance, in);
            if (!r) return fail(to_cli(r.error()));
            p = {std::move(r->spaces), r->next_marker, !r->next_marker.empty(), r->response_meta.request_id,
                 std::nullopt};
            break;
        }
        case SpaceListKind::MyGroupSpaces: {
            auto r = list_my_group_spaces(c, instance, in);
            if (!r) return fail(to_cli(r.error()));
            p = {std::move(r->spaces), r->next_marker, !r->next_marker.empty(), r->response_meta.request_id,
                 std::move(r->root_space)};
            break;
        }
    }
    return p;
}

json folder_entry(const FolderInfo& f, bool human) {
    return json{{"file_path", f.folder},
                {"file_type", "folder"},
                {"is_folder", true},
                {"size", human ? json(human_size(0)) : json(0)},
                {"updated_at", f.updated_at}};
}

json file_entry(const FileInfo& f, bool human) {
    const std::uint64_t size = f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size);
    const bool blank = trim(f.file_type).empty();
    return json{{"file_path", f.file_path},
                {"file_type", blank ? std::string("file") : f.file_type},
                {"is_folder", false},
                {"size", human ? json(human_size(size)) : json(size)},
                {"updated_at", f.updated_at}};
}

Result<void> render_file_listing(const GlobalArgs& g, const FilaroClient& c, const FilaroTarget& t,
                                 const cli::LsArgs& a, const std::optional<std::string>& manifest_path) {
    std::optional<std::string> prefix;
    if (!t.path.empty()) prefix = t.path.ends_with('/') ? t.path : t.path + "/";
    std::optional<std::string> marker = a.marker, kept;
    std::string request_id;
    std::vector<FolderInfo> folders;
    std::vector<FileInfo> files;
    std::int32_t count = 0;
    while (count < a.max_keys) {
        auto in = ListFilesInput::make(t.instance, t.space);
        in.limit = next_page_size(count, a.max_keys);
        in.delimiter = "/";
        in.prefix = prefix;
        in.marker = marker;
        auto page = list_files(c, in);
        if (!page) return fail(to_cli(page.error()));
        request_id = page->response_meta.request_id;
        for (auto& f : page->folders) {
            if (count >= a.max_keys) break;
            folders.push_back(std::move(f));
            ++count;
        }
        for (auto& f : page->files) {
            if (count >= a.max_keys) break;
            files.push_back(std::move(f));
            ++count;
        }
        if (page->is_truncated && !page->next_marker.empty()) {
            kept = page->next_marker;
            if (count >= a.max_keys) break;
            marker = kept;
        } else {
            kept.reset();
            break;
        }
    }
    build_file_listing_rows(files, folders, t.path);

    std::vector<FilaroListingRow> rows;
    rows.reserve(files.size() + folders.size());
    for (const auto& f : files) rows.push_back(remote_file_row("list", f, t.instance, t.space));
    for (const auto& f : folders)
        rows.push_back({"list", format_filaro_uri({t.instance, t.space, f.folder}), std::nullopt, 0, std::nullopt,
                        std::nullopt});
    auto listing = FilaroListing::with_totals(std::move(rows));
    if (auto r = write_manifest_csv("qo-filaro ls", manifest_path, &listing); !r) return r;

    json data = json::object();
    if (table_like_output(g)) {
        json entries = json::array();
        for (const auto& f : folders) entries.push_back(folder_entry(f, a.human_readable));
        for (const auto& f : files) entries.push_back(file_entry(f, a.human_readable));
        data["entries"] = std::move(entries);
    }
    json jf = json::array(), jd = json::array();
    for (const auto& f : files) jf.push_back(serialize_file_info(f));
    for (const auto& f : folders) jd.push_back(serialize_folder_info(f));
    data["files"] = std::move(jf);
    data["folders"] = std::move(jd);
    data["is_truncated"] = kept.has_value();
    data["manifest_path"] = manifest_path ? json(*manifest_path) : json(nullptr);
    data["next_marker"] = kept.value_or("");
    data["request_id"] = request_id;
    data["scope"] = "files";
    data["target"] = format_filaro_uri(t);
    return print_envelope(g, "qo-filaro ls", std::move(data), filaro_pagination(kept, files.size() + folders.size()),
                          parse_column_list(a.columns, kFileColumns));
}

}  // namespace

// ---- manifest ----

FilaroListing FilaroListing::with_totals(std::vector<FilaroListingRow> rows) {
    FilaroListing l;
    l.count = rows.size();
    for (const auto& r : rows) l.total_bytes = saturating_add(l.total_bytes, r.size);
    l.rows = std::move(rows);
    return l;
}

FilaroListingRow remote_file_row(std::string operation, const FileInfo& f, const std::string& instance,
                                 const std::string& space) {
    FilaroListingRow r;
    r.operation = std::move(operation);
    r.source = format_filaro_uri({instance, space, f.file_path});
    r.size = f.size < 0 ? 0 : static_cast<std::uint64_t>(f.size);
    if (!f.etag.empty()) r.etag = f.etag;
    if (f.hash_crc64_ecma != 0) r.crc64 = f.hash_crc64_ecma;
    return r;
}

Result<void> write_manifest_csv(std::string_view label, const std::optional<std::string>& path,
                                const FilaroListing* listing) {
    if (!path) return {};
    if (!listing) return fail(CliError::validation(fmt::format("{} has no manifest to write", label)));
    auto w = ReportWriter::open(*path, {"command", "operation", "source", "destination", "size", "etag", "crc64"});
    if (!w) return fail(w.error());
    for (const auto& r : listing->rows) {
        auto line = w->write_line({std::string(label), r.operation, r.source, r.destination.value_or(""),
                                   std::to_string(r.size), r.etag.value_or(""),
                                   r.crc64 ? std::to_string(*r.crc64) : std::string()});
        if (!line) return line;
    }
    return w->close();
}

// ---- small helpers ----

std::string human_size(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    double v = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    while (v >= 1024.0 && u + 1 < std::size(kUnits)) {
        v /= 1024.0;
        ++u;
    }
    return fmt::format("{:.2f} {}", v, kUnits[u]);
}

std::vector<std::string> parse_column_list(const std::optional<std::string>& text,
                                           const std::vector<std::string>& defaults) {
    std::vector<std::string> out;
    if (text) {
        std::string_view rest = *text;
        for (;;) {
            auto comma = rest.find(',');
            auto name = trim(rest.substr(0, comma));
            if (!name.empty()) out.push_back(std::move(name));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return out.empty() ? defaults : out;
}

std::optional<std::string> expand_optional_filaro_path(const std::optional<std::string>& path) {
    if (!path) return path;
    return support::expand_tilde(*path).string();
}

void build_file_listing_rows(std::vector<FileInfo>& files, std::vector<FolderInfo>& folders,
                             std::string_view folder_path) {
    const std::string self = trim_slashes(folder_path);
    // A set: a page may carry a great many folder entries.
    std::set<std::string> seen;
    for (const auto& f : folders) seen.insert(trim_slashes(f.folder));
    std::vector<FileInfo> kept;
    kept.reserve(files.size());
    for (auto& f : files) {
        if (!is_folder_entry(f)) {
            kept.push_back(std::move(f));
            continue;
        }
        const std::string name = trim_slashes(f.file_path);
        if (name.empty() || name == self || !seen.insert(name).second) continue;
        folders.push_back({f.file_path, f.updated_at});
    }
    files = std::move(kept);
}

// ---- --by-name ----

Result<std::string> resolve_instance_id(const FilaroClient& c, const std::string& text) {
    auto r = get_instance_by_name(c, text);
    if (!r) {
        auto e = to_cli(r.error());
        // A 404 means the text was already an identifier.
        if (e.kind() == ErrorKind::ResourceNotFound) return text;
        return fail(std::move(e));
    }
    return r->instance.instance_id.empty() ? text : r->instance.instance_id;
}

Result<std::string> resolve_space_id(const FilaroClient& c, const std::string& instance_id, const std::string& text) {
    auto r = get_space_by_name(c, GetSpaceByNameInput::by_instance_id(instance_id, text));
    if (!r) {
        auto e = to_cli(r.error());
        if (e.kind() == ErrorKind::ResourceNotFound) return text;
        return fail(std::move(e));
    }
    return r->space.space_id.empty() ? text : r->space.space_id;
}

namespace {

Result<FilaroTarget> resolve_location_ids(const FilaroClient& c, FilaroTarget t) {
    auto inst = resolve_instance_id(c, t.instance);
    if (!inst) return fail(inst.error());
    t.instance = *inst;
    if (!t.space.empty()) {
        auto sp = resolve_space_id(c, t.instance, t.space);
        if (!sp) return fail(sp.error());
        t.space = *sp;
    }
    return t;
}

}  // namespace

Result<void> resolve_target_names(const FilaroClient& c, FilaroTarget& t) {
    auto ids = resolve_location_ids(c, t);
    if (!ids) return fail(ids.error());
    // An identifier holding "/" would name another resource than the one shown.
    auto resolved = drive_location_of(std::move(*ids));
    if (!resolved) return fail(resolved.error());
    t = std::move(resolved->target);
    return {};
}

Result<void> resolve_names(const FilaroClient& c, bool by_name, TransferEnds& ends) {
    if (!by_name) return {};
    for (Endpoint* end : {&ends.source, &ends.destination}) {
        const auto* d = end->drive();
        if (!d) continue;
        FilaroTarget t = d->target;
        if (auto r = resolve_target_names(c, t); !r) return r;
        end->value = DriveLocation{t, format_filaro_uri(t)};
    }
    return {};
}

// ---- ls ----

std::int32_t next_page_size(std::int32_t collected, std::int32_t max_keys) {
    const std::int64_t left = static_cast<std::int64_t>(max_keys) - collected;
    const std::int64_t clamped =
        std::clamp<std::int64_t>(left, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min<std::int64_t>(clamped, 1000));
}

Result<LsInstancesListing> list_ls_instances(const FilaroClient& c, const std::optional<std::string>& marker,
                                             std::int32_t max_keys) {
    auto bound = bound_oauth_instance(c);
    if (!bound) return fail(to_cli(bound.error()));
    LsInstancesListing out;
    if (bound->kind == BoundInstanceKind::Unknown)
        return fail(CliError::config_missing(
            "[oauth_instance_required] OAuth credentials do not identify the bound Filaro Instance; provide "
            "--instance or filaro://<instance-id>"));
    if (bound->kind == BoundInstanceKind::Known) {
        if (marker && !marker->empty()) return fail(CliError::validation("OAuth root ls does not support --marker"));
        auto r = get_instance(c, bound->instance_id);
        if (!r) return fail(to_cli(r.error()));
        out.instances.push_back(std::move(r->instance));
        out.request_id = r->response_meta.request_id;
        return out;
    }
    auto r = page_through(marker, max_keys, out.instances, out.next_marker, out.request_id,
                          [&](std::int32_t limit, const std::optional<std::string>& m) -> Result<Page<InstanceInfo>> {
                              auto page = list_instances(c, PagingInput{limit, m});
                              if (!page) return fail(to_cli(page.error()));
                              return Page<InstanceInfo>{std::move(page->instances), page->next_marker,
                                                        page->is_truncated && !page->next_marker.empty(),
                                                        page->response_meta.request_id, std::nullopt};
                          });
    if (!r) return fail(r.error());
    return out;
}

Result<LsSpacesListing> list_ls_spaces(const FilaroClient& c, const std::string& instance, SpaceListKind kind,
                                       const std::optional<std::string>& marker, std::int32_t max_keys) {
    LsSpacesListing out;
    auto r = page_through(marker, max_keys, out.spaces, out.next_marker, out.request_id,
                          [&](std::int32_t limit, const std::optional<std::string>& m) -> Result<Page<SpaceInfo>> {
                              auto page = list_spaces_for_ls(c, instance, kind, limit, m);
                              // The first root space a page carries is kept.
                              if (page && page->root && !out.root_space) out.root_space = page->root;
                              return page;
                          });
    if (!r) return fail(r.error());
    return out;
}

json ls_instance_json(const InstanceInfo& i) {
    return json{{"created_at", i.created_at}, {"display_name", i.display_name}, {"instance_id", i.instance_id},
                {"name", i.name},             {"run_state", i.run_state},       {"space_count", i.space_count},
                {"status", i.status},         {"updated_at", i.updated_at}};
}

json ls_space_json(const SpaceInfo& s) {
    return json{{"created_at", s.created_at}, {"display_name", s.display_name}, {"name", s.name},
                {"owner_id", s.owner_id},     {"owner_type", s.owner_type},     {"space_id", s.space_id},
                {"updated_at", s.updated_at}};
}

Result<void> validate_max_keys(std::int32_t max_keys) {
    if (max_keys <= 0) return fail(CliError::validation("qo-filaro ls --max-keys must be greater than 0"));
    return {};
}

Result<FilaroResourceTarget> make_ls_target(const cli::LsArgs& a) {
    return resolve_filaro_target(a.path, a.instance, a.space, a.folder, std::nullopt, true);
}

Result<void> validate_ls_options(const cli::LsArgs& a, const FilaroResourceTarget& target, bool oauth) {
    if (a.owner_type) {
        if (target.kind != TargetKind::Instance)
            return fail(CliError::validation("--owner-type is valid only when listing Spaces under one Instance"));
        if (!oauth) return fail(CliError::validation("--owner-type is supported only in OAuth mode"));
    }
    return {};
}

Result<void> validate_ls_options(const cli::LsArgs& a, bool oauth) {
    auto target = make_ls_target(a);
    if (!target) return fail(target.error());
    return validate_ls_options(a, *target, oauth);
}

Result<int> filaro_ls(const GlobalArgs& g, const FilaroClient& c, const cli::LsArgs& a) {
    const bool oauth = c.uses_oauth();
    auto target = make_ls_target(a);
    if (!target) return fail(target.error());
    if (auto r = validate_ls_options(a, *target, oauth); !r) return fail(r.error());
    SpaceListKind kind = SpaceListKind::Spaces;
    if (oauth) kind = a.owner_type == cli::OwnerType::Group ? SpaceListKind::MyGroupSpaces : SpaceListKind::MySpaces;
    if (a.by_name && target->kind != TargetKind::None) {
        if (auto r = resolve_target_names(c, target->target); !r) return fail(r.error());
    }
    if (auto r = validate_max_keys(a.max_keys); !r) return fail(r.error());
    const auto manifest_path = expand_optional_filaro_path(a.manifest_path);

    std::vector<FilaroListingRow> rows;
    json data;
    std::optional<std::string> next_marker;
    std::uint64_t returned = 0;
    const std::vector<std::string>* columns = nullptr;
    switch (target->kind) {
        case TargetKind::Space:
        case TargetKind::Path: {
            if (auto r = render_file_listing(g, c, target->target, a, manifest_path); !r) return fail(r.error());
            return 0;
        }
        case TargetKind::None: {
            auto l = list_ls_instances(c, a.marker, a.max_keys);
            if (!l) return fail(l.error());
            json list = json::array();
            for (const auto& i : l->instances) {
                list.push_back(ls_instance_json(i));
                rows.push_back(
                    {"list", format_filaro_uri({i.instance_id, {}, {}}), std::nullopt, 0, std::nullopt, std::nullopt});
            }
            data = json{{"instances", std::move(list)}, {"scope", "instances"}, {"request_id", l->request_id}};
            next_marker = l->next_marker;
            returned = l->instances.size();
            columns = &kInstanceColumns;
            break;
        }
        case TargetKind::Instance: {
            const std::string& inst = target->target.instance;
            auto l = list_ls_spaces(c, inst, kind, a.marker, a.max_keys);
            if (!l) return fail(l.error());
            json list = json::array();
            for (const auto& s : l->spaces) {
                list.push_back(ls_space_json(s));
                rows.push_back({"list", format_filaro_uri({inst, s.space_id, ""}), std::nullopt, 0, std::nullopt,
                                std::nullopt});
            }
            data = json{{"spaces", std::move(list)}, {"scope", "spaces"}, {"instance", inst},
                        {"request_id", l->request_id}};
            if (l->root_space) data["root_space"] = ls_space_json(*l->root_space);
            next_marker = l->next_marker;
            returned = l->spaces.size();
            columns = &kSpaceColumns;
            break;
        }
    }
    auto listing = FilaroListing::with_totals(std::move(rows));
    if (auto r = write_manifest_csv("qo-filaro ls", manifest_path, &listing); !r) return fail(r.error());
    data["is_truncated"] = next_marker.has_value();
    data["manifest_path"] = manifest_path ? json(*manifest_path) : json(nullptr);
    data["next_marker"] = next_marker.value_or("");
    if (auto r = print_envelope(g, "qo-filaro ls", std::move(data), filaro_pagination(next_marker, returned),
                                parse_column_list(a.columns, *columns));
        !r)
        return fail(r.error());
    return 0;
}

// ---- stat ----

Result<int> filaro_stat(const GlobalArgs& g, const FilaroClient& c, const cli::StatArgs& a,
                        FilaroResourceTarget made) {
    const FilaroResourceTarget* target = &made;
    if (a.by_name && made.kind != TargetKind::None) {
        if (auto r = resolve_target_names(c, made.target); !r) return fail(r.error());
    }
    const FilaroTarget& t = target->target;
    json data;
    switch (target->kind) {
        case TargetKind::None:
            return fail(CliError::validation("qo-filaro stat requires an instance, space, file, or folder target"));
        case TargetKind::Instance:
        case TargetKind::Space: {
            auto inst = get_instance(c, t.instance);
            if (!inst) return fail(to_cli(inst.error()));
            const InstanceInfo& i = inst->instance;
            if (target->kind == TargetKind::Instance) {
                data = ls_instance_json(i);
                data["description"] = i.description;
                data["resource_type"] = "instance";
                data["target"] = format_filaro_uri({i.instance_id, {}, {}});
                break;
            }
            const std::string instance_id = i.instance_id.empty() ? t.instance : i.instance_id;
            auto sp = get_space(c, SpaceRefInput{instance_id, t.space});
            if (!sp) return fail(to_cli(sp.error()));
            SpaceInfo s = std::move(sp->space);
            if (s.instance_id.empty()) s.instance_id = instance_id;
            if (s.space_id.empty()) s.space_id = t.space;
            data = ls_space_json(s);
            data["description"] = s.description;
            data["instance_id"] = s.instance_id;
            data["resource_type"] = "space";
            data["target"] = format_filaro_uri({s.instance_id, s.space_id, ""});
            break;
        }
        case TargetKind::Path: {
            auto h = head_file(c, PathRefInput{t.instance, t.space, t.path});
            if (!h) return fail(to_cli(h.error()));
            json meta = json::object();
            for (const auto& [k, v] : h->meta) meta[k] = v;
            data = json{{"content_type", h->content_type},
                        {"crc64", h->crc64},
                        {"created_at", h->created_at},
                        {"etag", h->etag},
                        {"file_type", h->file_type},
                        {"is_folder", h->is_folder},
                        {"meta", std::move(meta)},
                        {"request_id", h->response_meta.request_id},
                        {"resource_type", h->is_folder ? "folder" : "file"},
                        {"size", h->size},
                        {"storage_class", h->storage_class},
                        {"target", format_filaro_uri(t)},
                        {"updated_at", h->updated_at}};
            break;
        }
    }
    if (auto r = emit_filaro_result(g, to_value(Envelope::make_success("qo-filaro stat", std::move(data)))); !r)
        return fail(r.error());
    return 0;
}

void register_filaro_listing() {
    register_filaro_high_level<cli::LsArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) {
            return filaro_ls(g, ctx.client, std::get<cli::LsArgs>(cmd));
        });
    register_filaro_high_level<cli::StatArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroResourceTarget>(ctx.target);
            if (!t) return fail(t.error());
            return filaro_stat(g, ctx.client, std::get<cli::StatArgs>(cmd), std::move(*t));
        });
}

}  // namespace mirel::filaro

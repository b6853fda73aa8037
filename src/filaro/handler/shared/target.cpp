#include "filaro/handler/shared/target.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"

namespace mirel::filaro {

namespace {

namespace fs = std::filesystem;

CliError expected_uri_error(std::string_view text) {
    return CliError::validation(
        fmt::format("invalid Filaro URI '{}': expected filaro://instance/space[/path]", utf8::escape_controls(text)));
}

bool has_control(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool dot_segment(std::string_view s) { return s == "." || s == ".."; }

// "." and ".." would name another resource than the one typed (a typo must
// never widen a delete), and control characters cannot be shown or confirmed.
Result<void> check_target_text(const FilaroTarget& t, std::string_view shown) {
    if (has_control(t.instance) || has_control(t.space) || has_control(t.path))
        return fail(CliError::validation(fmt::format("invalid Filaro target '{}': control characters are not allowed",
                                                     utf8::escape_controls(shown))));
    // Options can hold what a URI cannot: a "/" in an instance or space would
    // send the request to another resource than the one shown.
    if (t.instance.find('/') != std::string::npos || t.space.find('/') != std::string::npos)
        return fail(CliError::validation(
            fmt::format("invalid Filaro target '{}': an instance or space name cannot contain '/'", shown)));
    bool dots = dot_segment(t.instance) || dot_segment(t.space);
    std::string_view p = t.path;
    while (!dots && !p.empty()) {
        auto slash = p.find('/');
        dots = dot_segment(p.substr(0, slash));
        p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    }
    if (dots)
        return fail(CliError::validation(
            fmt::format("invalid Filaro target '{}': '.' and '..' segments are not allowed", shown)));
    return {};
}

// An empty --instance or --space (an unset shell variable, say) is refused:
// an empty space would turn a space target into its instance.
Result<void> check_given_names(const std::optional<std::string>& instance, const std::optional<std::string>& space) {
    if ((instance && instance->empty()) || (space && space->empty()))
        return fail(CliError::validation("invalid Filaro target: --instance and --space cannot be empty"));
    return {};
}

std::string folder_file_path(const std::optional<std::string>& folder, const std::optional<std::string>& file) {
    auto trimmed = [](std::string f) {
        while (!f.empty() && f.back() == '/') f.pop_back();
        return f;
    };
    if (folder && file) return trimmed(*folder) + "/" + *file;
    if (folder) return trimmed(*folder) + "/";
    if (file) return *file;
    return {};
}

// The last component of a local path as the system names it.
std::optional<std::string> local_file_name(std::string_view local) { return support::local_final_name(local); }

}  // namespace

bool is_drive_text(std::string_view s) { return s.starts_with(kFilaroScheme); }

Result<FilaroTarget> parse_filaro_uri(std::string_view text, bool allow_instance_only) {
    if (!is_drive_text(text)) return fail(expected_uri_error(text));
    std::string_view rest = text;
    while (rest.starts_with(kFilaroScheme)) rest.remove_prefix(kFilaroScheme.size());
    auto first = rest.find('/');
    std::string_view instance = rest.substr(0, first);
    if (instance.empty())
        return fail(CliError::validation(
            fmt::format("invalid Filaro URI '{}': missing instance", utf8::escape_controls(text))));
    FilaroTarget t{std::string(instance), {}, {}};
    if (first != std::string_view::npos) {
        std::string_view after = rest.substr(first + 1);
        auto second = after.find('/');
        std::string_view space = after.substr(0, second);
        if (!space.empty()) {
            t.space = std::string(space);
            if (second != std::string_view::npos) t.path = std::string(after.substr(second + 1));
        } else if (!after.empty()) {
            // "filaro://I//S": never read as the instance I alone.
            return fail(expected_uri_error(text));
        }
    }
    if (t.space.empty() && !allow_instance_only) return fail(expected_uri_error(text));
    if (auto r = check_target_text(t, text); !r) return fail(r.error());
    return t;
}

Result<FilaroTarget> resolve_target_arguments(const std::optional<std::string>& uri,
                                              const std::optional<std::string>& instance,
                                              const std::optional<std::string>& space,
                                              const std::optional<std::string>& folder,
                                              const std::optional<std::string>& file) {
    if (uri) return parse_filaro_uri(*uri, false);
    if (instance && space) {
        if (auto r = check_given_names(instance, space); !r) return fail(r.error());
        FilaroTarget t{*instance, *space, folder_file_path(folder, file)};
        if (auto r = check_target_text(t, format_filaro_uri(t)); !r) return fail(r.error());
        return t;
    }
    if (instance) return fail(CliError::validation("missing --space: required with --instance"));
    return fail(CliError::validation("missing target: provide filaro://instance/space/path or --instance"));
}

std::optional<std::string> target_file_name(const FilaroTarget& t) {
    if (t.path.empty() || t.path.back() == '/') return std::nullopt;
    auto slash = t.path.rfind('/');
    return slash == std::string::npos ? t.path : t.path.substr(slash + 1);
}

Result<FilaroResourceTarget> resolve_filaro_target(const std::optional<std::string>& uri,
                                                   const std::optional<std::string>& instance,
                                                   const std::optional<std::string>& space,
                                                   const std::optional<std::string>& folder,
                                                   const std::optional<std::string>& file, bool allow_empty) {
    FilaroResourceTarget r;
    if (uri) {
        auto t = parse_filaro_uri(*uri, true);
        if (!t) return fail(t.error());
        r.target = std::move(*t);
    } else if (instance) {
        if (auto c = check_given_names(instance, space); !c) return fail(c.error());
        r.target.instance = *instance;
        if (space) {
            r.target.space = *space;
            r.target.path = folder_file_path(folder, file);
        }
        if (auto c = check_target_text(r.target, format_filaro_uri(r.target)); !c) return fail(c.error());
    } else {
        if (allow_empty && !space) return r;
        return fail(CliError::validation("missing --instance: required when --space is provided"));
    }
    r.kind = r.target.space.empty() ? TargetKind::Instance
             : r.target.path.empty() ? TargetKind::Space
                                     : TargetKind::Path;
    return r;
}

std::string format_filaro_uri(const FilaroTarget& t) {
    if (t.space.empty()) return fmt::format("filaro://{}", t.instance);
    if (t.path.empty()) return fmt::format("filaro://{}/{}", t.instance, t.space);
    return fmt::format("filaro://{}/{}/{}", t.instance, t.space, t.path);
}

std::string format_target_uri(const FilaroResourceTarget& t) {
    if (t.kind == TargetKind::None) return std::string(kFilaroScheme);
    return format_filaro_uri(t.target);
}

Result<FilaroTarget> require_file_target(FilaroTarget t) {
    if (!t.path.empty() && t.path.back() != '/') return t;
    return fail(CliError::validation(fmt::format("target must be an Filaro file path: {}", format_filaro_uri(t))));
}

Result<FilaroTarget> validate_rm_target(const cli::RmArgs& a) {
    auto r = resolve_filaro_target(a.path, a.instance, a.space, a.folder, a.file, true);
    if (!r) return fail(r.error());
    switch (r->kind) {
    case TargetKind::None:
    case TargetKind::Instance:
        return fail(CliError::validation("qo-filaro rm requires a file or folder target; use qo-filaro del for instances"));
    case TargetKind::Path: return r->target;
    case TargetKind::Space: break;
    }
    if (!a.recursive)
        return fail(CliError::validation("qo-filaro rm requires a file or folder target; add --recursive to clear a "
                                         "space or use qo-filaro del to delete the space"));
    if (a.recursive_delete_mode == cli::RecursiveDeleteMode::Direct)
        return fail(CliError::validation("qo-filaro rm --recursive-delete-mode direct cannot target a space root; use "
                                         "bottom-up to clear space contents or qo-filaro del to delete the space"));
    return r->target;
}

Result<FilaroResourceTarget> validate_del_target(const cli::DeleteArgs& a) {
    auto r = resolve_filaro_target(a.path, a.instance, a.space, std::nullopt, std::nullopt, true);
    if (!r) return fail(r.error());
    if (r->kind == TargetKind::None)
        return fail(CliError::validation("qo-filaro del requires an instance or space target"));
    if (r->kind == TargetKind::Path)
        return fail(CliError::validation(
            "qo-filaro del only removes instances or spaces; use qo-filaro rm for files or folders"));
    return r;
}

Result<FilaroTarget> build_filaro_target(const cli::TargetOptions& a) {
    auto t = resolve_target_arguments(a.path, a.instance, a.space, a.folder, a.file);
    if (!t) return fail(t.error());
    return require_file_target(std::move(*t));
}

const std::string& Endpoint::text() const {
    if (const auto* d = drive()) return d->text;
    return std::get<LocalPath>(value).text;
}

Result<DriveLocation> drive_location_of(FilaroTarget t) {
    std::string text = format_filaro_uri(t);
    if (auto r = check_target_text(t, text); !r) return fail(r.error());
    return DriveLocation{std::move(t), std::move(text)};
}

Result<Endpoint> make_endpoint(std::string_view text) {
    if (!is_drive_text(text)) return Endpoint{LocalPath{std::string(text)}};
    auto t = parse_filaro_uri(text, false);
    if (!t) return fail(t.error());
    return Endpoint{DriveLocation{std::move(*t), std::string(text)}};
}

Result<TransferEnds> make_transfer_ends(std::string_view label, std::string_view source,
                                        std::string_view destination) {
    auto src = make_endpoint(source);
    if (!src) return fail(src.error());
    auto dst = make_endpoint(destination);
    if (!dst) return fail(dst.error());
    if (!src->is_drive() && !dst->is_drive())
        return fail(CliError::validation(
            fmt::format("{} requires at least one endpoint to be filaro://instance/space[/path]", label)));
    return TransferEnds{std::move(*src), std::move(*dst)};
}

Result<CrtTarget> parse_crt_target(const cli::CreateArgs& a) {
    CrtTarget c;
    if (a.path) {
        auto t = parse_filaro_uri(*a.path, true);
        if (!t) return fail(t.error());
        if (!t->path.empty())
            return fail(CliError::validation(
                "qo-filaro crt only creates instances or spaces; use qo-filaro mkdir for folders"));
        c = {!t->space.empty(), t->instance, t->space};
    } else if (!a.instance) {
        if (a.space) return fail(CliError::validation("missing --instance: required when --space is provided"));
        return fail(CliError::validation(
            "qo-filaro crt requires filaro://instance-name, filaro://instance-id/space-name, or --instance"));
    } else {
        c = {a.space.has_value(), *a.instance, a.space.value_or("")};
        if (auto r = check_target_text({c.instance, c.space, {}}, format_filaro_uri({c.instance, c.space, {}})); !r)
            return fail(r.error());
    }
    if (!c.new_space) {
        if (utf8::trim(c.instance).empty())
            return fail(CliError::validation("qo-filaro crt requires a non-empty instance name"));
        if (a.index_enabled) return fail(CliError::validation("--index-enabled is only valid when creating a space"));
    } else if (utf8::trim(c.instance).empty() || utf8::trim(c.space).empty()) {
        return fail(CliError::validation("qo-filaro crt requires non-empty instance and space names"));
    }
    return c;
}

Result<FilaroTarget> make_mkdir_target(const cli::MkdirArgs& a) {
    if (a.path) return parse_filaro_uri(*a.path, false);
    if (!a.instance || !a.space || !a.folder)
        return fail(CliError::validation(
            "qo-filaro mkdir requires filaro://instance/space/folder or --instance --space --folder"));
    if (auto r = check_given_names(a.instance, a.space); !r) return fail(r.error());
    FilaroTarget typed{*a.instance, *a.space, *a.folder};
    if (auto r = check_target_text(typed, format_filaro_uri(typed)); !r) return fail(r.error());
    std::string_view f = *a.folder;
    while (!f.empty() && f.back() == '/') f.remove_suffix(1);
    return FilaroTarget{*a.instance, *a.space, std::string(f) + "/"};
}

Result<CommandTarget> validate_command_target(const cli::FilaroCommand& cmd) {
    auto made = [](auto r) -> Result<CommandTarget> {
        if (!r) return fail(r.error());
        return CommandTarget{std::move(*r)};
    };
    return std::visit(
        [&]<class T>(const T& a) -> Result<CommandTarget> {
            if constexpr (std::is_same_v<T, cli::CpArgs>)
                return made(make_transfer_ends("qo-filaro cp", a.source, a.destination));
            else if constexpr (std::is_same_v<T, cli::MvArgs>)
                return made(make_transfer_ends("qo-filaro mv", a.source, a.destination));
            else if constexpr (std::is_same_v<T, cli::SyncArgs>)
                return made(make_transfer_ends("qo-filaro sync", a.source, a.destination));
            else if constexpr (std::is_same_v<T, cli::CreateArgs>)
                return made(parse_crt_target(a));
            else if constexpr (std::is_same_v<T, cli::DeleteArgs>)
                return made(validate_del_target(a));
            else if constexpr (std::is_same_v<T, cli::RmArgs>)
                return made(validate_rm_target(a));
            else if constexpr (std::is_same_v<T, cli::StatArgs>) {
                auto r = resolve_filaro_target(a.path, a.instance, a.space, a.folder, a.file, true);
                if (!r) return fail(r.error());
                if (r->kind == TargetKind::None)
                    return fail(CliError::validation("qo-filaro stat requires an instance, space, file, or folder target"));
                return made(std::move(r));
            } else if constexpr (std::is_same_v<T, cli::DuArgs> || std::is_same_v<T, cli::FindArgs>)
                return made(resolve_target_arguments(a.path, a.instance, a.space, a.folder, std::nullopt));
            else if constexpr (std::is_same_v<T, cli::CatArgs> || std::is_same_v<T, cli::PutArgs>)
                return made(build_filaro_target(a));
            else if constexpr (std::is_same_v<T, cli::MkdirArgs>)
                return made(make_mkdir_target(a));
            else
                return CommandTarget{};
        },
        cmd);
}

// ---- preconditions ----

Result<std::string> check_copy_endpoints(const FilaroTarget& dst, const FilaroTarget& src) {
    auto name = target_file_name(src);
    if (!name)
        return fail(CliError::validation(
            fmt::format("source URI '{}' does not include a file name", format_filaro_uri(src))));
    std::string path = !dst.path.empty() && dst.path.back() != '/' ? dst.path : dst.path + *name;
    if (src.instance == dst.instance && src.space == dst.space && path == src.path)
        return fail(CliError::validation("source and destination resolve to the same Filaro file"));
    return path;
}

Result<std::string> plan_endpoint_paths(const TransferEnds& ends, bool recursive) {
    if (recursive || !ends.destination.is_drive()) return ends.destination.text();
    const FilaroTarget* dst = &ends.destination.drive()->target;
    const Endpoint& from = ends.source;
    std::string path;
    if (!from.is_drive()) {
        auto name = local_file_name(from.text());
        if (!name)
            return fail(CliError::validation(
                fmt::format("source path '{}' does not include a valid file name", from.text())));
        path = !dst->path.empty() && dst->path.back() != '/' ? dst->path : dst->path + *name;
    } else {
        auto file = require_file_target(from.drive()->target);
        if (!file) return fail(file.error());
        auto p = check_copy_endpoints(*dst, *file);
        if (!p) return fail(p.error());
        path = std::move(*p);
    }
    return format_filaro_uri({dst->instance, dst->space, path});
}

Result<std::string> validate_mv_recursive_source(const FilaroTarget& source) {
    std::string p = source.path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (p.empty())
        return fail(CliError::validation("qo-filaro mv --recursive requires a source directory path, not a space root"));
    return p;
}

Result<void> require_recursive_for_directory(const DriveLocation& source, bool is_directory, bool recursive) {
    if (is_directory && !recursive)
        return fail(
            CliError::validation(fmt::format("qo-filaro mv directory source requires --recursive: {}", source.text)));
    return {};
}

Result<std::string> local_download_destination(const LocalPath& local, const FilaroTarget& source) {
    std::error_code ec;
    const std::string& text = local.text;
    bool into_dir = text.ends_with('/') || (!text.empty() && fs::is_directory(fs::path(text), ec));
    if (!into_dir) return text;
    auto name = target_file_name(source);
    if (!name) return fail(CliError::validation("source URI does not include file name"));
    // A drive name is outside input: the rule of every download decides it.
    auto joined = safe_local_join(fs::path(text), *name);
    if (!joined) return fail(joined.error());
    return (fs::path(text) / *name).string();
}

Result<void> reject_filters_for_direct_delete(const cli::RmArgs& args) {
    if (args.include || args.exclude)
        return fail(CliError::validation(
            "qo-filaro rm --recursive-delete-mode direct does not support --include/--exclude"));
    return {};
}

}  // namespace mirel::filaro

#include "core/support/safe_path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace mirel {

namespace fs = std::filesystem;

namespace {

CliError refuse(std::string_view remote, std::string_view why) {
    std::string shown;
    for (char c : remote) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return CliError::validation(fmt::format("unsafe remote path '{}': {}", shown, why));
}

bool is_drive_letter(std::string_view seg) {
    return seg.size() >= 2 && seg[1] == ':' &&
           ((seg[0] >= 'A' && seg[0] <= 'Z') || (seg[0] >= 'a' && seg[0] <= 'z'));
}

// `path` at or below `root`, both absolute and lexically normal already (as
// resolutions are): a comparison of their text, name by name.
bool normal_path_below(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (!path.starts_with(root)) return false;
    return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

// What the strict and the plain joins refuse in the text itself, and the
// names it keeps.
std::optional<std::string_view> lexical_refusal(std::string_view remote, bool strict,
                                                std::vector<std::string_view>* kept = nullptr) {
    if (remote.find('\0') != std::string_view::npos) return "contains a NUL byte";
    if (remote.find('\\') != std::string_view::npos) return "contains a backslash";
    if (!remote.empty() && remote.front() == '/') return "is absolute";
    bool any = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= remote.size(); ++i) {
        if (i == remote.size() || remote[i] == '/') {
            auto seg = remote.substr(start, i - start);
            start = i + 1;
            if (seg == "..") return "contains a '..' segment";
            if (seg.empty() || seg == ".") {
                if (strict && !remote.empty()) return "contains an empty or '.' segment";
                continue;
            }
            // "C:" would re-root the joined path on Windows.
            if (is_drive_letter(seg)) return "holds a drive letter";
            if (strict && seg.find(':') != std::string_view::npos) return "contains ':'";
            // No folder entry holds it: said here, not found out by the write.
            if (seg.size() > NAME_MAX) return "holds a name longer than a folder entry takes";
            any = true;
            if (kept) kept->push_back(seg);
        }
    }
    if (!any) return "names no file";
    return std::nullopt;
}

Result<std::filesystem::path> join_checked(const std::filesystem::path& root, std::string_view remote, bool strict,
                                           LocalResolver* resolver = nullptr) {
    std::vector<std::string_view> parts;
    if (auto why = lexical_refusal(remote, strict, &parts)) return fail(refuse(remote, *why));
    std::filesystem::path out = root;
    for (auto seg : parts) out /= std::filesystem::path(std::string(seg));

    // Lexically, then through existing symbolic links. (Plain names under
    // the root cannot leave it lexically; the resolved check below covers
    // both, so a run's cached resolution skips the first.)
    if (!resolver && !path_below(out, root)) return fail(refuse(remote, "leaves the destination"));
    // A path whose links cannot be followed (a name too long, a link loop) is
    // refused too: the folders above it could still be made through a link.
    auto real_root = resolver ? resolver->resolve(root) : resolved_path(root);
    auto real_out = resolver ? resolver->resolve(out) : resolved_path(out);
    if (!real_root || !real_out) return fail(refuse(remote, "cannot be resolved"));
    const bool below = resolver ? normal_path_below(real_out->native(), real_root->native())
                                : path_below(*real_out, *real_root).has_value();
    if (!below) return fail(refuse(remote, "leaves the destination"));
    return out;
}

}  // namespace

namespace {

// The names of `path` made absolute and lexically normal ("." and empty
// names dropped, ".." taking away the name before it), as views into
// `text`, which holds the absolute path.
bool normal_names(const fs::path& path, std::string& text, std::vector<std::string_view>& names) {
    if (path.is_absolute()) {
        text = path.native();
    } else {
        std::error_code ec;
        text = fs::current_path(ec).native();
        if (ec) return false;
        text += '/';
        text += path.native();
    }
    names.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    return true;
}

}  // namespace

std::optional<fs::path> path_below(const fs::path& path, const fs::path& root) {
    std::string p_text, r_text;
    std::vector<std::string_view> p, r;
    if (!normal_names(path, p_text, p) || !normal_names(root, r_text, r)) return std::nullopt;
    if (p.size() < r.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
    std::string rel;
    for (std::size_t i = r.size(); i < p.size(); ++i) {
        if (!rel.empty()) rel += '/';
        rel += p[i];
    }
    return fs::path(std::move(rel));
}

std::optional<fs::path> resolved_path(const fs::path& path) {
    std::error_code ec;
    auto abs = fs::absolute(path.empty() ? fs::path(".") : path, ec);
    if (ec) return std::nullopt;
    auto real = fs::weakly_canonical(abs, ec);
    if (ec) return std::nullopt;
    return real;
}

fs::path removable_dir_name(const fs::path& dir) {
    fs::path p = dir;
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    if (p.filename() != "." && p.filename() != "..") return dir;
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    return ec ? dir : real;
}

std::optional<std::string_view> remote_name_refusal(std::string_view remote) {
    return lexical_refusal(remote, true);
}

Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote) {
    return join_checked(root, remote, false);
}

Result<std::filesystem::path> safe_local_join(const std::filesystem::path& root, std::string_view key,
                                              LocalResolver* resolver) {
    return join_checked(root, key, true, resolver);
}

const LocalResolver::Folder& LocalResolver::folder(const std::string& dir) {
    auto [it, fresh] = folders_.try_emplace(dir);
    if (!fresh) return it->second;
    Folder& f = it->second;
    f.real = resolved_path(dir);
    if (!f.real) return f;
    if (DIR* d = ::opendir(f.real->c_str())) {
        while (auto* e = ::readdir(d)) {
            bool link = e->d_type == DT_LNK;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                link = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            }
            if (link) f.links.insert(e->d_name);
        }
        ::closedir(d);
    }
    return f;
}

std::optional<fs::path> LocalResolver::resolve(const fs::path& path) {
    std::string abs;
    if (path.is_absolute()) {
        abs = path.native();
    } else {
        if (!cwd_) {
            std::error_code ec;
            auto here = fs::current_path(ec);
            if (ec) return resolved_path(path);
            cwd_ = std::move(here).native();
        }
        abs = *cwd_ + "/" + path.native();
    }
    const auto slash = abs.rfind('/');
    const std::string name = abs.substr(slash + 1);
    // "x/", "x/." and "x/.." end in no plain name: folders themselves.
    if (name.empty() || name == "." || name == "..") return folder(abs).real;
    // A name the system refuses (too long) takes the whole road and its error.
    if (name.size() > NAME_MAX || abs.size() >= PATH_MAX) return resolved_path(abs);
    const Folder& dir = folder(slash == 0 ? std::string("/") : abs.substr(0, slash));
    if (!dir.real) return std::nullopt;
    if (dir.links.contains(name)) return resolved_path(abs);
    std::string out = dir.real->native();
    if (!out.ends_with('/')) out += '/';
    out += name;
    return fs::path(std::move(out));
}

bool same_local_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Result<void> refuse_copy_onto_itself(const std::filesystem::path& source, const std::filesystem::path& destination) {
    if (!same_local_file(source, destination)) return {};
    return fail(CliError::validation(fmt::format("source '{}' and destination '{}' are the same file",
                                                 source.string(), destination.string())));
}

}  // namespace mirel

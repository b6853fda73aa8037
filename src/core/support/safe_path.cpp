#include "core/support/safe_path.hpp"

#include <sys/stat.h>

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

fs::path absolute_normal(const fs::path& p, std::error_code& ec) {
    return fs::absolute(p.empty() ? fs::path(".") : p, ec).lexically_normal();
}

bool is_drive_letter(std::string_view seg) {
    return seg.size() >= 2 && seg[1] == ':' &&
           ((seg[0] >= 'A' && seg[0] <= 'Z') || (seg[0] >= 'a' && seg[0] <= 'z'));
}

Result<std::filesystem::path> join_checked(const std::filesystem::path& root, std::string_view remote, bool strict) {
    if (remote.find('\0') != std::string_view::npos) return fail(refuse(remote, "contains a NUL byte"));
    if (remote.find('\\') != std::string_view::npos) return fail(refuse(remote, "contains a backslash"));
    if (!remote.empty() && remote.front() == '/') return fail(refuse(remote, "is absolute"));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= remote.size(); ++i) {
        if (i == remote.size() || remote[i] == '/') {
            auto seg = remote.substr(start, i - start);
            start = i + 1;
            if (seg == "..") return fail(refuse(remote, "contains a '..' segment"));
            if (seg.empty() || seg == ".") {
                if (strict && !remote.empty()) return fail(refuse(remote, "contains an empty or '.' segment"));
                continue;
            }
            // "C:" would re-root the joined path on Windows.
            if (is_drive_letter(seg)) return fail(refuse(remote, "holds a drive letter"));
            if (strict && seg.find(':') != std::string_view::npos) return fail(refuse(remote, "contains ':'"));
            parts.push_back(seg);
        }
    }
    if (parts.empty()) return fail(refuse(remote, "names no file"));
    std::filesystem::path out = root;
    for (auto seg : parts) out /= std::filesystem::path(std::string(seg));

    // Lexically, then through existing symbolic links.
    if (!path_below(out, root)) return fail(refuse(remote, "leaves the destination"));
    // A path whose links cannot be followed (a name too long, a link loop) is
    // refused too: the folders above it could still be made through a link.
    auto real_root = resolved_path(root), real_out = resolved_path(out);
    if (!real_root || !real_out) return fail(refuse(remote, "cannot be resolved"));
    if (!path_below(*real_out, *real_root)) return fail(refuse(remote, "leaves the destination"));
    return out;
}

}  // namespace

std::optional<fs::path> path_below(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path p = absolute_normal(path, ec);
    if (ec) return std::nullopt;
    const fs::path r = absolute_normal(root, ec);
    if (ec) return std::nullopt;
    auto pi = p.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == r.end()) break;  // trailing separator of the root
        if (pi == p.end() || *pi != *ri) return std::nullopt;
    }
    fs::path rel;
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) rel /= *pi;
    return rel;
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

Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote) {
    return join_checked(root, remote, false);
}

Result<std::filesystem::path> safe_local_join(const std::filesystem::path& root, std::string_view key) {
    return join_checked(root, key, true);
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

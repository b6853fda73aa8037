#include "core/support/safe_path.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace mirel {
namespace {

CliError refuse(std::string_view remote, std::string_view why) {
    std::string shown;
    for (char c : remote) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return CliError::validation(fmt::format("unsafe remote path '{}': {}", shown, why));
}

bool is_under(const std::filesystem::path& p, const std::filesystem::path& root) {
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // trailing separator of the root
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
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
    auto lex_root = root.lexically_normal();
    if (!is_under(out.lexically_normal(), lex_root)) return fail(refuse(remote, "leaves the destination"));
    std::error_code ec1, ec2;
    auto real_root = std::filesystem::weakly_canonical(root, ec1);
    auto real_out = std::filesystem::weakly_canonical(out, ec2);
    // A path whose links cannot be followed (a name too long, a link loop) is
    // refused too: the folders above it could still be made through a link.
    if (ec1 || ec2) return fail(refuse(remote, "cannot be resolved"));
    if (!is_under(real_out, real_root)) return fail(refuse(remote, "leaves the destination"));
    return out;
}

}  // namespace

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

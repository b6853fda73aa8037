#include "core/support/safe_path.hpp"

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

}  // namespace

Result<std::filesystem::path> safe_local_path(const std::filesystem::path& root, std::string_view remote) {
    if (remote.find('\0') != std::string_view::npos) return fail(refuse(remote, "contains a NUL byte"));
    if (remote.find('\\') != std::string_view::npos) return fail(refuse(remote, "contains a backslash"));
    if (!remote.empty() && remote.front() == '/') return fail(refuse(remote, "is absolute"));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= remote.size(); ++i) {
        if (i == remote.size() || remote[i] == '/') {
            auto seg = remote.substr(start, i - start);
            start = i + 1;
            if (seg.empty() || seg == ".") continue;
            if (seg == "..") return fail(refuse(remote, "contains a '..' segment"));
            // "C:" would re-root the joined path on Windows.
            if (seg.size() >= 2 && seg[1] == ':' &&
                ((seg[0] >= 'A' && seg[0] <= 'Z') || (seg[0] >= 'a' && seg[0] <= 'z')))
                return fail(refuse(remote, "holds a drive letter"));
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
    if (!ec1 && !ec2 && !is_under(real_out, real_root)) return fail(refuse(remote, "leaves the destination"));
    return out;
}

}  // namespace mirel

#include "core/support/local_names.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/utf8.hpp"

namespace mirel::support {

std::string local_name_as_remote(std::string_view name) {
    std::string out = utf8::lossy(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::optional<std::string_view> unreturnable_remote_name(std::string_view remote) {
    if (remote.empty()) return "is empty";
    if (remote.back() == '/') return "ends in '/' and would name a folder";
    for (std::size_t start = 0;;) {
        const auto slash = remote.find('/', start);
        const auto seg = remote.substr(start, slash == std::string_view::npos ? remote.npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return "holds an empty, '.' or '..' segment";
        if (slash == std::string_view::npos) return std::nullopt;
        start = slash + 1;
    }
}

std::optional<CliError> refuse_unreturnable_upload(std::string_view local, std::string_view remote) {
    auto why = unreturnable_remote_name(remote);
    if (!why) return std::nullopt;
    return CliError::validation(fmt::format("local name '{}' is not uploaded: its remote name '{}' {}, which no "
                                            "download could give back",
                                            utf8::escape_controls(local), utf8::escape_controls(remote), *why));
}

}  // namespace mirel::support

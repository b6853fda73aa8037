/*
 * Names are converted first and judged second: refuse_unreturnable_upload takes the remote name
 * already made, asks unreturnable_remote_name for a reason, and words that reason as a validation
 * error.
 */
#include "core/support/local_names.hpp"

#include <fmt/format.h>

#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

std::string local_name_as_remote(std::string_view name) { return utf8::lossy(name); }

std::optional<std::string> local_final_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // A lone "/" survives the trimming above and leaves an empty name, refused below; "a/b//"
    // gives "b".
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !utf8::valid(name)) return std::nullopt;
    return std::string(name);
}

std::optional<std::string_view> unreturnable_remote_name(std::string_view remote) {
    // Tested first, so a trailing slash gets this reason whatever remote_name_refusal would say.
    // The text continues the sentence begun in unreturnable_upload_error.
    if (!remote.empty() && remote.back() == '/') return "ends in '/' and would name a folder";
    return remote_name_refusal(remote);
}

CliError unreturnable_upload_error(std::string_view local, std::string_view remote, std::string_view why) {
    // Both names are escaped, so control characters in a file name do not enter the message raw.
    return CliError::validation(fmt::format("local name '{}' is not uploaded: its remote name '{}' {}, which no "
                                            "download could give back",
                                            utf8::escape_controls(local), utf8::escape_controls(remote), why));
}

std::optional<CliError> refuse_unreturnable_upload(std::string_view local, std::string_view remote) {
    auto why = unreturnable_remote_name(remote);
    if (!why) return std::nullopt;
    return unreturnable_upload_error(local, remote, *why);
}

}  // namespace mirel::support

/*
 * Turns listed drive paths into relative keys and decides which names may be used.
 * listed_name_refusal holds the rule for a name below the root; remote_relative_key applies it to
 * what a listing returned, and the upload check applies it to names about to be sent, so both
 * directions agree. The base from recursive_source_base goes in front of the keys through
 * join_remote_path. Everything here works on text alone and keeps no state.
 */
#include "filaro/handler/listing/remote_names.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/local_names.hpp"
#include "core/support/utf8.hpp"
#include "filaro/handler/listing/find.hpp"

namespace mirel::filaro {

bool filaro_passes_include_exclude(std::string_view key, const std::optional<std::string>& include,
                                   const std::optional<std::string>& exclude) {
    // Tested first, so a key that matches both patterns is left out.
    if (exclude && glob_match(*exclude, key)) return false;
    if (include) return glob_match(*include, key);
    return true;
}

// Drops every slash at the joint, so "a//" and "/b" give "a/b". A folder of slashes alone counts
// as empty, and the child then comes back without its leading slashes.
std::string join_remote_path(std::string_view folder, std::string_view child) {
    while (folder.ends_with('/')) folder.remove_suffix(1);
    while (child.starts_with('/')) child.remove_prefix(1);
    if (folder.empty()) return std::string(child);
    if (child.empty()) return std::string(folder);
    return fmt::format("{}/{}", folder, child);
}

std::string ensure_trailing_slash(std::string_view path) {
    if (path.empty() || path.ends_with('/')) return std::string(path);
    return std::string(path) + "/";
}

// "docs/reports/" gives "reports". A source such as "/" or ".." has no usable last segment and is
// an error, not an absent base.
Result<std::optional<std::string>> recursive_source_base(const Endpoint& source, bool include_parent) {
    if (!include_parent) return std::optional<std::string>{};
    auto refused = [] {
        return CliError::validation("--include-parent requires a source directory or prefix with a final path segment");
    };
    std::string path = source.drive() ? source.drive()->target.path : source.text();
    while (path.ends_with('/')) path.pop_back();
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The base is put in front of keys after their own check, so it has to be a proper segment by
    // itself.
    if (last.empty() || last == "." || last == ".." || !utf8::valid(last)) return fail(refused());
    return std::optional<std::string>(std::move(last));
}

namespace {

// The cast matters: where char is signed, the bytes of non-ASCII UTF-8 are negative and would
// count as below 0x20.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        auto u = static_cast<unsigned char>(ch);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace

std::optional<std::string_view> listed_name_refusal(std::string_view rel) {
    if (rel.empty()) return "empty name";
    if (has_control(rel)) return "control character";
    // Visits the text between slashes up to and including the last piece, so "a//b" and "a/" are
    // both refused for an empty segment.
    for (std::size_t at = 0;;) {
        auto slash = rel.find('/', at);
        std::string_view seg = rel.substr(at, slash == std::string_view::npos ? rel.npos : slash - at);
        if (seg.empty() || seg == "." || seg == "..") return "empty, \".\" or \"..\" segment";
        if (slash == std::string_view::npos) return std::nullopt;
        at = slash + 1;
    }
}

Result<std::string> remote_relative_key(std::string_view path, std::string_view root_prefix,
                                        const std::optional<std::string>& base) {
    auto refused = [&](std::string_view why) {
        return CliError::validation(fmt::format("refusing listed path '{}': {}", utf8::escape_controls(path), why));
    };
    // The prefix must end in '/' or be empty: with a bare "docs", the path "docs2/x" would pass as
    // lying inside.
    if (!path.starts_with(root_prefix)) return fail(refused("outside the listed folder"));
    std::string_view rel = path.substr(root_prefix.size());
    if (auto why = listed_name_refusal(rel)) return fail(refused(*why));
    return base ? join_remote_path(*base, rel) : std::string(rel);
}

std::optional<CliError> refuse_unreturnable_drive_upload(std::string_view local, std::string_view name) {
    // The shared rule goes first, so its wording wins when both would refuse the name.
    if (auto refused = support::refuse_unreturnable_upload(local, name)) return refused;
    // What the shared rule lets through and the listing still refuses: a
    // control character (its other refusals are the shared rule's too).
    if (auto why = listed_name_refusal(name))
        return support::unreturnable_upload_error(local, name, fmt::format("holds a {}", *why));
    return std::nullopt;
}

}  // namespace mirel::filaro

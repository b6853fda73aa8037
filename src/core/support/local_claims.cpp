/*
 * Keeps the first owner of each resolved local path in a map and refuses later claims on it. The
 * key is built first, so different spellings of one file meet in one entry.
 */
#include "core/support/local_claims.hpp"

#include <fmt/format.h>

#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

std::string claim_key(LocalResolver& resolver, const fs::path& p) {
    auto real = resolver.resolve(p);
    // An unresolvable path is only normalised as text: "a/./b/" becomes "a/b".
    std::string key = real ? real->string() : p.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

}  // namespace

Result<void> LocalClaims::claim(const fs::path& path, std::string_view owner) {
    auto [it, fresh] = owners_.try_emplace(claim_key(resolver_, path), owner);
    if (fresh) return {};
    return fail(CliError::conflict(fmt::format("local destination '{}' is already written by '{}' in this run",
                                               utf8::escape_controls(path.string()),
                                               utf8::escape_controls(it->second))));
}

}  // namespace mirel::support

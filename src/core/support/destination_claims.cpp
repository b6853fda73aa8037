/*
 * Turns each destination into a text key and records its first owner in one map, so a second claim
 * on the same key fails with a conflict naming that owner. The leading "L" or "R" keeps local and
 * remote keys apart.
 */
#include "core/support/destination_claims.hpp"

#include <fmt/format.h>

#include "core/support/run_files.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"

namespace mirel::support {

namespace fs = std::filesystem;

namespace {

std::string local_key(LocalResolver& resolver, const fs::path& p) {
    auto real = resolver.resolve(p);
    // An unresolvable path falls back to its normalized spelling. Trailing slashes are cut so
    // "a/b/" equals "a/b", but a lone "/" stays.
    std::string key = real ? real->string() : p.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return "L" + key;
}

}  // namespace

Result<void> DestinationClaims::claim(std::string key, std::string_view kind, std::string_view shown,
                                      std::string_view owner) {
    // try_emplace leaves an existing entry untouched, so the first owner remains.
    auto [it, fresh] = owners_.try_emplace(std::move(key), owner);
    if (fresh) return {};
    return fail(CliError::conflict(fmt::format("{} destination '{}' is already written by '{}' in this run", kind,
                                               utf8::escape_controls(shown), utf8::escape_controls(it->second))));
}

Result<void> DestinationClaims::claim_local(const fs::path& path, std::string_view owner) {
    if (auto own = refuse_run_file_destination(path); !own) return own;
    return claim(local_key(resolver_, path), "local", path.string(), owner);
}

Result<void> DestinationClaims::claim_remote(std::string_view uri, std::string_view owner) {
    return claim("R" + std::string(uri), "remote", uri, owner);
}

}  // namespace mirel::support

#pragma once
// The local files one batch run writes. Two remote names can lead to one
// local file ("p/x" and "p//x" once the empty segment goes, "l/x" and "real/x"
// when l links to real): the first item admitted keeps the file and every
// later one is refused, so no two items of a run write the same file and
// none of them reports a success that another one undid.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/support/error.hpp"
#include "core/support/safe_path.hpp"

namespace mirel::support {

class LocalClaims {
public:
    // Claims `path` for `owner` (the item's source as its row shows it). A
    // path an earlier item claimed, however spelled, is a conflict naming that
    // item. Paths are compared absolute, with every existing link followed.
    Result<void> claim(const std::filesystem::path& path, std::string_view owner);
    // The cache the claims resolve through, for the planner's own path
    // checks: each folder of the run is resolved once for both.
    LocalResolver& resolver() { return resolver_; }

private:
    LocalResolver resolver_;
    // One entry per claimed file: its resolved path and its owner's name.
    std::unordered_map<std::string, std::string> owners_;
};

}  // namespace mirel::support

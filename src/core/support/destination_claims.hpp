#pragma once
// The destinations one batch run writes, local files and remote names alike.
// Two sources can lead to one destination: on the way down "p/x" and "p//x"
// once the empty segment goes, or "l/x" and "real/x" when l links to real;
// on the way up two local names that differ only in bytes that are not
// UTF-8, once both take U+FFFD. The first item admitted keeps the
// destination and every later one is refused, so no two items of a run
// write the same file or object and none of them reports a success that
// another one undid.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/support/error.hpp"
#include "core/support/safe_path.hpp"

namespace mirel::support {

class DestinationClaims {
public:
    // Claims the local file `path` for `owner` (the item's source as its row
    // shows it). A path an earlier item claimed, however spelled, is a
    // conflict naming that item. Paths are compared absolute, with every
    // existing link followed. The run's own files (run_files.hpp) are
    // refused likewise.
    Result<void> claim_local(const std::filesystem::path& path, std::string_view owner);
    // Claims the remote name `uri` for `owner`. Remote names are compared as
    // they are: the caller hands the one spelling its service stores.
    Result<void> claim_remote(std::string_view uri, std::string_view owner);
    // The cache the claims resolve through, for the planner's own path
    // checks: each folder of the run is resolved once for both.
    LocalResolver& resolver() { return resolver_; }

private:
    Result<void> claim(std::string key, std::string_view kind, std::string_view shown, std::string_view owner);

    LocalResolver resolver_;
    // One entry per claimed destination: its key ("L" and the resolved path,
    // or "R" and the remote name) and its owner's name.
    std::unordered_map<std::string, std::string> owners_;
};

}  // namespace mirel::support

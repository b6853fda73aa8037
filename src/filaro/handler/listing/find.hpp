#pragma once
// qo-filaro find: the files of one folder tree that pass the name, size and
// modification-time tests; also the tree walk it lists them with.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/records.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

enum class Comparison : std::uint8_t { AtLeast, AtMost, Exactly };

struct FilaroSizeFilter {
    Comparison cmp = Comparison::Exactly;
    std::uint64_t bytes = 0;
};
struct FilaroMtimeFilter {
    Comparison cmp = Comparison::Exactly;  // AtLeast: older than, AtMost: newer than
    std::int64_t age_ms = 0;
    std::int64_t unit_ms = 1000;
};

Result<FilaroSizeFilter> parse_size_filter(std::string_view text);
Result<FilaroMtimeFilter> parse_mtime_filter(std::string_view text);
bool glob_match(std::string_view pattern, std::string_view text);
bool size_matches(const FilaroSizeFilter& f, std::int64_t size);
bool mtime_matches(const FilaroMtimeFilter& f, std::int64_t mtime_ms, std::int64_t now_ms);

// One folder level of `root`'s space under `prefix` (empty: the space root),
// every page of it: each file is handed over; the folders below `prefix`
// come back, each ending in "/".
Result<std::vector<std::string>> list_folder_level(const FilaroClient& c, const FilaroTarget& root,
                                                   const std::string& prefix,
                                                   const std::function<void(FileInfo&&)>& each);
// The folder the walk of `root` starts from: its path with a trailing "/"
// (empty for the space root).
std::string walk_start_prefix(const FilaroTarget& root);

// Every file under the target's folder, at any depth, handed over page by
// page (folders are listed once each).
Result<void> walk_folder_files(const FilaroClient& c, const FilaroTarget& root,
                               const std::function<void(FileInfo&&)>& each);

// The target is the one the dispatcher's check made.
Result<int> filaro_find(const GlobalArgs& g, const FilaroClient& c, const cli::FindArgs& args, FilaroTarget target);
void register_filaro_find();

}  // namespace mirel::filaro

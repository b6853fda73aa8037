#pragma once
// qo-filaro mkdir and del.

#include <string>
#include <string_view>
#include <vector>

#include "core/agent/error.hpp"
#include "core/agent/global_args.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"

namespace mirel::filaro {

// The folders mkdir creates: the path alone, or with `parents` every
// cumulative prefix of its non-empty segments, shortest first.
std::vector<std::string> mkdir_prefixes(std::string_view folder_path, bool parents);

Result<int> filaro_mkdir(const GlobalArgs& g, const FilaroClient& c, cli::MkdirArgs args);
Result<int> filaro_del(const GlobalArgs& g, const FilaroClient& c, cli::DeleteArgs args);
void register_filaro_namespace_ops();

}  // namespace mirel::filaro

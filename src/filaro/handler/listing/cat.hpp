#pragma once
// qo-filaro cat.

#include <string>
#include <string_view>

#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

// Trimmed; "bytes=" put in front unless it is there already.
std::string normalize_filaro_range(std::string_view range);
// Writes the file's bytes to `out_fd`; no envelope on success.
// The target is the one the dispatcher's check made.
Result<int> filaro_cat(const FilaroClient& c, const cli::CatArgs& args, FilaroTarget target, int out_fd);
void register_filaro_cat();

}  // namespace mirel::filaro

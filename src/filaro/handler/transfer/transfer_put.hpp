#pragma once
// `qo-filaro put`: standard input to one drive file, in one request below
// the multipart threshold, else as a multipart upload whose parts are read
// one threshold-sized chunk at a time, so no more than one part is ever held.

#include <cstdint>
#include <string>

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/shared/context.hpp"

namespace mirel::filaro {

Result<int> filaro_put(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd);

// Reads `fd` until `limit` bytes are held or the input ends (fewer bytes).
Result<std::string> read_stdin_chunk(int fd, std::uint64_t limit);

}  // namespace mirel::filaro

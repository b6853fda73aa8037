#pragma once
// The single-file transfer commands of the drive family: cp and mv of one
// file (their recursive forms are batches), and the registration of put.

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/command_tree.hpp"
#include "filaro/handler/shared/context.hpp"

namespace mirel::filaro {

Result<int> filaro_cp(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd);
Result<int> filaro_mv(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd);

// Registers put with the router.
void register_filaro_transfer();

}  // namespace mirel::filaro

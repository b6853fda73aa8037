#pragma once
// The single-file transfer commands of the drive family: cp and mv of one
// file (their recursive forms are batches), and the registration of put.

#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

// The ends are those the command's entry made from the texts as typed.
Result<int> filaro_cp(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::CpArgs& a, TransferEnds ends);
Result<int> filaro_mv(const GlobalArgs& g, FilaroCommandContext& ctx, const cli::MvArgs& m, TransferEnds ends);

// Registers put with the router.
void register_filaro_transfer();

}  // namespace mirel::filaro

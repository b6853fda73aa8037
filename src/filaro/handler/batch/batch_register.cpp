// The drive's batch commands with the router: cp and mv (recursive here,
// one file as a single transfer), rm and sync.
#include "filaro/handler/batch/batch_commands.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/transfer/transfer_cp.hpp"

namespace mirel::filaro {

void register_filaro_batch() {
    // Each command takes the target the dispatcher's check made from the
    // texts as typed; cp and mv of one file are the single-file transfers.
    register_filaro_high_level<cli::CpArgs>([](const GlobalArgs& g, FilaroCommandContext& ctx,
                                               const cli::FilaroCommand& cmd) -> Result<int> {
        const auto& a = std::get<cli::CpArgs>(cmd);
        auto ends = made_target<TransferEnds>(ctx.target);
        if (!ends) return fail(ends.error());
        if (!a.recursive) return filaro_cp(g, ctx, a, std::move(*ends));
        auto o = resolve_transfer_options(ctx.profile, transfer_option_flags(a));
        if (!o) return fail(o.error());
        return filaro_cp_recursive(g, ctx, a, std::move(*ends), *o);
    });
    register_filaro_high_level<cli::MvArgs>([](const GlobalArgs& g, FilaroCommandContext& ctx,
                                               const cli::FilaroCommand& cmd) -> Result<int> {
        const auto& m = std::get<cli::MvArgs>(cmd);
        auto ends = made_target<TransferEnds>(ctx.target);
        if (!ends) return fail(ends.error());
        if (!m.recursive) return filaro_mv(g, ctx, m, std::move(*ends));
        return filaro_mv_recursive(g, ctx, m, std::move(*ends));
    });
    register_filaro_high_level<cli::RmArgs>(
        [](const GlobalArgs& g, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroTarget>(ctx.target);
            if (!t) return fail(t.error());
            return filaro_rm(g, ctx, std::get<cli::RmArgs>(cmd), std::move(*t));
        });
    register_filaro_high_level<cli::SyncArgs>([](const GlobalArgs& g, FilaroCommandContext& ctx,
                                                 const cli::FilaroCommand& cmd) -> Result<int> {
        const auto& s = std::get<cli::SyncArgs>(cmd);
        auto ends = made_target<TransferEnds>(ctx.target);
        if (!ends) return fail(ends.error());
        return filaro_sync(g, ctx, s, std::move(*ends));
    });
}

}  // namespace mirel::filaro

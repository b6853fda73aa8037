/*
 * Routes a parsed high-level command to its handler by testing which argument type the command's
 * variant holds, and passes on the target already made in the spec. A handler's result is returned
 * unchanged, so its errors reach the caller as they are.
 */
#include "zub/handler/high_level/commands.hpp"

#include <nlohmann/json.hpp>

namespace mirel::zub::high_level {

using nlohmann::json;

json opt_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

Result<int> run_arm(GlobalArgs& g, const ZubRuntime& runtime, const ZubClient& client, cli::QoZubCommand& cmd,
                    const HighLevelCommandSpec& spec) {
    if (auto* a = std::get_if<cli::LsArgs>(&cmd.args)) return handle_ls(g, client, *a, spec.object);
    // ls is tested first because it accepts a missing target. The handlers below take a reference,
    // so this check must stay ahead of the dereference.
    if (!spec.object) return fail(CliError::validation("unsupported high-level command"));
    const ObjectLocation& target = *spec.object;
    if (auto* a = std::get_if<cli::DuArgs>(&cmd.args)) return handle_du(g, runtime, client, *a, target);
    if (auto* a = std::get_if<cli::StatArgs>(&cmd.args)) return handle_stat(g, client, *a, target);
    if (auto* a = std::get_if<cli::FindArgs>(&cmd.args)) return handle_find(g, client, *a, target);
    if (auto* a = std::get_if<cli::CatArgs>(&cmd.args)) return handle_cat(g, client, *a, target);
    if (auto* a = std::get_if<cli::PresignArgs>(&cmd.args)) return handle_presign(g, client, *a, target);
    if (auto* a = std::get_if<cli::MbArgs>(&cmd.args)) return handle_mb(g, client, *a, target);
    if (auto* a = std::get_if<cli::RbArgs>(&cmd.args)) return handle_rb(g, client, *a, target);
    if (auto* a = std::get_if<cli::MkdirArgs>(&cmd.args)) return handle_mkdir(g, client, *a, target);
    // An argument type without a branch above ends here, even when it has a target.
    return fail(CliError::validation("unsupported high-level command"));
}

}  // namespace mirel::zub::high_level

/*
 * Decides whether a destructive command may go ahead. The first gate derives the risk from the
 * label and hands it to the shared force rule; the second demands a repeated target when nobody
 * sits at a terminal. The caller runs them in that order with the same label and target, and stops
 * at the first error.
 */
#include "filaro/handler/entry/gates.hpp"

#include <fmt/format.h>

#include "core/support/ascii.hpp"

namespace mirel::filaro {

bool is_destructive_command(std::string_view label) {
    const std::string l = ascii::lower(label);
    // The leading space ties a fragment to the start of a word: "qo-filaro rm" matches, "qo-filaro
    // confirm" does not.
    for (std::string_view frag : {" del", " mv", " rm", " delete", " --delete"})
        if (l.find(frag) != std::string::npos) return true;
    return false;
}

Result<void> confirm_destructive(const GlobalArgs& g, bool force, std::string_view label, std::string_view target,
                                 const ConfirmIo& io) {
    return ensure_force_for_destructive(g, force, label, target, io,
                                        DestructiveRule{is_destructive_command(label)});
}

Result<void> require_critical_confirmation(const GlobalArgs& g, bool force, std::string_view label,
                                           std::string_view target, const ConfirmIo& io) {
    // A pipe on either stream, or --quiet, brings in the demands below, and --force alone does not
    // meet them.
    if (io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet) return {};
    if (!force)
        return fail(CliError::validation(fmt::format(
            "critical delete command '{}' targeting '{}' requires --force and --confirm {} in non-interactive execution",
            label, target, target)));
    if (!g.confirm)
        return fail(CliError::validation(
            fmt::format("critical delete command '{}' targeting '{}' requires --confirm {} in non-interactive execution",
                        label, target, target)));
    if (*g.confirm != target)
        return fail(CliError::validation(fmt::format("--confirm '{}' does not match the critical resource '{}' for {}",
                                                     *g.confirm, target, label)));
    return {};
}

}  // namespace mirel::filaro

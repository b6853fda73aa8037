/*
 * Looks for ".." segments at both ends of a transfer and settles whether the run may go on.
 * path_traversal_target collects the facts without deciding anything: a text to confirm, a source
 * to refuse, or neither. confirm_path_traversal then takes the text and asks, warns or compares it
 * with --confirm. transfer_item_climbs repeats the local half of the test as a plain yes or no for
 * batch items, so the two must keep the same conditions.
 */
#include "zub/handler/listing/path_traversal.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/agent/output.hpp"
#include "core/support/utf8.hpp"
#include "zub/handler/listing/targets.hpp"

namespace mirel::zub::high_level {

Result<TraversalRisk> path_traversal_target(const Endpoint& source, const Endpoint& destination,
                                            const std::optional<std::string>& display) {
    TraversalRisk out;
    std::vector<std::string> risky;
    if (!source.is_object() && has_parent_segment(source.text())) risky.push_back(source.text());
    // A display text replaces the destination here, so it becomes the text that --confirm has to
    // repeat.
    if (!destination.is_object() && has_parent_segment(destination.text()))
        risky.push_back(display.value_or(destination.text()));
    if (const ObjectLocation* u = source.object(); u && !destination.is_object()) {
        // The key decides where a download lands: that is never the user's
        // choice, so it is refused rather than confirmed.
        if (u->key && has_parent_segment(*u->key)) out.escaping_source = source.text();
    }
    if (risky.size() == 1) out.resource = risky[0];
    // With both ends climbing the text is rebuilt from the endpoints, so `display` has no part in
    // it.
    if (risky.size() >= 2) out.resource = fmt::format("{} -> {}", source.text(), destination.text());
    return out;
}

bool transfer_item_climbs(const Endpoint& source, const Endpoint& destination) {
    return (!source.is_object() && has_parent_segment(source.text())) ||
           (!destination.is_object() && has_parent_segment(destination.text()));
}

Result<void> confirm_path_traversal(const GlobalArgs& g, bool force, bool destructive, std::string_view command,
                                    std::string_view resource, bool interactive, const ConfirmIo& io) {
    if (interactive) {
        if (force) return {};
        if (destructive) {
            // Success here leaves the question to the destructive confirmation that the message
            // announces. Control characters are escaped because the text goes to a terminal.
            write_stderr_text(
                fmt::format("warn: path traversal risk detected for {}; destructive confirmation is still required\n",
                            utf8::escape_controls(resource)));
            return {};
        }
        return ask_yes(io, fmt::format("path traversal risk targeting '{}'\n  Type 'yes' to proceed: ",
                                       utf8::escape_controls(resource)));
    }
    if (!force)
        return fail(CliError::validation(fmt::format(
            "path traversal risk for '{}' in {} requires --force and --confirm {} in non-interactive execution",
            resource, command, resource)));
    if (!g.confirm)
        return fail(CliError::validation(fmt::format(
            "path traversal risk for '{}' in {} requires --confirm {} in non-interactive execution", resource, command,
            resource)));
    // Compared byte for byte with the unescaped text, whereas the prompts show the escaped one.
    if (*g.confirm != resource)
        return fail(CliError::validation(fmt::format("--confirm '{}' does not match the path traversal target '{}' for {}",
                                                     *g.confirm, resource, command)));
    return {};
}

}  // namespace mirel::zub::high_level

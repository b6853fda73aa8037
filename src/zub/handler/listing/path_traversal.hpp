#pragma once
// The path-traversal gate of a transfer: which typed paths climb with "..",
// which remote keys would land a download outside its directory, and the
// confirmation a climbing path asks for. The high-level entry runs it on the
// command's own targets, the batch drivers on each planned item.

#include <optional>
#include <string>
#include <string_view>

#include "core/agent/confirm.hpp"
#include "core/agent/global_args.hpp"
#include "core/support/error.hpp"
#include "zub/handler/listing/location.hpp"

namespace mirel::zub::high_level {

// The path-traversal facts of a transfer: a typed local path holding ".."
// asks for confirmation; a remote key whose ".." would place a download
// outside the chosen directory is refused whatever --force or --confirm say.
struct TraversalRisk {
    std::optional<std::string> resource;        // to confirm
    std::optional<std::string> escaping_source;  // refused
};
// The risky texts of one transfer: a local source or destination with a ".."
// segment; two give "{source} -> {destination}".
Result<TraversalRisk> path_traversal_target(const Endpoint& source, const Endpoint& destination,
                                            const std::optional<std::string>& display);

// `interactive` says whether the run may ask, `io` where.
Result<void> confirm_path_traversal(const GlobalArgs& g, bool force, bool destructive, std::string_view command,
                                    std::string_view resource, bool interactive, const ConfirmIo& io);
bool transfer_item_climbs(const Endpoint& source, const Endpoint& destination);
// The planned items of a batch: the first whose local source or destination
// climbs with ".." asks for the confirmation of `target` (not the item's path).
template <class Items>
Result<void> guard_path_traversal(const GlobalArgs& g, std::string_view command, bool force, bool destructive,
                                  std::string_view target, const Items& items) {
    for (const auto& it : items) {
        if (!transfer_item_climbs(it.source, it.destination)) continue;
        const auto io = ConfirmIo::from_process();
        const bool interactive = io.stdin_is_terminal && io.stderr_is_terminal && !g.quiet;
        return confirm_path_traversal(g, force, destructive, command, target, interactive, io);
    }
    return {};
}

}  // namespace mirel::zub::high_level

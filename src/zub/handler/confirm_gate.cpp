/*
 * Works out the text that confirms a destructive command and passes it, with the critical-delete
 * test, to the shared gate.
 */
#include "zub/handler/confirm_gate.hpp"

#include <fmt/format.h>

namespace mirel::zub {

std::string confirmation_target(std::string_view command, std::string_view resource) {
    if (resource.find("://") != std::string_view::npos) return std::string(resource);
    if (command.starts_with("qo-zub ") && resource.find(" -> ") == std::string_view::npos) {
        std::string_view r = resource;
        while (r.starts_with('/')) r.remove_prefix(1);
        return fmt::format("zub://{}", r);
    }
    return std::string(resource);
}

Result<void> ensure_object_force(const GlobalArgs& g, bool force, std::string_view command,
                                 std::string_view resource, const ConfirmIo& io, std::string_view detail) {
    return ensure_force_for_destructive(
        g, force, command, resource, io,
        DestructiveRule{is_critical_delete_command(command), confirmation_target(command, resource)}, detail);
}

}  // namespace mirel::zub

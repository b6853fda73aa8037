// Restore, ACL, tagging, links, symbolic links, fetch tasks and retention.

#include "zub/handler/object/object.hpp"

namespace mirel::zub::handler::object {

Result<void> handle_tagging_family(const GlobalArgs&, const ZubClient&, const ObjectAction&, bool& handled) {
    handled = false;
    return {};
}

}  // namespace mirel::zub::handler::object

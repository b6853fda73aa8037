/*
 * The default wait drops the pause's result, so callers cannot see an early wake.
 */
#include "core/net/sleeper.hpp"

#include "core/support/interrupt.hpp"

namespace mirel::net {

Sleeper default_sleeper() {
    return [](std::chrono::milliseconds d) { (void)support::pause_unless_interrupted(d); };
}

}  // namespace mirel::net

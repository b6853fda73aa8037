#include "core/batch/phase.hpp"

#include "core/support/interrupt.hpp"

namespace mirel::batch {

bool phase_open(const Report& report, Gate gate) {
    if (support::interrupted()) return false;
    if (gate == Gate::Clean && report.summary.failed > 0) return false;
    return report.healthy();
}

}  // namespace mirel::batch

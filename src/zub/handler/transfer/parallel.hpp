#pragma once
// The bounded part runner lives in core: both families' transfers use it.

#include "core/support/parallel.hpp"

namespace mirel::zub::transfer {
using support::run_in_parallel;
}  // namespace mirel::zub::transfer

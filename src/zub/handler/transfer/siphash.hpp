#pragma once
// The name hash lives in core: both families name their checkpoint files with it.

#include "core/support/siphash.hpp"

namespace mirel::zub::transfer {
using support::hex16;
using support::SipHasher13;
}  // namespace mirel::zub::transfer

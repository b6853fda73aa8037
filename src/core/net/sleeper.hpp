#pragma once
// How the clients wait between attempts and for the bandwidth limit: through
// an injectable function, so tests never really sleep.

#include <chrono>
#include <functional>

namespace mirel::net {

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Sleeps on the calling thread; Ctrl-C wakes it early.
Sleeper default_sleeper();

}  // namespace mirel::net

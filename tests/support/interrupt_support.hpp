#pragma once
// Ctrl-C in end-to-end tests without timing: SIGINT, then wait until the
// program has turned it into its stop request.

#include <stop_token>

namespace mirel::test {

// Sends SIGINT to `pid` and returns once the program requested its stop (or
// exited, or `st` was requested).
void interrupt_and_wait_for_stop(int pid, std::stop_token st);

}  // namespace mirel::test

#pragma once
// Ctrl-C in end-to-end tests without timing: SIGINT, then wait until the
// program has turned it into its stop request.

#include <stop_token>
#include <string_view>

namespace mirel::test {

// Sends SIGINT to `pid` and returns once the program requested its stop (or
// exited, or `st` was requested).
void interrupt_and_wait_for_stop(int pid, std::stop_token st);

// Returns once a thread of `pid` waits in a kernel wait channel whose name
// holds `channel` (e.g. "pipe_write"), or `pid` ended, or `st` was requested;
// true in the first case.
bool wait_for_wait_channel(int pid, std::string_view channel, std::stop_token st);

// Whether `pid` has ended: gone, or a zombie not reaped yet.
bool process_ended(int pid);

}  // namespace mirel::test

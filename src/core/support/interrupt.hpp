#pragma once
// Ctrl-C for long batch work: one process-wide stop source. The first SIGINT
// only requests a stop (the handler writes one byte to a pipe; a watcher
// thread turns it into `request_stop`), so a batch starts nothing new, books
// what is in flight and finalizes its report. The handler is installed with
// SA_RESETHAND: a second Ctrl-C ends the process the ordinary way.

#include <stop_token>

namespace mirel::support {

// Installs the handler on first use and returns the token it triggers.
std::stop_token interrupt_token();
// Whether a stop was requested (by Ctrl-C or `request_interrupt`).
bool interrupted();
// Requests the stop as SIGINT does.
void request_interrupt();

// The exit code of a run that Ctrl-C cut short.
inline constexpr int kInterruptedExitCode = 130;

}  // namespace mirel::support

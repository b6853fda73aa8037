#pragma once
// Checked writes to standard output and standard error: a closed reader or a
// full disk is an error the run handles, and a progress bar on the terminal
// steps aside for the text.

#include <string_view>

#include "core/support/error.hpp"

namespace mirel {

// Ignores SIGPIPE for the process, so a closed pipe is a write error (EPIPE)
// that the run handles, never a death that skips its clean-up. Idempotent.
void ignore_sigpipe();

// Writes all of `text` to `fd` (retrying short writes and interrupts).
// Standard output closed by its reader stops the run
// (support::stop_if_output_closed) and returns that cancellation; any other
// failure, such as a full disk, is returned as CliError::Io.
Result<void> write_output(int fd, std::string_view text);
// A body streamed to standard output as it arrives (cat, a download to
// "-"): all of `data`, or the write's I/O error "failed to write output: …",
// a reader that closed the pipe included. That ends the command with its own
// error (a closed pipe exits 8), not quietly as other output does: the
// reader took only part of what it asked for.
Result<void> write_body_output(int fd, std::string_view data);
// Flushes the C and C++ standard output buffers, then writes to descriptor 1.
Result<void> write_stdout(std::string_view text);
// Diagnostic text for standard error: control characters other than line
// feeds and tabs are written as escapes (utf8::escape_controls), so text
// echoed from arguments or a service cannot drive the terminal. Best effort.
void write_stderr_text(std::string_view text);

}  // namespace mirel

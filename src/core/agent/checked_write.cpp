/*
 * Sends text to file descriptors through one loop that finishes partial writes and turns failures
 * into errors. The public functions differ in what they do around it: which buffers they flush
 * first, whether the progress bar is told, and whether a closed reader stops the run.
 */
#include "core/agent/checked_write.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "core/agent/progress.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

namespace {
// `closed_stops`: standard output closed by its reader stops the run.
Result<void> write_all(int fd, std::string_view text, bool closed_stops = true) {
    // A write may take only part: if 4 of 10 bytes go out, the next pass sends the other 6.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved at once, since later calls may overwrite errno.
            const int err = errno;
            if (closed_stops && support::stop_if_output_closed(fd, err)) return fail(support::output_closed_error());
            return fail(CliError::io(IoError::from_errno(err, "failed to write output")));
        }
        // Without this, a zero return would leave the text unchanged and the loop would never end.
        if (n == 0) return fail(CliError::io(IoError{IoKind::WriteZero, "failed to write output: wrote zero bytes"}));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}
}  // namespace

Result<void> write_output(int fd, std::string_view text) {
    ignore_sigpipe();
    if (fd != 1 && fd != 2) return write_all(fd, text);
    // A progress bar on the terminal steps aside for the text.
    progress_detail::begin_other_output(fd);
    auto r = write_all(fd, text);
    progress_detail::end_other_output(text);
    return r;
}

Result<void> write_body_output(int fd, std::string_view data) {
    ignore_sigpipe();
    return write_all(fd, data, false);
}

Result<void> write_stdout(std::string_view text) {
    ignore_sigpipe();
    // Cleared so that a failure which sets no errno is reported as EIO, not as some older error.
    errno = 0;
    // Buffered output must leave first, or it would appear after text written straight to the
    // descriptor.
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::cout.fail()) {
        const int err = errno ? errno : EIO;
        if (support::stop_if_output_closed(1, err)) return fail(support::output_closed_error());
        return fail(CliError::io(IoError::from_errno(err, "failed to flush standard output")));
    }
    return write_output(1, text);
}

void write_stderr_text(std::string_view text) {
    std::fflush(stderr);
    (void)write_output(2, utf8::needs_escape(text, true) ? utf8::escape_controls(text, true) : std::string(text));
}

}  // namespace mirel

#pragma once
// Ctrl-C: one process-wide stop source. The first SIGINT only requests the
// stop (the handler writes one byte to a pipe; a watcher thread turns it into
// `request_stop`). Everything that waits watches it: the HTTP layer cancels
// the requests in flight and refuses new ones, sleeps wake, pools start
// nothing new. The run then books what it has, removes its temporaries and
// ends with one line and exit code 130. The handler is installed with
// SA_RESETHAND: a second Ctrl-C ends the process the ordinary way, except
// while a clean-up runs (see clean_up_on_service), which it cuts short.
//
// The unified run installs the handler for every command but `serve`, whose
// transports answer Ctrl-C their own way. A process started with SIGINT
// ignored (a background job) keeps ignoring it.
//
// Standard output closed by its reader (`... | head`) ends a run the same
// way: the reader has what it wanted, so the run stops as on Ctrl-C but says
// nothing and ends with the status of a process that SIGPIPE ended. SIGPIPE
// itself stays ignored, so the clean-up still runs and a connection to a
// service that breaks stays that connection's own error.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/error.hpp"

namespace mirel::support {

// Installs the handler (once) and returns the token it triggers.
std::stop_token interrupt_token();
// The same token without installing anything: for what only reacts to a stop.
std::stop_token observed_interrupt_token();
// Whether a stop was requested (by Ctrl-C or `request_interrupt`).
bool interrupted();
// Requests the stop as SIGINT does.
void request_interrupt();

// Sleeps for `d` unless `stop` is requested first; false when it was.
bool sleep_unless_stopped(std::chrono::milliseconds d, std::stop_token stop);
// Sleeps for `d`, woken by Ctrl-C (false then); inside a shield it sleeps on.
bool pause_unless_interrupted(std::chrono::milliseconds d);

// While one lives, Ctrl-C does not cancel this thread's requests or waits:
// the clean-up of a run that was stopped (aborting an upload nothing could
// resume) still reaches the service.
class InterruptShield {
public:
    InterruptShield();
    ~InterruptShield();
    InterruptShield(const InterruptShield&) = delete;
    InterruptShield& operator=(const InterruptShield&) = delete;
};
bool interrupt_shielded();

// Reads as read(2) does, but a stop ends the wait for input (a pipe nobody
// writes to would otherwise hold the run forever): -1 with errno ECANCELED.
long read_unless_interrupted(int fd, char* buf, std::size_t len);
// What a wait that Ctrl-C ended returns: a cancellation, reported by nobody.
CliError interrupted_error();

// Clean-up after Ctrl-C must not hold the user at the terminal: its request
// goes out once, with no retry, and gives up after this long.
inline constexpr std::chrono::seconds kCleanupDeadline{5};

// Sends `send`, the one request that removes `what` (e.g. "multipart upload
// ID of TARGET") from the service. Before Ctrl-C it is an ordinary request.
// After it, a line on standard error says what is being cleaned up, the
// request is sent once within kCleanupDeadline, and a second Ctrl-C cancels
// it. When it does not succeed, a line names what was left, so the user can
// remove it later.
void clean_up_on_service(std::string_view action, std::string_view what, const std::function<Result<void>()>& send);
// The lines above go to standard error through `write` once one is
// registered (the program's writer, which first clears a progress bar from
// the line the cursor is on); else straight.
void set_line_writer(void (*write)(std::string_view line));
// A batch tells its interruption in one line: from this call on, clean-ups
// are not announced one by one (one that fails still names what it left).
void note_batch_run();
// Inside such a clean-up on this thread: when it must end. None elsewhere.
std::optional<std::chrono::steady_clock::time_point> cleanup_deadline();
// Requested by a Ctrl-C that comes while a clean-up runs.
std::stop_token cleanup_cancel_token();

// A single transfer that Ctrl-C stopped names itself for the closing line;
// one that kept state a later run with --checkpoint resumes from says so,
// and whether that state holds any part the service acknowledged: with none,
// the later run sends every part again.
void note_interrupted_transfer(std::string_view operation, std::string_view source, std::string_view destination);
void note_resume_state_kept(std::size_t finished_parts);
// A request that may change the service (any method but GET and HEAD) was
// cancelled in flight: the service may still have carried it out. A clean-up
// that then succeeded (an upload aborted) settles it again.
void note_request_cut_in_flight(std::string_view method);
// A request was refused because the stop had come.
void note_request_refused();
// The request that begins a multipart upload failed: when it was this
// thread's request cut in flight, the service may hold an upload that no
// reply named.
void note_upload_begin_failed();
// The request that completes a multipart upload failed: when it was this
// thread's request cut in flight, the service may have completed the object,
// so the abort that follows on this thread answering that the upload is gone
// means the object was written (or nothing is left), never that it is left.
void note_upload_completion_failed();
// A single request that changes the service (a delete, a rename) that Ctrl-C
// stopped names itself for the closing line: "OPERATION of TARGET" (to
// DESTINATION). Said only when it was cut in flight; a request that never
// went out changed nothing.
void note_interrupted_request(std::string_view operation, std::string_view target);
void note_interrupted_request(std::string_view operation, std::string_view source, std::string_view destination);
// A move whose copy was complete when Ctrl-C stopped the removal of its
// source on the service: whether it was removed is unknown when that request
// was cut in flight, else the source is still there.
void note_interrupted_source_delete(std::string_view source, std::string_view destination, bool local_copy);
// A recursive copy tells in its closing line how a later run picks up where
// it stopped: the same command, when its checkpoint records what is done,
// else the family's sync over the same ends with the options of this run
// that choose the service or what is written.
struct SyncResume {
    std::string label;  // the sync command, e.g. "qo-zub sync"
    std::string source, destination;
    // Each option as the words the sync is given, unquoted: {"--acl", "private"}.
    std::vector<std::vector<std::string>> options;
    // Options of this run ("--x") the sync does not take: no command is offered,
    // as it would write the rest otherwise.
    std::vector<std::string> uncarried;
    // Options of this run that hold a secret: left out, and named.
    std::vector<std::string> secrets;
};
// The clause the closing line ends with, shell-quoted on one line.
std::string sync_resume_hint(const SyncResume& resume);
void note_copy_resumes_by_checkpoint();
void note_copy_resumes_by_sync(const SyncResume& resume);
// The one line that ends an interrupted run, without its line feed.
std::string interrupt_line();

// The exit code of a run that Ctrl-C cut short.
inline constexpr int kInterruptedExitCode = 130;

// A command printed a result, a success or not. When the last one printed
// was a success, the command then ended with exit code 0 and the stop cut or
// refused no request, a Ctrl-C that came meanwhile had nothing left to stop:
// the run reports that result alone, not the interruption as well.
void note_result_printed(bool success);
bool success_printed_last();
bool stop_cancelled_a_request();

// A write to `fd` failed with `err`: when that is standard output closed by
// its reader, the stop is requested and the answer is true.
bool stop_if_output_closed(int fd, int err);
// Whether the run stopped because standard output was closed.
bool output_closed();
// What a writer returns once it found standard output closed: a
// cancellation, so nothing retries or reports it.
CliError output_closed_error();
// The exit code of a run whose standard output was closed: 128 + SIGPIPE.
inline constexpr int kOutputClosedExitCode = 141;

}  // namespace mirel::support
